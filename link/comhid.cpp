/*
 * Keeps the list of attached clocks and exchanges commands with them over HID feature reports. A
 * device change rebuilds the list and drops the chosen clock, so SetDevice has to follow each
 * rebuild. NewOut, then AddOut or ArrOut, build a command in one shared frame; HidAction locks the
 * chosen clock, sends the frame, polls for the answer and unlocks. HidActionEach sends the same
 * frame to several clocks before it collects any answer. The 16-bit result is either a count of
 * answer bytes or a status code, and failures go through Fail, which keeps the cause for the
 * caller and the observer.
 */
#include "link/comhid.h"
#include "translate/translate.h"

#include "link/pollpause.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* SerialMissing = "SERIAL IS MISSING";

// Stores `count` answer bytes at `offset`. A code of 0x3F or 0x7F announces
// one byte more than a frame carries: that byte is taken as 0.
void StoreAnswer(TAnswer& data, std::size_t offset, const uint8_t* src, std::size_t count) {
    // The count comes from the clock's code byte, so the loop stops at the end of the buffer and
    // drops whatever would not fit.
    for (std::size_t i = 0; i < count && offset + i < data.size(); ++i)
        data[offset + i] = i < AnswerFrameData ? src[i] : 0;
}

class TRealPollClock final : public TPollClock {
public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void Pause() override { PausePoll(); }
};

TRealPollClock RealPollClock;

QString Hex2(uint8_t b) {
    return QString::asprintf("0x%02X", b);
}

// Only the fixed wording is translated; the device's own error text, if it has one, is appended as
// it comes.
QString TransferCause(const char* what, const THidDevice& device) {
    const QString why = device.ErrorText();
    const QString worded = TranslateText(QString::fromLatin1(what));
    return why.isEmpty() ? worded : worded + QStringLiteral(": ") + why;
}

struct StatusText {
    uint16_t Status;
    const char* Text;
};

constexpr StatusText StatusTexts[] = {
    {0x0000, "Host OK"},
    {HidStatus::Ok, "OK"},
    {HidStatus::OfClock(ClockCode::UnknownCommand), "Unknown Command"},
    {HidStatus::OfClock(ClockCode::UnknownFunction), "Unknown Function"},
    {HidStatus::OfClock(ClockCode::WrongByteCount), "Wrong Byte Count"},
    {HidStatus::OfClock(ClockCode::WrongCryptCode), "Wrong Crypt Code"},
    {HidStatus::OfClock(ClockCode::IllegalValue), "Illegal Value/Range"},
    {HidStatus::OfClock(ClockCode::NotInBootmode), "Not in Bootmode"},
    {HidStatus::OfClock(ClockCode::ExecutionFailed), "Execution Failed"},
    {HidStatus::OfClock(ClockCode::ExecutionTimeout), "Execution Timeout"},
    {HidStatus::OfClock(ClockCode::UnknownMode), "Unknown Mode"},
    {HidStatus::OfClock(ClockCode::ModeLocked), "Mode is locked by other App"},
    {HidStatus::WrongEcho, "Wrong Command-Byte in Answer"},
    {HidStatus::BadData, "Bad Data in Frame"},
    {HidStatus::IllegalValue, "Illegal Value/Range"},
    {HidStatus::EmptyFrame, "Empty Frame"},
    {HidStatus::CommError, "Communication Error"},
    {HidStatus::Timeout, "Timeout"},
};

} // namespace

bool IsClock(uint16_t vendor, uint16_t product, uint16_t version) {
    // The lowest four bits of the version are masked out, so the sixteen versions that differ only
    // there count as the same family.
    return vendor == ClockVendor && product == ClockProduct &&
           (version & 0xFFF0) == ClockVersionFamily;
}

bool SameSerial(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

namespace {
// An unlisted status gives an empty string rather than null, so callers can format or convert the
// result without a check.
const char* StatusText(uint16_t err) {
    for (const auto& entry : StatusTexts)
        if (entry.Status == err) return entry.Text;
    return "";
}
} // namespace

QString StatusWords(uint16_t err) {
    return QString::fromLatin1(StatusText(err));
}

QString FailureWords(uint16_t status, const QString& cause) {
    const QString words = StatusWords(status);
    // With either part empty, the sum is just the other part, which avoids a stray colon.
    if (words.isEmpty() || cause.isEmpty()) return words + cause;
    return words + QStringLiteral(": ") + cause;
}

std::string ErrToStr(uint16_t err) {
    const char* text = StatusText(err);
    char buf[96];
    // The width of 2 is a minimum: 0 prints as 0x00, while a status such as 0x8084 keeps all four
    // digits.
    std::snprintf(buf, sizeof buf, "0x%02X (%s)", static_cast<unsigned>(err), text);
    return buf;
}

// No controller exists yet; until SetOnEnum makes one the list stays empty and Relist does
// nothing.
TComHid::TComHid(ControllerFactory makeController)
    : PollClock(&RealPollClock), MakeController(std::move(makeController)) {}

TComHid::~TComHid() {
    ReleaseAll();
}

void TComHid::SetOnEnum(TOnHidEnum onEnum) {
    OnHidEnum = std::move(onEnum);
    Devices.clear();
    HidCtrl = MakeController();
    // The controller goes with this link, and its connection with it.
    QObject::connect(HidCtrl.get(), &THidController::DevicesChanged, [this] { HidDeviceChange(); });
    // Watching starts after the handler is connected, so a change signalled from here on reaches
    // HidDeviceChange.
    HidCtrl->Watch();
}

void TComHid::SetDevice(int idx) {
    // An index outside the list clears the choice, and the next HidAction then fails with "no
    // clock chosen".
    Chosen = DeviceAt(idx);
}

// Starts a frame: report id, payload length, command, with the payload from byte 3. Later bytes
// keep what an earlier command left there, and Send passes on the whole buffer, so the length byte
// marks where the payload ends.
void TComHid::NewOut(uint8_t repId, uint8_t com) {
    Out[0] = repId;
    Out[1] = 0;
    Out[2] = com;
    Pos = 3;
}

void TComHid::AddOut(TWidth w, int32_t data) {
    // The caller keeps the payload within the frame; a write past it is
    // dropped rather than corrupting memory.
    const auto value = static_cast<uint32_t>(data);
    // Low byte first: a two-byte 230 (0x00E6) goes out as E6 00, moves Pos from 3 to 5 and makes
    // the length byte 2.
    for (int i = 0; i < static_cast<int>(w); ++i, ++Pos)
        if (Pos < Out.size()) Out[Pos] = static_cast<uint8_t>(value >> (8 * i));
    Out[1] = static_cast<uint8_t>(Pos - 3);
}

void TComHid::ArrOut(const uint8_t* buf, int32_t cnt) {
    const int room = static_cast<int>(Out.size()) - Pos;
    // A negative count copies nothing and a long one is cut to the room left. The inner max keeps
    // the upper limit from falling below the lower one, which clamp does not allow.
    const int n = std::clamp(cnt, 0, std::max(room, 0));
    std::copy_n(buf, n, Out.begin() + Pos);
    Pos += n;
    Out[1] = static_cast<uint8_t>(Pos - 3);
}

void TComHid::SetOnExchangeFailed(TOnExchangeFailed onFailed) {
    OnExchangeFailed = std::move(onFailed);
}

void TComHid::SetPollClock(TPollClock* clock) {
    // The clock passed in is not owned and must outlive its use here; null brings back the real
    // one.
    PollClock = clock ? clock : &RealPollClock;
}

uint16_t TComHid::HidAction(TAnswer& data, int32_t timeoutMs) {
    // Cleared first, so that after a success no cause of an earlier exchange remains.
    LastFailure = {};
    return Judged(Exchange(data, timeoutMs));
}

// A clock's own status (0x8080..0x80FF) is a refusal worth reporting too,
// with the clock's own reason where it gives one.
uint16_t TComHid::Judged(uint16_t status) {
    // Byte counts, Ok and link failures pass through unchanged; the link failures were already
    // recorded by Fail where they arose. For a refusal the low byte is the clock's code, so 0x8084
    // is worded as 0x84.
    if (status > HidStatus::Ok && status <= HidStatus::OfClock(0xFF)) {
        QString cause = TranslateText(QStringLiteral("the clock answers with status %1"))
                            .arg(Hex2(static_cast<uint8_t>(status)));
        if (const QString why = Chosen ? Chosen->RefusalCause() : QString(); !why.isEmpty())
            cause += QStringLiteral(": ") + why;
        return Fail(status, cause);
    }
    return status;
}

THidDevice* TComHid::DeviceAt(int idx) const {
    return (idx >= 0 && static_cast<std::size_t>(idx) < Devices.size()) ? Devices[idx].Device
                                                                        : nullptr;
}

// Opens a listed clock ahead of an exchange without choosing it or sending anything.
uint16_t TComHid::Prepare(int idx) {
    LastFailure = {};
    THidDevice* device = DeviceAt(idx);
    if (!device)
        return Fail(HidStatus::CommError, TranslateText(QStringLiteral("no clock chosen")));
    if (!device->Open())
        return Fail(HidStatus::CommError, TransferCause("the clock cannot be opened", *device));
    return HidStatus::Ok;
}

uint16_t TComHid::Exchange(TAnswer& data, int32_t timeoutMs) {
    if (!Chosen)
        return Fail(HidStatus::CommError, TranslateText(QStringLiteral("no clock chosen")));
    THidDevice& device = *Chosen;
    // Waiting for the lock and waiting for the answer each get the full timeout, since the
    // answer's deadline is set only after sending. With 1000 ms a call may therefore take about
    // two seconds.
    if (const uint16_t locked = Lock(device, timeoutMs); locked != HidStatus::Ok) return locked;
    // A failure is reported once the clock is free again: the observer
    // (the debug log) takes its time.
    HoldReports = true;
    uint16_t status = Send(device);
    if (status == HidStatus::Ok)
        status = Gather(device, data, timeoutMs,
                        PollClock->Now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
    device.Unlock();
    ReportHeld();
    return status;
}

// Works in two passes, sending to every clock it can and then gathering, so the waits for answers
// overlap instead of adding up. Each clock stays locked from its send until its answer is in.
// Results and answer buffers follow the order of `indexes`, and one clock's failure does not stop
// the others.
std::vector<TComHid::TEachResult> TComHid::HidActionEach(const std::vector<int>& indexes,
                                                         std::span<TAnswer> data, int32_t timeoutMs,
                                                         const std::function<bool()>& inTime) {
    using Clock = std::chrono::steady_clock;
    LastFailure = {};
    std::vector<TEachResult> results(indexes.size());
    // Copies the cause at once, because the next failure overwrites LastFailure. The status test
    // keeps an earlier clock's cause out of a successful result.
    const auto failed = [this](TEachResult& result, uint16_t status) {
        result.Status = status;
        if (status != HidStatus::Ok && status >= HidStatus::FirstFailure)
            result.Cause = LastFailure.Cause;
    };
    struct TSent {
        // Position in `indexes`, needed because clocks that failed are missing from `sent` and its
        // own positions shift.
        std::size_t At;
        THidDevice* Device;
        Clock::time_point Deadline;
    };
    std::vector<TSent> sent;
    sent.reserve(indexes.size());
    HoldReports = true;
    bool first = true;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        // The first clock is tried without asking. If inTime refuses before the second of three,
        // the second and third are marked Late, and the first one's answer is still gathered
        // below.
        if (!first && inTime && !inTime()) {
            for (std::size_t late = k; late < indexes.size(); ++late)
                results[late].Late = true;
            break;
        }
        first = false;
        THidDevice* device = DeviceAt(indexes[k]);
        if (!device || k >= data.size()) {
            failed(results[k],
                   Fail(HidStatus::CommError, TranslateText(QStringLiteral("no clock chosen"))));
            continue;
        }
        // Locks are taken in the order of the list, the same in every
        // program, so two rounds never wait on each other crosswise.
        if (const uint16_t locked = Lock(*device, timeoutMs); locked != HidStatus::Ok) {
            failed(results[k], locked);
            continue;
        }
        if (const uint16_t written = Send(*device); written != HidStatus::Ok) {
            device->Unlock();
            failed(results[k], written);
            continue;
        }
        sent.push_back(
            {k, device, PollClock->Now() + std::chrono::milliseconds(std::max(timeoutMs, 0))});
    }
    for (const TSent& s : sent) {
        const uint16_t status = Gather(*s.Device, data[s.At], timeoutMs, s.Deadline);
        s.Device->Unlock();
        failed(results[s.At], Judged(status));
    }
    ReportHeld();
    return results;
}

// Same order as Devices, so a row number in this list is the index SetDevice takes.
QStringList TComHid::DevTexts() const {
    QStringList texts;
    texts.reserve(qsizetype(Devices.size()));
    for (const Entry& entry : Devices)
        texts << QString::fromStdString(entry.Text);
    return texts;
}

bool TComHid::StillAttached(const THidDevice* device) {
    if (!HidCtrl || !device) return false;
    bool found = false;
    HidCtrl->Enumerate([&](THidDevice& listed, int) {
        // Only addresses are compared, so a pointer to a device that is gone is never followed.
        // Returning false at the match asks the enumeration to stop; a further call would
        // overwrite `found`.
        found = &listed == device;
        return !found;
    });
    return found;
}

void TComHid::Relist() {
    if (HidCtrl) HidDeviceChange();
}

// Another program's exchange takes a few milliseconds; one that holds the
// clock longer than this exchange may take is stuck or the clock is gone:
// this exchange fails rather than hang.
uint16_t TComHid::Lock(THidDevice& device, int32_t timeoutMs) {
    const auto lockDeadline = PollClock->Now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Tried before the deadline is looked at, so even a zero timeout makes one attempt. On Ok
        // the caller holds the lock and must release it.
        const THidDevice::TLockTry got = device.TryLock();
        if (got == THidDevice::TLockTry::Locked) return HidStatus::Ok;
        if (got == THidDevice::TLockTry::Failed)
            return Fail(HidStatus::CommError, TransferCause("the clock cannot be locked", device));
        if (PollClock->Now() >= lockDeadline)
            return Fail(
                HidStatus::Timeout,
                TranslateText(QStringLiteral("another program kept the clock busy for %1 ms"))
                    .arg(timeoutMs));
        PollClock->Pause();
    }
}

void TComHid::ReportHeld() {
    // Holding ends and the list is emptied before the observer runs, so a failure raised from
    // inside the observer is reported directly and does not change the list being walked.
    HoldReports = false;
    if (Held.empty()) return;
    const std::vector<Failure> held = std::move(Held);
    Held.clear();
    if (OnExchangeFailed)
        for (const Failure& failure : held)
            OnExchangeFailed(failure.Status, failure.Cause);
}

uint16_t TComHid::Send(THidDevice& device) {
    // Called with false just before the write and with true only once it has succeeded.
    if (OnFrameSent) OnFrameSent(false);
    if (!device.SetFeature(Out.data(), Out.size()))
        return Fail(HidStatus::CommError, TransferCause("feature report write failed", device));
    if (OnFrameSent) OnFrameSent(true);
    return HidStatus::Ok;
}

// The success path builds no text, so an exchange allocates nothing.
uint16_t TComHid::Gather(THidDevice& device, TAnswer& data, int32_t timeoutMs,
                         std::chrono::steady_clock::time_point deadline) {
    const uint8_t command = Out[2];
    std::size_t offset = 0;
    TFrame in;
    for (bool first = true;; first = false) {
        if (!first || !FirstPollAtOnce) PollClock->Pause();
        // The answer's first byte replaces the report id with its code, so the id is set again
        // before each read.
        in[0] = Out[0];
        if (!device.GetFeature(in.data(), in.size()))
            return Fail(HidStatus::CommError, TransferCause("feature report read failed", device));
        if (in[1] != command)
            return Fail(HidStatus::WrongEcho,
                        TranslateText(QStringLiteral("answer echoes %1, command was %2"))
                            .arg(Hex2(in[1]), Hex2(command)));

        const uint8_t code = in[0];
        if (code == ClockCode::Done || code >= ClockCode::FirstStatus)
            return HidStatus::OfClock(code);
        // Codes below MoreFollow are the length of a final frame; above it, the excess is the
        // length of a frame with more to come. A 0x54 frame brings 20 bytes, and a following 0x14
        // brings 20 more and returns 40. The result is the announced count, which can exceed what
        // StoreAnswer kept, so callers limit it as CopyIntoBlock does.
        if (code < ClockCode::MoreFollow) {
            // A final frame after continuation frames is appended to them.
            StoreAnswer(data, offset, &in[2], code);
            return static_cast<uint16_t>(offset + code);
        }
        if (code > ClockCode::MoreFollow) {
            const std::size_t count = code - ClockCode::MoreFollow;
            StoreAnswer(data, offset, &in[2], count);
            offset += count;
            if (offset >= AnswerSize) return static_cast<uint16_t>(offset);
        }
        // Checked after a poll, so at least one answer is read however short the timeout.
        if (PollClock->Now() >= deadline)
            return Fail(
                HidStatus::Timeout,
                TranslateText(QStringLiteral("no final answer within %1 ms")).arg(timeoutMs));
    }
}

// Returns the status it was given, so a caller can record and return a failure in one statement.
uint16_t TComHid::Fail(uint16_t status, QString cause) {
    LastFailure = {status, std::move(cause)};
    if (HoldReports)
        Held.push_back(LastFailure);
    else if (OnExchangeFailed)
        OnExchangeFailed(LastFailure.Status, LastFailure.Cause);
    return status;
}

void TComHid::ReleaseAll() {
    for (auto& entry : Devices) {
        if (HidCtrl && entry.Device) HidCtrl->CheckIn(entry.Device);
        entry.Device = nullptr;
    }
    Devices.clear();
    // The choice points at a device just handed back to the controller, so it cannot outlive the
    // list.
    Chosen = nullptr;
}

void TComHid::HidDeviceChange() {
    // Devices go back before the new enumeration checks them out again. Indexes and device
    // pointers taken earlier no longer apply once OnHidEnum is called.
    ReleaseAll();
    HidCtrl->Enumerate(
        [this](THidDevice& device, int index) { return HidEnumerate(device, index); });
    if (OnHidEnum) OnHidEnum();
}

bool TComHid::HidEnumerate(THidDevice& device, int index) {
    // Returning true continues the enumeration, so a foreign device or a failed checkout skips
    // only that device.
    if (!IsClock(device.VendorID(), device.ProductID(), device.VersionNumber())) return true;
    THidDevice* reserved = HidCtrl->CheckOutByIndex(index);
    if (!reserved) return true;
    std::string serial = reserved->SerialNumber();
    // Clocks without a serial all get this same text, so it does not tell them apart.
    if (serial.empty()) serial = SerialMissing;
    Devices.push_back({std::move(serial), reserved});
    return true;
}
