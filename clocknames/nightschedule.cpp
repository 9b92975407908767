#include "clocknames/nightschedule.h"

#include <QDate>
#include <QTime>

namespace {

QTime WallTime(int minutes) {
    return QTime(minutes / 60, minutes % 60);
}

// The moment a wall time of day `date` names in `zone`. Qt gives no moment
// for a time in the gap of a change to summer time, and the later of the
// two for a time the change back repeats.
QDateTime WallMoment(QDate date, QTime time, const QTimeZone& zone) {
    const QDateTime moment(date, time, zone);
    if (!moment.isValid()) {
        const QTimeZone::OffsetData change = zone.nextTransition(date.startOfDay(zone));
        return change.atUtc.toTimeZone(zone);
    }
    const QTimeZone::OffsetData change = zone.previousTransition(moment);
    if (!change.atUtc.isValid()) return moment;
    const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
    const int after = change.offsetFromUtc;
    if (before <= after) return moment;
    const QDateTime first = moment.addSecs(-(before - after)).toTimeZone(zone);
    return first.date() == date && first.time() == time ? first : moment;
}

struct TNight {
    QDateTime Start;
    QDateTime End;
};

TNight NightOf(const TNightSchedule& schedule, QDate date, const QTimeZone& zone) {
    const QDate endDate = schedule.From < schedule.To ? date : date.addDays(1);
    return {WallMoment(date, WallTime(schedule.From), zone),
            WallMoment(endDate, WallTime(schedule.To), zone)};
}

} // namespace

TLightValues LightValuesOf(const Teep& block) {
    return {block.normal_level, (block.clk_flags & ClkFlag::Sensor) != 0};
}

Teep WithLightValues(Teep block, const TLightValues& values) {
    block.normal_level = static_cast<uint8_t>(values.Brightness);
    block.clk_flags =
        values.SensorOn ? block.clk_flags | ClkFlag::Sensor : block.clk_flags & ~ClkFlag::Sensor;
    return block;
}

TLightValues NightValues(const TNightSchedule& schedule, const TLightValues& day) {
    return {schedule.Brightness, day.SensorOn && !schedule.SensorOff};
}

TPeriodAt PeriodAt(const TNightSchedule& schedule, const QDateTime& moment, const QTimeZone& zone) {
    if (!schedule.HasNight()) return {};
    const QDate today = moment.toTimeZone(zone).date();
    // The nights that began the day before yesterday to tomorrow hold every
    // switch next to any moment of today.
    TPeriodAt at;
    for (int day = -2; day <= 1; ++day) {
        const TNight night = NightOf(schedule, today.addDays(day), zone);
        if (night.Start <= moment && moment < night.End)
            return {TPeriod::Night, night.Start.toTimeZone(zone), night.End.toTimeZone(zone)};
        if (night.End <= moment && (!at.Since.isValid() || at.Since < night.End))
            at.Since = night.End.toTimeZone(zone);
        if (moment < night.Start && (!at.Until.isValid() || night.Start < at.Until))
            at.Until = night.Start.toTimeZone(zone);
    }
    return at;
}

TApplyDecision DecideApply(const TApplyInput& input) {
    TApplyDecision decision;
    decision.Period = PeriodAt(input.Schedule, input.Now, input.Zone);
    const std::optional<TSwitchRecord>& last = input.Last;

    // The clock's day values, whichever period holds now.
    TLightValues day = input.Current;
    if (last && last->Period == TPeriod::Night &&
        !(input.Attached && input.Current != last->Written))
        day = last->Day;
    decision.Values =
        decision.Period.Period == TPeriod::Night ? NightValues(input.Schedule, day) : day;

    const bool due = !last || input.Attached || last->Period != decision.Period.Period ||
                     (decision.Period.Since.isValid() && last->At < decision.Period.Since) ||
                     last->At > input.Now;
    if (due) {
        // Written even when the clock holds the values already: the record
        // marks the switch, so a later change by hand is the user's.
        decision.Action = TApplyDecision::TAction::Write;
        decision.Record = {input.Now, decision.Period.Period, decision.Values, day};
        return decision;
    }
    decision.Action = input.Current == last->Written ? TApplyDecision::TAction::AlreadySet
                                                     : TApplyDecision::TAction::LeftAsSet;
    return decision;
}

std::optional<TLightValues> DayValuesToSave(const TNightSchedule& schedule,
                                            const std::optional<TSwitchRecord>& last,
                                            const TLightValues& current, const QDateTime& now,
                                            const QTimeZone& zone) {
    // A record of an earlier night, or of one the PC's clock was moved out
    // of, tells nothing of what the clock holds now.
    const TPeriodAt period = PeriodAt(schedule, now, zone);
    if (!last || period.Period != TPeriod::Night || last->Period != TPeriod::Night ||
        last->At < period.Since || last->At > now || current != last->Written)
        return std::nullopt;
    return last->Day;
}
