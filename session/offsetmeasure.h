#pragma once
// How far a clock is off, to the millisecond. A clock answers its time in
// whole seconds, so one reading says little; the edge where its second
// changes says the rest. The clock is read in quick succession until its
// second changes: the edge lies between the last two readings, and the
// offset is that edge against the PC's time there, with half the gap
// between the two readings as its uncertainty. Each reading is stamped
// with the PC's time around its request frame's write: the clock reads its
// time as the frame arrives, and it is taken to have done so halfway.

#include "link/clockproto.h"
#include "session/clocklink.h"
#include "session/secondedge.h"

#include <QDateTime>

#include <functional>
#include <optional>

struct TClockOffset {
    // How many milliseconds the clock is ahead of the PC (negative: behind),
    // wall clock against wall clock, whole seconds included.
    double Ms = 0;
    // The edge lies within this many milliseconds either side.
    double UncertaintyMs = 0;
    // The PC's time at the clock's edge.
    QDateTime At;
};

// One reading of the clock: what it showed, and the PC's times right
// before and right after its request went out; the clock read its time
// in between.
struct TStampedTime {
    TDt Shown{};
    QDateTime Sending;
    QDateTime SentAt;
};
using TStampedRead = std::function<TClockResult<TStampedTime>()>;

// A measurement ends after this long on the PC's clock, edge or not; with
// the hint it mostly takes a few readings.
constexpr int OffsetMeasureBudgetMs = 1100;
// The pause between two readings: none, the readings are spaced by their
// exchanges alone, a few milliseconds, which sets the bracket.
constexpr int OffsetReadGapMs = 0;

// Reads through `read` until the clock's second changes, with `wait`'s PC
// clock and sleep. `expectedMs`, an offset believed close (right after a
// set: zero), lets the readings start just before the edge it predicts
// instead of a whole second early. A clock whose second does not change
// within the budget, or that shows no valid date, fails (kind Failed).
TClockResult<TClockOffset> MeasureClockOffset(const TStampedRead& read, const TSecondEdgeWait& wait,
                                              std::optional<double> expectedMs = std::nullopt);

// The wall-clock reading of a PC time, as a clock keeps it: the same date and
// time of day, with no time zone.
QDateTime WallTime(const QDateTime& pc);
