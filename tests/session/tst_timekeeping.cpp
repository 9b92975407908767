// How right a clock is: its offset measured at its second's edge, a setting
// that lands (its lead learnt and kept), the records of the settings and
// the drift they tell, and the window's session showing them. The simulated
// clocks here count on the test's PC clock, so an hour passes at once.

#include "common/fakepcclock.h"
#include "common/together.h"
#include "session/clocksession.h"
#include "session/offsetmeasure.h"
#include "session/timerecords.h"
#include "session/timesync.h"
#include "session/timewords.h"
#include "sim/simbus.h"
#include "support/fakehid.h"
#include "support/faultyclock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace {

// A clock whose second begins `LateMs` after its time frame arrives: the
// time the frame takes on its way and the clock's own step, which the
// setting learns to send early.
class TLateStartClock : public TFaultyClock {
public:
    using TFaultyClock::TFaultyClock;
    // Milliseconds taken off the clock's time after a setting: with 30, a clock set exactly to the
    // PC then stands at an offset of -30 ms. At 0 the base class's setting is left as it is.
    int StartLateMs = 0;
    // Counts the time settings handed to the base class; the ones refused here are not counted. A
    // test puts it back to 0 to count the frames of a single call.
    int Settings = 0;
    bool RefuseLaterSettings = false; // every setting after the first is refused

protected:
    // Refuses or passes on a request, then makes a setting start late. The base class must handle
    // the frame first: the shift works on the time just set, and done earlier it would be
    // overwritten by the setting.
    void OnRequest(const uint8_t* frame) override {
        // The refusal answers without reaching the base class, so the clock keeps the time of its
        // first setting. While `Settings` is 0 the condition does not hold, which lets that first
        // one through.
        if (frame[2] == CmdTimeSet && RefuseLaterSettings && Settings > 0) {
            BeginAnswer(frame[2]);
            AnswerDone(ClockCode::IllegalValue);
            return;
        }
        TFaultyClock::OnRequest(frame);
        if (frame[2] != CmdTimeSet) return;
        ++Settings;
        if (StartLateMs) SetTime(Now().addMSecs(-StartLateMs));
    }
};

// Clocks on a simulated bus that count on the test's PC clock, and the link.
struct TimeRig {
    // The order of the members matters. `Link` holds pointers to the rig and to `PollClock`, and
    // the clocks read `Pc`, so `Link` comes last: it is built after them and destroyed before
    // them.
    TSimBus Bus;
    FakePcClock Pc;
    TStepPollClock PollClock;
    std::vector<std::shared_ptr<TLateStartClock>> Clocks;
    TClockLink Link{[this] { return std::make_unique<TSimHidController>(Bus); }, &PollClock};

    explicit TimeRig(int count = 1) {
        // Every reading of the PC clock takes a millisecond: a reading of the
        // clock's time takes a few.
        Pc.StepMs = 1;
        Pc.HandleMessagesInSleep = false;
        // Serials count from 1 but indexes from 0: index 0 is "SIM0001", the name under which the
        // records keep it, and index 1 is "SIM0002".
        for (int i = 1; i <= count; ++i) {
            auto clock =
                std::make_shared<TLateStartClock>(QString::asprintf("SIM%04d", i).toStdString());
            // Takes `Pc.Time` as it stands instead of calling `Read()`, so the simulated clock
            // looking at the time does not itself move the time on.
            clock->HostClock = [this] { return Pc.Time; };
            clock->Recording = false;
            Clocks.push_back(clock);
            Bus.Attach(clock);
        }
        // The link is opened after the clocks are attached, so that they are on the bus when it
        // looks.
        Link.Open(false);
        Link.Choose(0);
    }
    // Gives the measuring code the simulated time to read and to sleep on, so its waits cost no
    // real time. The functions hold a pointer to the rig, which must outlive the wait.
    TSecondEdgeWait Wait() {
        TSecondEdgeWait wait;
        wait.Now = [this] { return Pc.Read(); };
        wait.Sleep = [this](int ms) { Pc.Sleep(ms); };
        return wait;
    }
    // The clock `offsetMs` off the PC from now on.
    void SetOff(int clock, double offsetMs) {
        // Rounded to whole milliseconds, the finest step of a QDateTime. A negative offset puts
        // the clock behind: -437 sets it 437 ms before the PC's time.
        Clocks[clock]->SetTime(WallTime(Pc.Time).addMSecs(qint64(std::llround(offsetMs))));
    }
    // Asks the simulated clock directly, past the link, so the tests have a truth to hold the
    // measured offsets against.
    double TrueOffset(int clock) const { return Clocks[clock]->OffsetMs(); }
};

// Builds one record of a setting. `before` and `after` are the offsets around it, nullopt standing
// for "not measured"; left at its default, `after` says the setting landed exactly.
TTimeSetRecord SetAt(const QDateTime& at, std::optional<double> before,
                     std::optional<double> after = 0.0, TSetBy by = TSetBy::Service) {
    const auto offset = [](std::optional<double> ms) -> std::optional<TMeasuredOffset> {
        if (!ms) return std::nullopt;
        return TMeasuredOffset{*ms, 2};
    };
    return {at, by, offset(before), offset(after)};
}

// A fixed moment in UTC, so the times reckoned from it do not depend on the time zone or on when
// the tests run.
const QDateTime Noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

} // namespace

// Qt Test calls each private slot as a test, with the slot of the same name ending in `_data`
// supplying its rows. The class has no fields: each test builds its own rig and folder, so none
// depends on what another left behind.
class TstTimekeeping : public QObject {
    Q_OBJECT

private slots:
    // --- The measurement ---

    void offsetIsMeasuredToTheMillisecond_data() {
        // Several rows are more than a second off, so finding where the second's edge lies is not
        // enough: the whole seconds must be told as well. An hour and 0.9 s is 3600000 + 900 =
        // 3600900 ms.
        QTest::addColumn<double>("offsetMs");
        QTest::newRow("437 ms behind") << -437.0;
        QTest::newRow("250 ms ahead") << 250.0;
        QTest::newRow("1.7 s behind") << -1700.0;
        QTest::newRow("right") << 0.0;
        QTest::newRow("3 ms ahead") << 3.0;
        QTest::newRow("an hour and 0.9 s ahead (daylight saving)") << 3600900.0;
        QTest::newRow("a day behind") << -86400000.0;
    }
    void offsetIsMeasuredToTheMillisecond() {
        QFETCH(double, offsetMs);
        TimeRig rig;
        rig.SetOff(0, offsetMs);
        const QDateTime start = rig.Pc.Time;
        const TClockResult<TClockOffset> measured = rig.Link.MeasureOffset(0, rig.Wait());
        // The message may be evaluated even when the check holds, so `Failure()` is asked for only
        // when the result is a failure.
        QVERIFY2(measured, qPrintable(measured ? QString() : measured.Failure().OneLine()));
        const double truth = rig.TrueOffset(0);
        // The error is held against the uncertainty the measurement itself claims. The limit on
        // that uncertainty below keeps a uselessly wide claim from passing.
        QVERIFY2(std::abs(measured.Value().Ms - truth) <= measured.Value().UncertaintyMs,
                 qPrintable(QStringLiteral("%1 ± %2 ms, truly %3 ms")
                                .arg(measured.Value().Ms)
                                .arg(measured.Value().UncertaintyMs)
                                .arg(truth)));
        // The bracket is one reading wide, a few of the PC clock's steps.
        QVERIFY(measured.Value().UncertaintyMs <= 5);
        // Counted in simulated time, from before the first reading. The 20 ms leave room for
        // readings that run past the budget's end.
        QVERIFY(start.msecsTo(rig.Pc.Time) <= OffsetMeasureBudgetMs + 20);
    }

    // The last argument is the hint, an offset of 0 ms expected, while the clock is really 1 ms
    // ahead. A hint that is slightly wrong must still give a right result, and the readings must
    // stay few.
    void hintStartsTheReadingsJustBeforeTheEdge() {
        TimeRig rig;
        rig.SetOff(0, 1.0);
        int readings = 0;
        // The rig turns recording off. It is turned on just before measuring so that the time
        // reads counted below are those of this measurement.
        rig.Clocks[0]->Recording = true;
        const TClockResult<TClockOffset> measured = rig.Link.MeasureOffset(0, rig.Wait(), 0.0);
        QVERIFY(measured);
        readings = int(rig.Clocks[0]->FramesOf(CmdTimeRead).size());
        QVERIFY(std::abs(measured.Value().Ms - rig.TrueOffset(0)) <=
                measured.Value().UncertaintyMs);
        // A few readings before the edge it predicts, not a second's worth.
        QVERIFY2(readings <= 50, qPrintable(QString::number(readings)));
    }

    void measurementFailsWithItsCause_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("gone");
        QTest::newRow("stopped clock") << "stopped"
                                       << "not running" << false;
        QTest::newRow("impossible weekday") << "weekday"
                                            << "no valid date" << false;
        QTest::newRow("pulled out mid-measurement") << "pulled"
                                                    << "" << true;
        QTest::newRow("refuses time reads") << "refuses"
                                            << "status" << false;
    }
    void measurementFailsWithItsCause() {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QFETCH(bool, gone);
        TimeRig rig;
        auto& clock = *rig.Clocks[0];
        int left = 5;
        if (fault == "stopped")
            clock.FixedTime = TSimClock::TimeBytesOf(QDateTime(Noon.date(), Noon.time()));
        if (fault == "weekday") {
            TSimClock::TimeBytes bytes =
                TSimClock::TimeBytesOf(QDateTime(Noon.date(), Noon.time()));
            // Moves the weekday on by one within 1 to 7, so 3 becomes 4 and 7 becomes 1. The value
            // stays in range but no longer fits the date.
            bytes[5] = bytes[5] % 7 + 1;
            clock.FixedTime = bytes;
        }
        if (fault == "refuses") clock.RefuseTimeReads = true;
        if (fault == "pulled") {
            // Gone after a few readings, long before its edge, as a cable
            // pulled while it runs.
            rig.SetOff(0, -500);
            // Replaced after `SetOff`, so the looks at the time counted here begin with the
            // measurement. The fifth look makes the transfers fail from then on; later ones take
            // `left` below zero and change nothing more.
            clock.HostClock = [&rig, &left, &clock] {
                if (--left == 0) clock.FailTransfers = true;
                return rig.Pc.Time;
            };
        }
        const TClockResult<TClockOffset> measured = rig.Link.MeasureOffset(0, rig.Wait());
        QVERIFY(!measured);
        QVERIFY2(measured.Failure().OneLine().contains(cause),
                 qPrintable(measured.Failure().OneLine()));
        // A clock lost while it is being measured is not the same as no clock being there, so the
        // failure must be of another kind than `NoClock`.
        if (gone) QVERIFY(measured.Failure().Kind != TClockFailure::TKind::NoClock);
    }

    // --- A setting that lands ---

    void settingLearnsItsLeadAndLands_data() {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("second begins 30 ms after the frame") << 30;
        QTest::newRow("4 ms, within the aim") << 4;
        QTest::newRow("on time") << 0;
    }
    void settingLearnsItsLeadAndLands() {
        QFETCH(int, lateMs);
        TimeRig rig;
        QTemporaryDir folder;
        // The folder is new, so no lead is known and the first setting is sent without one. The
        // second argument lists further folders to read records from, here none.
        TTimeRecords records(folder.path(), {});
        rig.Clocks[0]->StartLateMs = lateMs;
        rig.SetOff(0, -437);
        // The clocks to set are given by index, and the results come back in the same order; with
        // the one index 0, `front()` is that clock's result.
        const auto first = SetClocksLanding(rig.Link, records, TSetBy::Veltrixctl, {0}, rig.Wait());
        QVERIFY(first.front().Status);
        QVERIFY(first.front().Before);
        QVERIFY(std::abs(first.front().Before->Ms + 437) <= first.front().Before->UncertaintyMs);
        // Within the aim after the one call, a second round if need be.
        QVERIFY2(std::abs(rig.TrueOffset(0)) <= LandingAimMs + 1,
                 qPrintable(QString::number(rig.TrueOffset(0))));
        QVERIFY(first.front().After);
        const double lead = records.Of("SIM0001").LeadMs;
        // The learnt lead is checked only when the lateness is beyond the aim. At 4 ms late the
        // first landing is good enough to stand, so the lead need not have moved towards 4.
        if (lateMs > LandingAimMs)
            QVERIFY2(std::abs(lead - lateMs) <= 5, qPrintable(QString::number(lead)));

        // The next setting goes early at once: one frame, and it lands.
        rig.SetOff(0, 800);
        // Reset so that the count below is of the next call alone; the first call may have needed
        // two settings.
        rig.Clocks[0]->Settings = 0;
        const auto next = SetClocksLanding(rig.Link, records, TSetBy::Veltrixctl, {0}, rig.Wait());
        QVERIFY(next.front().Status);
        QCOMPARE(rig.Clocks[0]->Settings, 1);
        QVERIFY(std::abs(rig.TrueOffset(0)) <= LandingAimMs + 1);
    }

    // The correction fails: the first setting stands, as the clock has the
    // PC's time a few milliseconds off, and the lead is learnt all the same.
    void failedCorrectionLeavesTheFirstSetting() {
        // With no lead known the first setting lands at -30 ms and the correction is refused, so
        // the clock stays there. The result must still be a success, with `After` telling the -30
        // ms that really stand. One call leaves one record, however many settings it tried.
        TimeRig rig;
        QTemporaryDir folder;
        TTimeRecords records(folder.path(), {});
        rig.Clocks[0]->StartLateMs = 30;
        rig.Clocks[0]->RefuseLaterSettings = true;
        const auto set = SetClocksLanding(rig.Link, records, TSetBy::Service, {0}, rig.Wait());
        QVERIFY(set.front().Status);
        QVERIFY(set.front().After);
        QVERIFY(std::abs(set.front().After->Ms + 30) <= set.front().After->UncertaintyMs);
        QVERIFY(records.Of("SIM0001").LeadMs > 20);
        QCOMPARE(records.Of("SIM0001").Sets.size(), 1u);
    }

    // A correction takes the offset after the setting from the lead: 0 - (-30) = 30, and 30 - 6 =
    // 24. An offset that is small, or no larger than its uncertainty, leaves the lead alone, so
    // noise does not move it.
    void nextLead_data() {
        QTest::addColumn<double>("lead");
        QTest::addColumn<double>("afterMs");
        QTest::addColumn<double>("uncertainty");
        QTest::addColumn<double>("next");
        QTest::newRow("30 ms late: sent 30 ms earlier") << 0.0 << -30.0 << 2.0 << 30.0;
        QTest::newRow("2 ms late: left") << 10.0 << -2.0 << 1.0 << 10.0;
        QTest::newRow("late within the uncertainty: left") << 10.0 << -4.0 << 5.0 << 10.0;
        QTest::newRow("6 ms early: sent later") << 30.0 << 6.0 << 2.0 << 24.0;
    }
    void nextLead() {
        QFETCH(double, lead);
        QFETCH(double, afterMs);
        QFETCH(double, uncertainty);
        QFETCH(double, next);
        QCOMPARE(NextLead(lead, TClockOffset{afterMs, uncertainty, {}}), next);
    }

    // Leads are kept by serial. The clocks start 12 and 40 ms late, so one lead for both would
    // leave at least one of them about 14 ms off or more.
    void twoClocksEachLandWithTheirOwnLead() {
        TimeRig rig(2);
        QTemporaryDir folder;
        TTimeRecords records(folder.path(), {});
        rig.Clocks[0]->StartLateMs = 12;
        rig.Clocks[1]->StartLateMs = 40;
        rig.SetOff(0, -300);
        rig.SetOff(1, 200);
        const auto set = SetClocksLanding(rig.Link, records, TSetBy::Service, {0, 1}, rig.Wait());
        QVERIFY(set[0].Status && set[1].Status);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(std::abs(rig.TrueOffset(i)) <= LandingAimMs + 1,
                     qPrintable(QString::number(rig.TrueOffset(i))));
        QVERIFY(records.Of("SIM0002").LeadMs > records.Of("SIM0001").LeadMs);
    }

    // --- Records and drift ---

    void driftIsToldFromTwoSettingsAnHourApart_data() {
        QTest::addColumn<double>("ppm");
        QTest::newRow("gains 23.5 ppm") << 23.5;
        QTest::newRow("loses 8 ppm") << -8.0;
    }
    // The drift comes from the offset after the first setting and the one before the second. Over
    // the hour 23.5 ppm make 3600 s × 23.5 / 1000000 = 84.6 ms gained, and -8 ppm make 28.8 ms
    // lost.
    void driftIsToldFromTwoSettingsAnHourApart() {
        QFETCH(double, ppm);
        TimeRig rig;
        QTemporaryDir folder;
        TTimeRecords records(folder.path(), {});
        rig.Clocks[0]->DriftPpm = ppm;
        rig.SetOff(0, -437);
        QVERIFY(
            SetClocksLanding(rig.Link, records, TSetBy::Service, {0}, rig.Wait()).front().Status);
        // Only the PC's time is moved. The clock reckons from it with its drift, so it runs
        // through the hour as well.
        rig.Pc.Time = rig.Pc.Time.addSecs(3600);
        const auto second = SetClocksLanding(rig.Link, records, TSetBy::Service, {0}, rig.Wait());
        QVERIFY(second.front().Drift);
        // An error of 1 ppm over an hour is 3.6 ms, about what the uncertainties of two
        // measurements allow.
        QVERIFY2(std::abs(second.front().Drift->Ppm - ppm) <= 1,
                 qPrintable(QString::number(second.front().Drift->Ppm)));
        QCOMPARE(records.Of("SIM0001").Sets.size(), 2u);
        QCOMPARE(records.Of("SIM0001").Last()->By, TSetBy::Service);
    }

    // Drift is the later setting's offset before it, less the earlier one's offset after it, over
    // the time between. 36 ms in 3600 s are 10 ppm; landing 2 ms behind and then standing 32 ms
    // ahead is 34 ms gained, 34 / 3.6 = 9.44 ppm.
    void driftOf_data() {
        QTest::addColumn<std::vector<TTimeSetRecord>>("sets");
        QTest::addColumn<std::optional<double>>("ppm");
        const QDateTime hour = Noon.addSecs(3600);
        QTest::newRow("none") << std::vector<TTimeSetRecord>{} << std::optional<double>();
        QTest::newRow("one") << std::vector{SetAt(Noon, -3.0)} << std::optional<double>();
        QTest::newRow("36 ms gained in an hour")
            << std::vector{SetAt(Noon, -400.0), SetAt(hour, 36.0)} << std::optional(10.0);
        QTest::newRow("landed 2 ms behind, 34 ms gained")
            << std::vector{SetAt(Noon, -400.0, -2.0), SetAt(hour, 32.0)} << std::optional(34 / 3.6);
        QTest::newRow("not measured after: taken as landed")
            << std::vector{SetAt(Noon, 5.0, std::nullopt), SetAt(hour, -18.0)}
            << std::optional(-5.0);
        QTest::newRow("ten minutes apart: too close")
            << std::vector{SetAt(Noon, 0.0), SetAt(Noon.addSecs(600), 30.0)}
            << std::optional<double>();
        QTest::newRow("an hour's jump: set otherwise meanwhile")
            << std::vector{SetAt(Noon, 0.0), SetAt(hour, 3600000.0)} << std::optional<double>();
        // The last two settings are only 60 s apart and tell nothing, so the pair before them is
        // used: 18 ms in an hour are 5 ppm. The 40 ms must not enter into it.
        QTest::newRow("newest pair that tells one")
            << std::vector{SetAt(Noon, 0.0), SetAt(hour, 18.0), SetAt(hour.addSecs(60), 40.0)}
            << std::optional(5.0);
        QTest::newRow("later one not measured before")
            << std::vector{SetAt(Noon, 0.0), SetAt(hour, std::nullopt)} << std::optional<double>();
    }
    void driftOf() {
        QFETCH(std::vector<TTimeSetRecord>, sets);
        QFETCH(std::optional<double>, ppm);
        const std::optional<TDrift> drift = DriftOf(sets);
        // Compared first, so that `drift` is dereferenced below only when it has a value: a failed
        // comparison leaves the test here.
        QCOMPARE(drift.has_value(), ppm.has_value());
        if (ppm)
            QVERIFY2(std::abs(drift->Ppm - *ppm) < 1e-6, qPrintable(QString::number(drift->Ppm)));
    }

    void recordsRoundTripThroughTheirFile() {
        // The serial holds a space, a slash, a percent sign and a letter outside ASCII, characters
        // that could break a file of lines and words if written as they are.
        TTimeRecords::TFileClock clock{"VX 7/ü%", {12.5, {}}};
        clock.Records.Sets = {SetAt(Noon, -437.2, 0.4, TSetBy::Window),
                              SetAt(Noon.addSecs(3600), std::nullopt, std::nullopt)};
        const QByteArray text = TTimeRecords::Encode({clock});
        const auto back = TTimeRecords::Decode(text);
        QCOMPARE(back.size(), 1u);
        QCOMPARE(back[0].Serial, clock.Serial);
        QCOMPARE(back[0].Records.LeadMs, 12.5);
        QCOMPARE(back[0].Records.Sets.size(), 2u);
        QCOMPARE(back[0].Records.Sets[0].At, Noon);
        QCOMPARE(back[0].Records.Sets[0].By, TSetBy::Window);
        QCOMPARE(back[0].Records.Sets[0].Before->Ms, -437.2);
        // An offset that was not measured must come back as missing, not as 0, which would read as
        // a clock that was right.
        QVERIFY(!back[0].Records.Sets[1].Before);
        // A file of another kind, or lines of a later version, read as
        // far as they are known.
        QVERIFY(TTimeRecords::Decode("something else\nclock A 1\n").empty());
        // Neither the unknown line nor the malformed `set` line may cost the good ones before
        // them: both settings are still there.
        QCOMPARE(
            TTimeRecords::Decode(text + "offset-model x y\nset bad line\n")[0].Records.Sets.size(),
            2u);
    }

    void recordsOfEveryProgramTogether() {
        QTemporaryDir service, user;
        TTimeRecords serviceRecords(service.path(), {});
        // The user's records are written to the user's own folder, but `Of` reads the service's
        // folder too and merges the two by time.
        TTimeRecords userRecords(user.path(), {service.path()});
        QVERIFY(serviceRecords.Add("SIM0001", SetAt(Noon, -10.0), 7));
        QVERIFY(
            userRecords.Add("SIM0001", SetAt(Noon.addSecs(3600), 36.0, 0.0, TSetBy::Window), 9));
        QVERIFY(serviceRecords.Add("SIM0001", SetAt(Noon.addSecs(7200), 36.0), 8));
        const TClockTimeRecords seen = userRecords.Of("SIM0001");
        QCOMPARE(seen.Sets.size(), 3u);
        // The service's setting at two hours is the newest, though it is in the other folder. Its
        // lead of 8 therefore wins over the 9 the user's program stored an hour earlier.
        QCOMPARE(seen.Last()->By, TSetBy::Service);
        // The lead of whoever set it last.
        QCOMPARE(seen.LeadMs, 8.0);
        // The pair behind this drift comes from two programs: the window landed at 0 ms after one
        // hour, and the service found 36 ms at two hours.
        QVERIFY(DriftOf(seen.Sets));
        QCOMPARE(userRecords.Of("SIM0002").Sets.size(), 0u);

        // A file keeps the newest settings only.
        for (int i = 0; i < TTimeRecords::KeptSets + 3; ++i)
            QVERIFY(serviceRecords.Add("SIM0003", SetAt(Noon.addSecs(i * 60), 1.0), 0));
        // `KeptSets` + 3 settings were added, at minutes 0 to `KeptSets` + 2. The three oldest are
        // dropped, and the last one kept is the last one added.
        QCOMPARE(serviceRecords.Of("SIM0003").Sets.size(), std::size_t(TTimeRecords::KeptSets));
        QCOMPARE(serviceRecords.Of("SIM0003").Last()->At,
                 Noon.addSecs((TTimeRecords::KeptSets + 2) * 60));
    }

    // Two programs of one user setting clocks at once: each read the file,
    // added its clock and wrote, and the later write dropped the other's.
    void recordsOfProgramsSettingAtOnceAreAllKept() {
        // Writes that collide do so by chance, so a single round could pass by luck; the test
        // repeats it.
        constexpr int Rounds = 20, Writers = 3;
        QTemporaryDir folder;
        int kept = 0;
        for (int round = 0; round < Rounds; ++round) {
            // Each round starts without a file. Settings left from the round before would
            // otherwise add up, and a clock would have more than the one expected below.
            QFile::remove(QDir(folder.path()).filePath("clocks"));
            QVERIFY(RunTogether(Writers, [&folder](int w) {
                // Each writer makes its own object, as separate programs would, so the writers
                // share nothing but the file. Keeping the writes apart cannot rest on a lock
                // inside the object.
                TTimeRecords records(folder.path(), {});
                const TTimeSetRecord set{QDateTime::currentDateTimeUtc(), TSetBy::Veltrixctl,
                                         TMeasuredOffset{-437, 3}, TMeasuredOffset{1, 2}};
                return records.Add(QStringLiteral("C%1").arg(w), set, 2).Ok();
            }));
            const TTimeRecords records(folder.path(), {});
            bool all = true;
            for (int w = 0; w < Writers; ++w)
                all = all && records.Of(QStringLiteral("C%1").arg(w)).Sets.size() == 1;
            // Rounds are counted instead of stopping at the first loss, so a failure tells how
            // many of them went wrong.
            if (all) ++kept;
        }
        QCOMPARE(kept, Rounds);
    }

    void recordsFileIsReadableByEveryone() {
        QTemporaryDir folder;
        // This mask takes reading away from others on newly created files, so the default
        // permissions would not do. It holds for the whole process and is put back before the
        // first check, because a failing QVERIFY returns at once and would leave it on for the
        // tests that follow.
        const mode_t before = ::umask(077);
        TTimeRecords records(folder.filePath("state"), {});
        const TStatus added = records.Add("SIM0001", SetAt(Noon, 1.0), 0);
        ::umask(before);
        QVERIFY(added);
        const QFile::Permissions permissions =
            QFile::permissions(QDir(folder.filePath("state")).filePath("clocks"));
        QVERIFY(permissions & QFile::ReadOther);
        QVERIFY(!(permissions & QFile::WriteOther));
    }

    void recordsThatCannotBeKeptSayWhy() {
        QTemporaryDir folder;
        // An ordinary file stands where the folder should be. Creating the folder then fails for
        // root as well, which taking away permissions would not ensure.
        QFile blocker(folder.filePath("state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TTimeRecords records(folder.filePath("state"), {});
        const TStatus added = records.Add("SIM0001", SetAt(Noon, 1.0), 0);
        QVERIFY(!added);
        QVERIFY2(added.Message().contains("state"), qPrintable(added.Message()));
    }

    // --- In words ---

    void offsetInWords_data() {
        // The limit is 5 ms: -4.9 counts as right, while 5.0 is already told as ahead. Below zero
        // is behind. Seconds have a decimal at 1.2 s but none at 3600 s.
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("words");
        QTest::newRow("under 5 ms") << -4.9 << "right to the millisecond";
        QTest::newRow("437 ms behind") << -437.4 << "437 ms behind the PC";
        QTest::newRow("1.2 s behind") << -1234.0 << "1.2 s behind the PC";
        QTest::newRow("5 ms ahead") << 5.0 << "5 ms ahead of the PC";
        QTest::newRow("an hour ahead") << 3600400.0 << "3600 s ahead of the PC";
    }
    void offsetInWords() {
        QFETCH(double, ms);
        QFETCH(QString, words);
        QCOMPARE(OffsetInWords(ms, QLocale::c()), words);
    }

    void numbersFollowTheLocale() {
        QCOMPARE(OffsetInWords(-1234, QLocale(QLocale::German)), QString("1,2 s behind the PC"));
        // 2.14 ppm of a day's 86400 s are 0.185 s, shown as 0,18. The locale changes the decimal
        // sign, not the words.
        QCOMPARE(DriftInWords(TDrift{2.14, 0.1, {}, {}}, QLocale(QLocale::German)),
                 QString("drift +2,1 ppm (+0,18 s a day)"));
        // -0.01 ppm rounds to zero, and the zero must show neither a minus nor a plus.
        QCOMPARE(DriftInWords(TDrift{-0.01, 0.1, {}, {}}, QLocale::c()),
                 QString("drift 0.0 ppm (0.00 s a day)"));
    }

    // --- The window's session ---

    void sessionMeasuresAtConnectionAndAfterSettingTheClock() {
        TimeRig rig; // its bus and clock; the session makes a link of its own
        rig.SetOff(0, -437);
        QTemporaryDir folder;
        TClockSession::Environment env;
        // The session's controllers sit on the rig's bus, so the session talks to the same
        // simulated clock that the test sets and asks for its true offset.
        env.MakeController = [&rig] { return std::make_unique<TSimHidController>(rig.Bus); };
        env.Now = [&rig] { return rig.Pc.Read(); };
        env.Sleep = [&rig](int ms) { rig.Pc.Sleep(ms); };
        env.PollClock = &rig.PollClock;
        env.StartupDelayMs = 1;
        env.PollIntervalMs = 1000000; // no poll: each measurement is looked at alone
        env.MeasureOffsets = true;
        env.Records = TTimeRecords(folder.path(), {});
        TClockSession session(env);
        // Created before `Start()`, so the signals of the first measurement are caught from the
        // beginning.
        QSignalSpy facts(&session, &TClockSession::TimeFactsChanged);
        session.Start();
        // The session starts after a delay in real time, so the event loop has to run; QTRY_VERIFY
        // runs it while it waits.
        QTRY_VERIFY(session.TimeFacts().Offset.has_value());
        QVERIFY(!session.TimeFacts().Measuring);
        QVERIFY(std::abs(session.TimeFacts().Offset->Ms + 437) <= 5);
        QVERIFY(!session.TimeFacts().LastSet);
        // Measuring was told as it began.
        bool told = false;
        // By now the measurement is over and the current facts no longer say so. That it was
        // announced can be seen only in the signals collected on the way.
        for (const QList<QVariant>& signal : facts)
            told = told || signal.at(0).value<TClockTimeFacts>().Measuring;
        QVERIFY(told);

        // The event loop does not run between this call and the checks, so the setting, its
        // measurement and its record must all be finished when it returns.
        session.SetTimeAtNextSecond();
        QVERIFY(session.TimeFacts().LastSet);
        QCOMPARE(session.TimeFacts().LastSet->By, TSetBy::Window);
        QVERIFY(session.TimeFacts().Offset);
        QVERIFY(std::abs(session.TimeFacts().Offset->Ms) <= LandingAimMs);
        QVERIFY(std::abs(rig.TrueOffset(0)) <= LandingAimMs + 1);
        // `env.Records` works on the same folder as the session's records, so it sees what the
        // session wrote there.
        QCOMPARE(env.Records.Of("SIM0001").Sets.size(), 1u);
    }

    void pollFindingAnotherSecondMeasuresAnew() {
        TimeRig rig;
        rig.SetOff(0, 0);
        TClockSession::Environment env;
        env.MakeController = [&rig] { return std::make_unique<TSimHidController>(rig.Bus); };
        env.Now = [&rig] { return rig.Pc.Read(); };
        env.Sleep = [&rig](int ms) { rig.Pc.Sleep(ms); };
        env.PollClock = &rig.PollClock;
        env.StartupDelayMs = 1;
        env.PollIntervalMs = 1000000;
        env.MeasureOffsets = true;
        TClockSession session(env);
        session.Start();
        QTRY_VERIFY(session.TimeFacts().Offset.has_value());
        QVERIFY(std::abs(session.TimeFacts().Offset->Ms) <= 5);
        // Set by another program, 3 s ahead: the next poll notices.
        rig.SetOff(0, 3000);
        // The interval set above is too long for a poll to come by itself, so the test makes one
        // by hand.
        session.PollTime();
        // Waits for the value and not just for an offset: the earlier one of about 0 ms may still
        // be there until the new measurement is done.
        QTRY_VERIFY(session.TimeFacts().Offset &&
                    std::abs(session.TimeFacts().Offset->Ms - 3000) <= 5);
    }
};

// Runs the tests with an application object that needs no display but still has the event loop the
// session's timers use. The moc file is included because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstTimekeeping)
#include "tst_timekeeping.moc"
