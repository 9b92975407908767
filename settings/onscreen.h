#pragma once
// Where a window lies wholly on the screen it opens on. Rectangles are a
// window's outer one (its frame included), in the screen's logical pixels,
// so the same arithmetic holds at 1x and 2x.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// The top-left corner that puts `frame` inside `area`, moved by the least;
// a frame larger than the area keeps its top-left corner inside it.
QPoint PlaceInside(const QRect& frame, const QRect& area);
// The inner size, at most `wanted`, whose frame fits `area`.
QSize SizeInside(const QSize& wanted, const QMargins& frame, const QRect& area);
// The outer rectangle for a window of outer size `wanted` beside the windows
// already on screen, `taken` (the main window first), `gap` pixels apart:
// right of one, then left, below, above, each wholly in `area` and clear of
// every window taken. A window that may be smaller, down to `least`, is made
// so when no side has room for its whole size. When no side has room even
// then, it goes right of the main window, moved into `area` (over another
// window, the least that keeps it on screen), no larger than `area` when it
// may be smaller.
QRect BesideWindows(const QSize& wanted, const QSize& least, const std::vector<QRect>& taken,
                    const QRect& area, int gap);
