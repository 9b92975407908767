/*
 * Works out window places by plain rectangle arithmetic, with no state and no call to the screen.
 * BesideWindows cuts the strip of the area beside a taken window, fits the new window into it
 * through PlaceInside, and takes the first result that overlaps none of the taken ones. If the
 * search finds nothing, PlaceInside pulls a default place into the area.
 */
#include "settings/onscreen.h"

#include <algorithm>

// QRect's right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame 300 wide
// at 1800 moves to 1920 - 300 = 1620. The outer max lets the left and top edges win when the frame
// is too large.
QPoint PlaceInside(const QRect& frame, const QRect& area) {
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

namespace {

enum class TSide { Right, Left, Below, Above };

// The part of `area` on that side of `next`, `gap` pixels off it.
QRect RoomBeside(const QRect& next, TSide side, const QRect& area, int gap) {
    switch (side) {
    case TSide::Right:
        // Both corners count as inside: with next.right() 499 and a gap of 8 the room starts at
        // 508. A window too near the area's edge leaves an empty room, which the caller skips.
        return QRect(QPoint(next.right() + 1 + gap, area.top()), area.bottomRight());
    case TSide::Left:
        return QRect(area.topLeft(), QPoint(next.left() - 1 - gap, area.bottom()));
    case TSide::Below:
        return QRect(QPoint(area.left(), next.bottom() + 1 + gap), area.bottomRight());
    case TSide::Above:
        return QRect(area.topLeft(), QPoint(area.right(), next.top() - 1 - gap));
    }
    return {};
}

// Next to `next` in `room`, its top (or left) edge in line with the
// window's as far as the room allows, so the two read as a pair.
QRect InRoom(const QRect& next, TSide side, const QSize& size, const QRect& room) {
    QPoint at;
    switch (side) {
    case TSide::Right:
        at = {room.left(), next.top()};
        break;
    case TSide::Left:
        at = {room.right() + 1 - size.width(), next.top()};
        break;
    case TSide::Below:
        at = {next.left(), room.top()};
        break;
    case TSide::Above:
        at = {next.left(), room.bottom() + 1 - size.height()};
        break;
    }
    return QRect(PlaceInside(QRect(at, size), room), size);
}

bool Clear(const QRect& place, const std::vector<QRect>& taken) {
    // The room is clear only of the window it was cut beside; the other taken windows may still
    // reach into it.
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& t) { return t.intersects(place); });
}

} // namespace

QRect BesideWindows(const QSize& wanted, const QSize& least, const std::vector<QRect>& taken,
                    const QRect& area, int gap) {
    const bool mayShrink = least.width() < wanted.width() || least.height() < wanted.height();
    // The full size is tried beside every window before any shrinking, so a whole-size place
    // beside a later window beats a smaller one beside the main window.
    for (const bool shrink : {false, true}) {
        if (shrink && !mayShrink) break;
        for (const QRect& next : taken) {
            for (const TSide side : {TSide::Right, TSide::Left, TSide::Below, TSide::Above}) {
                const QRect room = RoomBeside(next, side, area, gap);
                if (room.isEmpty()) continue;
                const QSize size = shrink ? wanted.boundedTo(room.size()) : wanted;
                if (size.width() > room.width() || size.height() > room.height()) continue;
                if (size.width() < least.width() || size.height() < least.height()) continue;
                const QRect place = InRoom(next, side, size, room);
                if (Clear(place, taken)) return place;
            }
        }
    }
    const QSize size = mayShrink ? wanted.boundedTo(area.size()) : wanted;
    const QRect main = taken.empty() ? QRect(area.topLeft(), QSize(0, 0)) : taken.front();
    const QPoint right(main.right() + 1 + gap, main.top());
    return QRect(PlaceInside(QRect(right, size), area), size);
}
