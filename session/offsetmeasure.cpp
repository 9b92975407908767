#include "session/offsetmeasure.h"

#include "session/failuretexts.h"

#include <cmath>

namespace {

// Woken this long before the edge a hint predicts, a hint a few
// milliseconds out still finds the clock before its edge.
constexpr int HintEarlyMs = 40;

TClockFailure Unmeasured(QString cause) {
    return {TClockFailure::TKind::Failed, HidStatus::BadData, QString::fromLatin1(TimeReadError),
            std::move(cause)};
}

std::optional<QDateTime> ClockWall(const TDt& dt) {
    const QDate date(dt.year, dt.month, dt.day);
    const QTime time(dt.hour, dt.min, dt.sec);
    if (!date.isValid() || !time.isValid() || date.dayOfWeek() != dt.dow) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QDateTime WallTime(const QDateTime& pc) {
    return QDateTime(pc.date(), pc.time(), Qt::UTC);
}

namespace {

// The PC's time in milliseconds since the epoch, as the wall clock reads it.
double WallMs(const QDateTime& pc) {
    return double(WallTime(pc).toMSecsSinceEpoch());
}

// The moment a reading's clock read its time, taken halfway through its
// write, and how far either side that may be off.
double SampleMs(const TStampedTime& t) {
    return (WallMs(t.Sending) + WallMs(t.SentAt)) / 2;
}

// The edge of the clock's second `shown` lies after `lo` and no later than
// `hi` (wall-clock milliseconds of the PC).
struct TBracket {
    double Lo = 0, Hi = 0;
    double ShownMs = 0; // the clock's new second, wall clock
    double StampMs = 0; // how far a reading's moment may be off its stamp
};

TClockOffset OffsetOf(const TBracket& b, const QDateTime& anyPcReading) {
    const double edge = (b.Lo + b.Hi) / 2;
    // Milliseconds of the PC's clock: half a millisecond more than the
    // stamps say.
    const double half = (b.Hi - b.Lo) / 2 + b.StampMs + 0.5;
    const QDateTime at = anyPcReading.addMSecs(qint64(std::llround(edge - WallMs(anyPcReading))));
    return {b.ShownMs - edge, half, at};
}

} // namespace

TClockResult<TClockOffset> MeasureClockOffset(const TStampedRead& read, const TSecondEdgeWait& wait,
                                              std::optional<double> expectedMs) {
    const QDateTime start = wait.Now();
    // Told by the readings' own stamps: no reading of the PC clock of its own.
    const auto overBudget = [&](const QDateTime& last) {
        return start.msecsTo(last) > OffsetMeasureBudgetMs;
    };
    TClockResult<TStampedTime> previous = read();
    if (!previous) return previous.Failure();
    if (!ClockWall(previous.Value().Shown))
        return Unmeasured(QStringLiteral("the clock shows no valid date"));
    if (expectedMs) {
        // Where the clock's next edge falls on the PC's clock, if the hint
        // holds: no reading before that tells anything. The readings start
        // afresh after the sleep, so that the bracket is two close ones.
        const QDateTime sent = previous.Value().SentAt;
        double phase = std::fmod(double(WallTime(sent).time().msec()) + *expectedMs, 1000.0);
        if (phase < 0) phase += 1000;
        const qint64 sleep = qint64(1000 - phase) - HintEarlyMs - sent.msecsTo(wait.Now());
        if (sleep > 0) {
            wait.Sleep(int(sleep));
            previous = read();
            if (!previous) return previous.Failure();
            if (!ClockWall(previous.Value().Shown))
                return Unmeasured(QStringLiteral("the clock shows no valid date"));
        }
    }
    TBracket bracket;
    // A PC clock that stands still (a test's) must not keep this going
    // for ever; a second of readings is a thousand at most.
    constexpr int MostReadings = 20000;
    for (int readings = 0;; ++readings) {
        if (wait.Cancelled()) return Unmeasured(QStringLiteral("the measurement was cancelled"));
        if (overBudget(previous.Value().SentAt) || readings >= MostReadings)
            return Unmeasured(QStringLiteral("the clock's second did not change within %1 ms: "
                                             "it is not running")
                                  .arg(OffsetMeasureBudgetMs));
        if (OffsetReadGapMs > 0) wait.Sleep(OffsetReadGapMs);
        TClockResult<TStampedTime> next = read();
        if (!next) return next.Failure();
        const std::optional<QDateTime> shown = ClockWall(next.Value().Shown);
        if (!shown) return Unmeasured(QStringLiteral("the clock shows no valid date"));
        if (*ClockWall(previous.Value().Shown) == *shown) {
            // A clock that answers within the PC clock's millisecond (a
            // simulated one) is read once a millisecond: no closer reading
            // tells more.
            if (previous.Value().SentAt.msecsTo(next.Value().SentAt) < 1) wait.Sleep(1);
            previous = std::move(next);
            continue;
        }
        // The clock read its time within each write: the edge lies between
        // the two writes' moments.
        const TStampedTime& p = previous.Value();
        const TStampedTime& n = next.Value();
        bracket.Lo = SampleMs(p);
        bracket.Hi = SampleMs(n);
        bracket.ShownMs = double(shown->toMSecsSinceEpoch());
        bracket.StampMs =
            std::max(WallMs(p.SentAt) - WallMs(p.Sending), WallMs(n.SentAt) - WallMs(n.Sending)) /
            2;
        break;
    }
    const QDateTime reference = previous.Value().SentAt;
    return OffsetOf(bracket, reference);
}
