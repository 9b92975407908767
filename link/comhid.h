#pragma once
// TComHid: the program's only path to a clock. Keeps the list of attached
// clocks, the clock chosen for exchanges and the request frame being built,
// and carries out one exchange at a time as 64-byte feature reports.

#include "link/hiddevice.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class TWidth { TBYTE = 1, TWORD = 2, TLONG = 4 };

// Status words of an exchange. Below 0x1000: the number of data bytes received.
namespace HidStatus {
constexpr uint16_t Ok = 0x8000;
constexpr uint16_t WrongEcho = 0xA000;
constexpr uint16_t BadData = 0xB000;
constexpr uint16_t IllegalValue = 0xC000;
constexpr uint16_t EmptyFrame = 0xD000;
constexpr uint16_t CommError = 0xE000;
constexpr uint16_t Timeout = 0xF000;
constexpr uint16_t FirstFailure = 0x1000; // a data-returning command fails from here on
// A clock's own status code (an answer's first byte, 0x80 and up) as a status word.
constexpr uint16_t OfClock(uint8_t code) {
    return Ok | code;
}
} // namespace HidStatus

// An answer frame's first byte: 0x01..0x3F, the last frame with that many
// data bytes; MoreFollow | n, n data bytes and more frames to come (MoreFollow
// alone: nothing yet); Done or FirstStatus and up, the clock's status.
namespace ClockCode {
constexpr uint8_t Done = 0x00;
constexpr uint8_t MoreFollow = 0x40;
constexpr uint8_t FirstStatus = 0x80;
constexpr uint8_t UnknownCommand = 0xC0;
constexpr uint8_t UnknownFunction = 0xC1;
constexpr uint8_t WrongByteCount = 0xC2;
constexpr uint8_t WrongCryptCode = 0xC3;
constexpr uint8_t IllegalValue = 0xC4;
constexpr uint8_t NotInBootmode = 0xC5;
constexpr uint8_t ExecutionFailed = 0xC7;
constexpr uint8_t ExecutionTimeout = 0xC8;
constexpr uint8_t UnknownMode = 0xCA;
constexpr uint8_t ModeLocked = 0xCB;
} // namespace ClockCode

constexpr std::size_t HidReportSize = 64;
// An answer frame holds its data behind the code and the echo.
constexpr std::size_t AnswerFrameData = HidReportSize - 2;
constexpr std::size_t AnswerSize = 256;
using TAnswer = std::array<uint8_t, AnswerSize>;
using TFrame = std::array<uint8_t, HidReportSize>;

// How a clock identifies itself on USB: this vendor and product, and a
// version number 0x4780..0x478F.
constexpr uint16_t ClockVendor = 0x16C0;
constexpr uint16_t ClockProduct = 0x2AA5;
constexpr uint16_t ClockVersionFamily = 0x4780;
bool IsClock(uint16_t vendor, uint16_t product, uint16_t version);
// Whether two serial numbers name the same clock: letter case is ignored, as
// a user types it either way.
bool SameSerial(const QString& a, const QString& b);

// "0x%0.2X (text)" for a status word.
std::string ErrToStr(uint16_t err);
// The link's words for a status word ("Communication Error"); empty for a
// status without words.
QString StatusWords(uint16_t err);
// A failure in words, as the debug log gives it: the status word's words,
// then the cause the system gave ("Timeout: no final answer within 1000 ms").
QString FailureWords(uint16_t status, const QString& cause);

// The pause between two polls and the time that bounds an exchange. The
// link uses the real ones unless a test gives it its own, so that an
// exchange can run without waiting.
class TPollClock {
public:
    virtual ~TPollClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // The fixed 2 ms pause before each read.
    virtual void Pause() = 0;
};

class TComHid {
public:
    using TOnHidEnum = std::function<void()>;
    using ControllerFactory = std::function<std::unique_ptr<THidController>()>;
    using TOnExchangeFailed = std::function<void(uint16_t status, const QString& cause)>;

    // The last exchange that failed: its status word and why.
    struct Failure {
        uint16_t Status = 0;
        QString Cause;
    };

    // What one clock made of a frame sent to several (HidActionEach).
    struct TEachResult {
        uint16_t Status = 0;
        QString Cause; // why it failed; empty on success
        // The frame did not go to this clock: the time ran out before its
        // turn (see HidActionEach).
        bool Late = false;
    };

    struct Entry {
        std::string Text;   // serial number, or "SERIAL IS MISSING"
        THidDevice* Device; // owned by the controller, reserved by us
    };

    // `makeController` builds the HID controller when SetOnEnum sets the link up.
    explicit TComHid(ControllerFactory makeController);
    ~TComHid();
    TComHid(const TComHid&) = delete;
    TComHid& operator=(const TComHid&) = delete;

    // Stores the callback and sets the link up. Normally runs the callback
    // before it returns (first scan) and once more shortly after (the notice
    // queued by the new controller).
    void SetOnEnum(TOnHidEnum onEnum);
    // Chooses the clock of DevList entry `idx`; an index out of range leaves
    // no clock chosen, so the next exchange fails with 0xE000.
    void SetDevice(int idx);

    void NewOut(uint8_t repId, uint8_t com);
    void AddOut(TWidth w, int32_t data);
    // Appends up to `cnt` bytes, as many as fit in the frame; the rest is dropped.
    void ArrOut(const uint8_t* buf, int32_t cnt);

    // One exchange: writes OutBuf, then polls every 2 ms for the answer.
    // `data` receives the answer's data bytes; nothing is written past its
    // end. `timeoutMs` bounds the wait for the final answer, and before the
    // write the wait for another program to finish its exchange with the
    // clock (THidDevice::TryLock). Returns the status word; never throws.
    uint16_t HidAction(TAnswer& data, int32_t timeoutMs);

    // Opens the device of DevList entry `idx` for the exchanges to come
    // (THidDevice::Open), so that they open nothing. Ok, or 0xE000 with the
    // cause, reported as a failed exchange is.
    uint16_t Prepare(int idx);

    // The frame in OutBuf to the clocks of these DevList entries: to each in
    // turn first, then the answer of each is gathered, so every clock gets
    // the frame within a few transfers of the first, not one whole exchange
    // after another. Each clock's lock is held from its write to its answer.
    // `inTime`, when given, is asked before every write but the first; once
    // it says no, the frame goes to no further clock and those are Late.
    // `data` holds one answer buffer per entry. One result per entry, in
    // order; failures are reported as in HidAction, once every lock is free.
    std::vector<TEachResult> HidActionEach(const std::vector<int>& indexes, std::span<TAnswer> data,
                                           int32_t timeoutMs,
                                           const std::function<bool()>& inTime = {});

    // Lists the attached clocks again now, as a device change does, without
    // waiting for its notice; no clock is chosen afterwards.
    void Relist();

    // Whether `device` (an entry's) is still attached: the system is
    // scanned anew, DevList left as it is. A transfer that failed because
    // the clock was pulled out is told by this from one that failed on a
    // clock still there, before the removal's notice arrives.
    bool StillAttached(const THidDevice* device);

    // How the exchange that ended last failed (a host-side failure, 0xA000
    // and up, or a status reported by the clock), read right after it;
    // status 0 when it did not fail in the link. Each exchange starts it
    // afresh, so no cause outlives the exchange it belongs to.
    const Failure& LastError() const { return LastFailure; }
    // Runs `onFailed` after every failed exchange, as LastError() gives it.
    void SetOnExchangeFailed(TOnExchangeFailed onFailed);
    // Replaces the real pause and time; nullptr restores them. The clock
    // must outlive its use here.
    void SetPollClock(TPollClock* clock);
    // Runs `onSent(false)` right before every request frame goes out and
    // `onSent(true)` right after the clock took it, before its answer is
    // polled for: a clock reads its time as the frame arrives, so the two
    // bracket the moment a time answer belongs to. Empty: none.
    void SetOnFrameSent(std::function<void(bool sent)> onSent) { OnFrameSent = std::move(onSent); }
    // With `atOnce`, each exchange polls for its answer right after the
    // write, without the first 2 ms pause: readings of the time follow each
    // other closer, which narrows the bracket of a clock's second's edge.
    // An answer not ready yet is polled for again after the pause, as ever.
    void SetFirstPollAtOnce(bool atOnce) { FirstPollAtOnce = atOnce; }

    const std::vector<Entry>& DevList() const { return Devices; }
    // The entries' texts, in list order.
    QStringList DevTexts() const;
    THidDevice* Dev() const { return Chosen; }
    const TFrame& OutBuf() const { return Out; }
    uint16_t OutPos() const { return Pos; }

private:
    void HidDeviceChange();
    bool HidEnumerate(THidDevice& device, int index);
    void ReleaseAll();
    THidDevice* DeviceAt(int idx) const;
    uint16_t Exchange(TAnswer& data, int32_t timeoutMs);
    uint16_t Lock(THidDevice& device, int32_t timeoutMs);
    uint16_t Send(THidDevice& device);
    uint16_t Gather(THidDevice& device, TAnswer& data, int32_t timeoutMs,
                    std::chrono::steady_clock::time_point deadline);
    uint16_t Judged(uint16_t status);
    void ReportHeld();
    uint16_t Fail(uint16_t status, QString cause);

    TOnHidEnum OnHidEnum;
    TOnExchangeFailed OnExchangeFailed;
    std::function<void(bool)> OnFrameSent;
    bool FirstPollAtOnce = false;
    Failure LastFailure;
    bool HoldReports = false;  // while a clock is locked
    std::vector<Failure> Held; // failures waiting for the locks to be freed
    TPollClock* PollClock;
    TFrame Out{};
    uint16_t Pos = 3;
    ControllerFactory MakeController;
    std::unique_ptr<THidController> HidCtrl;
    THidDevice* Chosen = nullptr;
    std::vector<Entry> Devices;
};
