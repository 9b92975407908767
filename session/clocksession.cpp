#include "session/clocksession.h"

#include "link/clockparams.h"
#include "link/hiddevice.h"
#include "profiles/profile.h"
#include "session/clockchoice.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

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
    ClearConnection();
    if (IsEnding) return;

    Serials.clear();
    for (const TComHid::Entry& entry : ComHid->DevList())
        Serials << QString::fromStdString(entry.Text);
    Chosen = PreferredClockIndex(Serials, PreferredSerial, shownBefore);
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
        if (!ClockWentAway) EndProgram();
        return;
    }
    // A device change handled inside the read has connected anew.
    if (generation != ViewGeneration) return;
    IsConnected = true;
    SetChanged(false);
    emit ClockConnected();
    StartPolling();
}

bool TClockSession::ReadParameters() {
    ClockWentAway = false;
    const TBlockRead read = ReadParameterBlock(*ComHid, Eep, Answer);
    EepSent = read.Sent;
    if (read.Ok()) return true;
    // A clock pulled out while it is being connected is a removal, not an
    // unreadable block: its notice rebuilds the list.
    if (read.Outcome == TBlockRead::TOutcome::ReadFailed && read.Status == HidStatus::CommError &&
        ChosenClockGone()) {
        ClockWentAway = true;
        return false;
    }
    // The program ends after this message: one message, however many
    // device changes arrive while it is shown.
    IsEnding = true;
    emit FatalRead(read.Message);
    return false;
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

bool TClockSession::Sent(int address, int width) const {
    return FieldSent(EepSent, address, width);
}

void TClockSession::SetChanged(bool changed) {
    IsChanged = changed;
    emit ChangedMarkChanged(changed);
}

void TClockSession::WriteField(int address, TWidth width, uint32_t value) {
    if (ComHid &&
        WriteOk(Clock::EepWrite(*ComHid, static_cast<uint16_t>(address), width, value, Answer)))
        SetChanged(true);
}

void TClockSession::WriteRotation(int shownRotation) {
    Eep.led_offset = RotationToLedOffset(shownRotation);
    WriteField(EepAddr::led_offset, TWidth::TBYTE, Eep.led_offset);
}

void TClockSession::WriteBrightness(int level) {
    Eep.normal_level = static_cast<uint8_t>(level);
    WriteField(EepAddr::normal_level, TWidth::TBYTE, Eep.normal_level);
}

void TClockSession::WriteMinuteEffect(double seconds) {
    Eep.minute_time = MinuteTimeFromSeconds(seconds);
    WriteField(EepAddr::minute_time, TWidth::TWORD, Eep.minute_time);
}

void TClockSession::WriteOptions(const std::array<bool, 6>& options) {
    uint32_t flags = Eep.clk_flags;
    for (std::size_t i = 0; i < OptionBits.size(); ++i)
        flags = WithFlag(flags, OptionBits[i].second, options[i]);
    Eep.clk_flags = flags;
    WriteField(EepAddr::clk_flags, TWidth::TLONG, flags);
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
    LastColor = static_cast<uint8_t>(ColorFieldAt(Eep, address));
}

void TClockSession::PreviewColor(uint8_t code) {
    // Only a running preview (or its end) has a field to write to.
    if (!PreviewAddress || code == LastColor) return;
    LastColor = code;
    WriteField(*PreviewAddress, TWidth::TWORD, code);
}

void TClockSession::KeepPreviewedColor(uint8_t code) {
    if (PreviewAddress) SetColorFieldAt(Eep, *PreviewAddress, code);
    PreviewAddress.reset();
}

void TClockSession::RevertPreviewedColor(uint8_t code) {
    PreviewColor(code);
    PreviewAddress.reset();
}

void TClockSession::AbandonColorPreview() {
    PreviewAddress.reset();
}

// --- Profiles ---

TStatus TClockSession::SaveProfile(const QString& path) {
    return ProfileFiles.Save(path, Eep, EepSent);
}

TStatus TClockSession::AfterLoad(const TStatus& loaded) {
    // The clock holds the profile in its working copy: "Save to clock" keeps it.
    if (loaded) SetChanged(true);
    return loaded;
}

TStatus TClockSession::LoadProfile(const QString& path) {
    if (!ComHid) return TError{NoClockMessage()};
    return AfterLoad(ProfileFiles.LoadChosen(path, Eep, *ComHid, EepSent));
}

TStatus TClockSession::LoadRecentProfile(qsizetype index) {
    if (!ComHid) return TError{NoClockMessage()};
    return AfterLoad(ProfileFiles.LoadPicked(index, Eep, *ComHid, EepSent));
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
    Serials.clear();
    for (const TComHid::Entry& entry : ComHid->DevList()) {
        Serials << QString::fromStdString(entry.Text);
        if (entry.Device) SeenClocks.push_back(entry.Device->Instance());
    }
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
    const TBlockRead read = ReadParameterBlock(*ComHid, Eep, Answer);
    EepSent = read.Sent;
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
    const QDateTime pc = Env.Now();
    // Wall-clock readings on both sides: a clock left on the hour before a
    // daylight-saving change is an hour off, although no second has passed.
    const QDate date(Dt.year, Dt.month, Dt.day);
    const QTime time(Dt.hour, Dt.min, Dt.sec);
    if (!date.isValid() || !time.isValid() || date.dayOfWeek() != Dt.dow)
        return std::numeric_limits<qint64>::max();
    const QTime pcTime = pc.time();
    const QDateTime shown(date, time, Qt::UTC);
    const QDateTime pcShown(pc.date(), QTime(pcTime.hour(), pcTime.minute(), pcTime.second()),
                            Qt::UTC);
    return pcShown.secsTo(shown);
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
