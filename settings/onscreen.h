#pragma once
// Where a window lies wholly on the screen it opens on. Rectangles are a
// window's outer one (its frame included), in the screen's logical pixels,
// so the same arithmetic holds at 1x and 2x.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner that puts `frame` inside `area`, moved by the least;
// a frame larger than the area keeps its top-left corner inside it.
QPoint PlaceInside(const QRect& frame, const QRect& area);
// The inner size, at most `wanted`, whose frame fits `area`.
QSize SizeInside(const QSize& wanted, const QMargins& frame, const QRect& area);
