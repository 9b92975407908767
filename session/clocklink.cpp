#include "session/clocklink.h"
#include "translate/translate.h"

#include "link/clockparams.h"
#include "link/hiddevice.h"
#include "session/clockchoice.h"
#include "session/failuretexts.h"
#include "session/offsetmeasure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QString TClockFailure::Told() const {
    return Cause.isEmpty() ? Message : Message + QStringLiteral("\r\n") + Cause;
}

QString TClockFailure::OneLine() const {
    return Cause.isEmpty() ? Message : Message + QStringLiteral(": ") + Cause;
}

bool PlausibleClockTime(const TDt& dt) {
    // The clock counts its years from 2000 (the time it is set to carries
    // the year within the century). A weekday it does not know is shown
    // without a name, so any weekday passes.
    return dt.sec <= 59 && dt.min <= 59 && dt.hour <= 23 && dt.day >= 1 && dt.day <= 31 &&
           dt.month >= 1 && dt.month <= 12 && dt.year >= 2000 && dt.year <= 2199;
}

TClockLink::TClockLink(TComHid::ControllerFactory makeController, TPollClock* pollClock,
                       QObject* parent)
    : QObject(parent), MakeController(std::move(makeController)), PollClock(pollClock) {}

TClockLink::~TClockLink() = default;

void TClockLink::Open(bool watch) {
    ComHid = std::make_unique<TComHid>(MakeController);
    ComHid->SetPollClock(PollClock);
    ComHid->SetOnExchangeFailed(
        [this](uint16_t status, const QString& cause) { emit ExchangeFailed(status, cause); });
    if (!watch) {
        // The first scan fills the list before this returns; later device
        // changes are not listened to.
        ComHid->SetOnEnum({});
        TakeList();
        return;
    }
    ComHid->SetOnEnum([this] {
        TakeList();
        emit ClocksListed();
    });
}

void TClockLink::TakeList() {
    Chosen = -1;
    Serials = ComHid->DevTexts();
    for (const TComHid::Entry& entry : ComHid->DevList())
        if (entry.Device) SeenClocks.push_back(entry.Device->Instance());
}

uint16_t TClockLink::ClockVersion(int index) const {
    if (!ComHid || index < 0 || static_cast<std::size_t>(index) >= ComHid->DevList().size())
        return 0;
    const THidDevice* device = ComHid->DevList()[static_cast<std::size_t>(index)].Device;
    return device ? device->VersionNumber() : 0;
}

QString TClockLink::ClockAttachment(int index) const {
    if (!ComHid || index < 0 || static_cast<std::size_t>(index) >= ComHid->DevList().size())
        return {};
    const THidDevice* device = ComHid->DevList()[static_cast<std::size_t>(index)].Device;
    return device ? QString::fromStdString(device->AttachmentKey()) : QString();
}

uint64_t TClockLink::InstanceAt(int index) const {
    if (!ComHid || index < 0 || static_cast<std::size_t>(index) >= ComHid->DevList().size())
        return 0;
    const THidDevice* device = ComHid->DevList()[static_cast<std::size_t>(index)].Device;
    return device ? device->Instance() : 0;
}

int TClockLink::IndexOfInstance(uint64_t instance) const {
    // The controller keeps the object of a device that stays attached
    // through a rescan; a device plugged in again gets a new one.
    if (!ComHid || instance == 0) return -1;
    const auto& list = ComHid->DevList();
    const auto found = std::find_if(list.begin(), list.end(), [instance](const auto& e) {
        return e.Device && e.Device->Instance() == instance;
    });
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void TClockLink::Relist() {
    if (ComHid) ComHid->Relist();
}

std::vector<int> TClockLink::ListAgain() {
    if (!ComHid) return {};
    const std::vector<uint64_t> seen = SeenClocks;
    ComHid->Relist();
    TakeList();
    std::vector<int> fresh;
    const auto& list = ComHid->DevList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Device &&
            std::find(seen.begin(), seen.end(), list[i].Device->Instance()) == seen.end())
            fresh.push_back(int(i));
    return fresh;
}

void TClockLink::Choose(int index) {
    Chosen = index >= 0 && index < Serials.size() ? index : -1;
    if (ComHid) ComHid->SetDevice(Chosen);
}

TStatus TClockLink::Select(const QString& serial) {
    if (!ComHid || Serials.isEmpty()) return TError{NoClockMessage()};
    const TResult<int> chosen = ChooseClock(Serials, serial);
    if (!chosen) return chosen.Error();
    Choose(chosen.Value());
    return {};
}

QString TClockLink::ChosenLocation() const {
    const THidDevice* device = ComHid ? ComHid->Dev() : nullptr;
    return device ? device->Location() : QString();
}

TClockFailure TClockLink::NoClock() const {
    return {TClockFailure::TKind::NoClock, HidStatus::CommError, NoClockMessage(), {}};
}

TClockFailure TClockLink::FailureOf(uint16_t status, const QString& message) {
    TClockFailure failure{TClockFailure::TKind::Failed, status, message, {}};
    if (ComHid) {
        // The link marks the failures it saw itself, each exchange afresh; a
        // failure it did not mark (an answer that does not fit the command)
        // has no cause of its own.
        const TComHid::Failure& last = ComHid->LastError();
        if (last.Status == status) failure.Cause = last.Cause;
    }
    THidDevice* device = ComHid ? ComHid->Dev() : nullptr;
    if (status != HidStatus::CommError || !device) return failure;
    // A clock pulled out fails its transfer before udev has told anyone:
    // the device knows, or the system no longer lists it.
    if (device->Gone() || !ComHid->StillAttached(device))
        failure.Kind = TClockFailure::TKind::Gone;
    else if (device->AccessDenied())
        failure.Kind = TClockFailure::TKind::AccessDenied;
    return failure;
}

TClockStatus TClockLink::ReadBlock(TClockBlock& block) {
    if (!ComHid || Chosen < 0) {
        block = {{}, 0};
        return NoClock();
    }
    const TBlockRead read = ReadParameterBlock(*ComHid, block, Answer);
    if (read.Ok()) return TClockDone{};
    if (read.Outcome != TBlockRead::TOutcome::ReadFailed)
        return TClockFailure{TClockFailure::TKind::Failed, read.Status, read.Message, {}};
    return FailureOf(read.Status, read.Message);
}

TClockResult<TDt> TClockLink::ReadTime() {
    if (!ComHid || Chosen < 0) return NoClock();
    // A short answer must not show what an earlier answer left in the buffer.
    Answer.fill(0);
    const uint16_t status = Clock::TimeRead(*ComHid, Answer);
    const QString message = QString::fromLatin1(TimeReadError);
    if (!DataOk(status)) return FailureOf(status, message);
    TDt dt{};
    // An answer the link took, but that no clock's time fits, is a failed
    // exchange too: the debug log shows it as the link's own failures.
    const auto odd = [&](QString cause) -> TClockFailure {
        emit ExchangeFailed(status, cause);
        return {TClockFailure::TKind::Failed, status, message, std::move(cause)};
    };
    if (status < sizeof dt)
        return odd(TranslateText(QStringLiteral("the clock sent %1 of the 8 bytes of its time"))
                       .arg(status));
    std::memcpy(&dt, Answer.data(), sizeof dt);
    if (!PlausibleClockTime(dt))
        return odd(QString::asprintf("the clock sent an impossible time: "
                                     "%02u:%02u:%02u %02u.%02u.%04u, weekday %u",
                                     dt.hour, dt.min, dt.sec, dt.day, dt.month, unsigned(dt.year),
                                     dt.dow));
    return dt;
}

TClockStatus TClockLink::WriteField(int address, TWidth width, uint32_t value) {
    if (!ComHid || Chosen < 0) return NoClock();
    const uint16_t status =
        Clock::EepWrite(*ComHid, static_cast<uint16_t>(address), width, value, Answer);
    if (!WriteOk(status)) return FailureOf(status, WriteError(status));
    return TClockDone{};
}

TClockStatus TClockLink::WriteParameters(const TClockBlock& block) {
    if (!ComHid || Chosen < 0) return NoClock();
    const int count = std::min(block.Sent, int(EepAddr::Check)) - EepAddr::EditableFirst;
    // Nothing of the editable range came from the clock: nothing goes back.
    if (count <= 0) return TClockDone{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block.Eep);
    const uint16_t status = Clock::EepWriteBytes(*ComHid, EepAddr::EditableFirst,
                                                 bytes + EepAddr::EditableFirst, count, Answer);
    if (!WriteOk(status)) return FailureOf(status, WriteError(status));
    return TClockDone{};
}

TClockStatus TClockLink::Save() {
    if (!ComHid || Chosen < 0) return NoClock();
    const uint16_t status = Clock::EepSave(*ComHid, Answer);
    if (!WriteOk(status)) return FailureOf(status, WriteError(status));
    return TClockDone{};
}

TClockStatus TClockLink::SaveKeeping(TClockBlock& working, std::optional<TLightValues> keep) {
    if (keep && *keep == LightValuesOf(working.Eep)) keep.reset();
    if (!keep) return Save();
    TClockBlock kept = working;
    kept.Eep = WithLightValues(working.Eep, *keep);
    TClockStatus saved = WriteParameters(kept);
    if (saved) saved = Save();
    // The night's look comes back whether or not the save went through.
    if (const TClockStatus back = WriteParameters(working); !back) {
        working = kept;
        if (saved) return back;
    }
    return saved;
}

std::vector<TClockLink::TTimeSet> TClockLink::SetTimeOfClocks(const std::vector<int>& indexes,
                                                              const TSecondEdgeWait& wait,
                                                              const std::vector<double>& leadsMs) {
    std::vector<TTimeSet> round(indexes.size());
    const int chosenBefore = Chosen;
    // Opening a clock's node can take the kernel 50 ms: every clock is open
    // before the wait, so that after the edge only the frames go out.
    std::vector<std::size_t> pending; // positions in `indexes`
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const int index = indexes[k];
        if (!ComHid || index < 0 || index >= Serials.size()) {
            round[k].Status = NoClock();
            continue;
        }
        if (const uint16_t opened = ComHid->Prepare(index); opened != HidStatus::Ok) {
            ComHid->SetDevice(index);
            round[k].Status = FailureOf(opened, TimeSetError(opened));
            continue;
        }
        pending.push_back(k);
    }
    // A lead is a few milliseconds; one beyond half a second is no
    // transport's and would send the frame for the wrong second.
    const auto leadOf = [&](std::size_t k) -> qint64 {
        const double lead = k < leadsMs.size() ? leadsMs[k] : 0.0;
        return qint64(std::lround(std::clamp(lead, -400.0, 400.0)));
    };
    // The frame that must leave first goes first: a clock's moment passed
    // while another's exchange ran would land it late by that much. Clocks
    // with the same lead keep the list's order, in which every program
    // takes their locks.
    std::stable_sort(pending.begin(), pending.end(),
                     [&](std::size_t a, std::size_t b) { return leadOf(a) > leadOf(b); });
    std::vector<TAnswer> answers(pending.size());
    while (!pending.empty() && !wait.Cancelled()) {
        // The edge the first frame is sent for: the first one whose moment
        // of sending is still to come.
        const QDateTime now = wait.Now();
        const qint64 firstLead = leadOf(pending.front());
        const QDateTime ahead = now.addMSecs(firstLead);
        const QDateTime edge = ahead.addMSecs(1000 - ahead.time().msec()); // the next whole second
        const auto sendAt = [&](std::size_t j) { return edge.addMSecs(-leadOf(pending[j])); };
        WaitUntil(sendAt(0), wait);
        if (wait.Cancelled()) break;
        std::vector<int> clocks;
        for (const std::size_t k : pending)
            clocks.push_back(indexes[k]);
        // Asked before each frame but the first: it waits for that clock's
        // moment, and a frame that would leave a whole second late waits
        // for the next edge instead.
        std::size_t next = 1;
        const auto inTime = [&] {
            const QDateTime due = sendAt(next++);
            const QDateTime reading = WaitUntil(due, wait);
            return reading.msecsTo(due) > -1000 && !wait.Cancelled();
        };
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
            if (WriteOk(result.Status)) continue;
            TClockFailure failure{TClockFailure::TKind::Failed, result.Status,
                                  TimeSetError(result.Status), result.Cause};
            if (result.Status == HidStatus::CommError) {
                const THidDevice* device = ComHid->DevList()[std::size_t(clocks[j])].Device;
                if (device && (device->Gone() || !ComHid->StillAttached(device)))
                    failure.Kind = TClockFailure::TKind::Gone;
            }
            set.Status = std::move(failure);
        }
        pending = std::move(late);
    }
    for (const std::size_t k : pending)
        round[k].Status = TClockFailure{TClockFailure::TKind::Failed, HidStatus::CommError,
                                        TimeSetError(HidStatus::CommError),
                                        TranslateText(QStringLiteral("the setting was cancelled"))};
    Choose(chosenBefore);
    return round;
}

TClockResult<TClockOffset> TClockLink::MeasureOffset(int index, const TSecondEdgeWait& wait,
                                                     std::optional<double> expectedMs,
                                                     const std::function<void(const TDt&)>& shown) {
    if (!ComHid || index < 0 || index >= Serials.size()) return NoClock();
    Choose(index);
    QDateTime sending, sentAt;
    bool told = false;
    TDt lastShown{};
    ComHid->SetOnFrameSent([&](bool sent) { (sent ? sentAt : sending) = wait.Now(); });
    const TStampedRead read = [&]() -> TClockResult<TStampedTime> {
        sending = sentAt = {};
        const TClockResult<TDt> time = ReadTime();
        if (!time) return time.Failure();
        // The stamps come from the write itself; a reading of the PC clock
        // more between two readings would only space them further apart.
        if (!sending.isValid() || !sentAt.isValid()) sending = sentAt = wait.Now();
        if (shown && (!told || time.Value().sec != lastShown.sec)) {
            told = true;
            lastShown = time.Value();
            shown(lastShown);
        }
        return TStampedTime{time.Value(), sending, sentAt};
    };
    ComHid->SetFirstPollAtOnce(true);
    TClockResult<TClockOffset> measured = MeasureClockOffset(read, wait, expectedMs);
    ComHid->SetFirstPollAtOnce(false);
    ComHid->SetOnFrameSent({});
    return measured;
}

TClockResult<std::optional<qint64>> TClockLink::ClockOffset(int index,
                                                            const std::function<QDateTime()>& pc) {
    if (!ComHid || index < 0 || index >= Serials.size()) return NoClock();
    Choose(index);
    const TClockResult<TDt> read = ReadTime();
    if (!read) return read.Failure();
    return ClockOffsetSeconds(read.Value(), pc());
}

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
