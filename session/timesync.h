#pragma once
// Setting clocks so that the setting lands: each clock's frame goes out
// early by the time it took to arrive the last time, the offset is
// measured after the setting, a setting that landed more than a few
// milliseconds off is corrected at once and its lead kept for the next
// time, and every setting is recorded with the offsets measured right
// before and after it (session/timerecords.h). As the kernel does for a
// PC's hardware clock: it sends the write early by the transport's and the
// chip's delay.
//
// The window's "Set clock", veltrixctl set-time and sync all set through
// this.

#include "session/clocklink.h"
#include "session/offsetmeasure.h"
#include "session/timerecords.h"

#include <optional>
#include <vector>

struct TClockSetOutcome {
    TClockStatus Status = TClockDone{};
    QDateTime At;                       // the PC time the clock was given
    std::optional<TClockOffset> Before; // measured right before the setting
    std::optional<TClockOffset> After;  // and right after
    // The clock's drift, from this setting and the one before it, or
    // earlier ones.
    std::optional<TDrift> Drift;
    // Why the records could not be kept; empty when they were.
    QString RecordError;
};

// A landing this close needs no correction.
constexpr double LandingToleranceMs = 2;
// Beyond this after a setting the clock is set once more at once, with
// the lead just learnt: every clock's second within this of the PC's.
constexpr double LandingAimMs = 5;

// Sets the clocks of these entries from the PC at one second's edge.
// `before`, one per entry (or none), holds the offsets the caller measured
// already; the others are measured first. Without `measure`, nothing is
// measured: the clocks are set with the leads kept, and the settings
// recorded without offsets. One outcome per entry, in order.
std::vector<TClockSetOutcome> SetClocksLanding(TClockLink& link, TTimeRecords& records, TSetBy by,
                                               const std::vector<int>& indexes,
                                               const TSecondEdgeWait& wait,
                                               std::vector<std::optional<TClockOffset>> before = {},
                                               bool measure = true);

// The lead for the next setting after one that landed `after` off with
// lead `leadMs`: a clock that starts its second late is sent that much
// earlier, one that starts it early that much later.
double NextLead(double leadMs, const TClockOffset& after);
