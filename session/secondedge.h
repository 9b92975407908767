#pragma once
// When the time goes out: at the edge of the PC's next second, so that the
// clock starts that second together with the PC. The window and veltrixctl
// set the time through the session, which waits here.

#include <QDateTime>

#include <functional>

// How the wait for the next PC second reads the PC clock and passes time.
struct TSecondEdgeWait {
    std::function<QDateTime()> Now;
    // Sleeps about `ms` milliseconds (the window keeps handling messages).
    std::function<void(int ms)> Sleep;
    // One pass of the short busy check right before the edge.
    std::function<void()> Pass = [] {};
    // Ends the wait early (the window is closing).
    std::function<bool()> Cancelled = [] { return false; };
};
// Waits for the edge of the PC second after `s0` and gives the first reading
// past it (or the last one, when cancelled). It sleeps until just before the
// edge and then reads the PC clock on every pass: next to no CPU, and the
// time still goes out within a millisecond of the edge.
QDateTime WaitForNextSecond(int s0, const TSecondEdgeWait& wait);
// Waits until the PC's clock reads `target` or later, as WaitForNextSecond
// does, and gives that reading (or the last one, when cancelled).
QDateTime WaitUntil(const QDateTime& target, const TSecondEdgeWait& wait);
