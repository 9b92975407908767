#pragma once
// TSessionThread: the clock session (session/clocksession.h) on a thread of
// its own, as the window drives it. The window calls it and reads it on its
// own thread and never waits on a clock: every call is a request that the
// session's thread carries out in the order the calls came, and what the
// session signals comes back queued, with the state it shows kept here.
//
// Requests never overlap and never change order. Two writes of the same
// field in a row that have not gone out yet are one: a slider dragged while
// the clock is slow skips values of its own field, never another field's
// write.
//
// The block kept here is the session's, with the edits the user has made
// and the session has not carried out yet laid over it: what the window
// shows after a colour picked or a field typed while the clock is slow is
// what the user set, and once the clock has answered, what it took.

#include "session/clocksession.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

class TSessionThread : public QObject {
    Q_OBJECT
public:
    explicit TSessionThread(TClockSession::Environment env, QObject* parent = nullptr);
    // Ends the session and its thread; a wait for the edge of a second and
    // transfers to simulated clocks end at once.
    ~TSessionThread() override;

    // --- Requests, in the order they are made ---
    void StartAfterDelay();
    void Choose(int index);
    void SetTimeAtNextSecond();
    void SetPreferredClock(const QString& serial);
    void WriteRotation(int shownRotation);
    void WriteBrightness(int level);
    void WriteMinuteEffect(double seconds);
    void WriteOptions(const std::array<bool, 6>& options);
    void SaveToClock(std::optional<TLightValues> dayValues = std::nullopt);
    void SetChanged(bool changed);
    void DiscardChanges();
    void LoadFactoryValues();
    void BeginColorPreview(int address);
    void PreviewColor(uint8_t code);
    void KeepPreviewedColor(uint8_t code);
    void RevertPreviewedColor(uint8_t code);
    void SaveProfile(const QString& path);
    void LoadProfile(const QString& path);
    void LoadRecentProfile(qsizetype index);
    void SetRecentProfiles(const QStringList& entries);
    // One time read, as the poll timer runs it.
    void PollTime();

    // --- What the session showed last ---
    bool Connected() const { return IsConnected; }
    bool Ending() const { return IsEnding; }
    bool Changed() const { return IsChanged; }
    bool SettingTime() const { return IsSettingTime; }
    const TClockBlock& Block() const { return ClockBlock; }
    const TDt& ClockTime() const { return Dt; }
    const TClockTimeFacts& TimeFacts() const { return Facts; }
    const QStringList& Clocks() const { return Serials; }
    int ChosenIndex() const { return Chosen; }
    bool HasClock() const { return Started; }
    bool PreviewRunning() const { return Previewing; }
    QString PreferredClock() const { return LastChosen; }
    const TRecentFiles& RecentProfiles() const { return Recent; }
    // Whether every request made has been carried out (its signals may
    // still be on their way).
    bool Idle() const { return Pending.load() == 0; }

    // The session's start-up and poll timer, for the tests that check
    // whether the poll runs. It belongs to the session's thread: only its
    // state may be read here.
    const QTimer* PollTimer() const;

    // How long a request may wait before the window shows that the clock
    // keeps it waiting.
    static constexpr int BusyAfterMs = 250;

signals:
    void ConnectionCleared();
    void ClocksChanged(const QStringList& serials, int chosen);
    void ClockConnected();
    void BlockChanged();
    void TimeRead();
    void TimeFactsChanged();
    void ChangedMarkChanged(bool changed);
    void SettingTimeChanged(bool setting);
    void TimeSetFailed(const QString& message);
    void FatalRead(const QString& message);
    void AccessDenied(const QString& serial, const QString& node);
    void WriteFailed(const QString& message, bool tell);
    void Saved(const QString& message);
    void ChangesLost(const QString& serial);
    void ProfileDone(const TProfileOutcome& outcome);
    void ExchangeFailed(uint16_t status, const QString& cause);
    // A request has waited for the clock longer than BusyAfterMs (true), or
    // every request is done (false).
    void BusyChanged(bool busy);

private:
    using TRun = std::function<void(TClockSession&)>;
    // What a request does to the block, as the user expects it to end.
    using TEdit = std::function<void(Teep&)>;
    // `field` > 0: a write of that field, which a write of the same field
    // right behind it replaces while neither has gone out.
    void Post(TRun run, int field = 0, TEdit edit = {});
    // On the session's thread: carries out the oldest request.
    void RunNext();
    void RequestStarted(uint64_t seq);
    void RequestDone(uint64_t seq);
    // The session's block as it signalled it last, with the edits still
    // waiting laid over it.
    void TakeBlock(const TClockBlock& block);
    void LayEditsOver();
    // The picked colour laid over the previewed field, as the picker ends.
    TEdit ColorEdit(uint8_t code);
    void ConnectSession();

    struct TRequest {
        uint64_t Seq;
        int Field;
        TRun Run;
    };
    struct TPendingEdit {
        uint64_t Seq;
        TEdit Apply;
        // The session's block signalled during the request holds its outcome.
        bool Reflected = false;
    };

    QThread Thread;
    // Lives on Thread; deleted there.
    TClockSession* Session = nullptr;
    // The controller the session made, so that closing can cut its
    // transfers short from this thread.
    std::shared_ptr<std::atomic<THidController*>> Controller;

    std::mutex QueueMutex;
    std::deque<TRequest> Queue;
    std::atomic<int> Pending{0};
    QTimer* BusyTimer = nullptr; // child of this
    bool IsBusy = false;

    bool IsConnected = false;
    bool IsEnding = false;
    bool IsChanged = false;
    bool IsSettingTime = false;
    bool Started = false;
    bool Previewing = false;
    bool TimeSetWaiting = false;   // a setting asked for has not ended yet
    TClockBlock ClockBlock{{}, 0}; // what the window shows
    TClockBlock SessionBlock{{}, 0};
    TClockBlock Kept{{}, 0}; // the block "Discard changes" goes back to
    // On this thread only: the edits of the requests not done, in order.
    std::deque<TPendingEdit> Edits;
    uint64_t NextSeq = 0;
    uint64_t Running = 0; // the request the session carries out now; 0: none
    std::optional<int> PreviewAddress;
    TDt Dt{};
    TClockTimeFacts Facts;
    QStringList Serials;
    int Chosen = -1;
    QString LastChosen;
    TRecentFiles Recent;
};
