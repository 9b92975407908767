#pragma once
// TClockSession: one clock as the program talks to it, without any window.
// It owns the link, the chosen clock's parameter block and time, the changed
// mark and the connection's life cycle (list the clocks, choose one, connect,
// read its block, poll its time, lose it, end on an unreadable block), and
// offers what a user does with a clock: set its time, write one field,
// preview a colour, save to the clock, save and load profiles.
//
// The main window shows what it signals and forwards the user's actions; the
// command-line tool drives the same operations without the event loop (Open,
// Select). Every exchange is synchronous on the calling thread. Where a step
// waits (clearing the view, a removed clock, the wait for the next second)
// pending messages are handled through Environment::PassPending, so a device
// change can arrive in the middle of a step; the generation counter tells
// the step that the connection it started with is gone.

#include "link/clockproto.h"
#include "link/comhid.h"
#include "profiles/profilefiles.h"
#include "storage/result.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// How many seconds the date and time a clock shows are ahead of the PC's
// reading `pc` (negative: behind), wall clock against wall clock; nothing
// when the clock shows an impossible date or a weekday that does not fit it.
std::optional<qint64> ClockOffsetSeconds(const TDt& shown, const QDateTime& pc);

// Writes the editable range of `block`, as far as the clock sent it, to the
// clock in one command (a profile loaded into it). Fails with "WRITE ERROR "
// and the status in eight hex digits.
TStatus WriteParameters(TComHid& hid, const TClockBlock& block);

class TClockSession : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Builds the HID controller: hidraw, or the simulated bus.
        TComHid::ControllerFactory MakeController;
        // The PC's local date and time.
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
        // Lets time pass for about `ms` milliseconds (the window keeps
        // handling messages meanwhile; a script simply sleeps).
        std::function<void(int ms)> Sleep;
        // The link's pause between polls and the time bounding an exchange;
        // null: the real ones. Tests give one that steps, so an exchange
        // that times out does so at once. Not owned; outlives the session.
        TPollClock* PollClock = nullptr;
        // Handles the messages waiting now (the window's event loop); a
        // script has none.
        std::function<void()> PassPending = [] {};
        // The wait between Start and the first device scan, and the time
        // poll's period. Tests shorten them; the program keeps these.
        int StartupDelayMs = 100;
        int PollIntervalMs = 200;
    };

    explicit TClockSession(Environment env, QObject* parent = nullptr);
    ~TClockSession() override;

    // --- Life cycle, as the window runs it ---
    // Scans the devices after the start-up delay (the window is on screen
    // first).
    void StartAfterDelay();
    // Makes the link and scans the devices now; the list arrives as
    // ClocksChanged and the preferred clock is connected.
    void Start();
    // The user picked entry `index` of the list; the clock shown already is
    // not connected again.
    void Choose(int index);
    // One time read; the poll timer calls it while a clock is connected.
    void PollTime();
    // Sets the clock's time from the PC at the edge of the next PC second,
    // handling messages meanwhile; a failure is signalled as TimeSetFailed.
    void SetTimeAtNextSecond();

    // --- The preferred clock ---
    // The serial number the settings keep: the clock to connect when it is
    // attached.
    void SetPreferredClock(const QString& serial);
    // What to keep for the next start: the clock connected last, or the
    // preferred one before any was connected, so unplugging does not forget it.
    QString PreferredClock() const { return LastChosen; }

    // --- State ---
    bool Connected() const { return IsConnected; }
    // Whether a failed parameter read has ended the program.
    bool Ending() const { return IsEnding; }
    // Whether parameters were changed and not yet saved to the clock.
    bool Changed() const { return IsChanged; }
    bool SettingTime() const { return IsSettingTime; }
    // The chosen clock's block, and how much of it the clock sent: a field
    // beyond that is neither shown nor saved nor written back.
    const TClockBlock& Block() const { return ClockBlock; }
    const TDt& ClockTime() const { return Dt; }
    const QStringList& Clocks() const { return Serials; }
    // The list's entry the session has chosen; -1 for none.
    int ChosenIndex() const { return Chosen; }
    // Counts how often the connection was cleared: a caller that let
    // messages be handled compares it to see that the clock went away meanwhile.
    unsigned Generation() const { return ViewGeneration; }
    // Whether the link to the clocks is made (Start or Open has run): only
    // then can a profile go to a clock.
    bool HasClock() const { return ComHid != nullptr; }
    // The profiles saved and loaded last, newest first, as the window's list
    // shows them and the settings keep them.
    TRecentFiles& RecentProfiles() { return ProfileFiles.Recent(); }

    // --- Editing: each write goes to the clock at once and, when the clock
    // took it, sets the changed mark. A failed write leaves the block as the
    // clock holds it and signals WriteFailed. ---
    void WriteRotation(int shownRotation);
    void WriteBrightness(int level);
    void WriteMinuteEffect(double seconds);
    // The option bits in the order of OptionBits.
    void WriteOptions(const std::array<bool, 6>& options);
    // Makes the changes permanent on the clock; the failure holds the status
    // word's text.
    TStatus SaveToClock();
    // `message` of an exchange that has just failed, with the cause the
    // system gave on a line of its own.
    QString WithCause(const QString& message) const;
    // Sets the changed mark, as a load into the clock does.
    void SetChanged(bool changed);

    // A colour picker edits the colour field at `address`: every colour
    // previewed goes to the clock at once; at the end the picked colour is
    // kept or the starting one goes back. The field stays fixed while the
    // preview runs, whatever else happens meanwhile. At the end the block
    // holds the colour the clock took last.
    void BeginColorPreview(int address);
    void PreviewColor(uint8_t code);
    void KeepPreviewedColor(uint8_t code);
    void RevertPreviewedColor(uint8_t code);
    // The clock went away during the preview: nothing is written.
    void AbandonColorPreview();
    bool PreviewRunning() const { return PreviewAddress.has_value(); }

    // --- Profiles: a load writes the profile to the clock's working copy and
    // sets the changed mark. ---
    TStatus SaveProfile(const QString& path);
    TStatus LoadProfile(const QString& path);
    // Loads the recent list's entry `index` (TProfileFiles::LoadPicked).
    TStatus LoadRecentProfile(qsizetype index);

    // --- Without the event loop (the command-line tool) ---
    // Makes the link and scans once; no timer, no later device changes.
    void Open();
    // Chooses the clock with this serial number (letter case ignored), or
    // the only one; the failure names the attached clocks.
    TStatus Select(const QString& serial);
    // Reads the chosen clock's block.
    TStatus ReadBlock();
    // Reads the chosen clock's time into ClockTime().
    TStatus ReadTime();
    // Sets the chosen clock's time at the next second edge, without handling
    // messages; the failure holds the status word's text.
    TStatus SetTimeNow();
    // The device's version number, as the list reports it; 0 when unknown.
    uint16_t ClockVersion(int index) const;

    // --- Every attached clock at once (sync) ---
    // Reads the time of the list's entry `index` and compares the date and
    // time it shows with the PC's: how many seconds the clock is ahead
    // (negative: behind). A clock showing an impossible date or the wrong
    // weekday is as far off as can be. The clock stays chosen.
    TResult<qint64> ClockOffset(int index);
    // Opens every clock of these list entries, waits for the edge of the
    // next PC second and gives them all the time of that edge at once (the
    // frame to each, then the answers): every clock starts the same second
    // together with the PC. Should the PC's second have moved on before a
    // clock's frame went out (another program held it), that clock waits for
    // the next edge instead of getting a time already past. One outcome per
    // clock, in the order given; a failure holds the status word's text.
    struct TTimeSet {
        TStatus Status;
        QDateTime At;  // the PC time the clock was given
        QString Cause; // a failure in words (FailureWords)
    };
    using TTimeSetRound = std::vector<TTimeSet>;
    TTimeSetRound SetTimeOfClocks(const std::vector<int>& indexes);
    // Lists the attached clocks again (one may have been plugged in since
    // Open) and gives the list entries of the clocks not listed before in
    // this session.
    std::vector<int> ListAgain();
    // The last failed exchange in words (FailureWords).
    QString LastFailureWords() const;

signals:
    // The view of the clock is to be cleared: no clock is connected now.
    // Emitted before pending messages are handled, so the cleared view is
    // painted at once.
    void ConnectionCleared();
    // The attached clocks, with the entry chosen (-1: none).
    void ClocksChanged(const QStringList& serials, int chosen);
    // The chosen clock's block was read: its view can be shown.
    void ClockConnected();
    void TimeRead();
    void ChangedMarkChanged(bool changed);
    void SettingTimeChanged(bool setting);
    // The time could not be set, with the message to show.
    void TimeSetFailed(const QString& message);
    // A clock's block could not be read: the message is shown once, then
    // the program ends (ProgramEnd).
    void FatalRead(const QString& message);
    // The chosen clock is attached but this user may not open it (`node`).
    // The session waits: a device change once access is granted connects it.
    void AccessDenied(const QString& serial, const QString& node);
    // A write of one field failed; the block holds the clock's value again.
    // `tell` only for the first failure after a write that succeeded (or a
    // new connection): a slider's steps make one message, not one each.
    void WriteFailed(const QString& message, bool tell);
    // The clock with unsaved changes went away before they were saved.
    void ChangesLost(const QString& serial);
    void ProgramEnd(int code);
    // Every failed exchange, with its status word and the cause the system gave.
    void ExchangeFailed(uint16_t status, const QString& cause);

private:
    void MakeLink();
    // Takes the link's list into Serials; notes the clocks seen.
    void TakeList();
    void DevicesEnumerated();
    void ClearConnection();
    void ConnectChosenClock();
    // Reads the chosen clock's block; false when it failed, with
    // ReadFailure telling a removal or a closed node from an unreadable block.
    bool ReadParameters();
    bool ChosenClockGone();
    // The list entry of `device` when it is still attached; -1 otherwise.
    int AttachedIndex(const THidDevice* device) const;
    void StartPolling();
    void RunTimer(void (TClockSession::*step)(), int intervalMs);
    // Writes one field to the clock; the status word. Success sets the
    // changed mark; a failure leaves the block to the caller, which puts the
    // clock's value back before TellWriteFailure.
    uint16_t WriteField(int address, TWidth width, uint32_t value);
    void TellWriteFailure(uint16_t status);
    TStatus AfterLoad(const TStatus& loaded);
    void EndProgram();

    Environment Env;
    QTimer* Timer1 = nullptr;
    std::unique_ptr<TComHid> ComHid;
    TProfileFiles ProfileFiles;

    TClockBlock ClockBlock{{}, 0};
    TDt Dt{};
    TAnswer Answer{};
    QStringList Serials;
    std::vector<uint64_t> SeenClocks; // THidDevice::Instance of every clock listed
    int Chosen = -1;
    QString PreferredSerial;
    QString LastChosen;
    std::optional<int> PreviewAddress;
    uint8_t LastColor = 0;  // the code previewed last
    uint8_t ClockColor = 0; // the code the clock took last during the preview
    // The device whose block the session holds, while a clock is shown: a
    // device change that leaves it attached keeps its changed mark.
    THidDevice* ShownDevice = nullptr;
    // A write failed and was told; the next failure is not told again until
    // a write succeeds.
    bool WriteFailureTold = false;

    bool IsConnected = false;
    bool IsEnding = false;
    bool IsChanged = false;
    bool IsSettingTime = false;
    // Set by ReadParameters when its read failed: why.
    enum class TReadFailure { None, ClockGone, AccessDenied, Unreadable };
    TReadFailure ReadFailure = TReadFailure::None;
    unsigned ViewGeneration = 0;
};
