#pragma once
// TClockLink: the attached clocks, and what a program does with the chosen
// one. Each operation is one exchange, or a few, that has ended when it
// returns; no event loop runs inside, no device change can arrive in the
// middle of one. veltrixctl calls it as it is; the window's connection
// (session/clocksession.h) calls it on a thread of its own, so that a slow
// or silent clock never holds up the window.
//
// Every failure comes back in the result itself, with its status word, the
// message the user sees and the cause the system gave, and says whether the
// clock has gone away: a transfer that fails because the clock was pulled
// out is a removal, whenever udev's notice of it comes.

#include "clocknames/nightschedule.h"
#include "link/clockblock.h"
#include "link/clockproto.h"
#include "link/comhid.h"
#include "session/secondedge.h"
#include "storage/result.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// Why an operation on a clock failed.
struct TClockFailure {
    enum class TKind {
        NoClock,      // no clock chosen, or none attached
        Gone,         // the clock left the system during the operation
        AccessDenied, // this user may not open the clock's node
        Failed,       // the clock is there and answered wrongly, late or not at all
    };
    TKind Kind = TKind::Failed;
    uint16_t Status = HidStatus::CommError;
    // The fixed text the window shows ("WRITE ERROR 0000E000").
    QString Message;
    // Why, as the link or the system put it ("feature report write failed:
    // Broken pipe", "the clock sent 3 of the 8 bytes of its time"); empty
    // when nothing is known beyond the status word.
    QString Cause;

    // The message with the cause on a line of its own, as a message box shows it.
    QString Told() const;
    // The message and the cause on one line, as a script reads it.
    QString OneLine() const;
};

template <typename T> class [[nodiscard]] TClockResult {
public:
    TClockResult(T value) : V(std::move(value)) {}
    TClockResult(TClockFailure failure) : V(std::move(failure)) {}

    bool Ok() const { return V.index() == 0; }
    explicit operator bool() const { return Ok(); }
    // Only valid when Ok().
    const T& Value() const { return std::get<0>(V); }
    // Only valid when !Ok().
    const TClockFailure& Failure() const { return std::get<1>(V); }
    bool Gone() const { return !Ok() && Failure().Kind == TClockFailure::TKind::Gone; }
    // The failure as a script is told it; success when Ok().
    TStatus AsStatus() const { return Ok() ? TStatus() : TStatus(TError{Failure().OneLine()}); }

private:
    std::variant<T, TClockFailure> V;
};

struct TClockDone {};
using TClockStatus = TClockResult<TClockDone>;

// The date and time in a time answer are what a clock can show: second,
// minute, hour, day, month and year in range. The weekday is shown without
// a name when the clock sends one outside 1..7, so it is not checked.
bool PlausibleClockTime(const TDt& dt);

// How many seconds the date and time a clock shows are ahead of the PC's
// reading `pc` (negative: behind), wall clock against wall clock; nothing
// when the clock shows an impossible date or a weekday that does not fit it.
std::optional<qint64> ClockOffsetSeconds(const TDt& shown, const QDateTime& pc);

struct TClockOffset;

class TClockLink : public QObject {
    Q_OBJECT
public:
    // `makeController` builds the HID controller (hidraw, or the simulated
    // bus); `pollClock` the link's pause and time (null: the real ones; not
    // owned, outlives the link).
    TClockLink(TComHid::ControllerFactory makeController, TPollClock* pollClock,
               QObject* parent = nullptr);
    ~TClockLink() override;

    // Makes the link and lists the attached clocks. With `watch`, every
    // later change of the attached devices lists them anew and signals
    // ClocksListed (from the event loop of this object's thread); without,
    // the list stays as this scan found it until ListAgain.
    void Open(bool watch);
    bool IsOpen() const { return ComHid != nullptr; }

    // --- The attached clocks ---
    const QStringList& Clocks() const { return Serials; }
    // The device's version number as the list reports it; 0 when unknown.
    uint16_t ClockVersion(int index) const;
    // The list entry of the clock whose device object was `instance`
    // (THidDevice::Instance) before the list was rebuilt: the same clock,
    // attached throughout; -1 when it went away meanwhile.
    int IndexOfInstance(uint64_t instance) const;
    // THidDevice::AttachmentKey of a list entry; empty for none.
    QString ClockAttachment(int index) const;
    // The device object of a list entry; 0 for none.
    uint64_t InstanceAt(int index) const;
    // Lists the attached clocks again now, as a device change does.
    void Relist();
    // Lists the attached clocks again and gives the entries of the clocks
    // not listed before by this link (one plugged in since Open).
    std::vector<int> ListAgain();

    // --- The chosen clock ---
    // Chooses entry `index`; an index out of range chooses none.
    void Choose(int index);
    // Chooses the clock with this serial number (letter case ignored), or
    // the only one; the failure names the attached clocks.
    TStatus Select(const QString& serial);
    int ChosenIndex() const { return Chosen; }
    QString ChosenSerial() const { return Serials.value(Chosen); }
    // Where the system has the chosen clock (a hidraw node); empty when unknown.
    QString ChosenLocation() const;

    // Reads and checks the chosen clock's block into `block`, which holds
    // what arrived and zeros elsewhere, also on a failure.
    TClockStatus ReadBlock(TClockBlock& block);
    // Reads the chosen clock's time; an answer of fewer than 8 bytes or with
    // a value no clock shows is a failed read.
    TClockResult<TDt> ReadTime();
    // Writes one field of the working copy.
    TClockStatus WriteField(int address, TWidth width, uint32_t value);
    // Writes the editable range of `block`, as far as the clock sent it, in
    // one command (a profile loaded into the clock).
    TClockStatus WriteParameters(const TClockBlock& block);
    // Makes the working copy permanent.
    TClockStatus Save();
    // Makes the working copy `working` (as the caller holds it) permanent,
    // but with `keep`'s brightness and sensor where given: those are
    // written, the block saved, and `working`'s written back, so the clock
    // powers up with `keep` and goes on showing `working` (the night's
    // values). A write back that fails leaves the clock, and `working`,
    // with `keep`'s.
    TClockStatus SaveKeeping(TClockBlock& working, std::optional<TLightValues> keep);

    // Opens every clock of these entries, waits for the edge of the next PC
    // second (`wait`), and gives them all the time of that edge at once:
    // every clock starts the same second together with the PC. A clock
    // whose frame could not go out before the PC's second moved on (another
    // program held it) waits for the next edge instead. One outcome per
    // clock, in the order given.
    //
    // `leadsMs`, one per entry (or none: all 0), sends a clock's frame that
    // many milliseconds before the edge: the time its frame takes to reach
    // the clock and the clock to start its second, as measured after an
    // earlier setting. The frames go out the largest lead first, each at
    // its own moment or as soon after as the one before allows.
    struct TTimeSet {
        TClockStatus Status = TClockDone{};
        QDateTime At; // the PC time the clock was given
    };
    std::vector<TTimeSet> SetTimeOfClocks(const std::vector<int>& indexes,
                                          const TSecondEdgeWait& wait,
                                          const std::vector<double>& leadsMs = {});

    // Reads the time of entry `index` and compares the date and time it
    // shows with `pc`, read right after: how many seconds the clock is ahead
    // (negative: behind); nothing when it shows an impossible date or the
    // wrong weekday. The entry stays chosen.
    TClockResult<std::optional<qint64>> ClockOffset(int index,
                                                    const std::function<QDateTime()>& pc);

    // Measures how far the clock of entry `index` is off, to the
    // millisecond (session/offsetmeasure.h); it takes up to about a second.
    // `expectedMs`: an offset believed close, which shortens it. The entry
    // stays chosen. `shown` hears of the first reading and of every one
    // that shows a new second, as a poll would.
    TClockResult<TClockOffset> MeasureOffset(int index, const TSecondEdgeWait& wait,
                                             std::optional<double> expectedMs = std::nullopt,
                                             const std::function<void(const TDt&)>& shown = {});

signals:
    // The attached clocks were listed anew (a device change, or Relist);
    // no clock is chosen now.
    void ClocksListed();
    // Every failed exchange, with its status word and the cause the system
    // gave, as the debug log shows it.
    void ExchangeFailed(uint16_t status, const QString& cause);

private:
    void TakeList();
    // The failure of the exchange that has just ended on the chosen clock,
    // with `message` for the user; whether the clock has gone is decided
    // here, by the device itself or by a look at the attached devices.
    TClockFailure FailureOf(uint16_t status, const QString& message);
    TClockFailure NoClock() const;

    TComHid::ControllerFactory MakeController;
    TPollClock* PollClock;
    std::unique_ptr<TComHid> ComHid;
    QStringList Serials;
    std::vector<uint64_t> SeenClocks; // THidDevice::Instance of every clock listed
    int Chosen = -1;
    TAnswer Answer{};
};
