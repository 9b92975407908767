// The clock session without any window: which clock it connects, the order
// of what it signals while connecting, the bytes an edit sends with the
// changed mark it leaves, a device change in the middle of a step, and an
// unreadable block ending the program once.

#include "common/fakepcclock.h"
#include "link/clockparams.h"
#include "session/clockchoice.h"
#include "session/clocksession.h"
#include "session/failuretexts.h"
#include "sim/simbus.h"
#include "support/fakehid.h"
#include "support/faultyclock.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A session on its own simulated bus and PC clock, started without the
// start-up delay.
struct SessionRig {
    TSimBus Bus;
    FakePcClock PcClock;
    std::unique_ptr<TClockSession> Session;
    QStringList Events;
    // Runs once, the next time the session lets pending messages run: a
    // device change in the middle of a step.
    std::function<void()> DuringStep;

    SessionRig() {
        PcClock.StepMs = 1;
        TClockSession::Environment env;
        env.MakeController = [this] { return std::make_unique<TSimHidController>(Bus); };
        env.Now = [this] { return PcClock.Read(); };
        env.Sleep = [this](int ms) { PcClock.Sleep(ms); };
        env.PassPending = [this] {
            if (DuringStep) std::exchange(DuringStep, {})();
            QCoreApplication::processEvents();
        };
        env.PollIntervalMs = 10;
        Session = std::make_unique<TClockSession>(std::move(env));
        TClockSession* s = Session.get();
        QObject::connect(s, &TClockSession::ConnectionCleared, [this] { Events << "cleared"; });
        QObject::connect(s, &TClockSession::ClocksChanged, [this](const QStringList& list, int i) {
            Events << QStringLiteral("list %1 chosen %2").arg(list.join(u',')).arg(i);
        });
        QObject::connect(s, &TClockSession::ClockConnected, [this] { Events << "connected"; });
        QObject::connect(s, &TClockSession::FatalRead,
                         [this](const QString& message) { Events << "fatal " + message; });
        QObject::connect(s, &TClockSession::ProgramEnd,
                         [this](int code) { Events << QStringLiteral("end %1").arg(code); });
    }
    std::shared_ptr<TFaultyClock> Attach(const char* serial) {
        auto clock = std::make_shared<TFaultyClock>(serial);
        Bus.Attach(clock);
        return clock;
    }
    std::shared_ptr<TFaultyClock> Find(const QString& serial) const {
        for (const auto& device : Bus.Devices())
            if (QString::fromStdString(device->Serial) == serial)
                return std::static_pointer_cast<TFaultyClock>(device);
        return {};
    }
    // The serial number the session chose last, as its list signal said.
    QString ChosenSerial() const {
        const QStringList lists = Events.filter(QStringLiteral("list "));
        if (lists.isEmpty()) return {};
        const QStringList words = lists.last().split(u' ');
        const int chosen = words.value(3).toInt();
        return chosen < 0 ? QString() : words.value(1).split(u',').value(chosen);
    }
    bool StartConnected() {
        Session->Start();
        return QTest::qWaitFor([this] { return Session->Connected() || Session->Ending(); });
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

    // A step lets pending messages run (the window stays responsive), so a
    // device change can be handled in the middle of it. The step carries on
    // with the clock the change left connected, or fails when none is; the
    // generation counter tells it the connection it started with is gone.
    void deviceChangeInAStep_data() {
        QTest::addColumn<QString>("step");   // "set time", "poll" or "choose SIM0002"
        QTest::addColumn<QString>("change"); // "+S" plugs clock S in, "-S" pulls it out
        QTest::addColumn<QString>("timeTo"); // the clock the time went to
        QTest::addColumn<int>("timeSetFailures");
        QTest::addColumn<QString>("blockRead"); // the clock whose block was read in the step
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("newGeneration");
        const auto row = [](const char* name, const QString& step, const QString& change,
                            const QString& timeTo, int failures, const QString& blockRead,
                            bool connected, bool newGeneration) {
            QTest::newRow(name) << step << change << timeTo << failures << blockRead << connected
                                << newGeneration;
        };
        row("set time", "set time", "", "SIM0001", 0, "", true, false);
        row("set time, a clock plugged in meanwhile", "set time", "+SIM0003", "SIM0001", 0,
            "SIM0001", true, true);
        // The clock shown instead gets the time the user asked for.
        row("set time, the clock pulled out meanwhile", "set time", "-SIM0001", "SIM0002", 0,
            "SIM0002", true, true);
        row("set time, the last clock pulled out meanwhile", "set time", "-SIM0001,-SIM0002", "", 1,
            "", false, true);
        row("poll", "poll", "", "", 0, "", true, false);
        row("poll, the clock pulled out meanwhile", "poll", "-SIM0001", "", 0, "SIM0002", true,
            true);
        row("choose", "choose SIM0002", "", "", 0, "SIM0002", true, true);
        row("choose, a clock plugged in meanwhile", "choose SIM0002", "+SIM0003", "", 0, "SIM0002",
            true, true);
        row("choose, the chosen clock pulled out meanwhile", "choose SIM0002", "-SIM0002", "", 0,
            "SIM0001", true, true);
    }
    void deviceChangeInAStep() {
        QFETCH(QString, step);
        QFETCH(QString, change);
        QFETCH(QString, timeTo);
        QFETCH(int, timeSetFailures);
        QFETCH(QString, blockRead);
        QFETCH(bool, connected);
        QFETCH(bool, newGeneration);
        SessionRig rig;
        rig.Attach("SIM0001");
        rig.Attach("SIM0002");
        rig.Session->Start();
        QCoreApplication::processEvents(); // the controller's start-up notice
        QVERIFY(rig.Session->Connected());
        for (const auto& device : rig.Bus.Devices())
            std::static_pointer_cast<TFaultyClock>(device)->Received.clear();
        QSignalSpy failed(rig.Session.get(), &TClockSession::TimeSetFailed);
        rig.DuringStep = [&rig, change] {
            for (const QString& one : change.split(u',', Qt::SkipEmptyParts)) {
                if (one.startsWith(u'+'))
                    rig.Attach(qPrintable(one.mid(1)));
                else
                    rig.Bus.Remove(rig.Find(one.mid(1)));
            }
        };
        const unsigned generation = rig.Session->Generation();

        if (step == "set time")
            rig.Session->SetTimeAtNextSecond();
        else if (step == "poll")
            rig.Session->PollTime();
        else
            rig.Session->Choose(1);

        QVERIFY(!rig.DuringStep); // the step did let messages run
        for (const auto& device : rig.Bus.Devices()) {
            const QString serial = QString::fromStdString(device->Serial);
            const auto clock = std::static_pointer_cast<TFaultyClock>(device);
            QCOMPARE(!clock->FramesOf(CmdTimeSet).empty(), serial == timeTo);
            QCOMPARE(!clock->FramesOf(CmdEepRead).empty(), serial == blockRead);
        }
        QCOMPARE(failed.size(), timeSetFailures);
        QCOMPARE(rig.Session->Connected(), connected);
        QCOMPARE(rig.Session->Generation() != generation, newGeneration);
        QVERIFY(!rig.Session->Ending());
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

        QVERIFY(rig.Session->SaveToClock().Ok());
        QVERIFY(!rig.Session->Changed());
        QCOMPARE(clock->FramesOf(CmdEepSave).size(), std::size_t(1));

        // A clock that no longer answers takes nothing: the mark stays clear.
        clock->FailTransfers = true;
        rig.Session->WriteBrightness(40);
        QVERIFY(!rig.Session->Changed());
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
        TStepPollClock pollClock;
        TClockSession::Environment env;
        env.MakeController = [node] {
            auto controller = std::make_unique<TFakeHidController>();
            controller->Nodes = {node};
            return controller;
        };
        env.Now = [&] { return log->Reading(pcClock.Read()); };
        env.Sleep = [&pcClock](int ms) { pcClock.Sleep(ms); };
        env.PassPending = [] { QCoreApplication::processEvents(); };
        env.PollClock = &pollClock;
        env.PollIntervalMs = 3600 * 1000; // no poll during the test
        TClockSession session(std::move(env));
        QSignalSpy failed(&session, &TClockSession::TimeSetFailed);
        session.Start();
        QVERIFY(QTest::qWaitFor([&] { return session.Connected() || session.Ending(); }));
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
        QVERIFY(QTest::qWaitFor([&] { return rig.Session->Ending(); }));
        // Device changes after the end connect nothing and end nothing again.
        rig.Attach("SIM0002");
        QVERIFY(!QTest::qWaitFor([&] { return rig.Events.filter("fatal").size() > 1; }, 200));
        QCOMPARE(rig.Events.filter("fatal").size(), 1);
        QCOMPARE(rig.Events.filter("end").size(), 1);
        QCOMPARE(rig.Events.filter("end").value(0), QString("end 1"));
        QVERIFY(!rig.Session->Connected());
    }
};

QTEST_GUILESS_MAIN(TstClockSession)
#include "tst_clocksession.moc"
