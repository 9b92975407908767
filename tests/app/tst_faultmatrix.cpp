// Faults of the clock and of the bus against each operation of the main
// window: what the user sees afterwards and what the clock holds.

#include "common/modalhelper.h"
#include "fixture.h"

#include "dialogs/setcolor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

enum class Fault {
    FailedTransfer,
    StuckBusy,
    WrongEcho,
    UnknownCommand, // the clock answers 0xC0
    WrongByteCount, // 0xC2
    IllegalValue,   // 0xC4
    EndlessContinuation,
    UnplugMidExchange,
    UnplugWhileConnecting,
    UnplugWithPickerOpen,
    UnplugDuringSetClockWait,
    AttachRemoveStorm,
};

enum class Op { Connect, Poll, Write, SetClock, Save };

// Whether the fault strikes a request of the operation's command: the
// faults of one exchange and the cable pulled during one. The others act on
// the bus around the operation.
bool StrikesARequest(Fault fault) {
    switch (fault) {
    case Fault::FailedTransfer:
    case Fault::StuckBusy:
    case Fault::WrongEcho:
    case Fault::UnknownCommand:
    case Fault::WrongByteCount:
    case Fault::IllegalValue:
    case Fault::EndlessContinuation:
    case Fault::UnplugMidExchange:
        return true;
    case Fault::UnplugWhileConnecting:
    case Fault::UnplugWithPickerOpen:
    case Fault::UnplugDuringSetClockWait:
    case Fault::AttachRemoveStorm:
        return false;
    }
    return false;
}

// The command each operation sends; the fault strikes its requests only.
uint8_t CommandOf(Op op) {
    switch (op) {
    case Op::Connect:
        return 0xA2;
    case Op::Poll:
        return 0xA0;
    case Op::Write:
        return 0xA3;
    case Op::SetClock:
        return 0xA1;
    case Op::Save:
        return 0xA4;
    }
    return 0;
}

// What the user sees and what the clock holds once the operation is over.
struct Outcome {
    QStringList Messages{};
    bool Ends = false;             // the program ended
    QStringList Listed{"SIM0001"}; // the serial-number box
    QString Hours = "09";          // the clock's hour as shown
    bool ClockSet = true;          // "Set clock" enabled
    bool Polling = true;           // the time poll runs
    bool Save = false;             // "Save to clock" enabled (and the changed mark)
    bool Working = false;          // the clock's working copy changed
    bool Permanent = false;        // the clock's permanent copy changed
    int Frames = 1;                // requests of the operation that reached the clock
};

const std::array<uint8_t, 8> Tuesday13Jan2015_094107 = {7, 41, 9, 13, 1, 2, 0xDF, 0x07};

// Continuation frames of 62 bytes of 7, for as long as the host asks.
TSimClock::Frame Continuation(uint8_t echo) {
    TSimClock::Frame f;
    f.fill(0x07);
    f[0] = 0x7E;
    f[1] = echo;
    return f;
}

// The clock under test. Its fault is aimed at the requests of one command,
// so that the time polls running meanwhile on the session's thread neither
// trip it nor use it up.
class TMatrixClock : public TFaultyClock {
public:
    TMatrixClock() : TFaultyClock("SIM0001") {}

    Fault Armed = Fault::FailedTransfer;
    bool IsArmed = false;
    uint8_t Target = 0;
    std::function<void()> Unplug; // pulls the clock out of the bus
    int Struck = 0;               // requests of the target command the fault met

protected:
    bool Reachable() const override {
        if (!LoseAnswer) return TFaultyClock::Reachable();
        LoseAnswer = false;
        return false;
    }
    void OnRequest(const uint8_t* frame) override {
        const bool hit = IsArmed && frame[2] == Target;
        if (hit) ++Struck;
        if (hit && Armed == Fault::FailedTransfer) {
            // A transfer gets lost once: the request never arrives, and the
            // host's next transfer, for its answer, fails. Which transfer
            // fails cannot be chosen before the frame is seen, and the
            // polls must not be the one.
            LoseAnswer = true;
            return;
        }
        BusyForever = hit && Armed == Fault::StuckBusy;
        WrongEcho = hit && Armed == Fault::WrongEcho;
        ForceCode.reset();
        if (hit && Armed == Fault::UnknownCommand) ForceCode = ClockCode::UnknownCommand;
        if (hit && Armed == Fault::WrongByteCount) ForceCode = ClockCode::WrongByteCount;
        if (hit && Armed == Fault::IllegalValue) ForceCode = ClockCode::IllegalValue;
        if (hit && Armed == Fault::EndlessContinuation) ScriptedAnswers = {Continuation(frame[2])};
        UnplugAtPoll = hit && Armed == Fault::UnplugMidExchange;
        TFaultyClock::OnRequest(frame);
    }
    void OnPoll(Frame& out) override {
        if (!UnplugAtPoll) return TFaultyClock::OnPoll(out);
        // The request has been carried out; the cable goes before the answer.
        UnplugAtPoll = false;
        out.fill(0);
        out[0] = 0x40;
        out[1] = Echo();
        Unplug();
    }

private:
    bool UnplugAtPoll = false;
    mutable bool LoseAnswer = false;
};

QStringList ListOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A thousand attach and remove notices while the clock is polled; now and
// then the clock itself goes and comes back among them. Another clock comes
// last, so that the list shows when the session has come through them all.
void Storm(AppFixture& f, const std::shared_ptr<TMatrixClock>& clock) {
    auto mouse = TSimBus::MakeOtherDevice("MOUSE");
    for (int i = 0; i < 500; ++i) {
        f.Bus.Attach(mouse);
        if (i % 5 == 0) f.Bus.Remove(clock);
        QCoreApplication::processEvents();
        f.Bus.Remove(mouse);
        if (i % 5 == 0) f.Bus.Attach(clock);
        if (i % 3 == 0) QCoreApplication::processEvents();
    }
    f.AttachClock("SIM0002");
}

// Runs the test thread's events until `done` holds; false when `ms` passed
// first. QTest's waits look at the events only every 10 ms, and every
// transfer the session makes to a simulated clock waits for this thread:
// an exchange that polls a busy clock until it times out (500 polls) takes
// seconds there, and moments here.
bool Served(const std::function<bool()>& done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    // Some of what `done` looks at changes on the session's thread without
    // an event here.
    QTimer lookAgain;
    lookAgain.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A connected window whose clock shows 09:41:07, an operation run on it under
// a fault, and what was there before.
struct Rig {
    Rig() {
        clock = std::make_shared<TMatrixClock>();
        clock->FixedTime = Tuesday13Jan2015_094107;
        clock->Unplug = [this] { f.Bus.Remove(clock); };
        f.Bus.Attach(clock);
        f.Clocks.push_back(clock);
        // The controller's own notice at start-up connects the clock a
        // second time (the block read twice, header and rest): the fault
        // is for the operation only.
        Ready = f.StartConnected() &&
                Served([this] { return AppFixture::CountFrames(*clock, CmdEepRead) >= 4; }) &&
                f.WaitConnected() && f.Settle();
    }
    MainUi& m() { return *f.Ui; }

    void Arm(Fault fault, Op op) {
        clock->Armed = fault;
        clock->Target = CommandOf(op);
        clock->IsArmed = true;
        // The sleep runs on this thread while the session's thread waits in it.
        if (fault == Fault::UnplugDuringSetClockWait)
            f.PcClock.OnSleep = [this] {
                if (std::exchange(UnpluggedInWait, true)) return;
                f.Bus.Remove(clock);
                QCoreApplication::processEvents();
            };
    }

    void Run(Fault fault, Op op) {
        switch (op) {
        case Op::Connect:
            // Any device change connects the clock afresh.
            f.Bus.Attach(TSimBus::MakeOtherDevice("MOUSE"));
            if (fault == Fault::UnplugWhileConnecting)
                QTimer::singleShot(0, [this] { f.Bus.Remove(clock); });
            break;
        case Op::Poll:
            // The timer's next poll is the operation: one run besides it
            // would meet the fault as well, or not, as the two fall.
            if (fault == Fault::AttachRemoveStorm) Storm(f, clock);
            break;
        case Op::Write:
            if (fault == Fault::UnplugWithPickerOpen) {
                modal::WhenShown([this](QWidget*) {
                    m().TrackHue->setValue(4);
                    // The colour goes to the clock at once, and has reached
                    // it when the cable goes.
                    PickerSettled = f.Settle();
                    f.Bus.Remove(clock);
                });
                QTest::mouseClick(m().PanHourColor, Qt::LeftButton);
            } else {
                m().chkMirror->click();
            }
            break;
        case Op::SetClock:
            QTest::mouseClick(m().ButClockSet, Qt::LeftButton);
            break;
        case Op::Save:
            QTest::mouseClick(m().ButSave, Qt::LeftButton);
            break;
        }
    }

    // Whether the window came up connected; each test checks it first.
    bool Ready = false;
    bool UnpluggedInWait = false;
    bool PickerSettled = true;
    AppFixture f;
    std::shared_ptr<TMatrixClock> clock;
};

QString RowName(const char* fault, const char* op) {
    return QStringLiteral("%1 / %2").arg(QLatin1String(fault), QLatin1String(op));
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Outcome)

class TstFaultMatrix : public QObject {
    Q_OBJECT

private slots:
    void faultDuringOperation_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Op>("op");
        QTest::addColumn<Outcome>("want");
        const auto row = [](const char* fault, Fault f, const char* op, Op o, Outcome want) {
            QTest::newRow(qPrintable(RowName(fault, op))) << f << o << want;
        };
        const QStringList none;
        const QStringList cleared;
        const QString Lost =
            "The VELTRIX clock SIM0001 was unplugged before its changes were saved to it.";

        // Failures of one exchange. A failed block read ends the program; a
        // failed poll stops polling; failed writes, saves and time settings
        // are told with their status (the cause follows on a line of its own).
        // A clock that is stuck busy or echoes the wrong command has carried
        // out the request all the same.
        struct ExchangeFault {
            const char* Name;
            Fault Kind;
            const char* Digits; // the status as "Set clock" shows it
            bool Reaches;       // the request reaches the clock
            bool Executes;      // the clock carries it out
        };
        const ExchangeFault exchangeFaults[] = {
            {"failed transfer", Fault::FailedTransfer, "0000E000", false, false},
            {"stuck busy", Fault::StuckBusy, "0000F000", true, true},
            {"wrong echo", Fault::WrongEcho, "0000A000", true, true},
            {"status 0xC0", Fault::UnknownCommand, "000080C0", true, false},
            {"status 0xC2", Fault::WrongByteCount, "000080C2", true, false},
            {"status 0xC4", Fault::IllegalValue, "000080C4", true, false},
            // 310 bytes gathered: a read takes them for data, a write or a
            // save is not done.
            {"endless continuation", Fault::EndlessContinuation, "00000136", true, false},
        };
        for (const ExchangeFault& e : exchangeFaults) {
            const int frames = e.Reaches ? 1 : 0;
            const bool continuation = e.Kind == Fault::EndlessContinuation;
            row(e.Name, e.Kind, "connect", Op::Connect,
                {.Messages = {continuation ? "EEPROM signature wrong" : "PARAMETER READ ERROR"},
                 .Ends = true,
                 .Hours = "---",
                 .ClockSet = false,
                 .Polling = false,
                 .Frames = frames});
            // The continuation's bytes (all 7: the year 1799) are no time a
            // clock shows, so that read fails as well.
            row(e.Name, e.Kind, "poll", Op::Poll, {.Polling = false, .Frames = frames});
            row(e.Name, e.Kind, "parameter write", Op::Write,
                {.Messages = {QStringLiteral("WRITE ERROR ") + e.Digits},
                 .Working = e.Executes,
                 .Frames = frames});
            row(e.Name, e.Kind, "Set clock", Op::SetClock,
                {.Messages = {QStringLiteral("CAN'T SET TIME + DATE ") + e.Digits},
                 .Frames = frames});
            row(e.Name, e.Kind, "save", Op::Save,
                {.Messages = {QStringLiteral("WRITE ERROR ") + e.Digits},
                 .Save = true,
                 .Permanent = e.Executes,
                 .Frames = frames});
        }

        // The clock pulled out while its request is under way: the clock has
        // carried it out, the answer is lost, and the removal clears the view.
        // A field written so is not told as a failed write: the clock went.
        const char* unplug = "unplug mid-exchange";
        row(unplug, Fault::UnplugMidExchange, "connect", Op::Connect,
            {.Listed = cleared, .Hours = "---", .ClockSet = false, .Polling = false});
        row(unplug, Fault::UnplugMidExchange, "poll", Op::Poll,
            {.Listed = cleared, .Hours = "---", .ClockSet = false, .Polling = false});
        row(unplug, Fault::UnplugMidExchange, "parameter write", Op::Write,
            {.Messages = none,
             .Listed = cleared,
             .Hours = "---",
             .ClockSet = false,
             .Polling = false,
             .Working = true});
        row(unplug, Fault::UnplugMidExchange, "Set clock", Op::SetClock,
            {.Messages = {"CAN'T SET TIME + DATE 0000E000"},
             .Listed = cleared,
             .Hours = "---",
             .ClockSet = false,
             .Polling = false});
        // The save's answer is lost: it is told as failed, and the clock as
        // gone with the changes (it did keep them, which no answer said).
        row(unplug, Fault::UnplugMidExchange, "save", Op::Save,
            {.Messages = {"WRITE ERROR 0000E000", Lost},
             .Listed = cleared,
             .Hours = "---",
             .ClockSet = false,
             .Polling = false,
             .Permanent = true});

        // Removals handled while the window lets messages run.
        row("unplug while connecting", Fault::UnplugWhileConnecting, "connect", Op::Connect,
            {.Listed = cleared, .Hours = "---", .ClockSet = false, .Polling = false, .Frames = 0});
        // The colour written before the removal went with the clock: told.
        row("unplug with the picker open", Fault::UnplugWithPickerOpen, "parameter write",
            Op::Write,
            {.Messages = {Lost},
             .Listed = cleared,
             .Hours = "---",
             .ClockSet = false,
             .Polling = false,
             .Working = true});
        row("unplug during the Set clock wait", Fault::UnplugDuringSetClockWait, "Set clock",
            Op::SetClock,
            {.Messages = {"CAN'T SET TIME + DATE 0000E000"},
             .Listed = cleared,
             .Hours = "---",
             .ClockSet = false,
             .Polling = false,
             .Frames = 0});
        // However many notices arrive, the clock ends up connected and polled,
        // and nothing is written to it. The clock that comes last is listed.
        row("a thousand attach and remove events", Fault::AttachRemoveStorm, "poll", Op::Poll,
            {.Messages = none, .Listed = {"SIM0001", "SIM0002"}, .Frames = -1});
    }

    void faultDuringOperation() {
        QFETCH(Fault, fault);
        QFETCH(Op, op);
        QFETCH(Outcome, want);
        Rig r;
        QVERIFY(r.Ready);
        MainUi& m = r.m();
        const TMainProbe probe(m.Main);
        QTRY_COMPARE(m.edHours->text(), QString("09"));
        if (op == Op::Save) {
            m.chkMirror->click(); // something to save
            QVERIFY(r.f.Settle());
            QVERIFY(m.ButSave->isEnabled());
        }
        if (op == Op::SetClock) {
            // The PC's next second is 700 ms away and runs as the window reads it.
            r.f.PcClock.Set(QDateTime(QDate(2015, 1, 13), QTime(12, 0, 0, 300)));
            r.f.PcClock.StepMs = 1;
        }
        const TSimClock::Block working = r.clock->Working;
        const TSimClock::Block permanent = r.clock->Permanent;
        r.clock->Received.clear();

        r.Arm(fault, op);
        r.Run(fault, op);
        QVERIFY(r.PickerSettled);

        // The operation runs on the session's thread, removals and
        // reconnections arrive as notices: wait until the window shows the
        // outcome (the comparisons below say what it missed).
        const bool strikes = StrikesARequest(fault);
        (void)Served([&] {
            return probe.Idle() && (!strikes || r.clock->Struck > 0) &&
                   r.f.ProgramEnds == (want.Ends ? 1 : 0) && ListOf(m.cbHid) == want.Listed &&
                   m.edHours->text() == want.Hours && r.f.Messages.size() == want.Messages.size() &&
                   (!want.Polling || m.Timer1->isActive());
        });
        QVERIFY(r.f.Settle());
        QCOMPARE(r.f.ProgramEnds, want.Ends ? 1 : 0);
        QCOMPARE(ListOf(m.cbHid), want.Listed);
        QCOMPARE(m.edHours->text(), want.Hours);
        if (strikes) QVERIFY(r.clock->Struck > 0);

        // Each message's first line: the status; the cause follows.
        QStringList told;
        for (const QString& message : r.f.Messages)
            told << message.section(u'\n', 0, 0);
        QCOMPARE(told, want.Messages);
        if (want.Polling) {
            // The polls go on.
            const int polls = AppFixture::CountFrames(*r.clock, CmdTimeRead);
            QVERIFY(Served([&] { return AppFixture::CountFrames(*r.clock, CmdTimeRead) > polls; }));
        } else {
            // A poll under way shows the timer off too: it must stay off.
            QVERIFY(!m.Timer1->isActive());
            QVERIFY(StaysFor([&] { return !m.Timer1->isActive(); }, 100));
        }
        QCOMPARE(m.ButClockSet->isEnabled(), want.ClockSet);
        QCOMPARE(m.ButSave->isEnabled(), want.Save);
        QCOMPARE(probe.Changed(), want.Save);
        QVERIFY(!QApplication::activeModalWidget()); // no dialog left open
        QCOMPARE(r.clock->Working != working, want.Working);
        QCOMPARE(r.clock->Permanent != permanent, want.Permanent);
        if (want.Frames >= 0)
            QCOMPARE(AppFixture::CountFrames(*r.clock, CommandOf(op)), want.Frames);
    }
};

QTEST_MAIN(TstFaultMatrix)
#include "tst_faultmatrix.moc"
