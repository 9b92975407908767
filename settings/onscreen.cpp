/*
 * Clamps a window's outer rectangle to a screen area, each axis on its own.
 */
#include "settings/onscreen.h"

#include <algorithm>

QPoint PlaceInside(const QRect& frame, const QRect& area) {
    // The outer max wins: in an area 0 to 1919, a 2000-wide frame gets at most -80, then 0.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

QSize SizeInside(const QSize& wanted, const QMargins& frame, const QRect& area) {
    const int roomW = area.width() - frame.left() - frame.right();
    const int roomH = area.height() - frame.top() - frame.bottom();
    return {std::max(1, std::min(wanted.width(), roomW)),
            std::max(1, std::min(wanted.height(), roomH))};
}
