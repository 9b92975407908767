// The link against simulated clocks: one exchange with each kind of answer,
// and the list of clocks as devices come and go.

#include "link/simrig.h"

#include <QStringList>
#include <QTest>

#include <climits>

namespace {

constexpr uint8_t Command = 0xA2;
constexpr char Untouched = '\xA5';

std::shared_ptr<TFaultyClock> ClockWithVersion(const std::string& serial, uint16_t version) {
    auto clock = std::make_shared<TFaultyClock>(serial);
    clock->VersionNumber = version;
    return clock;
}

// A link over `bus` that counts its callbacks and notes the list size each
// callback saw.
struct Watched {
    explicit Watched(TSimBus& bus)
        : Hid([&bus] { return std::make_unique<TSimHidController>(bus); }) {}
    void Start() {
        Hid.SetOnEnum([this] {
            ++Calls;
            SeenSize = static_cast<int>(Hid.DevList().size());
        });
    }
    // Lets the controller's start-up notice through and starts counting anew.
    void Settle() {
        QCoreApplication::processEvents();
        Calls = 0;
    }
    uint16_t Exchange() {
        TAnswer answer{};
        Hid.NewOut(3, 0xA4);
        return Hid.HidAction(answer, 100);
    }

    TComHid Hid;
    int Calls = 0;
    int SeenSize = -1;
};

} // namespace

class ComHidTest : public QObject {
    Q_OBJECT
private slots:
    // Each script is the sequence of answer frames one request gets; data
    // bytes not named in `stored` must keep the caller's contents.
    void answerCodes_data() {
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("stored");
        const auto a = [](int code, const QByteArray& data = {}, int echo = Command) {
            const auto f = AnswerFrame(code, echo, data);
            return QByteArray(reinterpret_cast<const char*>(f.data()), 64);
        };
        const QByteArray first = Seq(62, 0x10);
        const QByteArray second = Seq(62, 0x80);

        QTest::newRow("0x00 done: data left alone")
            << QList{a(0x00, first)} << 0x8000 << QByteArray();
        QTest::newRow("0xC0 clock status") << QList{a(0xC0, first)} << 0x80C0 << QByteArray();
        QTest::newRow("0x80 lowest clock status") << QList{a(0x80)} << 0x8080 << QByteArray();
        QTest::newRow("0xFF highest clock status") << QList{a(0xFF)} << 0x80FF << QByteArray();
        QTest::newRow("0x01 one byte") << QList{a(0x01, first)} << 1 << first.left(1);
        QTest::newRow("0x08 bytes 2-9 to 0-7") << QList{a(0x08, first)} << 8 << first.left(8);
        QTest::newRow("0x3E a full frame") << QList{a(0x3E, first)} << 62 << first;
        QTest::newRow("0x3F announces one byte more, taken as 0")
            << QList{a(0x3F, first)} << 63 << first + QByteArray(1, '\0');
        QTest::newRow("0x40 twice, then 0x05: read on the third poll")
            << QList{a(0x40), a(0x40), a(0x05, first), a(0x07, second)} << 5 << first.left(5);
        QTest::newRow("final frame after continuation is appended, status the total")
            << QList{a(0x7E, first), a(0x03, second)} << 65 << first + second.left(3);
        QTest::newRow("busy poll between continuation frames keeps the offset")
            << QList{a(0x50, first), a(0x40), a(0x50, second), a(0x02, Seq(62, 0xF0))} << 34
            << first.left(16) + second.left(16) + Seq(2, 0xF0);
        QTest::newRow("0x7F continuation carries 63, the last taken as 0")
            << QList{a(0x7F, first), a(0x02, second)} << 65
            << first + QByteArray(1, '\0') + second.left(2);
        QTest::newRow("wrong echo wins over 0x00")
            << QList{a(0x00, {}, 0xA3)} << 0xA000 << QByteArray();
        QTest::newRow("wrong echo: data not taken")
            << QList{a(0x08, first, 0x00)} << 0xA000 << QByteArray();
        QTest::newRow("echo of the previous command while busy")
            << QList{a(0x40, {}, 0xA0), a(0x00)} << 0xA000 << QByteArray();
        QTest::newRow("wrong echo after continuation keeps what came")
            << QList{a(0x7E, first), a(0x05, second, 0xA0)} << 0xA000 << first;
    }
    void answerCodes() {
        QFETCH(QList<QByteArray>, script);
        QFETCH(int, status);
        QFETCH(QByteArray, stored);
        SimRig rig;
        for (const auto& f : script)
            rig.Clock->ScriptedAnswers.push_back(RawFrame(f));
        rig.Answer.fill(static_cast<uint8_t>(Untouched));

        rig.Hid.NewOut(3, Command);
        rig.Hid.AddOut(TWidth::TWORD, 0);
        rig.Hid.AddOut(TWidth::TBYTE, 8);
        QCOMPARE(int(rig.Hid.HidAction(rig.Answer, 100)), status);

        QCOMPARE(rig.AnswerBytes(AnswerSize).toHex(' '),
                 (stored + QByteArray(AnswerSize - stored.size(), Untouched)).toHex(' '));
        // Busy answers are polled for, never answered by sending again.
        QCOMPARE(rig.Clock->Received.size(), std::size_t{1});
    }

    // Five 62-byte continuation frames make 310 bytes; the caller's buffer
    // holds 256 and memory behind it must stay as it was.
    void gatheredAnswerStopsAtBufferEnd() {
        struct {
            TAnswer Answer;
            std::array<uint8_t, 64> Guard;
        } mem;
        mem.Answer.fill(static_cast<uint8_t>(Untouched));
        mem.Guard.fill(0x5A);
        SimRig rig;
        for (int k = 0; k < 5; ++k)
            rig.Clock->ScriptedAnswers.push_back(AnswerFrame(0x7E, Command, Seq(62, k * 62)));
        // Read only if the exchange failed to end after the fifth frame.
        rig.Clock->ScriptedAnswers.push_back(AnswerFrame(0x01, Command, Seq(62, 0)));

        rig.Hid.NewOut(3, Command);
        QCOMPARE(int(rig.Hid.HidAction(mem.Answer, 100)), 310);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(mem.Answer.data()), 256).toHex(),
                 Seq(256, 0).toHex());
        QVERIFY(
            std::all_of(mem.Guard.begin(), mem.Guard.end(), [](uint8_t b) { return b == 0x5A; }));
    }

    void busyForeverTimesOut() {
        SimRig rig;
        rig.Clock->BusyForever = true;
        rig.Hid.NewOut(3, Command);
        QCOMPARE(rig.Hid.HidAction(rig.Answer, 20), HidStatus::Timeout);
    }

    void failedTransferIsCommError_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("transfers fail") << false;
        QTest::newRow("clock pulled, list not yet rebuilt") << true;
    }
    void failedTransferIsCommError() {
        QFETCH(bool, removed);
        SimRig rig;
        if (removed)
            rig.Bus.Remove(rig.Clock);
        else
            rig.Clock->FailTransfers = true;
        rig.Hid.NewOut(3, Command);
        QCOMPARE(rig.Hid.HidAction(rig.Answer, 100), HidStatus::CommError);
    }

    // Without a chosen clock the exchange must not reach any device; a bad
    // index must also drop an earlier choice.
    void noChosenClockSendsNothing_data() {
        QTest::addColumn<QList<int>>("choices");
        QTest::newRow("never chosen") << QList<int>{};
        QTest::newRow("negative index") << QList<int>{-1};
        QTest::newRow("index one past the list") << QList<int>{1};
        QTest::newRow("far out of range") << QList<int>{INT_MAX};
        QTest::newRow("valid, then past the list") << QList<int>{0, 1};
        QTest::newRow("valid, then negative") << QList<int>{0, -1};
    }
    void noChosenClockSendsNothing() {
        QFETCH(QList<int>, choices);
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("VX-0001");
        bus.Attach(clock);
        Watched link(bus);
        link.Start();
        link.Settle();
        for (int idx : choices)
            link.Hid.SetDevice(idx);
        QCOMPARE(link.Hid.Dev(), nullptr);
        QCOMPARE(link.Exchange(), HidStatus::CommError);
        QVERIFY(clock->Received.empty());
    }

    // DevList indexes count clocks only; using the controller's index would
    // talk to the wrong device.
    void chosenIndexCountsClocksOnly() {
        TSimBus bus;
        // A recording device with the identity of the bus's other devices.
        auto mouse = std::make_shared<TFaultyClock>("M-1");
        const auto other = TSimBus::MakeOtherDevice("M-1");
        mouse->VendorID = other->VendorID;
        mouse->ProductID = other->ProductID;
        mouse->VersionNumber = other->VersionNumber;
        auto first = std::make_shared<TFaultyClock>("VX-A");
        auto second = std::make_shared<TFaultyClock>("VX-B");
        bus.Attach(mouse);
        bus.Attach(first);
        bus.Attach(second);
        Watched link(bus);
        link.Start();
        link.Settle();
        link.Hid.SetDevice(1);
        QCOMPARE(link.Hid.Dev(), link.Hid.DevList()[1].Device);
        QCOMPARE(link.Exchange(), HidStatus::Ok);
        QCOMPARE(second->Received.size(), std::size_t{1});
        QVERIFY(first->Received.empty());
        QVERIFY(mouse->Received.empty());
    }

    void listHoldsClocksInBusOrder() {
        TSimBus bus;
        bus.Attach(ClockWithVersion("VX-A", 0x4781));
        bus.Attach(TSimBus::MakeOtherDevice("M-1"));
        bus.Attach(ClockWithVersion("VX-B", 0x478F));
        bus.Attach(ClockWithVersion("VX-NEWER", 0x4790));
        bus.Attach(ClockWithVersion("", 0x4780));
        Watched link(bus);
        link.Start();
        QCOMPARE(link.Hid.DevTexts(), (QStringList{"VX-A", "VX-B", "SERIAL IS MISSING"}));
        QCOMPARE(QString::fromStdString(link.Hid.DevList()[0].Device->SerialNumber()), "VX-A");
        QCOMPARE(QString::fromStdString(link.Hid.DevList()[1].Device->SerialNumber()), "VX-B");
    }

    // Texts need not be unique: two clocks without serial stay two entries,
    // each reaching its own clock.
    void clocksWithoutSerialStaySeparate() {
        TSimBus bus;
        auto first = std::make_shared<TFaultyClock>("");
        auto second = std::make_shared<TFaultyClock>("");
        bus.Attach(first);
        bus.Attach(second);
        Watched link(bus);
        link.Start();
        QCOMPARE(link.Hid.DevTexts(), (QStringList{"SERIAL IS MISSING", "SERIAL IS MISSING"}));
        link.Settle();
        link.Hid.SetDevice(1);
        QCOMPARE(link.Exchange(), HidStatus::Ok);
        QCOMPARE(second->Received.size(), std::size_t{1});
        QVERIFY(first->Received.empty());
    }

    // The first scan runs inside SetOnEnum when any HID device is attached,
    // clock or not; the controller's own notice follows from the event loop.
    void firstScanAndStartupNotice_data() {
        QTest::addColumn<bool>("withClock");
        QTest::addColumn<bool>("withOther");
        QTest::addColumn<int>("callsAtOnce");
        QTest::addColumn<int>("clocks");
        QTest::newRow("empty bus: only the notice") << false << false << 0 << 0;
        QTest::newRow("another device only") << false << true << 1 << 0;
        QTest::newRow("a clock") << true << false << 1 << 1;
        QTest::newRow("a clock and another device") << true << true << 1 << 1;
    }
    void firstScanAndStartupNotice() {
        QFETCH(bool, withClock);
        QFETCH(bool, withOther);
        QFETCH(int, callsAtOnce);
        QFETCH(int, clocks);
        TSimBus bus;
        if (withOther) bus.Attach(TSimBus::MakeOtherDevice("M-1"));
        if (withClock) bus.Attach(std::make_shared<TFaultyClock>("VX-A"));
        Watched link(bus);
        link.Start();
        QCOMPARE(link.Calls, callsAtOnce);
        if (callsAtOnce) QCOMPARE(link.SeenSize, clocks);
        QTRY_COMPARE(link.Calls, callsAtOnce + 1);
        QCOMPARE(link.SeenSize, clocks);
        // No further notice follows.
        QVERIFY(!QTest::qWaitFor([&] { return link.Calls != callsAtOnce + 1; }, 50));
    }

    // Attach and removal are reported through the event loop, never in the
    // middle of whatever the owner is doing.
    void attachAndRemovalRebuildFromEventLoop() {
        TSimBus bus;
        auto first = std::make_shared<TFaultyClock>("VX-A");
        auto second = std::make_shared<TFaultyClock>("VX-B");
        bus.Attach(first);
        Watched link(bus);
        link.Start();
        link.Settle();

        bus.Attach(second);
        QCOMPARE(link.Calls, 0);
        QTRY_COMPARE(link.Calls, 1);
        QCOMPARE(link.Hid.DevTexts(), (QStringList{"VX-A", "VX-B"}));

        bus.Remove(first);
        QCOMPARE(link.Calls, 1);
        QTRY_COMPARE(link.Calls, 2);
        QCOMPARE(link.Hid.DevTexts(), QStringList{"VX-B"});
    }

    // A rebuilt list leaves no clock chosen, whether the chosen one went away
    // or another came; an exchange before a new choice must not reach anyone.
    void rebuildForgetsChoice_data() {
        QTest::addColumn<bool>("removeChosen");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("chosen clock removed") << true << QStringList{"VX-B"};
        QTest::newRow("another clock attached") << false << QStringList{"VX-A", "VX-B", "VX-C"};
    }
    void rebuildForgetsChoice() {
        QFETCH(bool, removeChosen);
        QFETCH(QStringList, texts);
        TSimBus bus;
        auto first = std::make_shared<TFaultyClock>("VX-A");
        auto second = std::make_shared<TFaultyClock>("VX-B");
        bus.Attach(first);
        bus.Attach(second);
        Watched link(bus);
        link.Start();
        link.Settle();
        link.Hid.SetDevice(0);

        if (removeChosen)
            bus.Remove(first);
        else
            bus.Attach(std::make_shared<TFaultyClock>("VX-C"));
        QTRY_COMPARE(link.Calls, 1);
        QCOMPARE(link.Hid.DevTexts(), texts);
        QCOMPARE(link.Hid.Dev(), nullptr);
        QCOMPARE(link.Exchange(), HidStatus::CommError);
        QVERIFY(first->Received.empty());
        QVERIFY(second->Received.empty());
    }

    void changesBeforeEventLoopFoldIntoOneCallback() {
        TSimBus bus;
        auto first = std::make_shared<TFaultyClock>("VX-A");
        bus.Attach(first);
        Watched link(bus);
        link.Start();
        link.Settle();

        bus.Attach(std::make_shared<TFaultyClock>("VX-B"));
        bus.Attach(TSimBus::MakeOtherDevice("M-1"));
        bus.Attach(std::make_shared<TFaultyClock>("VX-C"));
        bus.Remove(first);
        QTRY_COMPARE(link.Calls, 1);
        QCOMPARE(link.Hid.DevTexts(), (QStringList{"VX-B", "VX-C"}));
        // The changes folded into one notice.
        QVERIFY(!QTest::qWaitFor([&] { return link.Calls != 1; }, 50));
    }
};

QTEST_GUILESS_MAIN(ComHidTest)
#include "tst_comhid.moc"
