#pragma once
// TClockSession: the window's connection to the chosen clock, without any
// window. It drives the clock link (session/clocklink.h) through the
// connection's life cycle (list the clocks, choose one, connect, read its
// block, poll its time, lose it, end on an unreadable block) and keeps what
// the window shows of it: the block, the time, the changed mark, the colour
// preview and the recent profiles.
//
// Each step runs to its end before the next one starts: no event loop runs
// inside a step, so a device change is handled between steps, and a step
// that finds its clock gone lists the clocks anew at once. The window runs
// the session on a thread of its own (session/sessionthread.h), so that a
// slow or silent clock never holds up the window; everything the window
// shows comes with the session's signals.

#include "clocknames/nightschedule.h"
#include "link/clockblock.h"
#include "link/clockproto.h"
#include "link/comhid.h"
#include "profiles/profilefiles.h"
#include "session/clocklink.h"
#include "session/offsetmeasure.h"
#include "session/timerecords.h"
#include "storage/result.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// How right the chosen clock is, as the window shows it: its offset as
// measured last, when it was last set and by whom, its drift.
struct TClockTimeFacts {
    bool Measuring = false; // a measurement runs now
    std::optional<TClockOffset> Offset;
    QString Unmeasured; // why the last measurement failed; empty when it did not
    std::optional<TTimeSetRecord> LastSet;
    std::optional<TDrift> Drift;
};

// What became of a profile the user saved or loaded.
struct TProfileOutcome {
    enum class TAction { Saved, LoadedChosen, LoadedPicked };
    TAction Action = TAction::Saved;
    QString Path;
    std::optional<TError> Error; // empty: it worked
    // The recent list afterwards, with what it knows of the settings file's
    // list, which closing merges with.
    TRecentFiles Recent;
};

class TClockSession : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Builds the HID controller: hidraw, or the simulated bus.
        TComHid::ControllerFactory MakeController;
        // The PC's local date and time.
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
        // Lets time pass for about `ms` milliseconds on the session's thread.
        std::function<void(int ms)> Sleep;
        // The link's pause between polls and the time bounding an exchange;
        // null: the real ones. Tests give one that steps, so an exchange
        // that times out does so at once. Not owned; outlives the session.
        TPollClock* PollClock = nullptr;
        // The wait between Start and the first device scan, and the time
        // poll's period. Tests shorten them; the program keeps these.
        int StartupDelayMs = 100;
        int PollIntervalMs = 200;
        // Whether the clock's offset is measured at the connection, after a
        // setting and whenever a poll finds the clock off what the last
        // measurement said. A measurement reads the clock for up to about a
        // second, between polls. Off unless asked for: a test's simulated
        // clock must follow its PC clock for it.
        bool MeasureOffsets = false;
        // Where the clocks' settings are recorded and read; nowhere unless given.
        TTimeRecords Records{{}, {}};
    };

    explicit TClockSession(Environment env, QObject* parent = nullptr);
    ~TClockSession() override;

    // --- Life cycle ---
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
    // so that it lands (session/timesync.h), and records the setting.
    void SetTimeAtNextSecond();
    // Measures how far the chosen clock is off; signals TimeFactsChanged
    // as it begins and when it ends.
    void MeasureOffset();
    // Ends a wait for the edge at once, from any thread: the program is
    // closing.
    void Cancel() { Cancelled = true; }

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
    const TClockTimeFacts& TimeFacts() const { return Facts; }
    const QStringList& Clocks() const { return Serials; }
    // The list's entry the session has chosen; -1 for none.
    int ChosenIndex() const { return Chosen; }
    // Whether the link to the clocks is made (Start has run).
    bool HasClock() const { return Link.IsOpen(); }
    // The profiles saved and loaded last, newest first.
    const TRecentFiles& RecentProfiles() const { return ProfileFiles.Recent(); }
    void SetRecentProfiles(const QStringList& entries);

    // --- Editing: each write goes to the clock at once and, when the clock
    // took it, sets the changed mark. A failed write leaves the block as the
    // clock holds it and signals WriteFailed. ---
    void WriteRotation(int shownRotation);
    void WriteBrightness(int level);
    void WriteMinuteEffect(double seconds);
    // The option bits in the order of OptionBits.
    void WriteOptions(const std::array<bool, 6>& options);
    // Makes the changes permanent on the clock; signals Saved. With
    // `dayValues`, the working copy holds the brightness and sensor of the
    // night and the clock is to power up with these instead: they are
    // written, the block saved, and the night's written back.
    void SaveToClock(std::optional<TLightValues> dayValues = std::nullopt);
    // Sets the changed mark, as a load into the clock does.
    void SetChanged(bool changed);
    // Writes the block as it was last read or saved back into the clock's
    // working copy and clears the changed mark; only while there are changes.
    void DiscardChanges();
    // Writes the factory's values into the clock's working copy and sets the
    // changed mark: "Save to clock" keeps them.
    void LoadFactoryValues();
    // The block as it was last read fresh from the clock or saved to it.
    const TClockBlock& KeptBlock() const { return Kept; }

    // A colour picker edits the colour field at `address`: every colour
    // previewed goes to the clock at once; at the end the picked colour is
    // kept or the starting one goes back. The field stays fixed while the
    // preview runs. At the end the block holds the colour the clock took
    // last. A clock that goes away ends the preview: nothing more is written.
    void BeginColorPreview(int address);
    void PreviewColor(uint8_t code);
    void KeepPreviewedColor(uint8_t code);
    void RevertPreviewedColor(uint8_t code);
    bool PreviewRunning() const { return PreviewAddress.has_value(); }

    // --- Profiles: a load writes the profile to the clock's working copy and
    // sets the changed mark. Each signals ProfileDone. ---
    void SaveProfile(const QString& path);
    void LoadProfile(const QString& path);
    // Loads the recent list's entry `index` (TProfileFiles::LoadPicked).
    void LoadRecentProfile(qsizetype index);

signals:
    // The view of the clock is to be cleared: no clock is connected now.
    void ConnectionCleared();
    // The attached clocks, with the entry chosen (-1: none).
    void ClocksChanged(const QStringList& serials, int chosen);
    // The chosen clock's block was read: its view can be shown.
    void ClockConnected(const TClockBlock& block);
    // The block changed otherwise: a field written, or put back when the
    // write failed, a colour picked, a profile loaded.
    void BlockChanged(const TClockBlock& block);
    void TimeRead(const TDt& time);
    // How right the chosen clock is changed: a measurement began or ended,
    // the clock was set, another clock was connected.
    void TimeFactsChanged(const TClockTimeFacts& facts);
    void ChangedMarkChanged(bool changed);
    // The block "Discard changes" goes back to: read fresh, or saved.
    void KeptBlockChanged(const TClockBlock& block);
    void SettingTimeChanged(bool setting);
    // The time could not be set, with the message to show.
    void TimeSetFailed(const QString& message);
    // A clock's block could not be read: the message is shown once, then
    // the program ends. Nothing else happens in this session afterwards.
    void FatalRead(const QString& message);
    // The chosen clock is attached but this user may not open it (`node`).
    // The session waits: a device change once access is granted connects it.
    void AccessDenied(const QString& serial, const QString& node);
    // A write of one field failed; the block holds the clock's value again.
    // `tell` only for the first failure after a write that succeeded (or a
    // new connection): a slider's steps make one message, not one each.
    void WriteFailed(const QString& message, bool tell);
    // "Save to clock" ended: `message` (with its cause) is empty when it worked.
    void Saved(const QString& message);
    // The clock with unsaved changes went away before they were saved.
    void ChangesLost(const QString& serial);
    void ProfileDone(const TProfileOutcome& outcome);
    // Every failed exchange, with its status word and the cause the system gave.
    void ExchangeFailed(uint16_t status, const QString& cause);

private:
    void DevicesEnumerated();
    void ClearConnection();
    void ConnectChosenClock();
    // A step found its clock gone: the clocks are listed anew once this
    // step has ended, whenever udev's notice comes.
    void ListAgainSoon();
    void StartPolling();
    // A measurement of the chosen clock after the step under way has ended.
    void MeasureSoon();
    // The chosen clock's last setting and drift from the records.
    void TakeRecords();
    // Whether a poll's reading of second `shown`, taken between the PC's
    // `before` and `after`, fits the offset measured last.
    bool FitsOffset(const TDt& shown, const QDateTime& before, const QDateTime& after) const;
    TSecondEdgeWait EdgeWait();
    void RunTimer(void (TClockSession::*step)(), int intervalMs);
    // Writes one field to the clock. Success sets the changed mark; a
    // failure puts `held` back with `restore` and tells it.
    void WriteField(int address, TWidth width, uint32_t value,
                    const std::function<void()>& restore);
    // What a write's outcome shows: the block as the clock holds it, the
    // changed mark set to `changed` on success, the clock's removal, or the
    // failure told (also after one told before, when `alwaysTell`).
    void AfterWrite(const TClockStatus& written, bool changed, bool alwaysTell);
    void TellWriteFailure(const TClockFailure& failure);
    // Writes the editable range of `block` to the clock's working copy, as
    // a profile load does; the changed mark is `changed` afterwards.
    void WriteWholeBlock(const TClockBlock& block, bool changed);
    void Keep(const TClockBlock& block);
    void AfterLoad(TProfileOutcome outcome, const TStatus& loaded);
    TProfileFiles::TClockWrite ClockWrite();

    Environment Env;
    QTimer* Timer1 = nullptr;
    TClockLink Link;
    TProfileFiles ProfileFiles;

    TClockBlock ClockBlock{{}, 0};
    TClockBlock Kept{{}, 0};
    TDt Dt{};
    QStringList Serials;
    int Chosen = -1;
    QString PreferredSerial;
    QString LastChosen;
    std::optional<int> PreviewAddress;
    uint8_t LastColor = 0;  // the code previewed last
    uint8_t ClockColor = 0; // the code the clock took last during the preview
    // The device whose block the session holds, while a clock is shown
    // (THidDevice::Instance): a device change that leaves it attached keeps
    // its changed mark.
    uint64_t ShownClock = 0;
    // A write failed and was told; the next failure is not told again until
    // a write succeeds.
    bool WriteFailureTold = false;
    bool RelistQueued = false;
    bool MeasureQueued = false;
    TClockTimeFacts Facts;

    bool IsConnected = false;
    bool IsEnding = false;
    bool IsChanged = false;
    bool IsSettingTime = false;
    std::atomic<bool> Cancelled{false};
};

Q_DECLARE_METATYPE(TClockBlock)
Q_DECLARE_METATYPE(TDt)
Q_DECLARE_METATYPE(TClockTimeFacts)
Q_DECLARE_METATYPE(TProfileOutcome)
