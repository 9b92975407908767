// Every failed exchange keeps its cause: the status word and the reason go
// to LastError() and to the observer, so the debug log can say why a clock
// does not answer. Runs on a scripted device and a stepping poll clock,
// which also shows what the exchange asked the device for.

#include "link/clockproto.h"
#include "support/fakehid.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

// The expected text "command was 0xA2" in the wrong echo row spells this value out, so the two
// must change together.
constexpr uint8_t Command = 0xA2;

using Step = TFakeNode::Step;
using Setup = std::function<void(TFakeNode&)>;

// One link over one scripted device, already selected and ready for an exchange. Two lambdas
// capture this, so a Rig must stay where it was built; the tests keep it as a local.
struct Rig {
    Rig() : Hid([this] { return MakeController(); }) {
        Node->Serial = "VX-1";
        // Expected causes of failed writes, reads and locks end in this text, which shows that the
        // device's own reason is passed on.
        Node->Cause = "Input/output error";
        Hid.SetPollClock(&Time);
        Hid.SetOnExchangeFailed([this](uint16_t status, const QString& cause) {
            Reported.push_back({status, cause});
        });
        Hid.SetOnEnum({});
        QCoreApplication::processEvents(); // the controller's start-up notice
        Hid.SetDevice(0);
    }
    // The controller shares Node with the rig instead of copying it, so a test can still script
    // the device after Hid has been built, and read its counters afterwards.
    std::unique_ptr<THidController> MakeController() {
        auto controller = std::make_unique<TFakeHidController>();
        controller->Nodes = {Node};
        return controller;
    }
    // Returns the raw status word: 0x8000 for success without data, the number of data bytes for
    // an answer with data, or a failure code. NewOut comes first because HidAction sends the frame
    // prepared by it.
    uint16_t Exchange(int32_t timeout = 100) {
        Hid.NewOut(3, Command);
        return Hid.HidAction(Answer, timeout);
    }

    // Must stay above Hid: members are built in declaration order, and the factory handed to Hid
    // reads Node whenever it is called, even during Hid's construction. Time stands above Hid as
    // well, so the clock Hid points to outlives it.
    std::shared_ptr<TFakeNode> Node = std::make_shared<TFakeNode>();
    TStepPollClock Time;
    TComHid Hid;
    TAnswer Answer{};
    std::vector<TComHid::Failure> Reported;
};

} // namespace

// Lets QtTest keep a Setup in a data column. The macro specializes a Qt template and so has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class ExchangeFailureTest : public QObject {
    Q_OBJECT
private slots:
    void causeOfFailure_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        // The explicit Setup matters in every row: a bare lambda would go in with its own closure
        // type and not match the column. Failed writes, reads and locks share status 0xE000, so
        // only the cause tells them apart.
        QTest::newRow("write fails") << Setup([](TFakeNode& n) { n.WriteFails = true; }) << 0xE000
                                     << "feature report write failed: Input/output error";
        QTest::newRow("read fails") << Setup([](TFakeNode& n) {
            // One step with no bytes and the failure flag set, so the very first read fails.
            n.Answer({{{}, true}});
        }) << 0xE000 << "feature report read failed: Input/output error";
        QTest::newRow("read fails after continuation") << Setup([](TFakeNode& n) {
            // The first frame is good and promises more, then the next read fails. The part
            // already received must not turn the exchange into a success.
            n.Answer({{AnswerFrame(0x7E, Command)}, {{}, true}});
        }) << 0xE000 << "feature report read failed: Input/output error";
        QTest::newRow("wrong echo")
            << Setup([](TFakeNode& n) { n.Answer({{AnswerFrame(0x00, 0xA3)}}); }) << 0xA000
            << "answer echoes 0xA3, command was 0xA2";
        QTest::newRow("clock refuses")
            << Setup([](TFakeNode& n) { n.Answer({{AnswerFrame(0xC0, Command)}}); }) << 0x80C0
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
        // Exactly one report per failed exchange, however many polls or lock attempts came before
        // it.
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        QCOMPARE(int(rig.Reported[0].Status), status);
        QCOMPARE(rig.Reported[0].Cause, cause);
    }

    void noClockChosen() {
        Rig rig;
        // Undoes the selection made by Rig. The failure is still recorded and reported, but
        // nothing may be written to the device that is attached.
        rig.Hid.SetDevice(-1);
        QCOMPARE(rig.Exchange(), HidStatus::CommError);
        QCOMPARE(rig.Hid.LastError().Cause, QString("no clock chosen"));
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        QCOMPARE(rig.Node->Writes, 0);
    }

    // hidraw reads the feature report named by the buffer's first byte; a
    // clock that keeps its answers in report 3 has nothing in report 0.
    void everyReadAsksForTheRequestsReport() {
        Rig rig;
        // 0x41 announces a further frame and 0x01 ends the answer. Each brings one data byte, so
        // the exchange returns 1 + 1 = 2 after two reads.
        rig.Node->Answer({{AnswerFrame(0x41, Command, {7})}, {AnswerFrame(0x01, Command, {8})}});
        rig.Hid.NewOut(ClockReportId, Command);
        QCOMPARE(int(rig.Hid.HidAction(rig.Answer, 100)), 2);
        // The parentheses build two copies of the id, one for each read; braces would make a list
        // of the number 2 and the id.
        QCOMPARE(rig.Node->ReadReportIds, std::vector<uint8_t>(2, ClockReportId));
    }

    // Successes are not reported, and leave no earlier failure's cause
    // behind: a failure the link did not mark must not be blamed on it.
    void successLeavesNoOlderCause() {
        Rig rig;
        rig.Node->WriteFails = true;
        QCOMPARE(rig.Exchange(), HidStatus::CommError);
        rig.Node->WriteFails = false;
        rig.Node->Answer({{AnswerFrame(0x00, Command)}});
        QCOMPARE(rig.Exchange(), HidStatus::Ok);
        rig.Node->Answer({{AnswerFrame(0x02, Command, {1, 2})}});
        QCOMPARE(int(rig.Exchange()), 2);
        // Still the one report from the failed write; neither later success added to it.
        QCOMPARE(rig.Reported.size(), std::size_t{1});
        // After a success the stored status is 0, not the 0x8000 or the byte count that the
        // exchange returned.
        QCOMPARE(int(rig.Hid.LastError().Status), 0);
        QVERIFY(rig.Hid.LastError().Cause.isEmpty());
    }

    // The clock is locked from before the request until after the last
    // answer frame, whatever the exchange's outcome, and another program's
    // exchange is waited for, within the exchange's time limit only.
    void lockHeldForTheWholeExchange_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("writes");
        QTest::newRow("answer after continuation") << Setup([](TFakeNode& n) {
            n.Answer({{AnswerFrame(0x41, Command, {7})}, {AnswerFrame(0x01, Command, {8})}});
        }) << 2 << 1;
        QTest::newRow("clock busy up to the time limit") << Setup([](TFakeNode& n) {
            // Each poll pause counts 2 ms, so 50 refusals use up exactly the 100 ms limit. The
            // lock is then obtained and the exchange still completes; one refusal more, in the
            // next row, ends it before anything is written.
            n.BusyLocks = 50;
            n.Answer({{AnswerFrame(0x00, Command)}});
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
            << Setup([](TFakeNode& n) { n.Answer({{AnswerFrame(0xC0, Command)}}); }) << 0x80C0 << 1;
        QTest::newRow("no final answer") << Setup([](TFakeNode&) {}) << 0xF000 << 1;
    }
    void lockHeldForTheWholeExchange() {
        QFETCH(Setup, setup);
        QFETCH(int, status);
        QFETCH(int, writes);
        Rig rig;
        setup(*rig.Node);
        bool lockedWhenReported = false;
        // Replaces the observer set by Rig, so Reported stays empty in this test. In the rows that
        // succeed it is not called and the flag keeps its initial false.
        rig.Hid.SetOnExchangeFailed(
            [&](uint16_t, const QString&) { lockedWhenReported = rig.Node->Locked; });
        QCOMPARE(int(rig.Exchange()), status);
        QCOMPARE(rig.Node->Writes, writes);
        QCOMPARE(rig.Node->UnlockedTransfers, 0);
        QVERIFY(!rig.Node->Locked);
        QVERIFY(!lockedWhenReported);
    }

    // One frame to three clocks: every frame goes out before the first
    // answer is read, one clock's failure costs the others nothing, each
    // keeps its own cause, and failures are reported once no clock is locked.
    void oneFrameToSeveralClocks_data() {
        QTest::addColumn<Setup>("second");        // what the second clock does
        QTest::addColumn<int>("inTimeFor");       // writes after the first that are in time
        QTest::addColumn<QList<int>>("statuses"); // -1: late, not sent
        QTest::addColumn<QString>("cause");       // of the second clock
        // The code is captured by value because the Setup runs later, in the test function, when
        // this call's parameter is gone.
        const auto answers = [](uint8_t code) {
            return Setup([code](TFakeNode& n) { n.Answer({{AnswerFrame(code, Command)}}); });
        };
        QTest::newRow("all answer")
            << answers(0x00) << 9 << QList<int>{0x8000, 0x8000, 0x8000} << "";
        QTest::newRow("second refuses") << answers(0xC0) << 9 << QList<int>{0x8000, 0x80C0, 0x8000}
                                        << "the clock answers with status 0xC0";
        QTest::newRow("second's write fails")
            << Setup([](TFakeNode& n) { n.WriteFails = true; }) << 9
            << QList<int>{0x8000, 0xE000, 0x8000} << "feature report write failed: gone";
        QTest::newRow("second held by another program")
            << Setup([](TFakeNode& n) { n.BusyLocks = -1; }) << 9
            << QList<int>{0x8000, 0xF000, 0x8000}
            << "another program kept the clock busy for 100 ms";
        // The empty script takes away the success answer that the test gives every node
        // beforehand.
        QTest::newRow("second never answers")
            << Setup([](TFakeNode& n) { n.Answer({}); }) << 9 << QList<int>{0x8000, 0xF000, 0x8000}
            << "no final answer within 100 ms";
        QTest::newRow("time runs out after the first")
            << answers(0x00) << 0 << QList<int>{0x8000, -1, -1} << "";
        // The check before the second write sees 0 < 1 and passes, the one before the third sees 1
        // < 1 and stops, so only the third clock is late. With 9 the time never runs out for three
        // clocks.
        QTest::newRow("time runs out after the second")
            << answers(0x00) << 1 << QList<int>{0x8000, 0x8000, -1} << "";
    }
    void oneFrameToSeveralClocks() {
        QFETCH(Setup, second);
        QFETCH(int, inTimeFor);
        QFETCH(QList<int>, statuses);
        QFETCH(QString, cause);
        // One log shared by all nodes, because the order of writes and reads across different
        // clocks cannot be told from counters kept per node.
        auto log = std::make_shared<TFakeLog>();
        std::vector<std::shared_ptr<TFakeNode>> nodes;
        for (const char* serial : {"VX-1", "VX-2", "VX-3"}) {
            nodes.push_back(std::make_shared<TFakeNode>());
            nodes.back()->Serial = serial;
            nodes.back()->Cause = "gone";
            nodes.back()->Log = log;
            nodes.back()->Answer({{AnswerFrame(0x00, Command)}});
        }
        // Runs after the loop so that it overrides the default answer of the middle clock; its
        // neighbours on both sides must come through unharmed.
        second(*nodes[1]);
        TStepPollClock time;
        TComHid hid([&nodes] {
            auto controller = std::make_unique<TFakeHidController>();
            controller->Nodes = nodes;
            return controller;
        });
        hid.SetPollClock(&time);
        hid.SetOnEnum({});
        bool lockedWhenReported = false;
        std::vector<TComHid::Failure> reported;
        hid.SetOnExchangeFailed([&](uint16_t status, const QString& why) {
            // Looks at all clocks, not just the failed one, and keeps a true once found, so a
            // later report cannot hide an earlier one made under a lock.
            for (const auto& node : nodes)
                lockedWhenReported = lockedWhenReported || node->Locked;
            reported.push_back({status, why});
        });
        std::vector<TAnswer> answers(3);
        int asked = 0;
        hid.NewOut(3, Command);
        const auto results =
            hid.HidActionEach({0, 1, 2}, answers, 100, [&] { return asked++ < inTimeFor; });

        for (qsizetype k = 0; k < 3; ++k) {
            QCOMPARE(results[k].Late, statuses[k] < 0);
            // A late clock was sent nothing, so its Status is not compared.
            if (statuses[k] >= 0) QCOMPARE(int(results[k].Status), statuses[k]);
            QCOMPARE(nodes[k]->UnlockedTransfers, 0);
            QVERIFY(!nodes[k]->Locked);
        }
        QCOMPARE(results[1].Cause, cause);
        QVERIFY(results[0].Cause.isEmpty());
        QVERIFY(!lockedWhenReported);
        // Being late is not a failure: the rows where time runs out expect an empty cause and no
        // report.
        QCOMPARE(reported.size(), std::size_t(cause.isEmpty() ? 0 : 1));
        // Every write before the first read.
        const qsizetype firstRead = log->Lines.indexOf(QRegularExpression("^read "));
        const qsizetype lastWrite = log->Lines.lastIndexOf(QRegularExpression("^write "));
        QVERIFY2(firstRead < 0 || lastWrite < firstRead, qPrintable(log->Lines.join(" | ")));
        // A write is expected from every clock that is not late, except a second clock whose lock
        // was never obtained. The word "busy" in the cause picks out that row.
        for (qsizetype k = 0; k < 3; ++k)
            QCOMPARE(nodes[k]->Writes > 0, statuses[k] >= 0 && !(k == 1 && cause.contains("busy")));
    }

    // The exchange polls on until the time given has passed, and no longer.
    void timeoutCountsPollPauses() {
        Rig rig;
        // At 2 ms a pause, 20 ms allow ten pauses with one read each. An eleventh read would mean
        // the limit was overrun, a ninth as the last that polling gave up early.
        QCOMPARE(rig.Exchange(20), HidStatus::Timeout);
        QCOMPARE(rig.Time.Pauses, 10);
        QCOMPARE(rig.Node->Reads, 10);
    }
};

// Creates a QCoreApplication without any GUI, which the processEvents call in Rig relies on.
QTEST_GUILESS_MAIN(ExchangeFailureTest)
#include "tst_exchangefailure.moc"
