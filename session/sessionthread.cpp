/*
 * Turns calls on the window's thread into requests that run one at a time on the session's thread.
 * Post puts a request into the queue under QueueMutex and posts one RunNext to the session, which
 * takes the oldest request and runs it. RequestStarted and RequestDone come back queued around
 * whatever the session signals meanwhile, so TakeBlock can tell which request a block belongs to.
 * Apart from the queue, Pending and the controller slot, the state kept here is touched on this
 * object's own thread alone and needs no lock. ClockBlock is derived: change SessionBlock or
 * Edits, then call LayEditsOver.
 */
#include "session/sessionthread.h"

#include "link/clockparams.h"
#include "link/factoryblock.h"

#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace {

// Fields of the block are 0..39: a write's key is its address, above 0.
int FieldKey(int address) {
    // Post takes 0 as "not a field write", so address 0 must become 1; address 39 becomes 40, well
    // below PreviewKey.
    return address + 1;
}
// The colour previewed is one field too, whatever its address.
constexpr int PreviewKey = 1000;

} // namespace

TSessionThread::TSessionThread(TClockSession::Environment env, QObject* parent)
    : QObject(parent), Controller(std::make_shared<std::atomic<THidController*>>(nullptr)) {
    // Arguments of a queued signal are copied through Qt's meta type system, so these types are
    // registered before the session can signal across threads.
    qRegisterMetaType<TClockBlock>();
    qRegisterMetaType<TDt>();
    qRegisterMetaType<TClockTimeFacts>();
    qRegisterMetaType<TProfileOutcome>();
    qRegisterMetaType<uint16_t>("uint16_t");
    // The slot gets only a plain pointer, for the destructor to reach the controller from this
    // thread; ownership passes on to whoever called MakeController. The lambda shares the slot, so
    // it stays valid as long as either side holds it.
    env.MakeController = [make = std::move(env.MakeController), slot = Controller] {
        std::unique_ptr<THidController> made = make();
        slot->store(made.get());
        return made;
    };
    // Made without a parent, because Qt does not move an object that has one to another thread.
    Session = new TClockSession(std::move(env));
    Session->moveToThread(&Thread);
    Thread.setObjectName(QStringLiteral("clock session"));
    BusyTimer = new QTimer(this);
    BusyTimer->setSingleShot(true);
    BusyTimer->setInterval(BusyAfterMs);
    connect(BusyTimer, &QTimer::timeout, this, [this] {
        // The session's thread lowers Pending before RequestDone stops the timer here, so a
        // timeout can find nothing left to wait for.
        if (Pending.load() == 0 || IsBusy) return;
        IsBusy = true;
        emit BusyChanged(true);
    });
    // Connected before the thread starts, so no signal of the session is missed.
    ConnectSession();
    Thread.start();
}

// The order matters: first the queue is emptied, then the running request is cut short, then the
// deletion is posted behind it. RunNext calls still posted find an empty queue and return. Waiting
// for the thread at the end keeps this object alive while the running request still uses it.
TSessionThread::~TSessionThread() {
    // Nothing the session still signals reaches the window that is closing.
    disconnect(Session, nullptr, this, nullptr);
    {
        // What the user asked for and has not gone out is dropped with the window.
        const std::lock_guard lock(QueueMutex);
        Queue.clear();
    }
    // Called directly from this thread: a queued call would only arrive after the request it is
    // meant to end.
    Session->Cancel();
    if (THidController* controller = Controller->load()) controller->Abandon();
    // The session is deleted on the thread it lives on, where its timers have to be stopped, and
    // the thread's event loop ends right after.
    QMetaObject::invokeMethod(
        Session,
        [session = Session] {
            delete session;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    Thread.wait();
}

void TSessionThread::ConnectSession() {
    TClockSession* s = Session;
    // Each signal updates what is kept here before the window hears of it.
    connect(s, &TClockSession::ConnectionCleared, this, [this] {
        IsConnected = false;
        Previewing = false;
        // Without an address, a preview ended after this lays no colour over the block of another
        // clock.
        PreviewAddress.reset();
        emit ConnectionCleared();
    });
    connect(s, &TClockSession::ClocksChanged, this, [this](const QStringList& serials, int chosen) {
        Serials = serials;
        Chosen = chosen;
        // With no clock chosen the index is negative, and LastChosen keeps the serial chosen
        // before.
        if (chosen >= 0) LastChosen = serials.value(chosen);
        emit ClocksChanged(serials, chosen);
    });
    connect(s, &TClockSession::ClockConnected, this, [this](const TClockBlock& block) {
        TakeBlock(block);
        IsConnected = true;
        emit ClockConnected();
    });
    connect(s, &TClockSession::BlockChanged, this, [this](const TClockBlock& block) {
        TakeBlock(block);
        emit BlockChanged();
    });
    connect(s, &TClockSession::TimeRead, this, [this](const TDt& time) {
        Dt = time;
        emit TimeRead();
    });
    connect(s, &TClockSession::TimeFactsChanged, this, [this](const TClockTimeFacts& facts) {
        Facts = facts;
        emit TimeFactsChanged();
    });
    connect(s, &TClockSession::ChangedMarkChanged, this, [this](bool changed) {
        IsChanged = changed;
        emit ChangedMarkChanged(changed);
    });
    // No signal goes on to the window: the kept block only serves DiscardChanges, as the edit it
    // lays over.
    connect(s, &TClockSession::KeptBlockChanged, this,
            [this](const TClockBlock& block) { Kept = block; });
    connect(s, &TClockSession::SettingTimeChanged, this, [this](bool setting) {
        IsSettingTime = setting;
        emit SettingTimeChanged(setting);
    });
    connect(s, &TClockSession::FatalRead, this, [this](const QString& message) {
        IsEnding = true;
        IsConnected = false;
        emit FatalRead(message);
    });
    connect(s, &TClockSession::ProfileDone, this, [this](const TProfileOutcome& outcome) {
        Recent = outcome.Recent;
        emit ProfileDone(outcome);
    });
    // These change nothing kept here and pass straight on as this object's own signals.
    connect(s, &TClockSession::TimeSetFailed, this, &TSessionThread::TimeSetFailed);
    connect(s, &TClockSession::AccessDenied, this, &TSessionThread::AccessDenied);
    connect(s, &TClockSession::WriteFailed, this, &TSessionThread::WriteFailed);
    connect(s, &TClockSession::Saved, this, &TSessionThread::Saved);
    connect(s, &TClockSession::ChangesLost, this, &TSessionThread::ChangesLost);
    connect(s, &TClockSession::ExchangeFailed, this, &TSessionThread::ExchangeFailed);
}

// Only the last request in the queue can be replaced, which is what keeps the order. Brightness 3,
// 4, 5 in a row while the clock is slow end as one write of 5; brightness, rotation, brightness
// stay three requests. A request with field 0 is never merged and also separates the writes on
// either side of it.
void TSessionThread::Post(TRun run, int field, TEdit edit) {
    {
        const std::lock_guard lock(QueueMutex);
        if (field > 0 && !Queue.empty() && Queue.back().Field == field) {
            // The write waiting behind has not gone out: the newer value
            // takes its place in the queue.
            Queue.back().Run = std::move(run);
            // The replaced request keeps its Seq, so the newer edit takes over the older one's
            // place and RequestDone drops it at the right moment. The Seq check matters because a
            // waiting request may have no edit.
            if (edit && !Edits.empty() && Edits.back().Seq == Queue.back().Seq)
                Edits.back().Apply = std::move(edit);
            LayEditsOver();
            // The waiting request is already counted in Pending and has its RunNext posted; doing
            // either again would leave one too many.
            return;
        }
        // The first Seq is 1, which leaves 0 free to mean "none" in Running.
        Queue.push_back({++NextSeq, field, std::move(run)});
    }
    if (edit) {
        Edits.push_back({NextSeq, std::move(edit)});
        LayEditsOver();
    }
    ++Pending;
    // A timer already running is not restarted, so steady new requests cannot keep pushing the
    // busy sign back.
    if (!BusyTimer->isActive() && !IsBusy) BusyTimer->start();
    QMetaObject::invokeMethod(
        Session, [this] { RunNext(); }, Qt::QueuedConnection);
}

void TSessionThread::RunNext() {
    TRequest request;
    {
        // The lock covers only the taking, not the run, so Post on the window's thread does not
        // wait for an exchange with the clock.
        const std::lock_guard lock(QueueMutex);
        if (Queue.empty()) return;
        request = std::move(Queue.front());
        Queue.pop_front();
    }
    // What the session signals while it carries the request out arrives
    // between these two, so the block it signals is known to hold the
    // request's outcome.
    const uint64_t seq = request.Seq;
    QMetaObject::invokeMethod(
        this, [this, seq] { RequestStarted(seq); }, Qt::QueuedConnection);
    request.Run(*Session);
    // Lowered before RequestDone is posted, so that the last RequestDone finds 0 and ends the busy
    // state.
    --Pending;
    QMetaObject::invokeMethod(
        this, [this, seq] { RequestDone(seq); }, Qt::QueuedConnection);
}

void TSessionThread::RequestStarted(uint64_t seq) {
    Running = seq;
}

// Edits are in rising Seq order, so those done are at the front. If the session signalled no block
// with the new value, as after a failed write, dropping the edit brings the last signalled value
// back into view.
void TSessionThread::RequestDone(uint64_t seq) {
    Running = 0;
    if (!Edits.empty() && Edits.front().Seq <= seq) {
        while (!Edits.empty() && Edits.front().Seq <= seq)
            Edits.pop_front();
        LayEditsOver();
    }
    if (Pending.load() > 0) return;
    BusyTimer->stop();
    if (!IsBusy) return;
    IsBusy = false;
    emit BusyChanged(false);
}

// The edit of the running request is marked so that it no longer covers what the clock really
// took. Edits of later requests still apply. A block signalled outside a request finds Running at
// 0, which matches no edit.
void TSessionThread::TakeBlock(const TClockBlock& block) {
    SessionBlock = block;
    for (TPendingEdit& edit : Edits)
        if (edit.Seq == Running) edit.Reflected = true;
    LayEditsOver();
}

// Starts from the session's block each time, so an edit dropped or replaced leaves no trace; edits
// apply in request order, so the later one wins on the same field.
void TSessionThread::LayEditsOver() {
    ClockBlock = SessionBlock;
    for (const TPendingEdit& edit : Edits)
        if (!edit.Reflected) edit.Apply(ClockBlock.Eep);
}

// Found by its object name; null if the session has no such child.
const QTimer* TSessionThread::PollTimer() const {
    return Session->findChild<QTimer*>(QStringLiteral("Timer1"));
}

void TSessionThread::StartAfterDelay() {
    Started = true;
    Post([](TClockSession& s) { s.StartAfterDelay(); });
}

// The choice shows at once, before the session confirms it through ClocksChanged. An index out of
// range changes nothing here but still goes to the session.
void TSessionThread::Choose(int index) {
    if (index >= 0 && index < Serials.size() && index != Chosen) {
        Chosen = index;
        LastChosen = Serials.value(index);
    }
    Post([index](TClockSession& s) { s.Choose(index); });
}

void TSessionThread::SetTimeAtNextSecond() {
    // A second press before the first setting has even begun sets nothing
    // twice.
    if (IsSettingTime || TimeSetWaiting) return;
    TimeSetWaiting = true;
    Post([this](TClockSession& s) {
        s.SetTimeAtNextSecond();
        // Cleared on this thread once the setting has returned. The flag covers the time before
        // SettingTimeChanged arrives, when IsSettingTime is still false.
        QMetaObject::invokeMethod(
            this, [this] { TimeSetWaiting = false; }, Qt::QueuedConnection);
    });
}

void TSessionThread::SetPreferredClock(const QString& serial) {
    LastChosen = serial;
    Post([serial](TClockSession& s) { s.SetPreferredClock(serial); });
}

void TSessionThread::WriteRotation(int shownRotation) {
    Post([shownRotation](TClockSession& s) { s.WriteRotation(shownRotation); },
         FieldKey(EepAddr::led_offset),
         [shownRotation](Teep& eep) { eep.led_offset = RotationToLedOffset(shownRotation); });
}

void TSessionThread::WriteBrightness(int level) {
    Post([level](TClockSession& s) { s.WriteBrightness(level); }, FieldKey(EepAddr::normal_level),
         [level](Teep& eep) { eep.normal_level = static_cast<uint8_t>(level); });
}

void TSessionThread::WriteMinuteEffect(double seconds) {
    Post([seconds](TClockSession& s) { s.WriteMinuteEffect(seconds); },
         FieldKey(EepAddr::minute_time),
         [seconds](Teep& eep) { eep.minute_time = MinuteTimeFromSeconds(seconds); });
}

// All six options share one field and each write carries all of them, so a newer write can replace
// a waiting one without losing a change. The order of `options` must be that of OptionBits.
void TSessionThread::WriteOptions(const std::array<bool, 6>& options) {
    Post([options](TClockSession& s) { s.WriteOptions(options); }, FieldKey(EepAddr::clk_flags),
         [options](Teep& eep) {
             for (std::size_t i = 0; i < OptionBits.size(); ++i)
                 eep.clk_flags = WithFlag(eep.clk_flags, OptionBits[i].second, options[i]);
         });
}

void TSessionThread::SaveToClock(std::optional<TLightValues> dayValues) {
    Post([dayValues](TClockSession& s) { s.SaveToClock(dayValues); });
}

void TSessionThread::SetChanged(bool changed) {
    IsChanged = changed;
    Post([changed](TClockSession& s) { s.SetChanged(changed); });
}

void TSessionThread::DiscardChanges() {
    // Without changes of a connected clock the session does nothing, and the
    // window shows nothing else either.
    TEdit edit;
    // The kept block is copied now, and replaces the whole Eep, so edits still waiting from before
    // vanish from view too.
    if (IsConnected && IsChanged) edit = [kept = Kept.Eep](Teep& eep) { eep = kept; };
    Post([](TClockSession& s) { s.DiscardChanges(); }, 0, std::move(edit));
}

void TSessionThread::LoadFactoryValues() {
    TEdit edit;
    if (IsConnected) edit = [](Teep& eep) { eep = WithFactoryValues(eep); };
    Post([](TClockSession& s) { s.LoadFactoryValues(); }, 0, std::move(edit));
}

void TSessionThread::BeginColorPreview(int address) {
    Previewing = IsConnected;
    PreviewAddress = address;
    Post([address](TClockSession& s) { s.BeginColorPreview(address); });
}

// Has no edit: the block shown keeps the field's value during the preview, and only the colour
// that ends it is laid over.
void TSessionThread::PreviewColor(uint8_t code) {
    Post([code](TClockSession& s) { s.PreviewColor(code); }, PreviewKey);
}

void TSessionThread::KeepPreviewedColor(uint8_t code) {
    Previewing = false;
    Post([code](TClockSession& s) { s.KeepPreviewedColor(code); }, 0, ColorEdit(code));
}

void TSessionThread::RevertPreviewedColor(uint8_t code) {
    Previewing = false;
    Post([code](TClockSession& s) { s.RevertPreviewedColor(code); }, 0, ColorEdit(code));
}

// Takes the address out as it reads it, so one preview yields one edit. Without an address the
// result is empty, and Post then records no edit.
TSessionThread::TEdit TSessionThread::ColorEdit(uint8_t code) {
    if (!PreviewAddress) return {};
    return [address = *std::exchange(PreviewAddress, std::nullopt), code](Teep& eep) {
        SetColorFieldAt(eep, address, code);
    };
}

void TSessionThread::SaveProfile(const QString& path) {
    Post([path](TClockSession& s) { s.SaveProfile(path); });
}

void TSessionThread::LoadProfile(const QString& path) {
    Post([path](TClockSession& s) { s.LoadProfile(path); });
}

void TSessionThread::LoadRecentProfile(qsizetype index) {
    Post([index](TClockSession& s) { s.LoadRecentProfile(index); });
}

// Kept at once, and replaced by the session's list with the next ProfileDone.
void TSessionThread::SetRecentProfiles(const QStringList& entries) {
    Recent.SetEntries(entries);
    Post([entries](TClockSession& s) { s.SetRecentProfiles(entries); });
}

void TSessionThread::PollTime() {
    Post([](TClockSession& s) { s.PollTime(); });
}
