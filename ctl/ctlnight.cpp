/*
 * Carries out the night command in one of three ways. Showing and changing work on the names
 * file's schedules; applying brings the attached clocks in line with them. An apply run loads the
 * saved state, lets DecideApply judge each clock from its schedule, last record and current
 * values, writes those that need it, and saves the state once at the end. Both changing and
 * applying stop first if the names file could not be read. Failures of a single clock go into its
 * outcome, so the other clocks are still handled.
 */
#include "ctl/ctlnight.h"

#include "clocknames/nightstate.h"
#include "ctl/ctlrunner.h"
#include "model/parameters.h"
#include "session/clockchoice.h"
#include "session/clocklink.h"
#include "translate/translate.h"

#include <QJsonObject>

#include <utility>

namespace {

using TAction = TCtlNightOptions::TAction;

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

// Stands in place of a serial number for the schedule that holds for every clock; it is compared
// with serials throughout and never looked up as a clock's name.
const QString Star = TClockNames::AllClocks;

QString PeriodName(TPeriod period) {
    return period == TPeriod::Night ? QStringLiteral("night") : QStringLiteral("day");
}

// An invalid moment, as for a schedule without night, becomes JSON null. Otherwise the text
// carries the offset from UTC: 07:00 one hour ahead of it ends in 07:00:00+01:00.
QJsonValue MomentJson(const QDateTime& moment) {
    if (!moment.isValid()) return QJsonValue();
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

// Three shapes that a reader of the JSON must tell apart: null for no schedule at all, an object
// with night false for a schedule that says there is no night, and the full object.
QJsonValue ScheduleJson(const std::optional<TNightSchedule>& schedule) {
    if (!schedule) return QJsonValue();
    if (!schedule->HasNight()) return QJsonObject{{"night", false}};
    return QJsonObject{{"night", true},
                       {"from", MinuteText(schedule->From)},
                       {"to", MinuteText(schedule->To)},
                       {"brightness", schedule->Brightness},
                       {"sensor_off", schedule->SensorOff}};
}

// "22:00-07:00, brightness 10 %, sensor off"
QString ScheduleText(const TNightSchedule& schedule) {
    if (!schedule.HasNight()) return QStringLiteral("no night");
    return NightText(schedule) +
           QStringLiteral(", brightness %1 %, sensor %2")
               .arg(schedule.Brightness)
               .arg(schedule.SensorOff ? QStringLiteral("off") : QStringLiteral("as by day"));
}

// "night until 07:00"; "day" for a schedule without night.
QString StateText(const TPeriodAt& at) {
    const QString period = PeriodName(at.Period);
    if (!at.Until.isValid()) return period;
    return period + QStringLiteral(" until ") + at.Until.toString(u"HH:mm");
}

// ParameterNamed must know this name, as its result is dereferenced at once: a parameter renamed
// in the model has to be renamed here too. The same holds for SensorField.
const TParameter& BrightnessField() {
    return *ParameterNamed(QStringLiteral("brightness"));
}

const TParameter& SensorField() {
    return *ParameterNamed(QStringLiteral("brightness-sensor"));
}

// A schedule with no night: what a clock whose schedule was removed while
// it was dimmed gets, so its day values come back.
TNightSchedule NoNight() {
    TNightSchedule none;
    // Equal start and end make the period empty, which is what marks a schedule as having no
    // night.
    none.To = none.From;
    return none;
}

} // namespace

// Env and Names are kept as references, so both must outlive the command.
TNightCommand::TNightCommand(const TCtlEnvironment& env, const TClockNames& names,
                             TWriteNames writeNames)
    : Env(env), Names(names), WriteNames(std::move(writeNames)) {}

TClockOutcome TNightCommand::Outcome(const QString& serial) const {
    TClockOutcome outcome;
    outcome.Serial = serial;
    if (serial != Star) outcome.Name = Names.Name(serial);
    return outcome;
}

TCtlReport TNightCommand::Run(const TCtlOptions& options) {
    switch (options.Night.Action) {
    case TAction::Show:
        return Show(options);
    case TAction::Set:
    case TAction::Clear:
        return Change(options);
    case TAction::Apply:
        return Apply(options);
    }
    return {};
}

TCtlReport TNightCommand::Change(const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Night;
    // A file that cannot be read would be replaced by one without its
    // other clocks.
    if (const std::optional<TError>& unread = Names.ReadFailure()) {
        report.Error = TCtlError{CtlErrorCode::FileFailed, unread->Message};
        return report;
    }
    const TCtlNightOptions& night = options.Night;
    // With AllClocks set, a serial number in the options is not used.
    const QString serial = night.AllClocks ? Star : options.Serial;
    std::optional<TNightSchedule> schedule;
    if (night.Action == TAction::Set) {
        // The times are checked as the line was parsed.
        TNightSchedule given = ParseNightPeriod(night.Period).Value();
        // Brightness and sensor not given on the line keep the values of this clock's own
        // schedule: moving 22:00-07:00 at 10 % to 23:00-06:00 leaves it at 10 %. With no own
        // schedule, or one without night, TNightSchedule's defaults are used, not the values of
        // the schedule for every clock.
        const std::optional<TNightSchedule> own = Names.OwnNight(serial);
        const TNightSchedule kept = own && own->HasNight() ? *own : TNightSchedule{};
        given.Brightness = night.Brightness.value_or(kept.Brightness);
        given.SensorOff = night.SensorOff.value_or(kept.SensorOff);
        schedule = given;
    }
    // The change is made in a copy: Names stays as it was read, so the two can be compared below.
    // For clear, the schedule passed on is empty.
    TClockNames names = Names;
    if (const TStatus set = names.SetNight(serial, schedule); !set) {
        report.Error = TCtlError{CtlErrorCode::Usage, set.Message()};
        return report;
    }
    TClockOutcome outcome = Outcome(serial);
    // Taken from the changed copy, so the outcome shows the schedule asked for even when writing
    // it fails.
    outcome.Fields.insert("schedule", ScheduleJson(names.OwnNight(serial)));
    // No change asks for no consent.
    const bool changed = names.ToBytes() != Names.ToBytes();
    if (changed)
        if (auto error = WriteNames(names)) {
            outcome.Error = std::move(error);
            report.Clocks.push_back(outcome);
            return report;
        }
    // Reached without a failure only. Setting what is already there is reported as night-set, but
    // not as changed.
    outcome.Changed = changed;
    outcome.Done = night.Action == TAction::Set ? QStringLiteral("night-set")
                                                : QStringLiteral("night-cleared");
    report.Clocks.push_back(outcome);
    return report;
}

TCtlReport TNightCommand::Show(const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Night;
    QStringList serials;
    // Keeps the first spelling of a serial number, so a clock both attached and in the file is
    // listed once.
    const auto add = [&serials](const QString& serial) {
        for (const QString& known : serials)
            if (SameSerial(known, serial)) return;
        serials << serial;
    };
    if (!options.ClockName.isEmpty()) {
        // The file names the clock, attached or not.
        const QStringList named = Names.SerialsNamed(options.ClockName.trimmed());
        // A name must lead to exactly one clock; with two or more, the error lists their serial
        // numbers to choose from.
        if (named.size() != 1) {
            report.Error = TCtlError{
                CtlErrorCode::NoSuchClock,
                named.isEmpty()
                    ? Tr("No clock is named %1 in %2").arg(options.ClockName, Names.FileName())
                    : Tr("%1 names several clocks: %2")
                          .arg(options.ClockName, named.join(QStringLiteral(", ")))};
            return report;
        }
        add(named.first());
    } else if (!options.Serial.isEmpty()) {
        add(options.Serial);
    } else {
        // Clocks are looked for only when neither a name nor a serial number was given; the other
        // two ways need none attached.
        TClockLink link(Env.Clock.MakeController, Env.Clock.PollClock);
        link.Open(false);
        for (const QString& serial : link.Clocks())
            add(serial);
        if (options.All) {
            for (const QString& serial : Names.Serials())
                add(serial);
            add(Star);
        }
    }
    // Read once, so that the periods of all the clocks listed are worked out for the same moment.
    const QDateTime now = Env.Clock.Now();
    for (const QString& serial : serials) {
        TClockOutcome outcome = Outcome(serial);
        const std::optional<TNightSchedule> schedule =
            serial == Star ? Names.OwnNight(Star) : Names.Night(serial);
        // False means that the clock follows the schedule for every clock, which the text line
        // then says.
        const bool own = serial == Star || Names.OwnNight(serial).has_value();
        outcome.Done = QStringLiteral("read");
        outcome.Fields.insert("schedule", ScheduleJson(schedule));
        // Null without a schedule, since there is none whose origin could be told.
        outcome.Fields.insert("own", schedule ? QJsonValue(own) : QJsonValue());
        const QString called = serial == Star ? QStringLiteral("* (every clock)")
                                              : SerialWithName(serial, outcome.Name);
        if (!schedule) {
            outcome.Fields.insert("period", QJsonValue());
            outcome.Fields.insert("until", QJsonValue());
            outcome.Text = Printable(called) + QStringLiteral(": no schedule\n");
        } else {
            const TPeriodAt at = PeriodAt(*schedule, now, now.timeZone());
            outcome.Fields.insert("period", PeriodName(at.Period));
            outcome.Fields.insert("until", MomentJson(at.Until));
            outcome.Text = Printable(called) + QStringLiteral(": ") + ScheduleText(*schedule) +
                           (own ? QString() : QStringLiteral(" (every clock's)")) +
                           QStringLiteral("; ") + StateText(at) + u'\n';
        }
        report.Clocks.push_back(outcome);
    }
    return report;
}

// Runs every minute from the timer and when a clock is plugged in: no
// clock, or none with a schedule, is nothing to do. A state that cannot be
// read costs only the records: every clock is written anew.
TCtlReport TNightCommand::Apply(const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Night;
    // Without the schedules every dimmed clock would look like one whose
    // night was removed, and be brightened.
    if (const std::optional<TError>& unread = Names.ReadFailure()) {
        report.Error = TCtlError{CtlErrorCode::FileFailed, unread->Message};
        return report;
    }
    TClockLink link(Env.Clock.MakeController, Env.Clock.PollClock);
    link.Open(false);
    const TResult<TNightState> read = ReadNightState(Env.NightStateFile);
    // Goes to the error text, not to the report's Error: the run continues with a fresh state, in
    // which each clock counts as newly attached.
    if (!read) report.Err += OneLine(read.Message()) + u'\n';
    TNightState state = read ? read.Value() : TNightState{};
    const QString boot = Env.BootId();
    const QStringList& clocks = link.Clocks();
    for (int i = 0; i < clocks.size(); ++i) {
        const QString& serial = clocks[i];
        // A clock without a night is left alone, unless a switch dimmed it
        // before its schedule went: its day values come back.
        const bool switched = state.Records.contains(serial);
        const std::optional<TNightSchedule> schedule = Names.Night(serial) ? Names.Night(serial)
                                                       : switched ? std::optional(NoNight())
                                                                  : std::nullopt;
        // A schedule that says "no night" is treated like a missing one: without a record the
        // clock is skipped, with one it still goes through ApplyTo.
        if (!schedule || (!schedule->HasNight() && !switched)) continue;
        // Must be asked before Boot and Seen are replaced below, as it compares with what the last
        // run left there.
        const bool attached = state.AttachedSince(serial, link.ClockAttachment(i), boot);
        report.Clocks.push_back(
            ApplyTo(link, i, *schedule, attached, options.Verbose, state, report.Out));
    }
    // A clock whose run failed does not count as seen: it is written anew
    // at the next run.
    QStringList failed;
    for (const TClockOutcome& clock : report.Clocks)
        if (clock.Error) failed << clock.Serial;
    state.Boot = boot;
    // Built anew from the clocks attached now, so one that is unplugged drops out and counts as
    // attached since when it returns. Clocks without a schedule are entered too. Records are not
    // cleared, so a clock's last switch outlives its absence.
    state.Seen.clear();
    for (int i = 0; i < clocks.size(); ++i)
        if (!failed.contains(clocks[i])) state.Seen.insert(clocks[i], link.ClockAttachment(i));
    // Saved once, after the last clock, with the records ApplyTo has updated. A failure here is
    // only reported; what was written to the clocks stays.
    if (const TStatus written = WriteNightState(Env.NightStateFile, state); !written)
        report.Err += OneLine(written.Message()) + u'\n';
    return report;
}

TClockOutcome TNightCommand::ApplyTo(TClockLink& link, int index, const TNightSchedule& schedule,
                                     bool attached, bool verbose, TNightState& state,
                                     QString& lines) {
    TClockOutcome outcome = Outcome(link.Clocks().value(index));
    // Selects the clock that the read and the writes below go to, so it has to come first.
    link.Choose(index);
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read) {
        outcome.Error = ClockError(read.Failure());
        return outcome;
    }
    // Both values are compared and written from this block, so a block without either field ends
    // the clock's part before a decision is made.
    if (!ParameterSent(BrightnessField(), block) || !ParameterSent(SensorField(), block)) {
        outcome.Error = {CtlErrorCode::ClockFailed,
                         Tr("The clock's parameter block holds no brightness or sensor")};
        return outcome;
    }
    TApplyInput input;
    input.Schedule = schedule;
    input.Now = Env.Clock.Now();
    input.Zone = input.Now.timeZone();
    // Left empty for a clock without a record, so DecideApply can tell that no switch was written
    // yet.
    if (state.Records.contains(outcome.Serial)) input.Last = state.Records.value(outcome.Serial);
    input.Current = LightValuesOf(block.Eep);
    input.Attached = attached;
    const TApplyDecision decision = DecideApply(input);

    // Filled in before the decision is acted on, so the outcomes that write nothing report the
    // period and values too.
    outcome.Fields.insert("period", PeriodName(decision.Period.Period));
    outcome.Fields.insert("until", MomentJson(decision.Period.Until));
    outcome.Fields.insert("brightness", decision.Values.Brightness);
    outcome.Fields.insert("sensor_on", decision.Values.SensorOn);
    const QString until = decision.Period.Until.isValid()
                              ? QStringLiteral(" until ") + decision.Period.Until.toString(u"HH:mm")
                              : QString();
    // The two cases that return here leave the clock and its record untouched.
    switch (decision.Action) {
    case TApplyDecision::TAction::AlreadySet:
        outcome.Done = QStringLiteral("already-set");
        return outcome;
    case TApplyDecision::TAction::LeftAsSet:
        outcome.Done = QStringLiteral("left-as-set");
        if (verbose)
            lines += Printable(ClockCalled(outcome)) + QStringLiteral(" left as its user set it") +
                     until + u'\n';
        return outcome;
    case TApplyDecision::TAction::Write:
        break;
    }
    // The working copy only, as set writes it: the clock's permanent memory
    // keeps the day values it powers up with.
    const Teep wanted = WithLightValues(block.Eep, decision.Values);
    // The fields are written one by one. If the second fails, the first is already in the clock,
    // but the record stays old and the outcome's error keeps the clock out of Seen, so the next
    // run treats it as newly attached.
    for (const TParameter* field : {&BrightnessField(), &SensorField()}) {
        if (const TClockStatus written =
                link.WriteField(field->Address, field->Width, ParameterField(*field, wanted));
            !written) {
            outcome.Error = ClockError(written.Failure());
            return outcome;
        }
    }
    outcome.Done = QStringLiteral("applied");
    // A write may set the values the clock already holds; it is then applied but not changed.
    outcome.Changed = decision.Values != input.Current;
    // Only after both writes succeeded: the record has to tell what the clock really got, as the
    // next run decides from it.
    state.Records.insert(outcome.Serial, decision.Record);
    if (verbose)
        lines += Printable(ClockCalled(outcome)) + u' ' + PeriodName(decision.Period.Period) +
                 QStringLiteral(": brightness %1 %, sensor %2")
                     .arg(decision.Values.Brightness)
                     .arg(decision.Values.SensorOn ? QStringLiteral("on") : QStringLiteral("off")) +
                 until + u'\n';
    return outcome;
}
