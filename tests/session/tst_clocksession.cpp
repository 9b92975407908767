// The clock session without any window: which clock it connects, the order
// of what it signals while connecting, the bytes an edit sends with the
// changed mark it leaves, and an unreadable block ending the program once.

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
#include <memory>

namespace {

// A session on its own simulated bus, started without the start-up delay.
struct SessionRig {
    TSimBus Bus;
    std::unique_ptr<TClockSession> Session;
    QStringList Events;

    SessionRig() {
        TClockSession::Environment env;
        env.MakeController = [this] { return std::make_unique<TSimHidController>(Bus); };
        env.Sleep = [](int) {};
        env.PassPending = [] { QCoreApplication::processEvents(); };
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
        TFrame header = FakeAnswer(0x08, CmdEepRead);
        TFrame whole = FakeAnswer(0x28, CmdEepRead);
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
        node->Answer({{FakeAnswer(0x00, CmdTimeSet)}});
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
