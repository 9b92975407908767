#include "session/clocksession.h"

#include "link/clockparams.h"
#include "link/factoryblock.h"
#include "profiles/profile.h"
#include "session/clockchoice.h"
#include "session/failuretexts.h"
#include "session/secondedge.h"
#include "session/timesync.h"

#include <QThread>
#include <QTimer>

#include <utility>

TClockSession::TClockSession(Environment env, QObject* parent)
    : QObject(parent), Env(std::move(env)), Link(Env.MakeController, Env.PollClock) {
    if (!Env.Sleep) Env.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    Link.setParent(this);
    Timer1 = new QTimer(this);
    // Tests find the start-up and poll timer by this name.
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(false);
    // Coarse timers fire up to 5 % early; the poll is counted from the end
    // of the previous one.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(&Link, &TClockLink::ClocksListed, this, &TClockSession::DevicesEnumerated);
    connect(&Link, &TClockLink::ExchangeFailed, this, &TClockSession::ExchangeFailed);
}

TClockSession::~TClockSession() {
    // The link is a member: it must not be deleted as a child as well.
    Link.setParent(nullptr);
}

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
    if (IsEnding || Link.IsOpen()) return;
    ClearConnection();
    // The first scan lists the clocks before this returns, and the new
    // controller's own notice lists them once more shortly after.
    Link.Open(true);
}

void TClockSession::ClearConnection() {
    IsConnected = false;
    if (Facts.Offset || Facts.LastSet || !Facts.Unmeasured.isEmpty()) {
        Facts = {};
        emit TimeFactsChanged(Facts);
    }
    Timer1->stop();
    // A colour being picked belongs to the clock that is going away.
    PreviewAddress.reset();
    emit ConnectionCleared();
}

void TClockSession::ListAgainSoon() {
    if (RelistQueued) return;
    RelistQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            RelistQueued = false;
            if (!IsEnding) Link.Relist();
        },
        Qt::QueuedConnection);
}

void TClockSession::DevicesEnumerated() {
    if (IsEnding) return;
    const QString shownBefore = Serials.value(Chosen);
    // Unsaved changes live in the working copy of the clock that was shown;
    // a clock that went away takes them along. Told once, and "Save to clock"
    // then has nothing to save.
    if (IsChanged && Link.IndexOfInstance(ShownClock) < 0) {
        SetChanged(false);
        ShownClock = 0;
        emit ChangesLost(shownBefore);
    }
    ClearConnection();

    Serials = Link.Clocks();
    // The clock holding unsaved changes stays shown, even when the preferred
    // one has just come back.
    const int changedIndex = IsChanged ? Link.IndexOfInstance(ShownClock) : -1;
    Chosen = changedIndex >= 0 ? changedIndex
                               : PreferredClockIndex(Serials, PreferredSerial, shownBefore);
    emit ClocksChanged(Serials, Chosen);
    if (Chosen >= 0) ConnectChosenClock();
}

void TClockSession::Choose(int index) {
    if (IsEnding || index < 0 || index >= Serials.size() || index == Chosen) return;
    Chosen = index;
    ConnectChosenClock();
}

void TClockSession::ConnectChosenClock() {
    ClearConnection();
    LastChosen = Serials.value(Chosen);
    Link.Choose(Chosen);
    TClockBlock block{{}, 0};
    if (const TClockStatus read = Link.ReadBlock(block); !read) {
        const TClockFailure& failure = read.Failure();
        switch (failure.Kind) {
        case TClockFailure::TKind::Gone:
            // Pulled out while it was being connected: a removal, not a
            // broken clock, whenever udev gets round to telling.
            ListAgainSoon();
            return;
        case TClockFailure::TKind::AccessDenied:
            // Not a broken clock but a missing permission: nothing is ended,
            // and the grant's device change connects it.
            emit AccessDenied(Serials.value(Chosen), Link.ChosenLocation());
            return;
        case TClockFailure::TKind::NoClock:
            return;
        case TClockFailure::TKind::Failed:
            break;
        }
        // The program ends after this message: nothing more happens here,
        // however many device changes arrive while it is shown.
        IsEnding = true;
        Timer1->stop();
        emit FatalRead(failure.Message);
        return;
    }
    ClockBlock = block;
    IsConnected = true;
    WriteFailureTold = false;
    // A fresh read clears the changed mark, but the clock that stayed
    // attached through a change of other devices still holds its changes.
    const uint64_t connected = Link.InstanceAt(Chosen);
    const bool sameClock = ShownClock == connected;
    ShownClock = connected;
    SetChanged(IsChanged && sameClock);
    // Changes kept through such a change still go back to the block read
    // before them.
    if (!IsChanged) Keep(ClockBlock);
    emit ClockConnected(ClockBlock);
    TakeRecords();
    StartPolling();
    MeasureSoon();
}

void TClockSession::TakeRecords() {
    const TClockTimeRecords records = Env.Records.Of(Serials.value(Chosen));
    Facts.LastSet = records.Last() ? std::optional<TTimeSetRecord>(*records.Last()) : std::nullopt;
    Facts.Drift = DriftOf(records.Sets);
    emit TimeFactsChanged(Facts);
}

TSecondEdgeWait TClockSession::EdgeWait() {
    TSecondEdgeWait wait;
    wait.Now = Env.Now;
    wait.Sleep = Env.Sleep;
    wait.Cancelled = [this] { return Cancelled.load(); };
    return wait;
}

void TClockSession::MeasureSoon() {
    if (!Env.MeasureOffsets || MeasureQueued) return;
    // A step of its own, between polls: the poll's slot stays the poll's.
    MeasureQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            MeasureQueued = false;
            MeasureOffset();
        },
        Qt::QueuedConnection);
}

void TClockSession::MeasureOffset() {
    if (!IsConnected || IsEnding || IsSettingTime) return;
    Timer1->stop();
    Facts.Measuring = true;
    emit TimeFactsChanged(Facts);
    // The time shown goes on while the clock is measured.
    const TClockResult<TClockOffset> measured =
        Link.MeasureOffset(Chosen, EdgeWait(), std::nullopt, [this](const TDt& shown) {
            Dt = shown;
            emit TimeRead(Dt);
        });
    Facts.Measuring = false;
    if (measured) {
        Facts.Offset = measured.Value();
        Facts.Unmeasured.clear();
    } else {
        Facts.Offset.reset();
        Facts.Unmeasured = measured.Failure().OneLine();
    }
    // Another program may have set the clock meanwhile: its records too.
    TakeRecords();
    if (!measured && measured.Gone()) {
        ListAgainSoon();
        return;
    }
    if (IsConnected) StartPolling();
}

bool TClockSession::FitsOffset(const TDt& shown, const QDateTime& before,
                               const QDateTime& after) const {
    if (!Facts.Offset) return true;
    const QDate date(shown.year, shown.month, shown.day);
    const QTime time(shown.hour, shown.min, shown.sec);
    if (!date.isValid() || !time.isValid()) return true;
    const qint64 clock = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // The second the clock should show somewhere between the two readings,
    // give or take the measurement's uncertainty.
    const double slack = Facts.Offset->UncertaintyMs + 1;
    const double from = double(WallTime(before).toMSecsSinceEpoch()) + Facts.Offset->Ms - slack;
    const double to = double(WallTime(after).toMSecsSinceEpoch()) + Facts.Offset->Ms + slack;
    return double(clock) + 1000 > from && double(clock) <= to;
}

void TClockSession::StartPolling() {
    if (IsSettingTime) return; // setting the time restarts the poll when its wait is over
    RunTimer(&TClockSession::PollTime, Env.PollIntervalMs);
}

void TClockSession::PollTime() {
    Timer1->stop();
    if (!IsConnected) return;
    const QDateTime before = Env.Now();
    const TClockResult<TDt> read = Link.ReadTime();
    if (!read) {
        // Polling stops; the view keeps the last time. A clock that has
        // gone is a device change.
        if (read.Gone()) ListAgainSoon();
        return;
    }
    Dt = read.Value();
    emit TimeRead(Dt);
    // A clock that shows another second than its offset says was set by
    // another program, or has been off all along: it is measured anew.
    if (Env.MeasureOffsets && !FitsOffset(Dt, before, Env.Now())) MeasureSoon();
    if (!IsSettingTime) Timer1->start();
}

void TClockSession::SetTimeAtNextSecond() {
    if (IsSettingTime || IsEnding || !Link.IsOpen()) return;
    IsSettingTime = true;
    Timer1->stop();
    emit SettingTimeChanged(true);

    // Wait for the edge of the next PC second, so the clock starts that
    // second together with the PC. The clock is open before the wait (a
    // failed poll may have closed it), so that after the edge only the
    // frame goes out. With measuring, the offset is measured before and
    // after, so that the setting lands and its record tells the drift.
    TClockStatus set = TClockFailure{TClockFailure::TKind::NoClock,
                                     HidStatus::CommError,
                                     TimeSetError(HidStatus::CommError),
                                     {}};
    if (IsConnected && Env.MeasureOffsets) {
        Facts.Measuring = true;
        emit TimeFactsChanged(Facts);
        const TClockSetOutcome outcome =
            SetClocksLanding(Link, Env.Records, TSetBy::Window, {Chosen}, EdgeWait()).front();
        set = outcome.Status;
        Facts.Measuring = false;
        if (outcome.Status && outcome.After) {
            Facts.Offset = outcome.After;
            Facts.Unmeasured.clear();
        }
        TakeRecords();
        if (outcome.Status && !Facts.Drift) Facts.Drift = outcome.Drift;
        emit TimeFactsChanged(Facts);
    } else if (IsConnected) {
        set = Link.SetTimeOfClocks({Chosen}, EdgeWait()).front().Status;
    }
    IsSettingTime = false;
    if (Cancelled) return;
    // The user asked for the setting: its failure is told, also when the
    // clock was pulled out meanwhile, and then that is a device change too.
    if (!set) emit TimeSetFailed(set.Failure().Message);
    if (set.Gone()) ListAgainSoon();
    emit SettingTimeChanged(false);
    // Polling resumes, also after a failed setting or a failed poll.
    if (IsConnected) StartPolling();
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

void TClockSession::WriteField(int address, TWidth width, uint32_t value,
                               const std::function<void()>& restore) {
    const TClockStatus written = Link.WriteField(address, width, value);
    if (!written) restore();
    AfterWrite(written, true, false);
}

void TClockSession::AfterWrite(const TClockStatus& written, bool changed, bool alwaysTell) {
    emit BlockChanged(ClockBlock);
    if (written) {
        WriteFailureTold = false;
        SetChanged(changed);
        return;
    }
    if (written.Gone()) {
        // The removal is told as such (its unsaved changes), not as a write.
        ListAgainSoon();
        return;
    }
    if (alwaysTell) WriteFailureTold = false;
    TellWriteFailure(written.Failure());
}

void TClockSession::TellWriteFailure(const TClockFailure& failure) {
    const bool tell = !WriteFailureTold;
    WriteFailureTold = true;
    emit WriteFailed(failure.Told(), tell);
}

void TClockSession::WriteRotation(int shownRotation) {
    if (!IsConnected) return;
    const uint8_t held = ClockBlock.Eep.led_offset;
    ClockBlock.Eep.led_offset = RotationToLedOffset(shownRotation);
    WriteField(EepAddr::led_offset, TWidth::TBYTE, ClockBlock.Eep.led_offset,
               [this, held] { ClockBlock.Eep.led_offset = held; });
}

void TClockSession::WriteBrightness(int level) {
    if (!IsConnected) return;
    const uint8_t held = ClockBlock.Eep.normal_level;
    ClockBlock.Eep.normal_level = static_cast<uint8_t>(level);
    WriteField(EepAddr::normal_level, TWidth::TBYTE, ClockBlock.Eep.normal_level,
               [this, held] { ClockBlock.Eep.normal_level = held; });
}

void TClockSession::WriteMinuteEffect(double seconds) {
    if (!IsConnected) return;
    const uint16_t held = ClockBlock.Eep.minute_time;
    ClockBlock.Eep.minute_time = MinuteTimeFromSeconds(seconds);
    WriteField(EepAddr::minute_time, TWidth::TWORD, ClockBlock.Eep.minute_time,
               [this, held] { ClockBlock.Eep.minute_time = held; });
}

void TClockSession::WriteOptions(const std::array<bool, 6>& options) {
    if (!IsConnected) return;
    const uint32_t held = ClockBlock.Eep.clk_flags;
    uint32_t flags = ClockBlock.Eep.clk_flags;
    for (std::size_t i = 0; i < OptionBits.size(); ++i)
        flags = WithFlag(flags, OptionBits[i].second, options[i]);
    ClockBlock.Eep.clk_flags = flags;
    WriteField(EepAddr::clk_flags, TWidth::TLONG, flags,
               [this, held] { ClockBlock.Eep.clk_flags = held; });
}

void TClockSession::SaveToClock(std::optional<TLightValues> dayValues) {
    // "Save to clock" keeps the changes of the clock shown; with none
    // connected there is nothing to keep, and that is a failure too.
    if (!IsConnected) {
        emit Saved(WriteError(HidStatus::CommError));
        return;
    }
    const TLightValues shown = LightValuesOf(ClockBlock.Eep);
    const TClockStatus saved = Link.SaveKeeping(ClockBlock, dayValues);
    // A write back that failed left the clock as bright as by day; the
    // night service takes that for a change by hand until the next switch.
    if (LightValuesOf(ClockBlock.Eep) != shown) emit BlockChanged(ClockBlock);
    if (saved) {
        Keep(ClockBlock);
        SetChanged(false);
        emit Saved({});
        return;
    }
    emit Saved(saved.Failure().Told());
    if (saved.Gone()) ListAgainSoon();
}

void TClockSession::Keep(const TClockBlock& block) {
    Kept = block;
    emit KeptBlockChanged(Kept);
}

void TClockSession::WriteWholeBlock(const TClockBlock& block, bool changed) {
    const TClockStatus written = Link.WriteParameters(block);
    // On a failure the window shows the block as it was again.
    if (written) ClockBlock = block;
    // The user asked for this one write: its failure is told, whatever
    // went before.
    AfterWrite(written, changed, true);
}

void TClockSession::DiscardChanges() {
    if (!IsConnected || !IsChanged) return;
    WriteWholeBlock(Kept, false);
}

void TClockSession::LoadFactoryValues() {
    if (!IsConnected) return;
    TClockBlock factory = ClockBlock;
    factory.Eep = WithFactoryValues(ClockBlock.Eep);
    WriteWholeBlock(factory, true);
}

void TClockSession::BeginColorPreview(int address) {
    if (!IsConnected) return;
    PreviewAddress = address;
    LastColor = ClockColor = static_cast<uint8_t>(ColorFieldAt(ClockBlock.Eep, address));
}

void TClockSession::PreviewColor(uint8_t code) {
    // Only a running preview (or its end) has a field to write to.
    if (!PreviewAddress || code == LastColor) return;
    const TClockStatus written = Link.WriteField(*PreviewAddress, TWidth::TWORD, code);
    if (!written) {
        // The next move to this code tries again.
        LastColor = ClockColor;
        if (written.Gone()) {
            PreviewAddress.reset();
            ListAgainSoon();
            return;
        }
        TellWriteFailure(written.Failure());
        return;
    }
    WriteFailureTold = false;
    SetChanged(true);
    LastColor = ClockColor = code;
}

void TClockSession::KeepPreviewedColor(uint8_t code) {
    if (!PreviewAddress) return;
    PreviewColor(code);
    if (!PreviewAddress) return; // the clock went away meanwhile
    // What the clock shows, even when the picked colour did not reach it.
    SetColorFieldAt(ClockBlock.Eep, *PreviewAddress, ClockColor);
    PreviewAddress.reset();
    emit BlockChanged(ClockBlock);
}

void TClockSession::RevertPreviewedColor(uint8_t code) {
    KeepPreviewedColor(code);
}

// --- Profiles ---

void TClockSession::SetRecentProfiles(const QStringList& entries) {
    ProfileFiles.Recent().SetEntries(entries);
}

TProfileFiles::TClockWrite TClockSession::ClockWrite() {
    return [this](const TClockBlock& loaded) -> TStatus {
        const TClockStatus written = Link.WriteParameters(loaded);
        if (written) return {};
        if (written.Gone()) ListAgainSoon();
        return TError{written.Failure().Told()};
    };
}

void TClockSession::SaveProfile(const QString& path) {
    const TStatus saved = ProfileFiles.Save(path, ClockBlock);
    TProfileOutcome outcome{TProfileOutcome::TAction::Saved, path, {}, {}};
    if (!saved) outcome.Error = saved.Error();
    outcome.Recent = ProfileFiles.Recent();
    emit ProfileDone(outcome);
}

void TClockSession::AfterLoad(TProfileOutcome outcome, const TStatus& loaded) {
    if (loaded) {
        // The clock holds the profile in its working copy: "Save to clock" keeps it.
        SetChanged(true);
        emit BlockChanged(ClockBlock);
    } else {
        outcome.Error = loaded.Error();
    }
    outcome.Recent = ProfileFiles.Recent();
    emit ProfileDone(outcome);
}

void TClockSession::LoadProfile(const QString& path) {
    TProfileOutcome outcome{TProfileOutcome::TAction::LoadedChosen, path, {}, {}};
    if (!IsConnected) return AfterLoad(outcome, TError{NoClockMessage()});
    AfterLoad(outcome, ProfileFiles.LoadChosen(path, ClockBlock, ClockWrite()));
}

void TClockSession::LoadRecentProfile(qsizetype index) {
    TProfileOutcome outcome{TProfileOutcome::TAction::LoadedPicked,
                            ProfileFiles.Recent().Entries().value(index),
                            {},
                            {}};
    if (!IsConnected) return AfterLoad(outcome, TError{NoClockMessage()});
    AfterLoad(outcome, ProfileFiles.LoadPicked(index, ClockBlock, ClockWrite()));
}
