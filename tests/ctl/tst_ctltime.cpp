// veltrixctl on how right the clocks are: the measured offset in time
// --json, the status command, sync --if-off with fractions and the line
// sync leaves in the journal. In-process, against simulated clocks that
// count on the test's PC clock, so that an hour between two syncs passes
// at once.

#include "common/fakepcclock.h"
#include "ctl/ctlrunner.h"
#include "session/offsetmeasure.h"
#include "sim/simbus.h"
#include "support/fakehid.h"
#include "support/faultyclock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The first clock's object of a JSON document.
QJsonObject FirstClock(const TCtlOutcome& out) {
    // A document without clocks, or output that is no JSON, yields an empty object here instead of
    // a crash; the fields then read as 0 or an empty string and the comparisons in the tests fail.
    return QJsonDocument::fromJson(out.Out.toUtf8()).object()["clocks"].toArray().at(0).toObject();
}

// One PC with its clocks on a simulated bus. Bus, PC clock and state directory outlive a single
// Run, so a later command meets the clocks and records as an earlier one left them. The clocks'
// callbacks hold this rig's address, so it has to stay where it was built.
struct CtlRig {
    TSimBus Bus;
    FakePcClock Pc;
    TStepPollClock PollClock;
    QTemporaryDir State;
    std::vector<std::shared_ptr<TSimClock>> Clocks;

    explicit CtlRig(int count) {
        Pc.StepMs = 1;
        Pc.HandleMessagesInSleep = false;
        for (int i = 1; i <= count; ++i) {
            // Serials count from 1 but Clocks from 0: SetOff(0, ...) moves SIM0001.
            auto clock = std::make_shared<TSimClock>(QString::asprintf("SIM%04d", i).toStdString());
            // The simulated clock takes its time base from Pc, so moving Pc.Time forward carries
            // the clock along, with its drift.
            clock->HostClock = [this] { return Pc.Time; };
            Clocks.push_back(clock);
            Bus.Attach(clock);
        }
    }
    // A positive value puts the clock ahead of the PC, a negative one behind. Fractions are
    // rounded to whole milliseconds, since addMSecs takes no less.
    void SetOff(int clock, double ms) {
        Clocks[std::size_t(clock)]->SetTime(WallTime(Pc.Time).addMSecs(qint64(std::llround(ms))));
    }
    // Runs one command line as a process of its own would: the environment is built anew, and only
    // the rig's members carry over. The lambda may hold env by reference because RunCtl is called
    // while env is still in scope.
    TCtlOutcome Run(const QStringList& args, TSetBy by = TSetBy::Veltrixctl) {
        TCtlEnvironment env;
        env.Clock.MakeController = [this] { return std::make_unique<TSimHidController>(Bus); };
        env.Clock.Now = [this] { return Pc.Read(); };
        env.Clock.Sleep = [this](int ms) { Pc.Sleep(ms); };
        env.Clock.PollClock = &PollClock;
        env.Clock.MeasureOffsets = true;
        // Each run opens the records from the same directory, which is how a second sync can work
        // out a drift from the first.
        env.Clock.Records = TTimeRecords(State.path(), {});
        env.SetBy = by;
        return RunCtl(QStringList{"veltrixctl"} + args, [&env](const TCtlOptions&) { return env; });
    }
};

} // namespace

class TstCtlTime : public QObject {
    Q_OBJECT

private slots:
    void timeJsonGivesTheMeasuredOffsetAndTheRecords() {
        CtlRig rig(1);
        rig.SetOff(0, -437);
        TCtlOutcome out = rig.Run({"time", "--json"});
        QCOMPARE(out.ExitCode, 0);
        QJsonObject o = FirstClock(out);
        // The whole seconds as before, for the scripts that read them.
        QCOMPARE(o["offset"].toDouble(), -1.0);
        // The tolerance is the one the output itself claims: a reading of -435.5 passes only if
        // the stated uncertainty is at least 1.5 ms.
        QVERIFY2(std::abs(o["offset_ms"].toDouble() + 437) <= o["offset_uncertainty_ms"].toDouble(),
                 qPrintable(out.Out));
        QVERIFY(o["last_set"].isNull() && o["last_set_by"].isNull() && o["drift_ppm"].isNull() &&
                o["drift_seconds_per_day"].isNull());

        // Two syncs an hour apart, the clock gaining 25 ppm.
        rig.Clocks[0]->DriftPpm = 25;
        QCOMPARE(rig.Run({"sync"}, TSetBy::Service).ExitCode, 0);
        // At 25 ppm the hour makes the clock gain 3600 s * 25 / 1000000 = 90 ms, which the second
        // sync has to find.
        rig.Pc.Time = rig.Pc.Time.addSecs(3600);
        QCOMPARE(rig.Run({"sync"}, TSetBy::Service).ExitCode, 0);
        out = rig.Run({"time", "--json"});
        o = FirstClock(out);
        QCOMPARE(o["last_set_by"].toString(), QString("service"));
        const QDateTime last = QDateTime::fromString(o["last_set"].toString(), Qt::ISODateWithMs);
        // The suffix is checked separately because an ISO time without a zone would also parse as
        // valid, taken as local time.
        QVERIFY2(last.isValid() && o["last_set"].toString().contains(
                                       QRegularExpression("(Z|[+-]\\d\\d:\\d\\d)$")),
                 qPrintable(o["last_set"].toString()));
        // 1 ppm over the hour is 3.6 ms, so both offsets must be measured to within a few
        // milliseconds.
        QVERIFY2(std::abs(o["drift_ppm"].toDouble() - 25) <= 1, qPrintable(out.Out));
        // A day has 86400 s, so 1 ppm is 0.0864 s a day and 25 ppm make 2.16 s.
        QVERIFY(std::abs(o["drift_seconds_per_day"].toDouble() - 25 * 0.0864) <= 0.1);
        QVERIFY(std::abs(o["offset_ms"].toDouble()) <= 5);
    }

    void syncIfOffTakesFractions_data() {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<double>("offsetMs");
        QTest::addColumn<bool>("set");
        QTest::newRow("30 ms off, limit 0.05 s: left") << "0.05" << -30.0 << false;
        QTest::newRow("80 ms off, limit 0.05 s: set") << "0.05" << 80.0 << true;
        // In whole seconds such an offset can read as -1, as in the test above; the limit is held
        // against the measured 900 ms.
        QTest::newRow("0.9 s off, limit 1 s: left") << "1" << -900.0 << false;
        QTest::newRow("0.9 s off, limit 0: set") << "0" << -900.0 << true;
    }
    void syncIfOffTakesFractions() {
        QFETCH(QString, limit);
        QFETCH(double, offsetMs);
        QFETCH(bool, set);
        CtlRig rig(1);
        rig.SetOff(0, offsetMs);
        const TCtlOutcome out = rig.Run({"sync", "--verbose", "--if-off", limit});
        QCOMPARE(out.ExitCode, 0);
        QCOMPARE(out.Out.contains(" set to "), set);
        QCOMPARE(out.Out.contains("left as it is"), !set);
        // Compares two truths: a clock that was set must end within 6 ms, and one that was left
        // must still be off, which shows that nothing was written to it. The right-hand part
        // allows for a row that starts within 6 ms.
        QCOMPARE(std::abs(rig.Clocks[0]->OffsetMs()) <= 6, set || std::abs(offsetMs) <= 6);
    }

    void ifOffRefusesWhatIsNoNumberOfSeconds_data() {
        QTest::addColumn<QString>("limit");
        QTest::newRow("comma") << "0,05";
        QTest::newRow("negative") << "-0.01";
        QTest::newRow("beyond a day") << "86400.5";
        QTest::newRow("not a number") << "nan";
    }
    void ifOffRefusesWhatIsNoNumberOfSeconds() {
        QFETCH(QString, limit);
        CtlRig rig(1);
        const TCtlOutcome out = rig.Run({"sync", "--if-off", limit});
        QCOMPARE(out.ExitCode, CtlExit::Usage);
        QVERIFY2(out.Err.contains("--if-off takes a number of seconds"), qPrintable(out.Err));
    }

    // The journal's line: serial, the offset before in ms, the landing and,
    // from the second sync on, the drift.
    void syncLineSaysHowFarOffAndTheDrift() {
        CtlRig rig(2);
        rig.SetOff(0, -437);
        rig.SetOff(1, 1234);
        // Losing 12 ppm makes 43.2 ms in the hour before the second sync, or about -1.04 s a day.
        rig.Clocks[0]->DriftPpm = -12;
        TCtlOutcome out = rig.Run({"sync", "--verbose"}, TSetBy::Service);
        QCOMPARE(out.ExitCode, 0);
        const QStringList lines = out.Out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The pattern is anchored at both ends, so the first sync's line must end after the
        // landing, with no drift yet. The last digits stay open because the measurement may be off
        // by some milliseconds.
        QVERIFY2(
            QRegularExpression(
                R"(^SIM0001 set to .* \(was -43\d\.\d ms, 43\d ms behind the PC; now [-+]?\d\.\d ms\)$)")
                .match(lines[0])
                .hasMatch(),
            qPrintable(lines[0]));
        // From a second upwards the words change to seconds with one decimal, while the figure
        // after "was" stays in milliseconds and carries its plus sign.
        QVERIFY2(lines[1].contains("was +123") && lines[1].contains("1.2 s ahead of the PC"),
                 qPrintable(lines[1]));
        rig.Pc.Time = rig.Pc.Time.addSecs(3600);
        out = rig.Run({"sync", "--verbose", "--serial", "SIM0001"}, TSetBy::Service);
        // -[01] takes both sides of one second: -12 ppm gives -1.037, but a measured -11.5 ppm
        // would give -0.994.
        QVERIFY2(QRegularExpression(R"(drift -1\d\.\d\d ppm, -[01]\.\d{3} s a day\)$)")
                     .match(out.Out.trimmed())
                     .hasMatch(),
                 qPrintable(out.Out));
    }

    void statusShowsEveryClock() {
        CtlRig rig(2);
        rig.SetOff(0, -400);
        rig.SetOff(1, 2);
        // Only SIM0002 gets a record, made under Run's default TSetBy::Veltrixctl; SIM0001 must
        // therefore still read as never set.
        QCOMPARE(rig.Run({"--serial", "SIM0002", "set-time"}).ExitCode, 0);
        for (const QStringList& args : {QStringList{"status"}, QStringList{"status", "--all"}}) {
            const TCtlOutcome out = rig.Run(args);
            QCOMPARE(out.ExitCode, 0);
            const QStringList lines = out.Out.split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            QVERIFY2(
                QRegularExpression(
                    R"(^SIM0001 (39\d|40\d) ms behind the PC \(-(39|40)\d\.\d ms, within [\d.]+ ms\); )")
                    .match(lines[0])
                    .hasMatch(),
                qPrintable(lines[0]));
            QVERIFY(lines[0].contains("Never set from this PC"));
            QVERIFY2(lines[1].startsWith("SIM0002 right to the millisecond"), qPrintable(lines[1]));
            QVERIFY(lines[1].contains("by veltrixctl"));
        }
        // The serial is given in lower case on purpose: it has to find SIM0002 all the same.
        const TCtlOutcome json = rig.Run({"status", "--json", "--serial", "sim0002"});
        const QJsonObject document = QJsonDocument::fromJson(json.Out.toUtf8()).object();
        QCOMPARE(document["command"].toString(), QString("status"));
        const QJsonArray array = document["clocks"].toArray();
        QCOMPARE(array.size(), 1);
        QCOMPARE(array[0].toObject()["serial"].toString(), QString("SIM0002"));
        QCOMPARE(array[0].toObject()["done"].toString(), QString("read"));
        QCOMPARE(array[0].toObject()["last_set_by"].toString(), QString("veltrixctl"));
        // A clock asked for that is not there, and none at all.
        QCOMPARE(rig.Run({"status", "--serial", "SIM0009"}).ExitCode, CtlExit::NoClock);
        // Without a serial asked for, an empty bus is a success with an empty array, unlike the
        // NoClock above.
        CtlRig none(0);
        const TCtlOutcome empty = none.Run({"status", "--json"});
        QCOMPARE(empty.ExitCode, 0);
        const QJsonObject nothing = QJsonDocument::fromJson(empty.Out.toUtf8()).object();
        QVERIFY(nothing["ok"].toBool());
        QCOMPARE(nothing["clocks"].toArray(), QJsonArray());
    }

    void statusTellsAClockThatCannotBeReadAndShowsTheOthers() {
        CtlRig rig(2);
        // Attached to the bus directly and not listed in Clocks, so SetOff cannot reach it.
        auto refusing = std::make_shared<TFaultyClock>("SIM0003");
        refusing->RefuseTimeReads = true;
        rig.Bus.Attach(refusing);
        const TCtlOutcome out = rig.Run({"status"});
        QCOMPARE(out.ExitCode, CtlExit::SomeFailed);
        // The two readable clocks keep their lines on standard output; the failure goes to
        // standard error and shows in the exit code.
        QCOMPARE(out.Out.count('\n'), 2);
        QVERIFY2(out.Err.startsWith("SIM0003: TIME READ ERROR"), qPrintable(out.Err));
    }
};

QTEST_GUILESS_MAIN(TstCtlTime)
#include "tst_ctltime.moc"
