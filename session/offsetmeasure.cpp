#include "session/offsetmeasure.h"

#include "session/failuretexts.h"

#include <cmath>

namespace {

// Woken this long before the edge a hint predicts, a hint a few
// milliseconds out still finds the clock before its edge.
constexpr int HintEarlyMs = 40;

TClockFailure Unmeasured(QString cause) {
    return {TClockFailure::TKind::Failed, HidStatus::BadData,
            QString::fromLatin1(TimeReadError), std::move(cause)};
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

TClockResult<TClockOffset> MeasureClockOffset(const TStampedRead& read,
                                              const TSecondEdgeWait& wait,
                                              std::optional<double> expectedMs) {
    const QDateTime start = wait.Now();
    const auto overBudget = [&] { return start.msecsTo(wait.Now()) > OffsetMeasureBudgetMs; };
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
    for (;;) {
        if (wait.Cancelled())
            return Unmeasured(QStringLiteral("the measurement was cancelled"));
        if (overBudget())
            return Unmeasured(QStringLiteral("the clock's second did not change within %1 ms: "
                                             "it is not running")
                                  .arg(OffsetMeasureBudgetMs));
        wait.Sleep(OffsetReadGapMs);
        TClockResult<TStampedTime> next = read();
        if (!next) return next.Failure();
        const std::optional<QDateTime> shown = ClockWall(next.Value().Shown);
        if (!shown) return Unmeasured(QStringLiteral("the clock shows no valid date"));
        if (next.Value().Shown.sec == previous.Value().Shown.sec &&
            *ClockWall(previous.Value().Shown) == *shown) {
            previous = std::move(next);
            continue;
        }
        const QDateTime& before = previous.Value().SentAt;
        const QDateTime& after = next.Value().SentAt;
        const double gap = double(before.msecsTo(after));
        // Milliseconds of the PC's clock: the edge is known to half a
        // millisecond more than the gap says.
        const double half = gap / 2 + 0.5;
        const QDateTime edge = before.addMSecs(qint64(std::floor(gap / 2)));
        const double edgeMs = double(WallTime(edge).toMSecsSinceEpoch()) + std::fmod(gap, 2.0) / 2;
        return TClockOffset{double(shown->toMSecsSinceEpoch()) - edgeMs, half, edge};
    }
}
