// The clock session without any window: which clock it connects, the order
// of what it signals while connecting, the bytes an edit sends with the
// changed mark it leaves, a device change in the middle of a step (handled
// once the step has ended), a clock pulled out in the middle of one (a
// removal, never a failure of the clock), and an unreadable block ending
// the program once. The session runs on the test's thread: its signals
// arrive at once, and a device notice waits until the test lets events run.

#include "common/fakepcclock.h"
#include "link/clockparams.h"
#include "session/clockchoice.h"
#include "session/clocksession.h"
#include "session/failuretexts.h"
#include "session/hookedclock.h"
#include "sim/simbus.h"
#include "support/fakehid.h"
#include "support/faultyclock.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

QByteArray BytesOf(const TDt& dt) {
    return QByteArray(reinterpret_cast<const char*>(&dt), sizeof dt);
}

// A session on its own simulated bus and PC clock, started without the
// start-up delay.
struct SessionRig {
    TSimBus Bus;
    FakePcClock PcClock;
    std::unique_ptr<TClockSession> Session;
    QStringList Events;

    explicit SessionRig(int pollIntervalMs = 10) {
        PcClock.StepMs = 1;
        // The session's own sleep lets no events run, on whatever thread.
        PcClock.HandleMessagesInSleep = false;
        TClockSession::Environment env;
        env.MakeController = [this] { return std::make_unique<TSimHidController>(Bus); };
        env.Now = [this] { return PcClock.Read(); };
        env.Sleep = [this](int ms) { PcClock.Sleep(ms); };
        env.PollIntervalMs = pollIntervalMs;
        Session = std::make_unique<TClockSession>(std::move(env));
        TClockSession* s = Session.get();
        QObject::connect(s, &TClockSession::ConnectionCleared, [this] { Events << "cleared"; });
        QObject::connect(s, &TClockSession::ClocksChanged, [this](const QStringList& list, int i) {
            Events << QStringLiteral("list %1 chosen %2").arg(list.join(u',')).arg(i);
        });
        QObject::connect(s, &TClockSession::ClockConnected, [this] { Events << "connected"; });
        QObject::connect(s, &TClockSession::FatalRead,
                         [this](const QString& message) { Events << "fatal " + message; });
    }
    std::shared_ptr<THookedClock> Attach(const char* serial) {
        auto clock = std::make_shared<THookedClock>(serial);
        Bus.Attach(clock);
        return clock;
    }
    std::shared_ptr<THookedClock> Find(const QString& serial) const {
        for (const auto& device : Bus.Devices())
            if (QString::fromStdString(device->Serial) == serial)
                return std::static_pointer_cast<THookedClock>(device);
        return {};
    }
    // "+S" plugs clock S in, "-S" pulls it out; several separated by commas.
    void Change(const QString& changes) {
        for (const QString& one : changes.split(u',', Qt::SkipEmptyParts)) {
            if (one.startsWith(u'+'))
                Attach(qPrintable(one.mid(1)));
            else
                Bus.Remove(Find(one.mid(1)));
        }
    }
    void ClearReceived() {
        for (const auto& device : Bus.Devices())
            std::static_pointer_cast<TFaultyClock>(device)->Received.clear();
    }
    // The serial number the session chose last, as its list signal said.
    QString ChosenSerial() const {
        const QStringList lists = Events.filter(QStringLiteral("list "));
        if (lists.isEmpty()) return {};
        const QStringList words = lists.last().split(u' ');
        const int chosen = words.value(3).toInt();
        return chosen < 0 ? QString() : words.value(1).split(u',').value(chosen);
    }
    // Lets the device notices and the listing a step asked for run: all of
    // them are queued, none waits for a timer.
    static void Settle() {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
    }
    bool StartConnected() {
        Session->Start();
        return QTest::qWaitFor([this] { return Session->Connected() || Session->Ending(); });
    }
    // Started, the controller's start-up notice handled, and the clock
    // `serial` connected.
    [[nodiscard]] bool ConnectedTo(const QString& serial) {
        Session->Start();
        Settle();
        return Session->Connected() && ChosenSerial() == serial;
    }
};

} // namespace

class TstClockSession : public QObject {
    Q_OBJECT

private slots:
    void preferredClock_data() {
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<int>("expected");
        const QStringList three{"SIM0001", "SIM0002", "SIM0003"};
        QTest::newRow("none attached") << QStringList() << "SIM0001"
                                       << "" << -1;
        QTest::newRow("preferred wins") << three << "SIM0003"
                                        << "SIM0002" << 2;
        QTest::newRow("letter case ignored") << three << "sim0002"
                                             << "" << 1;
        QTest::newRow("then the one shown before") << three << "OTHER"
                                                   << "SIM0002" << 1;
        QTest::newRow("else the first") << three << ""
                                        << "" << 0;
    }
    void preferredClock() {
        QFETCH(QStringList, serials);
        QFETCH(QString, preferred);
        QFETCH(QString, shownBefore);
        QFETCH(int, expected);
        QCOMPARE(PreferredClockIndex(serials, preferred, shownBefore), expected);
    }

    // An installed program names its rule where the package or the install
    // put it, and says how to apply it; a program run from its build tree
    // names the rule in the sources and how to install it from there.
    void udevRuleByWhereTheProgramLives_data() {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("installed");
        const QString package = "/usr/lib/udev/rules.d/70-veltrix-clock.rules";
        const QString local = "/etc/udev/rules.d/70-veltrix-clock.rules";
        QTest::newRow("build tree") << "/src/veltrix/build/app" << QStringList{package}
                                    << "70-veltrix-clock.rules" << false;
        QTest::newRow("build tree, its top")
            << "/src/veltrix/build/" << QStringList{} << "70-veltrix-clock.rules" << false;
        QTest::newRow("package") << "/usr/bin" << QStringList{package} << package << true;
        QTest::newRow("package, rule removed") << "/usr/bin" << QStringList{} << package << true;
        QTest::newRow("local install under /usr")
            << "/usr/bin" << QStringList{local} << local << true;
        QTest::newRow("local install")
            << "/usr/local/bin" << QStringList{package, local} << local << true;
        QTest::newRow("beside the build tree")
            << "/src/veltrix/build-other" << QStringList{} << local << true;
    }
    void udevRuleByWhereTheProgramLives() {
        QFETCH(QString, programDir);
        QFETCH(QStringList, present);
        QFETCH(QString, file);
        QFETCH(bool, installed);
        const TUdevRulePlaces places{"/src/veltrix/build", "/usr/bin",
                                     "/usr/lib/udev/rules.d/70-veltrix-clock.rules",
                                     "/etc/udev/rules.d/70-veltrix-clock.rules"};
        const TUdevRule rule =
            UdevRuleFor(programDir, places, [&](const QString& f) { return present.contains(f); });
        QCOMPARE(rule.File, file);
        QCOMPARE(rule.Installed, installed);
        const QStringList apply{"sudo udevadm control --reload",
                                "sudo udevadm trigger --subsystem-match=hidraw"};
        QCOMPARE(UdevRuleCommands(rule),
                 installed ? apply
                           : QStringList{"sudo install -m 644 resources/70-veltrix-clock.rules "
                                         "/etc/udev/rules.d/"} +
                                 apply);
        const QString told = NoAccessMessage({"/dev/hidraw3"}, rule);
        QVERIFY2(told.contains(file), qPrintable(told));
        QCOMPARE(told.contains("is installed; plug the clock in again or apply the rule with: "
                               "sudo udevadm control --reload && sudo udevadm trigger"),
                 installed);
    }

    // The places the build itself puts the program and the rule: the
    // package's under /usr, and this test run from the build tree.
    void udevRuleOfThisBuild() {
        const TUdevRulePlaces places = BuiltUdevRulePlaces();
        QCOMPARE(places.PackageBinDir, QString("/usr/bin"));
        QCOMPARE(places.PackageRule, QString("/usr/lib/udev/rules.d/70-veltrix-clock.rules"));
        QVERIFY(places.LocalRule.endsWith("/70-veltrix-clock.rules"));
        QCOMPARE(UdevRuleFor("/usr/bin", places, [](const QString&) { return false; }).File,
                 places.PackageRule);
        const TUdevRule running = UdevRuleOfThisProgram();
        QCOMPARE(running.File, QString("70-veltrix-clock.rules"));
        QVERIFY(!running.Installed);
    }

    // Which clock the session connects when the devices change: the one
    // holding unsaved changes, else the preferred one, else the one shown,
    // else the first. The clock chosen is the one whose block is read.
    void clockAfterADeviceChange_data() {
        QTest::addColumn<QStringList>("attached");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("picked");   // by the user before the change
        QTest::addColumn<bool>("edited");      // the picked clock holds unsaved changes
        QTest::addColumn<QString>("change");   // "+S" plugs clock S in, "-S" pulls it out
        QTest::addColumn<QString>("expected"); // empty: none
        const auto row = [](const char* name, const QString& attached, const QString& preferred,
                            const QString& picked, bool edited, const QString& change,
                            const QString& expected) {
            QTest::newRow(name) << attached.split(u',') << preferred << picked << edited << change
                                << expected;
        };
        row("the preferred clock over the one shown", "SIM0001,SIM0002", "SIM0002", "SIM0001",
            false, "+SIM0003", "SIM0002");
        row("the one shown while the preferred is away", "SIM0001,SIM0002", "SIM0009", "SIM0002",
            false, "+SIM0003", "SIM0002");
        row("the preferred clock plugged in", "SIM0001", "sim0002", "", false, "+SIM0002",
            "SIM0002");
        row("the first when the one shown goes", "SIM0001,SIM0002,SIM0003", "", "SIM0003", false,
            "-SIM0003", "SIM0001");
        row("unsaved changes keep their clock shown", "SIM0001", "SIM0002", "", true, "+SIM0002",
            "SIM0001");
        row("none when the last clock goes", "SIM0001", "", "", false, "-SIM0001", "");
    }
    void clockAfterADeviceChange() {
        QFETCH(QStringList, attached);
        QFETCH(QString, preferred);
        QFETCH(QString, picked);
        QFETCH(bool, edited);
        QFETCH(QString, change);
        QFETCH(QString, expected);
        SessionRig rig;
        for (const QString& serial : attached)
            rig.Attach(qPrintable(serial));
        rig.Session->SetPreferredClock(preferred);
        rig.Session->Start();
        QCoreApplication::processEvents(); // the controller's start-up notice
        if (!picked.isEmpty()) rig.Session->Choose(int(attached.indexOf(picked)));
        if (edited) rig.Session->WriteBrightness(40);
        QCOMPARE(rig.Session->Changed(), edited);
        for (const auto& device : rig.Bus.Devices())
            std::static_pointer_cast<TFaultyClock>(device)->Received.clear();

        const QString serial = change.mid(1);
        if (change.startsWith(u'+'))
            rig.Attach(qPrintable(serial));
        else
            rig.Bus.Remove(rig.Find(serial));
        QCoreApplication::processEvents();

        QCOMPARE(rig.ChosenSerial(), expected);
        QCOMPARE(rig.Session->Connected(), !expected.isEmpty());
        for (const auto& device : rig.Bus.Devices()) {
            const QString listed = QString::fromStdString(device->Serial);
            const auto clock = std::static_pointer_cast<TFaultyClock>(device);
            QVERIFY2(clock->FramesOf(CmdEepRead).empty() == (listed != expected),
                     qPrintable(listed));
        }
    }

    // A step runs to its end with the clock it started with: no event loop
    // runs inside it, so a device change that happens meanwhile (here: as
    // the step's frame reaches the clock) is handled right after it. A
    // clock pulled out in the step is a removal: the clocks are listed anew,
    // connecting the one left.
    void deviceChangeInAStep_data() {
        QTest::addColumn<QString>("step");   // "set time", "poll" or "choose SIM0002"
        QTest::addColumn<QString>("change"); // "+S" plugs clock S in, "-S" pulls it out
        QTest::addColumn<QString>("timeTo"); // the attached clock the time went to
        QTest::addColumn<int>("timeSetFailures");
        QTest::addColumn<QString>("blockRead"); // the attached clock whose block was read
        QTest::addColumn<bool>("connected");
        const auto row = [](const char* name, const QString& step, const QString& change,
                            const QString& timeTo, int failures, const QString& blockRead,
                            bool connected) {
            QTest::newRow(name) << step << change << timeTo << failures << blockRead << connected;
        };
        row("set time", "set time", "", "SIM0001", 0, "", true);
        // The clock shown stays shown, its block read anew.
        row("set time, a clock plugged in meanwhile", "set time", "+SIM0003", "SIM0001", 0,
            "SIM0001", true);
        // The user asked for the setting: it is told that it failed, also
        // when its clock went away.
        row("set time, the clock pulled out meanwhile", "set time", "-SIM0001", "", 1, "SIM0002",
            true);
        row("set time, the last clock pulled out meanwhile", "set time", "-SIM0001,-SIM0002", "", 1,
            "", false);
        row("poll", "poll", "", "", 0, "", true);
        row("poll, the clock pulled out meanwhile", "poll", "-SIM0001", "", 0, "SIM0002", true);
        row("choose", "choose SIM0002", "", "", 0, "SIM0002", true);
        row("choose, a clock plugged in meanwhile", "choose SIM0002", "+SIM0003", "", 0, "SIM0002",
            true);
        row("choose, the chosen clock pulled out meanwhile", "choose SIM0002", "-SIM0002", "", 0,
            "SIM0001", true);
    }
    void deviceChangeInAStep() {
        QFETCH(QString, step);
        QFETCH(QString, change);
        QFETCH(QString, timeTo);
        QFETCH(int, timeSetFailures);
        QFETCH(QString, blockRead);
        QFETCH(bool, connected);
        SessionRig rig(3600 * 1000); // no poll but the step's
        rig.Attach("SIM0001");
        rig.Attach("SIM0002");
        QVERIFY(rig.ConnectedTo("SIM0001"));
        rig.ClearReceived();
        QSignalSpy failed(rig.Session.get(), &TClockSession::TimeSetFailed);
        QSignalSpy fatal(rig.Session.get(), &TClockSession::FatalRead);
        const auto stepClock = rig.Find(step.startsWith("choose") ? "SIM0002" : "SIM0001");
        stepClock->When = step == "set time" ? CmdTimeSet
                          : step == "poll"   ? CmdTimeRead
                                             : CmdEepRead;
        stepClock->During = [&rig, change] { rig.Change(change); };
        const QStringList listedBefore = rig.Session->Clocks();

        if (step == "set time")
            rig.Session->SetTimeAtNextSecond();
        else if (step == "poll")
            rig.Session->PollTime();
        else
            rig.Session->Choose(1);

        QVERIFY(!stepClock->During); // the change came in the middle of the step
        // Nothing of the change reached the session inside the step.
        QCOMPARE(rig.Session->Clocks(), listedBefore);
        rig.Settle();
        for (const auto& device : rig.Bus.Devices()) {
            const QString serial = QString::fromStdString(device->Serial);
            const auto clock = std::static_pointer_cast<TFaultyClock>(device);
            QCOMPARE(!clock->FramesOf(CmdTimeSet).empty(), serial == timeTo);
            QCOMPARE(!clock->FramesOf(CmdEepRead).empty(), serial == blockRead);
        }
        QCOMPARE(failed.size(), timeSetFailures);
        QCOMPARE(rig.Session->Connected(), connected);
        QCOMPARE(rig.Session->Clocks().size(), rig.Bus.Devices().size());
        QVERIFY(!rig.Session->SettingTime());
        QCOMPARE(fatal.size(), 0);
        QVERIFY(!rig.Session->Ending());
    }

    // A clock pulled out as the connect reads its block is a removal, not an
    // unreadable block: the program does not end; the clocks are listed
    // anew and the one left is connected, or none is shown.
    void clockPulledAtTheConnectsFirstRead_data() {
        QTest::addColumn<QStringList>("attached");
        QTest::addColumn<QString>("expected"); // connected afterwards; empty: none
        QTest::newRow("alone") << QStringList{"SIM0001"} << QString();
        QTest::newRow("with another") << QStringList{"SIM0001", "SIM0002"} << "SIM0002";
    }
    void clockPulledAtTheConnectsFirstRead() {
        QFETCH(QStringList, attached);
        QFETCH(QString, expected);
        SessionRig rig(3600 * 1000);
        for (const QString& serial : attached)
            rig.Attach(qPrintable(serial));
        const auto pulled = rig.Find("SIM0001");
        pulled->When = CmdEepRead;
        pulled->During = [&rig] { rig.Change("-SIM0001"); };
        QSignalSpy fatal(rig.Session.get(), &TClockSession::FatalRead);

        rig.Session->Start();
        QVERIFY(!pulled->During);
        rig.Settle();

        QCOMPARE(fatal.size(), 0);
        QVERIFY(!rig.Session->Ending());
        QCOMPARE(rig.Session->Clocks(), expected.isEmpty() ? QStringList() : QStringList{expected});
        QCOMPARE(rig.ChosenSerial(), expected);
        QCOMPARE(rig.Session->Connected(), !expected.isEmpty());
    }

    // A time answer of fewer than 8 bytes, or with values no clock shows,
    // is a failed poll: no time is signalled, and the time kept is the
    // last one read, never a date of zeros.
    void badTimeAnswerFailsThePoll_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("3 bytes") << "short";
        QTest::newRow("nothing but the code") << "empty";
        QTest::newRow("99:99:99") << "impossible";
        QTest::newRow("month 0, day 0") << "zeros";
    }
    void badTimeAnswerFailsThePoll() {
        QFETCH(QString, answer);
        SessionRig rig(3600 * 1000);
        const auto clock = rig.Attach("SIM0001");
        QVERIFY(rig.ConnectedTo("SIM0001"));
        clock->FixedTime = TSimClock::TimeBytes{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        QSignalSpy timeRead(rig.Session.get(), &TClockSession::TimeRead);
        rig.Session->PollTime();
        QCOMPARE(timeRead.size(), 1);
        const TDt good = rig.Session->ClockTime();
        QCOMPARE(good.hour, uint8_t(9));

        if (answer == "short")
            clock->ScriptedAnswers = {AnswerFrame(0x03, CmdTimeRead, {8, 41, 9})};
        if (answer == "empty") clock->ScriptedAnswers = {AnswerFrame(0x00, CmdTimeRead)};
        if (answer == "impossible")
            clock->FixedTime = TSimClock::TimeBytes{99, 99, 99, 13, 1, 2, 0xDF, 0x07};
        if (answer == "zeros") clock->FixedTime = TSimClock::TimeBytes{};
        clock->Received.clear();
        rig.Session->PollTime();

        QCOMPARE(clock->FramesOf(CmdTimeRead).size(), std::size_t(1));
        QCOMPARE(timeRead.size(), 1);
        QCOMPARE(BytesOf(rig.Session->ClockTime()), BytesOf(good));
        // The clock is still there: it stays connected, and nothing lists anew.
        QSignalSpy listed(rig.Session.get(), &TClockSession::ClocksChanged);
        rig.Settle();
        QVERIFY(rig.Session->Connected());
        QCOMPARE(listed.size(), 0);
    }

    // A write whose clock was pulled out in the middle of it is a removal,
    // not a failed write: no write failure is told, the clocks are listed
    // anew and the one left is connected; unsaved changes are told lost.
    void writeToAPulledClock_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("edited"); // a write before it was taken
        for (const char* write :
             {"brightness", "rotation", "minute effect", "options", "colour preview"})
            for (const bool edited : {false, true})
                QTest::addRow("%s%s", write, edited ? ", unsaved changes" : "")
                    << QString(write) << edited;
    }
    void writeToAPulledClock() {
        QFETCH(QString, write);
        QFETCH(bool, edited);
        SessionRig rig(3600 * 1000);
        const auto pulled = rig.Attach("SIM0001");
        rig.Attach("SIM0002");
        QVERIFY(rig.ConnectedTo("SIM0001"));
        TClockSession& session = *rig.Session;
        if (write == "colour preview") session.BeginColorPreview(EepAddr::hour_col);
        const auto writeOnce = [&](int step) {
            if (write == "brightness") session.WriteBrightness(40 + step);
            if (write == "rotation") session.WriteRotation(10 + step);
            if (write == "minute effect") session.WriteMinuteEffect(1.0 + step);
            if (write == "options")
                session.WriteOptions({step == 0, true, false, true, false, true});
            if (write == "colour preview") session.PreviewColor(uint8_t(7 + step));
        };
        if (edited) writeOnce(0);
        QCOMPARE(session.Changed(), edited);
        QSignalSpy writeFailed(&session, &TClockSession::WriteFailed);
        QSignalSpy lost(&session, &TClockSession::ChangesLost);
        QSignalSpy listed(&session, &TClockSession::ClocksChanged);
        pulled->Received.clear();
        pulled->When = CmdEepWrite;
        pulled->During = [&rig] { rig.Change("-SIM0001"); };

        writeOnce(1);
        QCOMPARE(pulled->FramesOf(CmdEepWrite).size(), std::size_t(1));
        rig.Settle();

        QCOMPARE(writeFailed.size(), 0);
        QCOMPARE(lost.size(), edited ? 1 : 0);
        if (edited) QCOMPARE(lost.at(0).at(0).toString(), QString("SIM0001"));
        QVERIFY(listed.size() > 0);
        QCOMPARE(listed.last().at(0).toStringList(), QStringList{"SIM0002"});
        QCOMPARE(rig.ChosenSerial(), QString("SIM0002"));
        QVERIFY(session.Connected());
        QVERIFY(!session.Changed());
        QVERIFY(!session.PreviewRunning());
    }

    void startConnectsThePreferredClockInOrder() {
        SessionRig rig;
        rig.Attach("SIM0001");
        rig.Attach("SIM0002");
        rig.Session->SetPreferredClock("sim0002");
        QVERIFY(rig.StartConnected());
        // The view is cleared before the list is shown and again before the
        // block is read, so a pick that arrived meanwhile is handled first.
        const int listed = rig.Events.lastIndexOf("list SIM0001,SIM0002 chosen 1");
        QVERIFY2(listed > 0, qPrintable(rig.Events.join(" | ")));
        QCOMPARE(rig.Events.mid(listed),
                 QStringList({"list SIM0001,SIM0002 chosen 1", "cleared", "connected"}));
        QCOMPARE(rig.Session->PreferredClock(), QString("SIM0002"));
        QVERIFY(!rig.Session->Changed());
        // The poll runs on its own and reads the clock's time.
        QSignalSpy timeRead(rig.Session.get(), &TClockSession::TimeRead);
        QVERIFY(timeRead.wait(2000));
    }

    void editsSendTheFieldAndMarkChanged() {
        SessionRig rig;
        auto clock = rig.Attach("SIM0001");
        QVERIFY(rig.StartConnected());
        QSignalSpy marks(rig.Session.get(), &TClockSession::ChangedMarkChanged);
        clock->Received.clear();

        rig.Session->WriteOptions({true, false, true, false, false, true});
        const auto writes = clock->FramesOf(CmdEepWrite);
        QCOMPARE(writes.size(), std::size_t(1));
        uint32_t flags = 0;
        std::memcpy(&flags, &writes[0].Bytes[5], 4); // after the command and the address
        QCOMPARE(flags & (ClkFlag::MinHour | ClkFlag::Mirror | ClkFlag::EncDir),
                 ClkFlag::MinHour | ClkFlag::Mirror | ClkFlag::EncDir);
        QCOMPARE(flags & (ClkFlag::Sensor | ClkFlag::MinPulse | ClkFlag::EmptySecs), 0u);
        QCOMPARE(rig.Session->Block().Eep.clk_flags, flags);
        QVERIFY(rig.Session->Changed());
        QCOMPARE(marks.size(), 1);

        QSignalSpy saved(rig.Session.get(), &TClockSession::Saved);
        rig.Session->SaveToClock();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), QString()); // it worked
        QVERIFY(!rig.Session->Changed());
        QCOMPARE(clock->FramesOf(CmdEepSave).size(), std::size_t(1));

        // A clock that no longer answers takes nothing: the mark stays clear.
        clock->FailTransfers = true;
        rig.Session->WriteBrightness(40);
        QVERIFY(!rig.Session->Changed());
    }

    // Saved while the night's switch dimmed it, the clock keeps its day
    // brightness and sensor for the day it powers up in, and goes on
    // showing the night's; with the day's values in the working copy there
    // is nothing to swap.
    void savedAtNightKeepsTheDayValues_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("sensorShown");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("dimmed") << 10 << false << QList<int>{CmdEepWrite, CmdEepSave, CmdEepWrite};
        QTest::newRow("the day's values shown") << 80 << true << QList<int>{CmdEepSave};
    }
    void savedAtNightKeepsTheDayValues() {
        QFETCH(int, shown);
        QFETCH(bool, sensorShown);
        QFETCH(QList<int>, commands);
        SessionRig rig;
        auto clock = rig.Attach("SIM0001");
        clock->Working.normal_level = static_cast<uint8_t>(shown);
        if (!sensorShown) clock->Working.clk_flags &= ~ClkFlag::Sensor;
        QVERIFY(rig.StartConnected());
        rig.Session->WriteRotation(3);
        const uint8_t rotated = clock->Working.led_offset;
        clock->Received.clear();
        clock->Recording = true;

        QSignalSpy saved(rig.Session.get(), &TClockSession::Saved);
        rig.Session->SaveToClock(TLightValues{80, true});
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), QString());
        QList<int> sent;
        for (const auto& frame : clock->Received)
            if (frame.Bytes[2] != CmdTimeRead) sent << frame.Bytes[2];
        QCOMPARE(sent, commands);
        QCOMPARE(int(clock->Permanent.normal_level), 80);
        QVERIFY(clock->Permanent.clk_flags & ClkFlag::Sensor);
        QCOMPARE(clock->Permanent.led_offset, rotated);
        QCOMPARE(int(clock->Working.normal_level), shown);
        QCOMPARE((clock->Working.clk_flags & ClkFlag::Sensor) != 0, sensorShown);
        QCOMPARE(int(rig.Session->Block().Eep.normal_level), shown);
        QVERIFY(!rig.Session->Changed());
    }

    // The day's values saved, the clock refuses the night's back: it stays
    // as bright as by day, the session shows it so, and the user is told.
    void savedAtNightTheWriteBackRefused() {
        SessionRig rig;
        auto clock = rig.Attach("SIM0001");
        clock->Working.normal_level = 10;
        clock->Working.clk_flags &= ~ClkFlag::Sensor;
        QVERIFY(rig.StartConnected());
        clock->When = CmdEepSave;
        clock->During = [&clock] { clock->ForceCode = ClockCode::ExecutionFailed; };
        QSignalSpy saved(rig.Session.get(), &TClockSession::Saved);
        rig.Session->SaveToClock(TLightValues{80, true});
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.at(0).at(0).toString().startsWith("WRITE ERROR 000080C7"),
                 qPrintable(saved.at(0).at(0).toString()));
        QCOMPARE(int(clock->Permanent.normal_level), 80);
        QCOMPARE(int(clock->Working.normal_level), 80);
        QCOMPARE(int(rig.Session->Block().Eep.normal_level), 80);
        QVERIFY(rig.Session->Block().Eep.clk_flags & ClkFlag::Sensor);
    }

    void colorPreviewWritesEachColourAndRevertsToTheStart() {
        SessionRig rig;
        auto clock = rig.Attach("SIM0001");
        QVERIFY(rig.StartConnected());
        const uint16_t start = ColorFieldAt(rig.Session->Block().Eep, EepAddr::hour_col);
        clock->Received.clear();
        rig.Session->BeginColorPreview(EepAddr::hour_col);
        rig.Session->PreviewColor(7);
        rig.Session->PreviewColor(7); // the same colour again is not sent
        rig.Session->RevertPreviewedColor(static_cast<uint8_t>(start));
        QCOMPARE(clock->FramesOf(CmdEepWrite).size(), std::size_t(2));
        QCOMPARE(clock->Working[EepAddr::hour_col], static_cast<uint8_t>(start));
        QVERIFY(!rig.Session->PreviewRunning());
        // Without a preview there is no field to write to.
        rig.Session->PreviewColor(9);
        QCOMPARE(clock->FramesOf(CmdEepWrite).size(), std::size_t(2));
    }

    // "Set clock" sends the frame right at the edge: the clock is open
    // before the wait, also when a failed poll has closed it meanwhile.
    void setClockSendsRightAtTheEdge_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("open from the poll") << false;
        QTest::newRow("closed by a failed transfer") << true;
    }

    void setClockSendsRightAtTheEdge() {
        QFETCH(bool, closed);
        auto log = std::make_shared<TFakeLog>();
        auto node = std::make_shared<TFakeNode>();
        node->Serial = "VX-1";
        node->Log = log;
        const TSimClock::Block block = TSimClock::DefaultBlock();
        TFrame header = AnswerFrame(0x08, CmdEepRead);
        TFrame whole = AnswerFrame(0x28, CmdEepRead);
        std::copy_n(block.begin(), 8, header.begin() + 2);
        std::copy_n(block.begin(), 40, whole.begin() + 2);
        // The start-up notice connects the clock a second time.
        node->Answer({{header}, {whole}, {header}, {whole}});
        FakePcClock pcClock;
        pcClock.Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7, 400));
        pcClock.StepMs = 1;
        pcClock.HandleMessagesInSleep = false;
        TStepPollClock pollClock;
        TClockSession::Environment env;
        env.MakeController = [node] {
            auto controller = std::make_unique<TFakeHidController>();
            controller->Nodes = {node};
            return controller;
        };
        env.Now = [&] { return log->Reading(pcClock.Read()); };
        env.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };
        env.PollClock = &pollClock;
        env.PollIntervalMs = 3600 * 1000; // no poll during the test
        TClockSession session(std::move(env));
        QSignalSpy failed(&session, &TClockSession::TimeSetFailed);
        session.Start();
        SessionRig::Settle(); // the start-up notice
        QVERIFY(session.Connected());
        if (closed) node->LockOpen = node->HandleOpen = false; // as the device's Close leaves it
        node->Answer({{AnswerFrame(0x00, CmdTimeSet)}});
        log->Lines.clear();

        session.SetTimeAtNextSecond();
        QCOMPARE(failed.size(), 0);
        const QString between = log->BetweenEdgeAndFrames(CmdTimeSet);
        QVERIFY2(between.isEmpty(), qPrintable(between + "\n" + log->Lines.join('\n')));
        QCOMPARE(node->LastCommand, uint8_t(CmdTimeSet));
    }

    void timeSetFailureNamesTheStatus() {
        QCOMPARE(TimeSetError(0xE000), QString("CAN'T SET TIME + DATE 0000E000"));
    }

    void unreadableBlockEndsTheProgramOnce() {
        SessionRig rig;
        auto clock = rig.Attach("SIM0001");
        clock->ForceCode = 0x00; // every answer is a failure
        rig.Session->Start();
        QVERIFY(rig.Session->Ending());
        // Device changes after the end connect nothing and end nothing again.
        const auto other = rig.Attach("SIM0002");
        rig.Settle();
        QCOMPARE(rig.Events.filter("fatal").size(), 1);
        QVERIFY(!rig.Session->Connected());
        QVERIFY(other->Received.empty());
    }
};

QTEST_GUILESS_MAIN(TstClockSession)
#include "tst_clocksession.moc"
