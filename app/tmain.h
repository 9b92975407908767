#pragma once
// TMain: the main window. Connects the chosen clock, shows its time live,
// sets it from the PC and edits its parameter block. Its code is split by
// concern: tmain.cpp (construction and layout), tmain_connection.cpp (the
// clock list, connection and time), tmain_config.cpp (parameter editing),
// tmain_profiles.cpp (profile files and the recent list).
// The rules behind what it shows and writes live in link/clockparams.h;
// this class shows and forwards. Tests find its controls by object name.

#include "link/clockproto.h"
#include "link/comhid.h"
#include "profiles/profilefiles.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TAbout;
class TClickLabel;
class TDebug;
class TLanguageIcons;
class TToolkitLanguage;
class TWindowPlacement;
class TDropDownComboBox;
class TMsgBox;
class TSetColor;

class TMain : public QWidget {
    Q_OBJECT
public:
    // What a file dialog is opened with. The chosen path comes back; empty
    // when the user cancelled.
    struct FileDialogRequest {
        QString Title;
        QString Folder;   // opened in this folder; empty: the dialog's own choice
        QString FileName; // proposed file; empty: none
        QString Filter;   // the one file type offered
        QString DefaultSuffix;
    };
    using FileDialog = std::function<QString(QWidget* parent, const FileDialogRequest&)>;

    struct Environment {
        // Builds the HID controller when the link is set up.
        TComHid::ControllerFactory MakeController;
        // The PC's local date and time.
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
        // Lets pending messages be handled for about `ms` milliseconds.
        std::function<void(int ms)> Sleep;
        // The standard open and save dialogs (QFileDialog unless given). The
        // save dialog asks before a file is overwritten.
        FileDialog AskOpenFile;
        FileDialog AskSaveFile;
        // The settings file; empty: beside the program, or in the user's
        // configuration folder when the program's folder cannot be written.
        QString SettingsFile;
        // The command line, program name first (the developer copy mode).
        QStringList Arguments;
        // Whether a development session runs on this desktop.
        std::function<bool()> DevEnvironmentRunning;
        // The wait between the window appearing and the first device scan,
        // and the time poll's period. Tests shorten them; the program keeps
        // these.
        int StartupDelayMs = 100;
        int PollIntervalMs = 200;
    };

    explicit TMain(Environment env, QWidget* parent = nullptr);
    ~TMain() override;

    static constexpr int VersionMajor = 13;
    static constexpr int VersionMinor = 5;

    // --- Device connection ---
    void Startup();
    void ClearDeviceView();
    void EnableClockView();
    void DevicesEnumerated();
    void cbHidDropDown();
    void cbHidChange();
    bool ReadParameters();
    void PollTime();
    void LabDateDblClick();
    void ButClockSetClick();
    void ButExitClick();
    // The about button: shows the about box modally.
    void ButInfoClick();

    // --- Configuration editing ---
    void ShowParameters();
    void SetChanged(bool changed);
    void ChangeColor(uint8_t code);
    void PanColorClick(int tag);
    void spinRotationChange();
    void chkFlagsClick();
    void chkSensorClick();
    void spinBrightChange();
    void spinMinuteChange();
    void ButSaveClick();

    // --- Language ---
    // The language list's change: the chosen language for every window.
    void cbLangChange();

    // --- Profiles ---
    // Loads the profile into the block and the clock and shows it; false
    // after the reason was shown. The recent list stays as it is.
    bool LoadProfile(const QString& path);
    // Writes the block's whole editable range to the clock; on success the
    // parameters count as changed.
    TStatus WriteParameters();
    // Puts the path at the top of the recent list and shows it selected.
    void AddRecentFile(const QString& path);
    void butSaveProfileClick();
    void butLoadProfileClick();
    void cbFilesChange();
    void cbFilesDropDown();

    // Whether a clock is connected (its block read and its time polled).
    bool Connected() const { return IsConnected; }
    // Whether a failed parameter read has ended the program.
    bool Ending() const { return IsEnding; }
    // Whether parameters were changed and not yet saved to the clock.
    bool Changed() const { return IsChanged; }
    // The chosen clock's parameter block as the window holds it.
    const Teep& Block() const { return Eep; }
    int BlockSent() const { return EepSent; }
    // The debug log window, which --debug shows beside this one.
    TDebug& DebugWindow() const { return *Debug; }

signals:
    // The program is to end with this exit code (a clock's block could not
    // be read). The window's close handling does not run.
    void ProgramEnd(int code);
    // The window has closed; the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One row of the colour table: panel and label of a block field.
    struct ColorRow {
        TClickLabel* Panel;
        QLabel* Label;
        int Address;
        bool CanOff;
    };
    std::array<ColorRow, 6> ColorRows() const;

    void BuildWindow();
    void BuildClockGroup();
    void BuildColorGroup();
    void BuildConfigGroup();
    void BuildFooter();
    void BuildLanguageBox();
    // Settings: made, read when first shown, written when closing.
    void FormCreate();
    QString DefaultSettingsFile() const;
    void ReadSettings();
    void SavePlacement();
    void WriteSettings();
    // Fills the language list and selects the stored language.
    void FillLanguages();
    // The windows a language switch translates, in order.
    QList<QObject*> TranslatedWindows();
    // The two-letter identifier of the language in use.
    QString CurrentLanguageId() const;
    QObject* AboutWindow() const;
    void BuildProfileRow();
    void ConnectChosenClock();
    void StartPolling();
    // The date line as the state asks: the clock's date, the PC's time, or
    // the notice while the time is set; in the current language.
    void ShowDateLine();
    // Whether the chosen clock has been unplugged (its read failed for that).
    bool ChosenClockGone();
    void ShowColorPanel(const ColorRow& row, uint16_t field) const;
    // Whether the clock sent the field of `width` bytes at `address`.
    bool Sent(int address, int width) const;
    void ShowBrightness();
    void WriteField(int address, TWidth width, uint32_t value);
    void ProcessPendingMessages();
    void WaitForNextSecond(int s0, QDateTime& edge);
    // A failure's message, as every failed clock operation reports it.
    void ShowError(const QString& message);
    void EndProgram();
    void LogFailure(uint16_t status, const QString& cause);
    // After a load: shows the block and marks it changed, or shows why the
    // load failed. Gives whether it succeeded.
    bool ShowLoaded(const TStatus& loaded);
    // Shows the recent list with the entry `selected` (-1: none).
    void ShowRecentFiles(qsizetype selected);
    // The recent list as the settings file keeps it: top entry first. Setting
    // it shows it with no entry selected.
    const QStringList& RecentFiles() const { return Profiles.Recent().Entries(); }
    void SetRecentFiles(const QStringList& files);

    // --- State ---
    Environment Env;
    QString ProgTitle;
    Teep Eep{};
    // The bytes of Eep the clock sent (TBlockRead::Sent): a field beyond
    // them is neither shown nor saved nor written back.
    int EepSent = 0;
    TDt Dt{};
    bool SysDateSw = false;
    QString OldDrop;
    QString SaveSnr;
    // The clock connected last, or SaveSnr before any: what closing stores
    // when no clock is attached then, so unplugging does not forget it.
    QString LastChosenSnr;
    bool IsChanged = false;
    uint8_t LastColor = 0;
    // The colour field the open picker edits, fixed when it opens: no other
    // handler that runs while the picker is open may redirect its writes.
    std::optional<int> PickerAddress;
    bool IsEnding = false;
    bool StartupArmed = false;
    bool IsConnected = false;
    // Set by ReadParameters when its read failed because the clock is gone.
    bool ClockWentAway = false;
    // While "Set clock" waits for the PC's next second, a reconnection must
    // not enable the button or restart the poll.
    bool SettingTime = false;
    // Counts ClearDeviceView runs, so a step that let messages be handled can
    // tell that a device change rebuilt the view meanwhile.
    unsigned ViewGeneration = 0;
    TAnswer Answer{};
    // The language identifier the list selects when it is filled.
    QString StoredLanguage = QStringLiteral("en");
    QString ProgPath; // the program's folder, with a trailing separator
    TKvStore IniFile{TKvStore::TPolicy::Settings};
    std::unique_ptr<TWindowPlacement> FormStorage;
    std::unique_ptr<TLanguageIcons> LanguageIcons;
    // Qt's own texts and the numbers in the chosen language.
    std::unique_ptr<TToolkitLanguage> ToolkitLanguage;
    std::unique_ptr<TComHid> ComHid;
    // The profile store iniConfig and the recent list that cbFiles shows.
    TProfileFiles Profiles;

    // --- The windows made once for the whole run ---
    std::unique_ptr<TDebug> Debug;
    std::unique_ptr<TMsgBox> MsgBox;
    std::unique_ptr<TSetColor> SetColor;
    std::unique_ptr<TAbout> About;

    // --- Controls ---
    QTimer* Timer1 = nullptr;
    // Profile row
    TDropDownComboBox* cbFiles = nullptr;
    QPushButton* butLoadProfile = nullptr;
    QPushButton* butSaveProfile = nullptr;
    // "  CLOCK"
    QGroupBox* GroupBox1 = nullptr;
    TDropDownComboBox* cbHid = nullptr;
    QLineEdit* edHours = nullptr;
    QLineEdit* edMinutes = nullptr;
    QLineEdit* edSeconds = nullptr;
    TClickLabel* LabDate = nullptr;
    QPushButton* ButClockSet = nullptr;
    // "  COLORS"
    QGroupBox* GroupBox2 = nullptr;
    TClickLabel* PanHourColor = nullptr;
    TClickLabel* PanMinColor = nullptr;
    TClickLabel* PanSecColor = nullptr;
    TClickLabel* PanEmpty = nullptr;
    TClickLabel* Pan15Min = nullptr;
    TClickLabel* Pan5Min = nullptr;
    QLabel* LabPanHour = nullptr;
    QLabel* LabPanMin = nullptr;
    QLabel* LabPanSec = nullptr;
    QLabel* LabPanEmpty = nullptr;
    QLabel* LabPan15Min = nullptr;
    QLabel* LabPan5Min = nullptr;
    // "  CONFIGURATION"
    QGroupBox* JvgGroupBox1 = nullptr;
    QSpinBox* spinRotation = nullptr;
    QLabel* LabRotation = nullptr;
    QCheckBox* chkSensor = nullptr;
    QSpinBox* spinBright = nullptr;
    QDoubleSpinBox* spinMinute = nullptr;
    QLabel* LabMinute = nullptr;
    QCheckBox* chkMirror = nullptr;
    QCheckBox* chkMinHour = nullptr;
    QCheckBox* chkEncDir = nullptr;
    QCheckBox* chkMinPulse = nullptr;
    QCheckBox* chkEmptySecs = nullptr;
    // Footer
    QFrame* JvFooter1 = nullptr;
    QPushButton* ButInfo = nullptr;
    QPushButton* ButSave = nullptr;
    QComboBox* cbLang = nullptr;
    QPushButton* ButExit = nullptr;
};
