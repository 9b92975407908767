#pragma once
// The fixed pause between two polls of an exchange: 2 ms from now. Header
// only, so that the start-up benchmark's floor program pauses exactly as the
// link does without linking the link.

#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/prctl.h>

// An absolute deadline keeps a signal from stretching the pause. The thread's
// default timer slack (50 us) would add several percent to 2 ms, so the
// polling thread asks for none: the sleep ends within the wake-up latency of
// its deadline, and nothing spins out the last stretch.
inline void PausePoll() {
    using namespace std::chrono;
    thread_local const bool exactSleep = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)exactSleep;
    const auto end = steady_clock::now() + microseconds(2000);
    const auto ns = duration_cast<nanoseconds>(end.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
