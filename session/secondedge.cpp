/*
 * Both waits loop the same way: they read the PC clock, return that reading once the edge is
 * reached or the wait is cancelled, and otherwise sleep to within 3 ms of the edge and spin
 * through Pass.
 */
#include "session/secondedge.h"

QDateTime WaitForNextSecond(int s0, const TSecondEdgeWait& wait) {
    // Woken this early, a late wake-up of the scheduler still lands before
    // the edge.
    constexpr int WakeBeforeMs = 3;
    for (;;) {
        const QDateTime reading = wait.Now();
        if (reading.time().second() != s0 || wait.Cancelled()) return reading;
        // A reading at .250 leaves 750 ms, so it sleeps 747.
        const int left = 1000 - reading.time().msec();
        if (left > WakeBeforeMs)
            wait.Sleep(left - WakeBeforeMs);
        else
            wait.Pass();
    }
}

QDateTime WaitUntil(const QDateTime& target, const TSecondEdgeWait& wait) {
    constexpr int WakeBeforeMs = 3;
    for (;;) {
        const QDateTime reading = wait.Now();
        const qint64 left = reading.msecsTo(target);
        if (left <= 0 || wait.Cancelled()) return reading;
        if (left > WakeBeforeMs)
            wait.Sleep(int(left - WakeBeforeMs));
        else
            wait.Pass();
    }
}
