// veltrixctl night against simulated clocks and a PC clock of the test's:
// apply writes the night or day brightness and sensor into the working copy
// at the switches, over midnight, for a clock plugged in (also again within
// the minute between two runs) or a PC rebooted during the night, and
// leaves a clock changed by hand until the next switch, with exactly the
// two field writes and never a save; set, clear and show with the names
// file as root and through pkexec, consent refused.

#include "clocknames/clocknames.h"
#include "clocknames/nightstate.h"
#include "common/fakepcclock.h"
#include "common/testfiles.h"
#include "ctl/ctlrunner.h"
#include "jsonshape.h"
#include "runresults.h"
#include "sim/simbus.h"
#include "support/bytes.h"
#include "support/faultyclock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// An absent "clocks" key or an empty array gives an undefined value here, and so an empty object:
// a missing clock shows up as a failed comparison of its fields, not as a crash.
QJsonObject FirstClock(const QString& out) {
    return Json(out)["clocks"].toArray().at(0).toObject();
}

// A fixed zone keeps the expected times independent of the machine's own. The dates used are in
// mid-January, far from a change to or from summer time, so 22:00 to 07:00 is nine real hours.
const QTimeZone Berlin("Europe/Berlin");

// "22:00" on 13 January 2015, "+1 07:00" the day after, in Berlin.
QDateTime At(const QString& when) {
    // Only one digit is read after the plus sign, so the offset reaches from +0 to +9 days. "+1
    // 07:00" gives 1 and so 14 January; "22:00" has no plus sign and stays on 13 January.
    const int day = when.startsWith(u'+') ? when.mid(1, 1).toInt() : 0;
    // The last field counted from the end is the time with or without a day in front: "+1 00:30"
    // gives "00:30", and "22:00" gives itself.
    const QString time = when.section(u' ', -1);
    // The length picks the format, five characters being hours and minutes. "22:00:40" has eight
    // and is read with its seconds, which the rows a second before a switch or within a minute
    // need.
    return QDateTime(QDate(2015, 1, 13).addDays(day),
                     QTime::fromString(time, time.size() > 5 ? u"HH:mm:ss" : u"HH:mm"), Berlin);
}

// The simulated clock's block: brightness 80, sensor on (flags 04).
const QStringList NightWrites{"25 00 0a", "08 00 00 00 00 00"};
// The bytes are hexadecimal: 50 is 80 and the night's 0a is 10, while 04 is the sensor's flag,
// cleared in the night's list. Lists are compared in order, so the brightness is expected before
// the flags.
const QStringList DayWrites{"25 00 50", "08 00 04 00 00 00"};

// Three cases for the tests: SIM0001 has a night, SIM0002 has a section that says it has none, and
// SIM0003 is not mentioned. There is no "*" section either. Tests that expect an untouched file
// compare it with these bytes, so a change here must keep the rows' expected values in step.
const QByteArray Schedules = "[SIM0001]\n"
                             "Name=Kitchen\n"
                             "Night=22:00-07:00\n"
                             "NightBrightness=10\n"
                             "NightSensorOff=yes\n"
                             "\n"
                             "[SIM0002]\n"
                             "Night=off\n";

} // namespace

// Each test builds a TRig, moves its PC clock by hand and calls the command in-process through
// Run, then looks at the simulated clock's two copies and the frames it received. What passes from
// one run to the next lies in the rig and in two files under Dir, which init puts back.
class TstCtlNight : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // The names file and the state file lie in separate directories under Dir. init makes only
    // "etc"; "state" is made beforehand just where a test plants a state file of its own.
    QString NamesFile() const { return Dir.filePath("etc/clocks.conf"); }
    QString StateFile() const { return Dir.filePath("state/night.json"); }

    // A null array means no names file at all: the old one is removed and that counts as success.
    // An empty array that is not null would write an empty file. The removal works on a file, not
    // on a directory of that name.
    [[nodiscard]] bool PutNames(const QByteArray& content) const {
        QDir(Dir.path()).mkpath("etc");
        QFile::remove(NamesFile());
        return content.isNull() || WriteAll(NamesFile(), content);
    }

    // The clock is held by a shared pointer because the bus gets the same object: the test can
    // change its working copy and read its frames while it is attached, and attach it again after
    // a removal with its contents intact.
    struct TRig {
        TSimBus Bus;
        std::shared_ptr<TFaultyClock> Clock = std::make_shared<TFaultyClock>("SIM0001");
        FakePcClock Pc;
        QString Boot = QStringLiteral("boot-1");
    };

    // The functions hold the rig by reference, so the rig must outlive the environment. In return
    // a new time or boot id set between two runs is seen at the next call.
    TCtlEnvironment Env(TRig& rig) const {
        TCtlEnvironment env;
        env.NamesFile = NamesFile();
        env.NightStateFile = StateFile();
        env.NightRecordFiles = {StateFile()};
        env.BootId = [&rig] { return rig.Boot; };
        // This takes the path of a user who may write the names file directly, as root does;
        // setThroughPkexec replaces it with the other one.
        env.WritesNamesItself = [] { return true; };
        env.Clock.MakeController = [&rig] { return std::make_unique<TSimHidController>(rig.Bus); };
        env.Clock.Now = [&rig] { return rig.Pc.Read(); };
        // Waits return at once, so the tests take no real time. The PC clock does not advance
        // during them either, and a whole run happens at one instant.
        env.Clock.Sleep = [](int) {};
        return env;
    }

    // The environment comes by value so that a test can alter its own before the call. The lambda
    // hands out a copy whatever the parsed options say, and the program's name goes first in the
    // list, as in argv.
    TCtlOutcome Run(TRig&, const QStringList& args, TCtlEnvironment env) const {
        return RunCtl(QStringList{"veltrixctl"} + args, [&env](const TCtlOptions&) { return env; });
    }
    TCtlOutcome Run(TRig& rig, const QStringList& args) const { return Run(rig, args, Env(rig)); }

private slots:
    // Qt Test calls this before every data row too, not just once per function, so no row sees the
    // switch records or the edited schedules of the row before it.
    void init() {
        QFile::remove(StateFile());
        QVERIFY(PutNames(Schedules));
    }

    // Runs of apply at the times given, the last one checked: what it did,
    // what the clock's working copy holds after it, the fields it wrote and
    // its journal line.
    void applyAcrossTheNight_data() {
        // Times are read by At, and only the last run is judged; the earlier ones build up the
        // state file and the clock's contents that it starts from.
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("handBefore"); // brightness 50 by hand before this run; -1: none
        // Before the last run: "plug-in", "re-plug" (pulled and plugged in
        // again), "reboot".
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("done");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<bool>("sensorOn");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("line");
        const QString nightLine =
            "Kitchen (SIM0001) night: brightness 10 %, sensor off until 07:00\n";
        // The clock already shows 80 with the sensor on, yet both fields are expected: with no
        // record of an earlier switch, the first run writes the period's values whatever the clock
        // holds.
        QTest::newRow("first run by day writes the day")
            << QStringList{"21:59"} << -1 << ""
            << "applied" << 80 << true << DayWrites
            << "Kitchen (SIM0001) day: brightness 80 %, sensor on until 22:00\n";
        QTest::newRow("a minute later nothing")
            << QStringList{"21:58", "21:59"} << -1 << ""
            << "already-set" << 80 << true << QStringList() << "";
        // The start belongs to the night: 22:00:00 sharp already dims, while the next row's
        // 21:59:59 is still day.
        QTest::newRow("at the switch") << QStringList{"21:59", "22:00:00"} << -1 << ""
                                       << "applied" << 10 << false << NightWrites << nightLine;
        QTest::newRow("a second before the switch")
            << QStringList{"21:58", "21:59:59"} << -1 << ""
            << "already-set" << 80 << true << QStringList() << "";
        // 00:30 on the 14th belongs to the night that began at 22:00 on the 13th. A comparison of
        // the time of day with both ends in plain order would call it day, since 00:30 is before
        // 22:00.
        QTest::newRow("over midnight") << QStringList{"21:59", "22:00", "+1 00:30"} << -1 << ""
                                       << "already-set" << 10 << false << QStringList() << "";
        // The end does not belong to the night: at 07:00 sharp the day is written, and the line
        // names 22:00 as the next switch.
        QTest::newRow("morning")
            << QStringList{"21:59", "22:00", "+1 00:30", "+1 07:00"} << -1 << ""
            << "applied" << 80 << true << DayWrites
            << "Kitchen (SIM0001) day: brightness 80 %, sensor on until 22:00\n";
        // The hand changes the brightness from 10 to 50 before run 1 and leaves the flags alone,
        // so the sensor is still off from the 22:00 run. Nothing is written over it, though 23:00
        // is inside the night.
        QTest::newRow("changed by hand in the night: left")
            << QStringList{"22:00", "23:00"} << 1 << ""
            << "left-as-set" << 50 << false << QStringList()
            << "Kitchen (SIM0001) left as its user set it until 07:00\n";
        // The same change by hand, but with one more run after a switch: 23:00 leaves the 50
        // alone, and 07:00 ends that respect and writes 80.
        QTest::newRow("changed by hand: the next switch writes the day")
            << QStringList{"22:00", "23:00", "+1 07:00"} << 1 << ""
            << "applied" << 80 << true << DayWrites
            << "Kitchen (SIM0001) day: brightness 80 %, sensor on until 22:00\n";
        // The run at 22:30 finds no clock and still has to succeed. At 23:00 the switch is an hour
        // old, and the clock must be dimmed all the same.
        QTest::newRow("plugged in at 23:00")
            << QStringList{"22:30", "23:00"} << -1 << "plug-in"
            << "applied" << 10 << false << NightWrites << nightLine;
        // Within the minute between two runs: the clock powered up from its
        // saved block, which no hand changed.
        QTest::newRow("plugged in again in the night")
            << QStringList{"22:00", "22:00:40"} << -1 << "re-plug"
            << "applied" << 10 << false << NightWrites << nightLine;
        // After the reboot the clock shows 80 where 10 was written, just as if a hand had changed
        // it. The new boot id is the difference from the rows changed by hand, and the night is
        // written again.
        QTest::newRow("rebooted in the night")
            << QStringList{"22:00", "23:00"} << -1 << "reboot"
            << "applied" << 10 << false << NightWrites << nightLine;
        // The last run is two hours earlier than the one before it. 21:00 is day, so a clock
        // dimmed at 23:00 must get its day values back although its record lies in the future.
        QTest::newRow("PC clock moved back before the night")
            << QStringList{"23:00", "21:00"} << -1 << ""
            << "applied" << 80 << true << DayWrites
            << "Kitchen (SIM0001) day: brightness 80 %, sensor on until 22:00\n";
    }
    void applyAcrossTheNight() {
        QFETCH(QStringList, runs);
        QFETCH(int, handBefore);
        QFETCH(QString, event);
        QFETCH(QString, done);
        QFETCH(int, brightness);
        QFETCH(bool, sensorOn);
        QFETCH(QStringList, writes);
        QFETCH(QString, line);
        TRig rig;
        // For "plug-in" the bus stays empty until the last run; in the other rows the clock is
        // there from the start.
        if (event != "plug-in") rig.Bus.Attach(rig.Clock);
        TCtlOutcome outcome;
        for (int k = 0; k < runs.size(); ++k) {
            const bool last = k == runs.size() - 1;
            if (last && event == "plug-in") rig.Bus.Attach(rig.Clock);
            if (last && event == "re-plug") {
                // Removing and attaching with no run in between means that no run ever sees the
                // clock absent; the one at 22:00:40 must notice the new plugging-in by other
                // signs.
                rig.Bus.Remove(rig.Clock);
                rig.Bus.Attach(rig.Clock);
            }
            if (last && (event == "reboot" || event == "re-plug")) {
                // The clock powered up from its permanent copy.
                if (event == "reboot") rig.Boot = "boot-2";
                rig.Clock->Working = rig.Clock->Permanent;
            }
            // With -1 this matches no run. The value is put straight into the working copy, so it
            // leaves no frame among those counted below.
            if (k == handBefore) rig.Clock->Working.normal_level = 50;
            // Cleared right before the last run, so that the writes checked below are that run's
            // alone and not the sum of the night.
            if (last) rig.Clock->Received.clear();
            rig.Pc.Time = At(runs[k]);
            outcome = Run(rig, {"night", "apply", "--verbose"});
            QCOMPARE(outcome.ExitCode, 0);
            QCOMPARE(outcome.Err, QString());
        }
        QCOMPARE(outcome.Out, line);
        QCOMPARE(WritesOf(*rig.Clock), writes);
        // No save frame may be sent: a saved night would be what the clock powers up with.
        QVERIFY(rig.Clock->FramesOf(CmdEepSave).empty());
        QCOMPARE(int(rig.Clock->Working.normal_level), brightness);
        QCOMPARE((rig.Clock->Working.clk_flags & 0x04) != 0, sensorOn);
        // The permanent copy keeps the day values a clock powers up with.
        QCOMPARE(int(rig.Clock->Permanent.normal_level), 80);

        // One more run at the same moment, for the form of its document. It comes after the checks
        // above because it may add to the clock's frames.
        const QJsonObject json = Json(Run(rig, {"night", "apply", "--json"}).Out);
        QCOMPARE(JsonShape::Check(json), QString());
    }

    // The record of the switch is what the next run reads: the state file
    // holds the night written and the clock's day values.
    void recordKeptInTheStateFile() {
        // The run falls exactly on the switch, so 22:00 is both the time of the run and the time
        // expected in the record.
        TRig rig;
        rig.Bus.Attach(rig.Clock);
        rig.Pc.Time = At("22:00");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        const TResult<TNightState> state = ReadNightState(StateFile());
        QVERIFY2(state.Ok(), qPrintable(state.Message()));
        QCOMPARE(state.Value().Boot, QString("boot-1"));
        QCOMPARE(state.Value().Seen.keys(), QStringList{"SIM0001"});
        const TSwitchRecord record = state.Value().Records.value("SIM0001");
        QCOMPARE(record.At, At("22:00"));
        QCOMPARE(record.Period, TPeriod::Night);
        // The pair is brightness and sensor on, so the schedule's "sensor off" appears as false.
        // The extra parentheses keep the macro from splitting the braces at the comma.
        QCOMPARE(record.Written, (TLightValues{10, false}));
        QCOMPARE(record.Day, (TLightValues{80, true}));
    }

    // A damaged state costs the records, not the run: the clock is written
    // anew, and the cause goes to stderr.
    void damagedStateWritesAnew() {
        TRig rig;
        rig.Bus.Attach(rig.Clock);
        QDir(Dir.path()).mkpath("state");
        // Well-formed JSON with a bare number as the clock's entry, so the damage is in the
        // content and not in the syntax.
        QVERIFY(WriteAll(StateFile(), "{\"clocks\": {\"SIM0001\": 7}}"));
        rig.Pc.Time = At("23:00");
        const TCtlOutcome outcome = Run(rig, {"night", "apply"});
        QCOMPARE(outcome.ExitCode, 0);
        QVERIFY2(outcome.Err.startsWith("Cannot read the night state " + StateFile()),
                 qPrintable(outcome.Err));
        QCOMPARE(WritesOf(*rig.Clock), NightWrites);
        // The run has also replaced the damaged file with a readable one, so the complaint does
        // not come back every minute.
        QVERIFY(ReadNightState(StateFile()).Ok());
    }

    // No clock, or none with a night, is nothing to do.
    void clocksWithoutANightLeftAlone_data() {
        QTest::addColumn<QString>("serial");
        QTest::newRow("none attached") << "";
        QTest::newRow("Night=off") << "SIM0002";
        QTest::newRow("not in the file") << "SIM0003";
    }
    void clocksWithoutANightLeftAlone() {
        QFETCH(QString, serial);
        TRig rig;
        // Made in every row so that its frames can be asked for below, but attached only where the
        // row names a serial.
        auto other = std::make_shared<TFaultyClock>(serial.toStdString());
        if (!serial.isEmpty()) rig.Bus.Attach(other);
        rig.Pc.Time = At("23:00");
        const TCtlOutcome outcome = Run(rig, {"night", "apply", "--verbose", "--json"});
        // Success, not the status 3 for no clock attached: a run that repeats all night must not
        // fail because the clock is unplugged.
        QCOMPARE(outcome.ExitCode, 0);
        QCOMPARE(Json(outcome.Out)["clocks"].toArray().size(), 0);
        QVERIFY(other->FramesOf(CmdEepWrite).empty());
    }

    // set --save while the night dims the clock: the clock keeps its day
    // values to power up with and goes on showing the night's, unless the
    // run set the brightness itself.
    void savedAtNightKeepsTheDay_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("working");
        QTest::addColumn<int>("permanent");
        QTest::addColumn<bool>("sensorKept");
        QTest::newRow("another setting") << "mirror=on" << 10 << 80 << true;
        // A brightness set in the same run is the user's own, so 30 goes into both copies. The
        // sensor, switched off by the night, is then expected off in the permanent copy too.
        QTest::newRow("the brightness") << "brightness=30" << 30 << 30 << false;
    }
    void savedAtNightKeepsTheDay() {
        QFETCH(QString, setting);
        QFETCH(int, working);
        QFETCH(int, permanent);
        QFETCH(bool, sensorKept);
        TRig rig;
        rig.Bus.Attach(rig.Clock);
        rig.Pc.Time = At("22:00");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        rig.Pc.Time = At("23:00");
        const TCtlOutcome outcome = Run(rig, {"set", setting, "--save"});
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        // The & binds before the ||, so this demands the mirror flag in the permanent copy only in
        // the row that sets it; the other row passes by the second half.
        QVERIFY(rig.Clock->Permanent.clk_flags & ClkFlag::Mirror || setting != "mirror=on");
        QCOMPARE(int(rig.Clock->Permanent.normal_level), permanent);
        QCOMPARE((rig.Clock->Permanent.clk_flags & ClkFlag::Sensor) != 0, sensorKept);
        QCOMPARE(int(rig.Clock->Working.normal_level), working);
        QVERIFY(!(rig.Clock->Working.clk_flags & ClkFlag::Sensor));
        // The next run finds what it wrote, or the user's brightness.
        rig.Clock->Received.clear();
        rig.Pc.Time = At("23:01");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        // No write in either row, for different reasons: after mirror=on the clock still shows the
        // 10 that was recorded, while a brightness of 30 differs from it and is left as the
        // user's.
        QVERIFY(rig.Clock->FramesOf(CmdEepWrite).empty());
    }

    // A night removed while it dimmed a clock gives the clock its day back.
    void scheduleRemovedInTheNight() {
        TRig rig;
        rig.Bus.Attach(rig.Clock);
        rig.Pc.Time = At("22:00");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        QVERIFY(PutNames("[SIM0001]\nName=Kitchen\n"));
        rig.Clock->Received.clear();
        // At 22:01 the old schedule would still be in its night, so the day's writes can only
        // follow from its removal.
        rig.Pc.Time = At("22:01");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        QCOMPARE(WritesOf(*rig.Clock), DayWrites);
    }

    // A names file that cannot be read leaves every clock as it is: without
    // the schedules a dimmed clock would be brightened.
    void namesFileThatCannotBeRead() {
        TRig rig;
        rig.Bus.Attach(rig.Clock);
        rig.Pc.Time = At("22:00");
        QCOMPARE(Run(rig, {"night", "apply"}).ExitCode, 0);
        QVERIFY(QFile::remove(NamesFile()));
        // A directory in the file's place cannot be opened as a file by anyone, root included,
        // whereas withdrawn read permission would not stop root.
        QVERIFY(QDir().mkpath(NamesFile()));
        rig.Clock->Received.clear();
        rig.Pc.Time = At("22:01");
        const TCtlOutcome outcome = Run(rig, {"night", "apply", "--json"});
        // Removed before the checks, because a failed check leaves the function at once. A
        // directory left behind would defeat PutNames in init and fail the tests after this one.
        QDir(NamesFile()).removeRecursively();
        QCOMPARE(outcome.ExitCode, 1);
        QCOMPARE(Json(outcome.Out)["error"].toObject()["code"].toString(), QString("file-failed"));
        QVERIFY(outcome.Err.startsWith("Cannot read the clock names file"));
        QVERIFY(rig.Clock->FramesOf(CmdEepWrite).empty());
        QCOMPARE(int(rig.Clock->Working.normal_level), 10);
    }

    // set and clear as root: the file afterwards, the document's keys.
    void setAndClear_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("serial"); // the section looked at
        QTest::addColumn<QString>("night");  // its own Night afterwards; empty: none
        QTest::addColumn<int>("brightness");
        QTest::addColumn<bool>("sensorOff");
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("changed");
        QTest::newRow("new clock, defaults")
            << QStringList{"set", "SIM0003", "23:30-06:00"} << "SIM0003"
            << "23:30-06:00" << 10 << true << "night-set" << true;
        QTest::newRow("times only keep its brightness")
            << QStringList{"set", "SIM0001", "23:00-06:30"} << "SIM0001"
            << "23:00-06:30" << 10 << true << "night-set" << true;
        QTest::newRow("brightness and sensor")
            << QStringList{"set", "SIM0001", "22:00-07:00", "--brightness", "3", "--sensor-on"}
            << "SIM0001"
            << "22:00-07:00" << 3 << false << "night-set" << true;
        QTest::newRow("as it is: no change")
            << QStringList{"set", "SIM0001", "22:00-07:00"} << "SIM0001"
            << "22:00-07:00" << 10 << true << "night-set" << false;
        // For "off" the row's brightness and sensor are not compared, since they are looked at
        // only where the section has a night.
        QTest::newRow("off") << QStringList{"set", "SIM0001", "off"} << "SIM0001"
                             << "off" << 10 << true << "night-set" << true;
        QTest::newRow("every clock")
            << QStringList{"set", "--all-clocks", "21:00-06:00", "--brightness=0"} << "*"
            << "21:00-06:00" << 0 << true << "night-set" << true;
        QTest::newRow("clear") << QStringList{"clear", "SIM0001"} << "SIM0001"
                               << "" << 0 << false << "night-cleared" << true;
        // There is no "*" section to clear, which is still a success with the same "done"; just
        // "changed" tells it from a real clearing.
        QTest::newRow("clear none") << QStringList{"clear", "--all-clocks"} << "*"
                                    << "" << 0 << false << "night-cleared" << false;
    }
    void setAndClear() {
        QFETCH(QStringList, args);
        QFETCH(QString, serial);
        QFETCH(QString, night);
        QFETCH(int, brightness);
        QFETCH(bool, sensorOff);
        QFETCH(QString, done);
        QFETCH(bool, changed);
        TRig rig;
        const TCtlOutcome outcome = Run(rig, QStringList{"night"} + args + QStringList{"--json"});
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        QCOMPARE(JsonShape::Check(Json(outcome.Out)), QString());
        const QJsonObject clock = FirstClock(outcome.Out);
        QCOMPARE(clock["serial"].toString(), serial);
        QCOMPARE(clock["done"].toString(), done);
        QCOMPARE(clock["changed"].toBool(), changed);
        const TClockNames names = TClockNames::Read(NamesFile());
        // The other clocks and the names stay.
        QCOMPARE(names.Name("SIM0001"), QString("Kitchen"));
        const std::optional<TNightSchedule> own = names.OwnNight(serial);
        // A section without a night of its own becomes the empty text, which is how the rows for
        // clear write it.
        QCOMPARE(own ? NightText(*own) : QString(), night);
        if (own && own->HasNight()) {
            QCOMPARE(own->Brightness, brightness);
            QCOMPARE(own->SensorOff, sensorOff);
            QCOMPARE(clock["schedule"].toObject()["brightness"].toInt(), brightness);
        }
        // No row works on SIM0002, so each one also proves that its "off" outlives the rewriting
        // of the file.
        if (serial != "SIM0002") QCOMPARE(NightText(*names.OwnNight("SIM0002")), QString("off"));
    }

    // Without the administrator's consent nothing changes, and the user is
    // told why; with it, the writer replaces the file.
    void setThroughPkexec_data() {
        QTest::addColumn<QByteArray>("pkexec");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("consent given")
            << "exec \"$1\" --file " + QFile::encodeName(NamesFile()) << 0 << "";
        // 126 is the status pkexec gives when the user dismisses the dialog. Standard input is
        // read to its end first, so that a process feeding it does not meet a closed pipe.
        QTest::newRow("consent refused")
            << QByteArray("cat >/dev/null; exit 126") << 1 << "no-consent";
    }
    void setThroughPkexec() {
        QFETCH(QByteArray, pkexec);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const QString program = Dir.filePath("pkexec");
        // Dir lives as long as the test object, so the second row would otherwise find the first
        // row's script here.
        QFile::remove(program);
        QVERIFY(WriteAll(program, "#!/bin/sh\n" + pkexec + "\n"));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        TRig rig;
        TCtlEnvironment env = Env(rig);
        // Changes this test's copy of the environment alone, so that the file goes through the
        // writer made below instead of being written directly.
        env.WritesNamesItself = [] { return false; };
        env.MakeNamesWriter = [program] {
            return std::make_unique<TPkexecNamesWriter>(QStringLiteral(VELTRIX_NAMES_WRITER_BIN),
                                                        program);
        };
        const TCtlOutcome outcome =
            Run(rig, {"night", "set", "SIM0001", "23:00-06:00", "--json"}, env);
        QCOMPARE(outcome.ExitCode, exitCode);
        QCOMPARE(JsonShape::Check(Json(outcome.Out)), QString());
        QCOMPARE(FirstClock(outcome.Out)["error"].toObject()["code"].toString(), error);
        if (error.isEmpty()) {
            QCOMPARE(NightText(*TClockNames::Read(NamesFile()).OwnNight("SIM0001")),
                     QString("23:00-06:00"));
        } else {
            // Compared byte for byte, so even a rewriting with the same meaning would count as a
            // change.
            QCOMPARE(ReadAll(NamesFile()), Schedules);
            QVERIFY2(outcome.Err.contains("Nothing was changed"), qPrintable(outcome.Err));
        }
    }

    // What holds for each clock now, its own or every clock's.
    void show_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("attached")
            << QStringList{"night", "show"}
            << "SIM0001 \u2013 Kitchen: 22:00-07:00, brightness 10 %, sensor off; night until "
               "07:00\n";
        QTest::newRow("by name, not attached")
            << QStringList{"night", "show", "--name", "kitchen"}
            << "SIM0001 \u2013 Kitchen: 22:00-07:00, brightness 10 %, sensor off; night until "
               "07:00\n";
        QTest::newRow("every clock's")
            << QStringList{"night", "set", "--all-clocks", "23:30-06:00"} << "";
        QTest::newRow("all")
            << QStringList{"night", "show", "--all"}
            << "SIM0001 \u2013 Kitchen: 22:00-07:00, brightness 10 %, sensor off; night until "
               "07:00\nSIM0002: no night; day\n* (every clock): no schedule\n";
    }
    void show() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        TRig rig;
        // The row that asks by name runs with no clock on the bus, so its answer has to come from
        // the names file.
        if (!args.contains("--name")) rig.Bus.Attach(rig.Clock);
        rig.Pc.Time = At("23:00");
        const TCtlOutcome outcome = Run(rig, args);
        QCOMPARE(outcome.Err, QString());
        QCOMPARE(outcome.ExitCode, 0);
        // This row sets the schedule for every clock and then looks at it through a second clock.
        // At 23:00 a night from 23:30 has not begun, hence "day until 23:30", while SIM0001 keeps
        // its own night.
        if (args.contains("set")) {
            // A clock of its own and every clock's: SIM0003 follows "*".
            rig.Bus.Attach(std::make_shared<TFaultyClock>("SIM0003"));
            const TCtlOutcome shown = Run(rig, {"night", "show", "--json"});
            QCOMPARE(JsonShape::Check(Json(shown.Out)), QString());
            QCOMPARE(shown.Out.contains(
                         "SIM0003: 23:30-06:00, brightness 10 %, sensor off (every clock's); day "
                         "until 23:30"),
                     false);
            QVERIFY2(Run(rig, {"night", "show"})
                         .Out.contains("SIM0003: 23:30-06:00, brightness 10 %, sensor off (every "
                                       "clock's); day until 23:30\n"),
                     qPrintable(Run(rig, {"night", "show"}).Out));
            const QJsonArray clocks = Json(shown.Out)["clocks"].toArray();
            // The second entry is SIM0003, attached after SIM0001. "own" is false because its
            // schedule comes from the "*" section.
            QCOMPARE(clocks.at(1).toObject()["own"].toBool(), false);
            QCOMPARE(clocks.at(1).toObject()["period"].toString(), QString("day"));
            return;
        }
        QCOMPARE(outcome.Out, out);
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("no action")
            << QStringList{"night"} << "night needs show, set, clear or apply";
        QTest::newRow("unknown action")
            << QStringList{"night", "dim"} << "unknown night command dim";
        QTest::newRow("no serial") << QStringList{"night", "set"} << "night set needs a serial";
        QTest::newRow("no period")
            << QStringList{"night", "set", "SIM0001"} << "night set needs the night as FROM-TO";
        // Only the half that is wrong is looked for in the message, 25 being no hour of the day.
        QTest::newRow("bad period")
            << QStringList{"night", "set", "SIM0001", "25:00-07:00"} << "25:00";
        QTest::newRow("brightness too high")
            << QStringList{"night", "set", "SIM0001", "22:00-07:00", "--brightness", "101"}
            << "--brightness takes a percentage from 0 to 100";
        QTest::newRow("sensor both ways")
            << QStringList{"night", "set", "SIM0001", "22:00-07:00", "--sensor-on", "--sensor-off"}
            << "--sensor-off and --sensor-on exclude each other";
        QTest::newRow("brightness with show")
            << QStringList{"night", "show", "--brightness", "5"} << "go with night set only";
        QTest::newRow("serial option with set")
            << QStringList{"night", "set", "--serial", "SIM0001", "22:00-07:00"}
            << "night set takes the clock's serial number as its argument";
        QTest::newRow("clear with a period")
            << QStringList{"night", "clear", "SIM0001", "22:00-07:00"}
            << "unexpected argument 22:00-07:00";
        QTest::newRow("all with apply")
            << QStringList{"night", "apply", "--all"} << "--all goes with night show only";
        QTest::newRow("all-clocks with show")
            << QStringList{"night", "show", "--all-clocks"} << "--all-clocks goes with night set";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // No clock is attached, and the status is still 2 and not 3: wrong arguments are reported
        // ahead of a missing clock, and the names file keeps its bytes.
        TRig rig;
        const TCtlOutcome outcome = Run(rig, args);
        QCOMPARE(outcome.ExitCode, 2);
        QVERIFY2(outcome.Err.contains(err), qPrintable(outcome.Err));
        QCOMPARE(ReadAll(NamesFile()), Schedules);
    }
};

// The main without a GUI runs on a plain core application, so the tests need no display.
QTEST_GUILESS_MAIN(TstCtlNight)
#include "tst_ctlnight.moc"
