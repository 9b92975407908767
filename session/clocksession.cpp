#include "session/clocksession.h"

#include "link/clockparams.h"
#include "link/hiddevice.h"
#include "profiles/profile.h"
#include "session/clockchoice.h"
#include "session/failuretexts.h"
#include "session/secondedge.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

std::optional<qint64> ClockOffsetSeconds(const TDt& shown, const QDateTime& pc) {
    // Wall-clock readings on both sides: a clock left on the hour before a
    // daylight-saving change is an hour off, although no second has passed.
    const QDate date(shown.year, shown.month, shown.day);
    const QTime time(shown.hour, shown.min, shown.sec);
    if (!date.isValid() || !time.isValid() || date.dayOfWeek() != shown.dow) return std::nullopt;
    const QTime pcTime = pc.time();
    const QDateTime clockShown(date, time, Qt::UTC);
    const QDateTime pcShown(pc.date(), QTime(pcTime.hour(), pcTime.minute(), pcTime.second()),
                            Qt::UTC);
    return pcShown.secsTo(clockShown);
}

TStatus WriteParameters(TComHid& hid, const TClockBlock& block) {
    const int count = std::min(block.Sent, int(EepAddr::Check)) - EepAddr::EditableFirst;
    // Nothing of the editable range came from the clock: nothing goes back.
    if (count <= 0) return {};
    TAnswer answer{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block.Eep);
    const uint16_t status = Clock::EepWriteBytes(hid, EepAddr::EditableFirst,
                                                 bytes + EepAddr::EditableFirst, count, answer);
    if (!WriteOk(status)) return TError{WriteError(status)};
    return {};
}

TClockSession::TClockSession(Environment env, QObject* parent)
    : QObject(parent), Env(std::move(env)) {
    if (!Env.Sleep) Env.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    if (!Env.PassPending) Env.PassPending = [] {};
    Timer1 = new QTimer(this);
    // Tests find the start-up and poll timer by this name.
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);
    // Coarse timers fire up to 5 % early; the poll is counted from the end
    // of the previous one.
    Timer1->setTimerType(Qt::PreciseTimer);
}

TClockSession::~TClockSession() = default;

// --- Life cycle ---

void TClockSession::RunTimer(void (TClockSession::*step)(), int intervalMs) {
    // The start-up and the poll share the one timer; it runs one of them.
    disconnect(Timer1, &QTimer::timeout, nullptr, nullptr);
    connect(Timer1, &QTimer::timeout, this, step);
    Timer1->setInterval(intervalMs);
    Timer1->start();
}

void TClockSession::StartAfterDelay() {
    RunTimer(&TClockSession::Start, Env.StartupDelayMs);
}

void TClockSession::Start() {
    Timer1->stop();
    ClearConnection();
    if (IsEnding) return;
    MakeLink();
    ComHid->SetOnEnum([this] { DevicesEnumerated(); });
}

void TClockSession::MakeLink() {
    ComHid = std::make_unique<TComHid>(Env.MakeController);
    ComHid->SetPollClock(Env.PollClock);
    ComHid->SetOnExchangeFailed(
        [this](uint16_t status, const QString& cause) { emit ExchangeFailed(status, cause); });
}

void TClockSession::ClearConnection() {
    ++ViewGeneration;
    IsConnected = false;
    Timer1->stop();
    emit ConnectionCleared();
    // A device change handled here rebuilds the list in the middle of this
    // step; callers carry on with the new list.
    Env.PassPending();
}

void TClockSession::DevicesEnumerated() {
    if (IsEnding) return;
    const QString shownBefore = Serials.value(Chosen);
    // Unsaved changes live in the working copy of the clock that was shown;
    // a clock that went away takes them along. Told once, and "Save to clock"
    // then has nothing to save.
    if (IsChanged && AttachedIndex(ShownDevice) < 0) {
        SetChanged(false);
        ShownDevice = nullptr;
        emit ChangesLost(shownBefore);
    }
    ClearConnection();
    if (IsEnding) return;

    Serials = ComHid->DevTexts();
    // The clock holding unsaved changes stays shown, even when the preferred
    // one has just come back.
    const int changedIndex = IsChanged ? AttachedIndex(ShownDevice) : -1;
    Chosen = changedIndex >= 0 ? changedIndex
                               : PreferredClockIndex(Serials, PreferredSerial, shownBefore);
    emit ClocksChanged(Serials, Chosen);
    if (Chosen < 0) return;
    // Connecting clears the connection once more, so a notice or a pick that
    // arrived meanwhile is handled before the block is read.
    ConnectChosenClock();
}

void TClockSession::Choose(int index) {
    if (IsEnding || index < 0 || index >= Serials.size() || index == Chosen) return;
    Chosen = index;
    ConnectChosenClock();
}

void TClockSession::ConnectChosenClock() {
    ClearConnection();
    if (IsEnding) return;
    // The choice is taken now: a device change handled while the connection
    // was cleared may have refilled the list, or emptied it.
    if (Chosen < 0) return;
    LastChosen = Serials.value(Chosen);
    ComHid->SetDevice(Chosen);
    const unsigned generation = ViewGeneration;
    if (!ReadParameters()) {
        if (ReadFailure == TReadFailure::Unreadable) EndProgram();
        return;
    }
    // A device change handled inside the read has connected anew.
    if (generation != ViewGeneration) return;
    IsConnected = true;
    WriteFailureTold = false;
    // A fresh read clears the changed mark, but the clock that stayed
    // attached through a change of other devices still holds its changes.
    const bool sameClock = ShownDevice == ComHid->Dev();
    ShownDevice = ComHid->Dev();
    SetChanged(IsChanged && sameClock);
    emit ClockConnected();
    StartPolling();
}

bool TClockSession::ReadParameters() {
    ReadFailure = TReadFailure::None;
    const TBlockRead read = ReadParameterBlock(*ComHid, ClockBlock, Answer);
    if (read.Ok()) return true;
    // A clock pulled out while it is being connected is a removal, not an
    // unreadable block: its notice rebuilds the list.
    if (read.Outcome == TBlockRead::TOutcome::ReadFailed && read.Status == HidStatus::CommError) {
        if (ChosenClockGone()) {
            ReadFailure = TReadFailure::ClockGone;
            return false;
        }
        // Not a broken clock but a missing permission: nothing is ended,
        // and the grant's device change connects it.
        if (const THidDevice* device = ComHid->Dev(); device && device->AccessDenied()) {
            ReadFailure = TReadFailure::AccessDenied;
            emit AccessDenied(Serials.value(Chosen), device->Location());
            return false;
        }
    }
    ReadFailure = TReadFailure::Unreadable;
    // The program ends after this message: one message, however many
    // device changes arrive while it is shown.
    IsEnding = true;
    emit FatalRead(read.Message);
    return false;
}

int TClockSession::AttachedIndex(const THidDevice* device) const {
    // The link keeps the object of a device that stays attached through a
    // rescan; a device plugged in again gets a new one.
    if (!device || !ComHid) return -1;
    const auto& list = ComHid->DevList();
    const auto found = std::find_if(
        list.begin(), list.end(), [device](const TComHid::Entry& e) { return e.Device == device; });
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

bool TClockSession::ChosenClockGone() {
    // The removal notice may still wait in the queue: handle it, and see
    // whether it rebuilt the connection (or a run inside it ended the
    // program, which has shown its own message).
    const unsigned generation = ViewGeneration;
    Env.PassPending();
    return generation != ViewGeneration || IsEnding;
}

void TClockSession::StartPolling() {
    if (IsSettingTime) return; // setting the time restarts the poll when its wait is over
    RunTimer(&TClockSession::PollTime, Env.PollIntervalMs);
}

void TClockSession::PollTime() {
    Timer1->stop();
    if (!ReadTime()) return; // polling stops; the view keeps the last time
    emit TimeRead();

    const unsigned generation = ViewGeneration;
    Env.PassPending();
    // A device change handled just now has already set the timer as the new
    // connection needs it.
    if (generation == ViewGeneration && !IsEnding && !IsSettingTime) Timer1->start();
}

void TClockSession::SetTimeAtNextSecond() {
    if (IsSettingTime || !ComHid) return;
    IsSettingTime = true;
    Timer1->stop();
    emit SettingTimeChanged(true);
    Env.PassPending();

    // The clock is open before the wait (a failed poll may have closed it),
    // so that after the edge only the frame goes out.
    uint16_t status = ComHid->Prepare(Chosen);
    if (status == HidStatus::Ok) {
        // Wait for the edge of the next PC second, so the clock starts that
        // second together with the PC.
        TSecondEdgeWait wait;
        wait.Now = Env.Now;
        wait.Sleep = Env.Sleep;
        wait.Pass = [this] { Env.PassPending(); };
        wait.Cancelled = [this] { return IsEnding; };
        const QDateTime edge = WaitForNextSecond(Env.Now().time().second(), wait);
        IsSettingTime = false;
        if (IsEnding) return;
        status = Clock::TimeSet(*ComHid, ClockTimeAt(edge), Answer);
    }
    IsSettingTime = false;
    if (!WriteOk(status)) emit TimeSetFailed(TimeSetError(status));
    emit SettingTimeChanged(false);
    // A device change during the wait may have left no clock connected.
    if (!IsConnected || IsEnding) return;
    StartPolling();
}

void TClockSession::EndProgram() {
    IsEnding = true;
    Timer1->stop();
    emit ProgramEnd(1);
}

// --- The preferred clock ---

void TClockSession::SetPreferredClock(const QString& serial) {
    PreferredSerial = serial;
    LastChosen = serial;
}

// --- Editing ---

void TClockSession::SetChanged(bool changed) {
    IsChanged = changed;
    emit ChangedMarkChanged(changed);
}

uint16_t TClockSession::WriteField(int address, TWidth width, uint32_t value) {
    if (!ComHid) return HidStatus::CommError;
    const uint16_t status =
        Clock::EepWrite(*ComHid, static_cast<uint16_t>(address), width, value, Answer);
    if (WriteOk(status)) {
        WriteFailureTold = false;
        SetChanged(true);
    }
    return status;
}

QString TClockSession::WithCause(const QString& message) const {
    const QString cause = ComHid ? ComHid->LastError().Cause : QString();
    return cause.isEmpty() ? message : message + QStringLiteral("\r\n") + cause;
}

void TClockSession::TellWriteFailure(uint16_t status) {
    const bool tell = !WriteFailureTold;
    WriteFailureTold = true;
    emit WriteFailed(WithCause(WriteError(status)), tell);
}

void TClockSession::WriteRotation(int shownRotation) {
    const uint8_t held = ClockBlock.Eep.led_offset;
    ClockBlock.Eep.led_offset = RotationToLedOffset(shownRotation);
    if (const uint16_t status =
            WriteField(EepAddr::led_offset, TWidth::TBYTE, ClockBlock.Eep.led_offset);
        !WriteOk(status)) {
        ClockBlock.Eep.led_offset = held;
        TellWriteFailure(status);
    }
}

void TClockSession::WriteBrightness(int level) {
    const uint8_t held = ClockBlock.Eep.normal_level;
    ClockBlock.Eep.normal_level = static_cast<uint8_t>(level);
    if (const uint16_t status =
            WriteField(EepAddr::normal_level, TWidth::TBYTE, ClockBlock.Eep.normal_level);
        !WriteOk(status)) {
        ClockBlock.Eep.normal_level = held;
        TellWriteFailure(status);
    }
}

void TClockSession::WriteMinuteEffect(double seconds) {
    const uint16_t held = ClockBlock.Eep.minute_time;
    ClockBlock.Eep.minute_time = MinuteTimeFromSeconds(seconds);
    if (const uint16_t status =
            WriteField(EepAddr::minute_time, TWidth::TWORD, ClockBlock.Eep.minute_time);
        !WriteOk(status)) {
        ClockBlock.Eep.minute_time = held;
        TellWriteFailure(status);
    }
}

void TClockSession::WriteOptions(const std::array<bool, 6>& options) {
    const uint32_t held = ClockBlock.Eep.clk_flags;
    uint32_t flags = ClockBlock.Eep.clk_flags;
    for (std::size_t i = 0; i < OptionBits.size(); ++i)
        flags = WithFlag(flags, OptionBits[i].second, options[i]);
    ClockBlock.Eep.clk_flags = flags;
    if (const uint16_t status = WriteField(EepAddr::clk_flags, TWidth::TLONG, flags);
        !WriteOk(status)) {
        ClockBlock.Eep.clk_flags = held;
        TellWriteFailure(status);
    }
}

TStatus TClockSession::SaveToClock() {
    if (!ComHid) return TError{NoClockMessage()};
    const uint16_t status = Clock::EepSave(*ComHid, Answer);
    if (!WriteOk(status)) return TError{WriteError(status)};
    SetChanged(false);
    return {};
}

void TClockSession::BeginColorPreview(int address) {
    PreviewAddress = address;
    LastColor = ClockColor = static_cast<uint8_t>(ColorFieldAt(ClockBlock.Eep, address));
}

void TClockSession::PreviewColor(uint8_t code) {
    // Only a running preview (or its end) has a field to write to.
    if (!PreviewAddress || code == LastColor) return;
    const uint16_t status = WriteField(*PreviewAddress, TWidth::TWORD, code);
    if (!WriteOk(status)) {
        // The next move to this code tries again.
        LastColor = ClockColor;
        TellWriteFailure(status);
        return;
    }
    LastColor = ClockColor = code;
}

void TClockSession::KeepPreviewedColor(uint8_t code) {
    if (!PreviewAddress) return;
    PreviewColor(code);
    // What the clock shows, even when the picked colour did not reach it.
    SetColorFieldAt(ClockBlock.Eep, *PreviewAddress, ClockColor);
    PreviewAddress.reset();
}

void TClockSession::RevertPreviewedColor(uint8_t code) {
    KeepPreviewedColor(code);
}

void TClockSession::AbandonColorPreview() {
    PreviewAddress.reset();
}

// --- Profiles ---

TStatus TClockSession::SaveProfile(const QString& path) {
    return ProfileFiles.Save(path, ClockBlock);
}

TStatus TClockSession::AfterLoad(const TStatus& loaded) {
    // The clock holds the profile in its working copy: "Save to clock" keeps it.
    if (loaded) SetChanged(true);
    return loaded;
}

TStatus TClockSession::LoadProfile(const QString& path) {
    if (!ComHid) return TError{NoClockMessage()};
    return AfterLoad(ProfileFiles.LoadChosen(path, ClockBlock, [this](const TClockBlock& loaded) {
        return WriteParameters(*ComHid, loaded);
    }));
}

TStatus TClockSession::LoadRecentProfile(qsizetype index) {
    if (!ComHid) return TError{NoClockMessage()};
    return AfterLoad(ProfileFiles.LoadPicked(index, ClockBlock, [this](const TClockBlock& loaded) {
        return WriteParameters(*ComHid, loaded);
    }));
}

// --- Without the event loop ---

void TClockSession::Open() {
    MakeLink();
    // The first scan fills the list before this returns; nothing here waits
    // for later device changes.
    ComHid->SetOnEnum({});
    TakeList();
    Chosen = -1;
}

void TClockSession::TakeList() {
    Serials = ComHid->DevTexts();
    for (const TComHid::Entry& entry : ComHid->DevList())
        if (entry.Device) SeenClocks.push_back(entry.Device->Instance());
}

TStatus TClockSession::Select(const QString& serial) {
    if (!ComHid || Serials.isEmpty()) return TError{NoClockMessage()};
    const TResult<int> chosen = ChooseClock(Serials, serial);
    if (!chosen) return chosen.Error();
    Chosen = chosen.Value();
    LastChosen = Serials.value(Chosen);
    ComHid->SetDevice(Chosen);
    return {};
}

TStatus TClockSession::ReadBlock() {
    if (!ComHid || Chosen < 0) return TError{NoClockMessage()};
    const TBlockRead read = ReadParameterBlock(*ComHid, ClockBlock, Answer);
    if (!read.Ok()) return TError{read.Message};
    return {};
}

TStatus TClockSession::ReadTime() {
    if (!ComHid) return TError{NoClockMessage()};
    // A short answer must not show what an earlier answer left in the buffer.
    Answer.fill(0);
    if (!DataOk(Clock::TimeRead(*ComHid, Answer)))
        return TError{QString::fromLatin1(TimeReadError)};
    std::memcpy(&Dt, Answer.data(), sizeof Dt);
    return {};
}

TStatus TClockSession::SetTimeNow() {
    if (!ComHid || Chosen < 0) return TError{NoClockMessage()};
    // As "Set clock" does: the clock starts the new second together with
    // the PC.
    return SetTimeOfClocks({Chosen}).front().Status;
}

uint16_t TClockSession::ClockVersion(int index) const {
    if (!ComHid || index < 0 || static_cast<std::size_t>(index) >= ComHid->DevList().size())
        return 0;
    const THidDevice* device = ComHid->DevList()[static_cast<std::size_t>(index)].Device;
    return device ? device->VersionNumber() : 0;
}

// --- Every attached clock at once ---

TResult<qint64> TClockSession::ClockOffset(int index) {
    if (!ComHid || index < 0 || index >= Serials.size()) return TError{NoClockMessage()};
    Chosen = index;
    ComHid->SetDevice(index);
    if (const TStatus read = ReadTime(); !read) return read.Error();
    return ClockOffsetSeconds(Dt, Env.Now()).value_or(std::numeric_limits<qint64>::max());
}

TClockSession::TTimeSetRound TClockSession::SetTimeOfClocks(const std::vector<int>& indexes) {
    TTimeSetRound round(indexes.size());
    // Opening a clock's node can take the kernel 50 ms: every clock is open
    // before the wait, so that after the edge only the frames go out.
    std::vector<std::size_t> pending; // positions in `indexes`
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const int index = indexes[k];
        if (!ComHid || index < 0 || index >= Serials.size()) {
            round[k].Status = TError{NoClockMessage()};
            continue;
        }
        if (const uint16_t opened = ComHid->Prepare(index); opened != HidStatus::Ok) {
            round[k] = {TError{TimeSetError(opened)}, {}, LastFailureWords()};
            continue;
        }
        pending.push_back(k);
    }
    TSecondEdgeWait wait;
    wait.Now = Env.Now;
    wait.Sleep = Env.Sleep;
    std::vector<TAnswer> answers(pending.size());
    while (!pending.empty()) {
        const QDateTime edge = WaitForNextSecond(Env.Now().time().second(), wait);
        std::vector<int> clocks;
        for (const std::size_t k : pending)
            clocks.push_back(indexes[k]);
        const auto inTime = [&] { return Env.Now().toSecsSinceEpoch() == edge.toSecsSinceEpoch(); };
        const auto results = Clock::TimeSetEach(*ComHid, clocks, ClockTimeAt(edge),
                                                std::span(answers).first(clocks.size()), inTime);
        std::vector<std::size_t> late;
        for (std::size_t j = 0; j < results.size(); ++j) {
            const TComHid::TEachResult& result = results[j];
            if (result.Late) {
                late.push_back(pending[j]);
                continue;
            }
            TTimeSet& set = round[pending[j]];
            set.At = edge;
            if (!WriteOk(result.Status)) {
                set.Status = TError{TimeSetError(result.Status)};
                set.Cause = FailureWords(result.Status, result.Cause);
            }
        }
        pending = std::move(late);
    }
    return round;
}

std::vector<int> TClockSession::ListAgain() {
    if (!ComHid) return {};
    const std::vector<uint64_t> seen = SeenClocks;
    ComHid->Relist();
    TakeList();
    Chosen = -1;
    std::vector<int> fresh;
    const auto& list = ComHid->DevList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Device &&
            std::find(seen.begin(), seen.end(), list[i].Device->Instance()) == seen.end())
            fresh.push_back(int(i));
    return fresh;
}

QString TClockSession::LastFailureWords() const {
    if (!ComHid) return {};
    const TComHid::Failure& failure = ComHid->LastError();
    return FailureWords(failure.Status, failure.Cause);
}
