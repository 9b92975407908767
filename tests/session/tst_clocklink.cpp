// The clock link on its own: what a failed operation says about its clock
// (gone, there and answering wrongly, none chosen), and that the cause it
// carries belongs to its own exchange, never to an earlier one.

#include "common/fakepcclock.h"
#include "link/clockparams.h"
#include "session/clockchoice.h"
#include "session/clocklink.h"
#include "session/hookedclock.h"
#include "sim/simbus.h"
#include "support/bytes.h"
#include "support/fakehid.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using TKind = TClockFailure::TKind;

// One clock on a simulated bus, listed and chosen. The link's time steps,
// so an exchange that times out does so at once.
struct LinkRig {
    TSimBus Bus;
    std::shared_ptr<THookedClock> Clock = std::make_shared<THookedClock>("SIM0001");
    TStepPollClock PollClock;
    FakePcClock PcClock;
    TClockLink Link{[this] { return std::make_unique<TSimHidController>(Bus); }, &PollClock};

    LinkRig() {
        PcClock.StepMs = 1;
        PcClock.HandleMessagesInSleep = false;
        Bus.Attach(Clock);
        Link.Open(false);
        Link.Choose(0);
    }

    // The command of each operation's first frame.
    static uint8_t CommandOf(const QString& operation) {
        if (operation == "read block") return CmdEepRead;
        if (operation == "read time") return CmdTimeRead;
        if (operation == "set time") return CmdTimeSet;
        if (operation == "save") return CmdEepSave;
        return CmdEepWrite;
    }

    // The failure of `operation` on the chosen clock; nothing when it worked.
    std::optional<TClockFailure> Run(const QString& operation) {
        const auto failureOf = [](const auto& result) -> std::optional<TClockFailure> {
            if (result) return std::nullopt;
            return result.Failure();
        };
        if (operation == "read block") {
            TClockBlock block{{}, 0};
            return failureOf(Link.ReadBlock(block));
        }
        if (operation == "read time") return failureOf(Link.ReadTime());
        if (operation == "write field")
            return failureOf(Link.WriteField(EepAddr::normal_level, TWidth::TBYTE, 40));
        if (operation == "write parameters")
            return failureOf(Link.WriteParameters(TClockBlock{TSimClock::DefaultBlock(), 40}));
        if (operation == "save") return failureOf(Link.Save());
        TSecondEdgeWait wait;
        wait.Now = [this] { return PcClock.Read(); };
        wait.Sleep = [this](int ms) { PcClock.Sleep(ms); };
        return failureOf(Link.SetTimeOfClocks({Link.ChosenIndex()}, wait).front().Status);
    }

    void Clear() {
        Clock->BusyForever = Clock->WrongEcho = Clock->FailTransfers = false;
        Clock->ForceCode.reset();
        Clock->FixedTime.reset();
        Clock->ScriptedAnswers.clear();
    }

    // Makes the clock misbehave as `fault` says, for `operation`.
    void Apply(const QString& fault, const QString& operation) {
        Clear();
        if (fault == "none chosen") Link.Choose(-1);
        if (fault == "vanished mid-exchange") {
            // Its frame has arrived, its answer never comes.
            Clock->When = CommandOf(operation);
            Clock->During = [this] { Bus.Remove(Clock); };
        }
        if (fault == "wrong echo") Clock->WrongEcho = true;
        if (fault == "refused") Clock->ForceCode = ClockCode::IllegalValue;
        if (fault == "transfers fail, still attached") Clock->FailTransfers = true;
        if (fault == "never answers") Clock->BusyForever = true;
        if (fault == "short time")
            Clock->ScriptedAnswers = {AnswerFrame(0x03, CmdTimeRead, {7, 41, 9})};
        if (fault == "impossible time")
            Clock->FixedTime = TSimClock::TimeBytes{99, 99, 99, 13, 1, 2, 0xDF, 0x07};
        if (fault == "wrong signature") {
            TSimClock::Block block = TSimClock::DefaultBlock();
            block.SysId = 0x37314C46;
            Clock->SetBlock(block);
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(TClockFailure::TKind)

class TstClockLink : public QObject {
    Q_OBJECT

private slots:
    // Whatever the operation, a clock pulled out during it is gone, a clock
    // still attached that fails is a failure of that clock, and no clock
    // chosen is none: the session lists the clocks again for the first,
    // tells the second, and has nothing to do for the third.
    void failureKind_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<TClockFailure::TKind>("kind");
        QTest::addColumn<int>("status");
        const struct {
            const char* Fault;
            TKind Kind;
            uint16_t Status;
        } faults[] = {
            {"none chosen", TKind::NoClock, HidStatus::CommError},
            {"vanished mid-exchange", TKind::Gone, HidStatus::CommError},
            {"transfers fail, still attached", TKind::Failed, HidStatus::CommError},
            {"wrong echo", TKind::Failed, HidStatus::WrongEcho},
            {"refused", TKind::Failed, HidStatus::OfClock(ClockCode::IllegalValue)},
        };
        for (const char* operation :
             {"read block", "read time", "write field", "write parameters", "save", "set time"})
            for (const auto& fault : faults)
                QTest::addRow("%s, %s", operation, fault.Fault)
                    << QString(operation) << QString(fault.Fault) << fault.Kind
                    << int(fault.Status);
    }
    void failureKind() {
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        QFETCH(TClockFailure::TKind, kind);
        QFETCH(int, status);
        LinkRig rig;
        QVERIFY(!rig.Run(operation)); // the clock works until it is made not to
        rig.Apply(fault, operation);
        const std::optional<TClockFailure> failure = rig.Run(operation);
        QVERIFY(failure);
        QCOMPARE(failure->Kind, kind);
        QCOMPARE(int(failure->Status), status);
        QVERIFY(!failure->Message.isEmpty());
        if (kind == TKind::NoClock) QCOMPARE(failure->Message, NoClockMessage());
        // A clock that was there says why, as the debug log has it.
        if (kind != TKind::NoClock) QVERIFY(!failure->Cause.isEmpty());
    }

    // A failure's cause is the one of the exchange that failed: one that
    // failed before, with a cause of its own, lends it nothing. A failed
    // exchange the link saw itself is signalled once, with that same cause,
    // and nothing signalled meanwhile carries the earlier one.
    void causeIsItsOwnExchanges_data() {
        QTest::addColumn<QString>("before"); // the fault of a failed exchange before
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");  // of the operation's failure
        QTest::addColumn<bool>("signalled"); // the link itself saw the exchange fail
        const auto row = [](const char* name, const char* before, const char* operation,
                            const char* fault, const char* cause, bool signalled) {
            QTest::newRow(name) << QString(before) << QString(operation) << QString(fault)
                                << QString(cause) << signalled;
        };
        row("a timeout, then a refusal", "never answers", "read time", "refused",
            "the clock answers with status 0xC4", true);
        row("a refusal, then a short time answer", "refused", "read time", "short time",
            "the clock sent 3 of the 8 bytes of its time", false);
        row("a failed transfer, then an impossible time", "transfers fail, still attached",
            "read time", "impossible time",
            "the clock sent an impossible time: 99:99:99 13.01.2015, weekday 2", false);
        row("a timeout, then a wrong signature", "never answers", "read block", "wrong signature",
            "", false);
        row("a refusal, then a failed transfer", "refused", "write field",
            "transfers fail, still attached",
            "feature report write failed: simulated transfer failure", true);
    }
    void causeIsItsOwnExchanges() {
        QFETCH(QString, before);
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QFETCH(bool, signalled);
        LinkRig rig;
        rig.Apply(before, "read time");
        const std::optional<TClockFailure> earlier = rig.Run("read time");
        QVERIFY(earlier);
        QVERIFY(!earlier->Cause.isEmpty());

        QSignalSpy failed(&rig.Link, &TClockLink::ExchangeFailed);
        rig.Apply(fault, operation);
        const std::optional<TClockFailure> failure = rig.Run(operation);
        QVERIFY(failure);
        QCOMPARE(failure->Cause, cause);
        QCOMPARE(failure->OneLine(),
                 cause.isEmpty() ? failure->Message : failure->Message + ": " + cause);
        if (signalled) QCOMPARE(failed.size(), 1);
        for (const QList<QVariant>& signal : failed)
            QCOMPARE(signal.at(1).toString(), cause);
    }

    // The time a clock shows: every field but the weekday in range, the
    // year of the century the clock counts from 2000. A weekday the clock
    // does not know is shown without a name, and the time with it.
    void plausibleClockTime_data() {
        QTest::addColumn<QList<int>>("shown"); // s, min, h, day, month, dow, year
        QTest::addColumn<bool>("plausible");
        QTest::newRow("a Tuesday") << QList<int>{7, 41, 9, 13, 1, 2, 2015} << true;
        QTest::newRow("weekday unset") << QList<int>{7, 41, 9, 13, 1, 0, 2015} << true;
        QTest::newRow("last of everything") << QList<int>{59, 59, 23, 31, 12, 7, 2199} << true;
        // Impossible as a date, yet every field in range: the offset says so.
        QTest::newRow("31 February") << QList<int>{7, 41, 9, 31, 2, 2, 2015} << true;
        QTest::newRow("99:99:99") << QList<int>{99, 99, 99, 13, 1, 2, 2015} << false;
        QTest::newRow("second 60") << QList<int>{60, 41, 9, 13, 1, 2, 2015} << false;
        QTest::newRow("minute 60") << QList<int>{7, 60, 9, 13, 1, 2, 2015} << false;
        QTest::newRow("hour 24") << QList<int>{7, 41, 24, 13, 1, 2, 2015} << false;
        QTest::newRow("day 0") << QList<int>{7, 41, 9, 0, 1, 2, 2015} << false;
        QTest::newRow("day 32") << QList<int>{7, 41, 9, 32, 1, 2, 2015} << false;
        QTest::newRow("month 0") << QList<int>{7, 41, 9, 13, 0, 2, 2015} << false;
        QTest::newRow("month 13") << QList<int>{7, 41, 9, 13, 13, 2, 2015} << false;
        QTest::newRow("weekday 8") << QList<int>{7, 41, 9, 13, 1, 8, 2015} << true;
        QTest::newRow("all zeros") << QList<int>{0, 0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("year 1999") << QList<int>{7, 41, 9, 13, 1, 2, 1999} << false;
        QTest::newRow("year 2200") << QList<int>{7, 41, 9, 13, 1, 2, 2200} << false;
    }
    void plausibleClockTime() {
        QFETCH(QList<int>, shown);
        QFETCH(bool, plausible);
        TDt dt{};
        dt.sec = uint8_t(shown[0]);
        dt.min = uint8_t(shown[1]);
        dt.hour = uint8_t(shown[2]);
        dt.day = uint8_t(shown[3]);
        dt.month = uint8_t(shown[4]);
        dt.dow = uint8_t(shown[5]);
        dt.year = uint16_t(shown[6]);
        QCOMPARE(PlausibleClockTime(dt), plausible);
    }
};

QTEST_GUILESS_MAIN(TstClockLink)
#include "tst_clocklink.moc"
