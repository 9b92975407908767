// Every failed exchange keeps its cause: the status word and the reason go
// to LastError() and to the observer, so the debug log can say why a clock
// does not answer. Runs on a scripted device and a stepping poll clock.

#include "support/fakehid.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>

namespace {

constexpr uint8_t Command = 0xA2;

using Step = TFakeNode::Step;
using Setup = std::function<void(TFakeNode&)>;

struct Rig {
    Rig() : Hid([this] { return MakeController(); }) {
        Node->Serial = "VX-1";
        Node->Cause = "Input/output error";
        Hid.SetPollClock(&Time);
        Hid.SetOnExchangeFailed([this](uint16_t status, const QString& cause) {
            Reported.push_back({status, cause});
        });
        Hid.SetOnEnum({});
        QCoreApplication::processEvents(); // the controller's start-up notice
        Hid.SetDevice(0);
    }
    std::unique_ptr<THidController> MakeController() {
        auto controller = std::make_unique<TFakeHidController>();
        controller->Nodes = {Node};
        return controller;
    }
    uint16_t Exchange(int32_t timeout = 100) {
        Hid.NewOut(3, Command);
        return Hid.HidAction(Answer, timeout);
    }

    std::shared_ptr<TFakeNode> Node = std::make_shared<TFakeNode>();
    TStepPollClock Time;
    TComHid Hid;
    TAnswer Answer{};
    std::vector<TComHid::Failure> Reported;
};

} // namespace

Q_DECLARE_METATYPE(Setup)

class ExchangeFailureTest : public QObject {
    Q_OBJECT
private slots:
    void causeOfFailure_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("write fails") << Setup([](TFakeNode& n) { n.WriteFails = true; }) << 0xE000
                                     << "feature report write failed: Input/output error";
        QTest::newRow("read fails") << Setup([](TFakeNode& n) {
            n.Answer({{{}, true}});
        }) << 0xE000 << "feature report read failed: Input/output error";
        QTest::newRow("read fails after continuation") << Setup([](TFakeNode& n) {
            n.Answer({{FakeAnswer(0x7E, Command)}, {{}, true}});
        }) << 0xE000 << "feature report read failed: Input/output error";
        QTest::newRow("wrong echo")
            << Setup([](TFakeNode& n) { n.Answer({{FakeAnswer(0x00, 0xA3)}}); }) << 0xA000
            << "answer echoes 0xA3, command was 0xA2";
        QTest::newRow("clock refuses")
            << Setup([](TFakeNode& n) { n.Answer({{FakeAnswer(0xC0, Command)}}); }) << 0x80C0
            << "the clock answers with status 0xC0";
        QTest::newRow("busy for ever")
            << Setup([](TFakeNode&) {}) << 0xF000 << "no final answer within 100 ms";
        QTest::newRow("another program holds the clock")
            << Setup([](TFakeNode& n) { n.BusyLocks = -1; }) << 0xF000
            << "another program kept the clock busy for 100 ms";
        QTest::newRow("clock cannot be locked")
            << Setup([](TFakeNode& n) { n.LockFails = true; }) << 0xE000
            << "the clock cannot be locked: Input/output error";
    }
    void causeOfFailure() {
        QFETCH(Setup, setup);
        QFETCH(int, status);
        QFETCH(QString, cause);
        Rig rig;
        setup(*rig.Node);
        QCOMPARE(int(rig.Exchange()), status);
        QCOMPARE(int(rig.Hid.LastError().Status), status);
        QCOMPARE(rig.Hid.LastError().Cause, cause);
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        QCOMPARE(int(rig.Reported[0].Status), status);
        QCOMPARE(rig.Reported[0].Cause, cause);
    }

    void noClockChosen() {
        Rig rig;
        rig.Hid.SetDevice(-1);
        QCOMPARE(rig.Exchange(), HidStatus::CommError);
        QCOMPARE(rig.Hid.LastError().Cause, QString("no clock chosen"));
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        QCOMPARE(rig.Node->Writes, 0);
    }

    // Successes are not reported, and do not wipe the last failure's cause.
    void successKeepsTheLastFailure() {
        Rig rig;
        rig.Node->WriteFails = true;
        QCOMPARE(rig.Exchange(), HidStatus::CommError);
        rig.Node->WriteFails = false;
        rig.Node->Answer({{FakeAnswer(0x00, Command)}});
        QCOMPARE(rig.Exchange(), HidStatus::Ok);
        rig.Node->Answer({{FakeAnswer(0x02, Command, {1, 2})}});
        QCOMPARE(int(rig.Exchange()), 2);
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        QCOMPARE(int(rig.Hid.LastError().Status), 0xE000);
    }

    // The clock is locked from before the request until after the last
    // answer frame, whatever the exchange's outcome, and another program's
    // exchange is waited for, within the exchange's time limit only.
    void lockHeldForTheWholeExchange_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("writes");
        QTest::newRow("answer after continuation") << Setup([](TFakeNode& n) {
            n.Answer({{FakeAnswer(0x41, Command, {7})}, {FakeAnswer(0x01, Command, {8})}});
        }) << 2 << 1;
        QTest::newRow("clock busy up to the time limit") << Setup([](TFakeNode& n) {
            n.BusyLocks = 50;
            n.Answer({{FakeAnswer(0x00, Command)}});
        }) << 0x8000 << 1;
        QTest::newRow("clock busy past the time limit")
            << Setup([](TFakeNode& n) { n.BusyLocks = 51; }) << 0xF000 << 0;
        QTest::newRow("lock fails")
            << Setup([](TFakeNode& n) { n.LockFails = true; }) << 0xE000 << 0;
        QTest::newRow("write fails")
            << Setup([](TFakeNode& n) { n.WriteFails = true; }) << 0xE000 << 1;
        QTest::newRow("read fails") << Setup([](TFakeNode& n) {
            n.Answer({{{}, true}});
        }) << 0xE000 << 1;
        QTest::newRow("clock refuses")
            << Setup([](TFakeNode& n) { n.Answer({{FakeAnswer(0xC0, Command)}}); }) << 0x80C0 << 1;
        QTest::newRow("no final answer") << Setup([](TFakeNode&) {}) << 0xF000 << 1;
    }
    void lockHeldForTheWholeExchange() {
        QFETCH(Setup, setup);
        QFETCH(int, status);
        QFETCH(int, writes);
        Rig rig;
        setup(*rig.Node);
        bool lockedWhenReported = false;
        rig.Hid.SetOnExchangeFailed(
            [&](uint16_t, const QString&) { lockedWhenReported = rig.Node->Locked; });
        QCOMPARE(int(rig.Exchange()), status);
        QCOMPARE(rig.Node->Writes, writes);
        QCOMPARE(rig.Node->UnlockedTransfers, 0);
        QVERIFY(!rig.Node->Locked);
        QVERIFY(!lockedWhenReported);
    }

    // The exchange polls on until the time given has passed, and no longer.
    void timeoutCountsPollPauses() {
        Rig rig;
        QCOMPARE(rig.Exchange(20), HidStatus::Timeout);
        QCOMPARE(rig.Time.Pauses, 10);
        QCOMPARE(rig.Node->Reads, 10);
    }
};

QTEST_GUILESS_MAIN(ExchangeFailureTest)
#include "tst_exchangefailure.moc"
