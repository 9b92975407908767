// The night schedule's periods over midnight, on the days the clocks change
// for summer time and back, in other time zones, and the decision what to
// write into a clock at a switch, at plug-in and after a change by hand, and
// what "Save to clock" keeps at night.

#include "clocknames/nightschedule.h"

#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

// Checks the schedule's calculations with fixed moments, so the results do not hang on the PC's
// clock. PeriodAt() turns a schedule, a moment and a zone into day or night with the moments it
// began and will end. DecideApply() weighs that period against the last switch's record and the
// clock's current values, and DayValuesToSave() uses the same kind of record to find the day
// values behind a night. Most tests name their zone; one changes TZ instead, to check the call
// that takes none.
Q_DECLARE_METATYPE(TNightSchedule)
Q_DECLARE_METATYPE(TPeriod)
Q_DECLARE_METATYPE(TLightValues)
Q_DECLARE_METATYPE(TApplyDecision::TAction)

namespace {

// Schedule times are minutes after midnight: 22 * H is 1320, for 22:00, and 5 * H + 30 is 330, for
// 05:30.
constexpr int H = 60;

// The strings given here end in Z or an offset, so each names one moment whatever zone the PC is
// in.
QDateTime At(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A local time would print without its offset, so it is first turned into a time with a fixed one.
// Offset 0 prints as Z, which the UTC rows expect, and an invalid time gives the empty string that
// stands for no bound.
QString Iso(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

} // namespace

class TestNightSchedule : public QObject {
    Q_OBJECT

private slots:
    void periodAt_data() {
        QTest::addColumn<TNightSchedule>("schedule");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<TPeriod>("period");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("until");
        const TNightSchedule overMidnight = TNightSchedule{22 * H, 7 * H};
        // The day began at 07:00 the same morning and has one second left, as the night takes in
        // its first moment, 22:00:00.
        QTest::newRow("a second before the night")
            << overMidnight << "UTC" << At("2026-06-10T21:59:59Z") << TPeriod::Day
            << "2026-06-10T07:00:00Z"
            << "2026-06-10T22:00:00Z";
        QTest::newRow("the night's first moment")
            << overMidnight << "UTC" << At("2026-06-10T22:00:00Z") << TPeriod::Night
            << "2026-06-10T22:00:00Z"
            << "2026-06-11T07:00:00Z";
        // 03:00 comes before the end at 07:00, so the night's start has to be looked for on the
        // day before, 10 June, and its end on the 11th.
        QTest::newRow("after midnight, the night of the day before")
            << overMidnight << "UTC" << At("2026-06-11T03:00:00Z") << TPeriod::Night
            << "2026-06-10T22:00:00Z"
            << "2026-06-11T07:00:00Z";
        // The end is not part of the night: at 07:00:00 exactly the new day has begun, and Since
        // equals the moment asked about.
        QTest::newRow("the morning's switch is day")
            << overMidnight << "UTC" << At("2026-06-11T07:00:00Z") << TPeriod::Day
            << "2026-06-11T07:00:00Z"
            << "2026-06-11T22:00:00Z";
        // From 01:00 to 05:30 the night does not cross midnight, so here it is the day that does:
        // at 00:59 it has lasted since 05:30 the day before.
        QTest::newRow("a night within one day, before it")
            << TNightSchedule{1 * H, 5 * H + 30} << "UTC" << At("2026-06-11T00:59:00Z")
            << TPeriod::Day << "2026-06-10T05:30:00Z"
            << "2026-06-11T01:00:00Z";
        QTest::newRow("a night within one day, in it")
            << TNightSchedule{1 * H, 5 * H + 30} << "UTC" << At("2026-06-11T05:29:00Z")
            << TPeriod::Night << "2026-06-11T01:00:00Z"
            << "2026-06-11T05:30:00Z";
        // Equal times mean no night at all, not one of 24 hours. With no switch to come or gone
        // by, Since and Until are both invalid.
        QTest::newRow("from equal to to: day for ever")
            << TNightSchedule{7 * H, 7 * H} << "UTC" << At("2026-06-11T07:00:00Z") << TPeriod::Day
            << QString() << QString();
        // Berlin in summer: the schedule is in wall time, not UTC.
        QTest::newRow("wall time of the zone")
            << overMidnight << "Europe/Berlin" << At("2026-06-10T20:30:00Z") << TPeriod::Night
            << "2026-06-10T22:00:00+02:00"
            << "2026-06-11T07:00:00+02:00";
        // 2026-03-29 02:00 CET becomes 03:00 CEST: a night of 8 hours.
        QTest::newRow("summer time begins in the night")
            << overMidnight << "Europe/Berlin" << At("2026-03-29T03:30:00+02:00") << TPeriod::Night
            << "2026-03-28T22:00:00+01:00"
            << "2026-03-29T07:00:00+02:00";
        // 02:30 does not exist on this date, so the night starts at 03:00+02:00, the first moment
        // after the gap. That is 01:00 UTC, and the moment asked about is 00:59 UTC, one minute
        // before it and still day.
        QTest::newRow("a switch time the change skips comes after the gap")
            << TNightSchedule{2 * H + 30, 6 * H} << "Europe/Berlin"
            << At("2026-03-29T01:59:00+01:00") << TPeriod::Day << "2026-03-28T06:00:00+01:00"
            << "2026-03-29T03:00:00+02:00";
        // 2026-10-25 03:00 CEST becomes 02:00 CET: 02:30 comes twice.
        QTest::newRow("a switch time the change repeats comes the first time")
            << TNightSchedule{2 * H + 30, 6 * H} << "Europe/Berlin"
            << At("2026-10-25T02:30:00+02:00") << TPeriod::Night << "2026-10-25T02:30:00+02:00"
            << "2026-10-25T06:00:00+01:00";
        // This 02:30 is 01:30 UTC, an hour after the first one at 00:30 UTC. Since stays at the
        // first, so the repeated hour does not count as a second switch.
        QTest::newRow("and the second time it is still night")
            << TNightSchedule{2 * H + 30, 6 * H} << "Europe/Berlin"
            << At("2026-10-25T02:30:00+01:00") << TPeriod::Night << "2026-10-25T02:30:00+02:00"
            << "2026-10-25T06:00:00+01:00";
        // From 20:00 UTC to 06:00 UTC this night lasts 10 hours. Adding the usual 9 hours to its
        // start would end it at 06:00 wall time, before the moment asked about.
        QTest::newRow("summer time ends in the night")
            << overMidnight << "Europe/Berlin" << At("2026-10-25T06:59:00+01:00") << TPeriod::Night
            << "2026-10-24T22:00:00+02:00"
            << "2026-10-25T07:00:00+01:00";
        // The same moment is day in Berlin and night in New York.
        QTest::newRow("another zone, another period")
            << overMidnight << "America/New_York" << At("2026-06-11T03:00:00Z") << TPeriod::Night
            << "2026-06-10T22:00:00-04:00"
            << "2026-06-11T07:00:00-04:00";
    }

    void periodAt() {
        QFETCH(TNightSchedule, schedule);
        QFETCH(QString, zone);
        QFETCH(QDateTime, moment);
        QFETCH(TPeriod, period);
        QFETCH(QString, since);
        QFETCH(QString, until);
        const QTimeZone tz(zone.toLatin1());
        // A zone name unknown to the system gives an invalid QTimeZone; stopping here names the
        // zone instead of showing a puzzling wrong period.
        QVERIFY2(tz.isValid(), qPrintable(zone));
        const TPeriodAt at = PeriodAt(schedule, moment, tz);
        QCOMPARE(at.Period, period);
        // The bounds are compared as text because QDateTime's == looks at the moment alone and
        // would let a wrong offset pass.
        QCOMPARE(Iso(at.Since), since);
        QCOMPARE(Iso(at.Until), until);
    }

    // The window and the service take the PC's zone as it is when they ask.
    void followsAChangeOfThePcsZone() {
        // A null result means TZ was not set, which is different from set but empty; the restoring
        // below keeps the two apart.
        const QByteArray before = qgetenv("TZ");
        const TNightSchedule schedule = TNightSchedule{22 * H, 7 * H};
        const QDateTime moment = At("2026-06-11T03:00:00Z");
        qputenv("TZ", "UTC");
        ::tzset();
        QCOMPARE(PeriodAt(schedule, moment).Period, TPeriod::Night);
        qputenv("TZ", "Asia/Tokyo"); // 12:00 there
        ::tzset();
        // The result is held until TZ is back as it was, since a failing QCOMPARE leaves the
        // method at once and would skip the restoring.
        const TPeriodAt tokyo = PeriodAt(schedule, moment);
        if (before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        ::tzset();
        QCOMPARE(tokyo.Period, TPeriod::Day);
        QCOMPARE(Iso(tokyo.Until), QString("2026-06-11T22:00:00+09:00"));
    }

    void lightValues() {
        Teep block{};
        block.normal_level = 80;
        block.clk_flags = ClkFlag::Sensor | ClkFlag::Mirror;
        QCOMPARE(LightValuesOf(block), (TLightValues{80, true}));
        // Only the level and the Sensor bit change; the Mirror flag has to come through, as the
        // block carries settings other than the light.
        const Teep dimmed = WithLightValues(block, {10, false});
        QCOMPARE(dimmed.normal_level, uint8_t(10));
        QCOMPARE(dimmed.clk_flags, uint32_t(ClkFlag::Mirror));
        // The level comes from the schedule, 10 in place of 80. The last field decides about the
        // sensor: true turns it off for the night, false keeps what the day has, on or off, as the
        // next two checks show.
        QCOMPARE(NightValues(TNightSchedule{0, 1, 10, true}, {80, true}),
                 (TLightValues{10, false}));
        QCOMPARE(NightValues(TNightSchedule{0, 1, 10, false}, {80, true}),
                 (TLightValues{10, true}));
        QCOMPARE(NightValues(TNightSchedule{0, 1, 10, false}, {80, false}),
                 (TLightValues{10, false}));
    }

    void decideApply_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("hasLast");
        QTest::addColumn<QDateTime>("lastAt");
        QTest::addColumn<TPeriod>("lastPeriod");
        QTest::addColumn<TLightValues>("lastWritten");
        QTest::addColumn<TLightValues>("current");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<TApplyDecision::TAction>("action");
        QTest::addColumn<TLightValues>("values");
        QTest::addColumn<TLightValues>("dayKept");
        using A = TApplyDecision::TAction;
        const TLightValues day{80, true};
        const TLightValues night{10, false};
        // Differs from night in the level alone, so a change by hand has to be noticed even when
        // the sensor setting is the same.
        const TLightValues byHand{40, false};
        const QDateTime evening = At("2026-06-10T22:00:00Z");
        const QDateTime morning = At("2026-06-11T07:00:00Z");
        // With no record, what the clock holds now is taken for its day: {80, true} is kept in the
        // record before {10, false} is written.
        QTest::newRow("the first run at night writes the night, keeping the day")
            << At("2026-06-10T23:00:00Z") << false << QDateTime() << TPeriod::Day << day << day
            << false << A::Write << night << day;
        // The values are those already there, yet the action is Write, so that a record exists for
        // the next switch to compare with.
        QTest::newRow("the first run by day writes the day values it found")
            << At("2026-06-10T12:00:00Z") << false << QDateTime() << TPeriod::Day << day << day
            << false << A::Write << day << day;
        QTest::newRow("the evening switch")
            << evening << true << morning.addDays(-1) << TPeriod::Day << day << day << false
            << A::Write << night << day;
        // The last record is a day's and the clock no longer holds what it wrote, so {40, false}
        // replaces the recorded {80, true} as the day to return to.
        QTest::newRow("a day saved by the user since the morning is the new day")
            << evening << true << morning.addDays(-1) << TPeriod::Day << day << byHand << false
            << A::Write << TLightValues{10, false} << byHand;
        QTest::newRow("the morning switch brings the day back")
            << morning << true << evening << TPeriod::Night << night << night << false << A::Write
            << day << day;
        // A change made during the night lasts only until the morning: the day comes from the
        // record, {80, true}, and not from the {40, false} found in the clock.
        QTest::newRow("changed by hand in the night: the morning switch is the day")
            << morning << true << evening << TPeriod::Night << night << byHand << false << A::Write
            << day << day;
        // No switch lies between the record at 22:00 and now, so nothing is written. The test does
        // not look at the last column for an action other than Write.
        QTest::newRow("later in the same night, as written")
            << At("2026-06-11T01:00:00Z") << true << evening << TPeriod::Night << night << night
            << false << A::AlreadySet << night << day;
        QTest::newRow("later in the same night, changed by hand: left as set")
            << At("2026-06-11T01:00:00Z") << true << evening << TPeriod::Night << night << byHand
            << false << A::LeftAsSet << night << day;
        // Without the attached flag, day values in the middle of a night would look like a change
        // by hand and be left. A clock just plugged in gets the night again.
        QTest::newRow("plugged in at night: powered up from its saved day")
            << At("2026-06-11T01:00:00Z") << true << evening << TPeriod::Night << night << day
            << true << A::Write << night << day;
        // Here the clock still holds the night's {10, false} when it is attached. Those must not
        // be taken for its day, or the morning would bring back the night's level.
        QTest::newRow("a reboot the clock stayed powered through keeps the day")
            << At("2026-06-11T01:00:00Z") << true << evening << TPeriod::Night << night << night
            << true << A::Write << night << day;
        // 21:00 is before the record at 22:00 and falls in the day, so the day is written from the
        // record even though no later switch has passed.
        QTest::newRow("the PC's clock moved back before the last switch")
            << At("2026-06-10T21:00:00Z") << true << evening << TPeriod::Night << night << night
            << false << A::Write << day << day;
        QTest::newRow("the PC's clock moved on past the morning")
            << At("2026-06-11T09:00:00Z") << true << evening << TPeriod::Night << night << byHand
            << false << A::Write << day << day;
        // Both the record and now are in a night, but this one began at 22:00 on the 11th and the
        // record is from the 10th. Comparing the period alone would miss the switch and leave {40,
        // false} standing.
        QTest::newRow("a whole day missed: the next night is a new switch")
            << At("2026-06-11T23:00:00Z") << true << evening << TPeriod::Night << night << byHand
            << false << A::Write << night << day;
    }

    void decideApply() {
        QFETCH(QDateTime, now);
        QFETCH(bool, hasLast);
        QFETCH(QDateTime, lastAt);
        QFETCH(TPeriod, lastPeriod);
        QFETCH(TLightValues, lastWritten);
        QFETCH(TLightValues, current);
        QFETCH(bool, attached);
        QFETCH(TApplyDecision::TAction, action);
        QFETCH(TLightValues, values);
        QFETCH(TLightValues, dayKept);
        TApplyInput input;
        input.Schedule = TNightSchedule{22 * H, 7 * H, 10, true};
        input.Now = now;
        input.Zone = QTimeZone::utc();
        // Without hasLast, Last stays empty, which is the first run. The recorded day is {80,
        // true} in all rows, so a different dayKept shows that the day was learnt anew.
        if (hasLast) input.Last = TSwitchRecord{lastAt, lastPeriod, lastWritten, {80, true}};
        input.Current = current;
        input.Attached = attached;
        const TApplyDecision decision = DecideApply(input);
        QCOMPARE(decision.Action, action);
        QCOMPARE(decision.Values, values);
        if (action == TApplyDecision::TAction::Write) {
            // The record takes the moment of writing, not the switch's scheduled time. At plug-in
            // in the middle of a night the two are hours apart.
            QCOMPARE(decision.Record.At, now);
            QCOMPARE(decision.Record.Period, decision.Period.Period);
            QCOMPARE(decision.Record.Written, values);
            QCOMPARE(decision.Record.Day, dayKept);
        }
    }

    // What "Save to clock" keeps: the recorded day values while the
    // working copy holds what this night's switch wrote, else the working
    // copy as it is.
    void dayValuesToSave_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("lastAt");
        QTest::addColumn<TPeriod>("lastPeriod");
        QTest::addColumn<TLightValues>("current");
        QTest::addColumn<bool>("dayKept");
        const TLightValues night{10, false};
        const QDateTime evening = At("2026-06-10T22:00:00Z");
        const QDateTime late = At("2026-06-11T01:00:00Z");
        QTest::newRow("this night's values: the day is kept")
            << late << evening << TPeriod::Night << night << true;
        // The record lies inside the night and not at its start. It counts because it is no older
        // than the night's beginning at 22:00.
        QTest::newRow("plugged in at night, written then")
            << late << At("2026-06-11T00:30:00Z") << TPeriod::Night << night << true;
        QTest::newRow("changed by hand")
            << late << evening << TPeriod::Night << TLightValues{40, false} << false;
        QTest::newRow("by day") << At("2026-06-11T12:00:00Z") << evening << TPeriod::Night << night
                                << false;
        // The values match, but the record is from 22:00 on the 9th, before this night began, so
        // it says nothing about who set them.
        QTest::newRow("a record of the night before")
            << late << evening.addDays(-1) << TPeriod::Night << night << false;
        QTest::newRow("a day record at night") << late << evening << TPeriod::Day << night << false;
        // 22:30 and the record's 01:00 belong to the same night, but the record is later than now,
        // and a record from the future is not used.
        QTest::newRow("the PC's clock moved back into the night before the record")
            << At("2026-06-10T22:30:00Z") << late << TPeriod::Night << night << false;
    }
    void dayValuesToSave() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, lastAt);
        QFETCH(TPeriod, lastPeriod);
        QFETCH(TLightValues, current);
        QFETCH(bool, dayKept);
        const TSwitchRecord last{lastAt, lastPeriod, {10, false}, {80, true}};
        const std::optional<TLightValues> kept =
            DayValuesToSave(TNightSchedule{22 * H, 7 * H}, last, current, now, QTimeZone::utc());
        QCOMPARE(kept.has_value(), dayKept);
        if (dayKept) QCOMPARE(*kept, (TLightValues{80, true}));
        // With no record there is no day to fall back on, so the result is empty whatever the
        // row's other values are.
        QVERIFY(!DayValuesToSave(TNightSchedule{22 * H, 7 * H}, std::nullopt, current, now,
                                 QTimeZone::utc()));
    }

    // A schedule taken away in the night leaves the clock at night no more.
    void aNightRemovedBringsTheDayBack() {
        TApplyInput input;
        // From equal to to means no night, so 01:00 counts as day while the record still says
        // Night. That difference alone causes the write, as no switch time is left to pass.
        input.Schedule = TNightSchedule{0, 0};
        input.Now = At("2026-06-11T01:00:00Z");
        input.Zone = QTimeZone::utc();
        input.Last =
            TSwitchRecord{At("2026-06-10T22:00:00Z"), TPeriod::Night, {10, false}, {80, true}};
        input.Current = {10, false};
        const TApplyDecision decision = DecideApply(input);
        QCOMPARE(decision.Action, TApplyDecision::TAction::Write);
        QCOMPARE(decision.Values, (TLightValues{80, true}));
        QCOMPARE(decision.Period.Period, TPeriod::Day);
        // An invalid Until tells the caller that no further switch is coming.
        QVERIFY(!decision.Period.Until.isValid());
    }
};

QTEST_GUILESS_MAIN(TestNightSchedule)
#include "tst_nightschedule.moc"
