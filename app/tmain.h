#pragma once
// TMain: the main window of one clock session. It shows what the session
// (session/clocksession.h) signals, the clock list, its time, its parameter
// block and the changed mark, and forwards the user's actions to it; what
// only a window does (showing and hiding controls, dialogs, the language,
// the settings and the window's place) stays here. Its code is split by
// concern: tmain.cpp (construction, the handlers connected),
// tmain_connection.cpp (the clock list and time), tmain_config.cpp (parameter
// editing), tmain_profiles.cpp (profile files and the recent list),
// tmain_settings.cpp and tmain_language.cpp. Its controls are built by
// app/maincontrols.h, where the window tests find them too.

#include "app/maincontrols.h"
#include "clocknames/clocknames.h"
#include "clocknames/nightschedule.h"
#include "dialogs/msgbox.h"
#include "link/clockproto.h"
#include "profiles/kvstore.h"
#include "session/clocksession.h"
#include "session/sessionthread.h"
#include "storage/result.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class TAbout;
class TClickLabel;
class TClockNameDialog;
class TDebug;
class TLanguageIcons;
class TNamesWriter;
class TToolkitLanguage;
class TWindowPlacement;
class TSetColor;
struct MainUi;

class TMain : public QWidget, private TMainControls {
    Q_OBJECT
    // The window tests reach the controls as the window holds them.
    friend struct MainUi;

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
        // The clocks, the PC's time, the waits and the poll's rhythm, as the
        // session takes them. The session runs on a thread of its own: its
        // waits never hold up the window.
        TClockSession::Environment Clock;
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
        // The folder the program runs from, which tells where its udev rule
        // is and where its settings file would lie beside it; empty: the
        // running program's.
        QString ProgramDir;
        // The clocks' names and nights; empty: the system-wide file
        // (clocknames/clocknames.h).
        QString ClockNamesFile;
        // What has that file written; unset: the privileged writer through
        // pkexec.
        std::function<std::unique_ptr<TNamesWriter>()> MakeNamesWriter;
        // The records of the night's switches, read in this order (the
        // first with one of the clock counts); empty: NightRecordFiles
        // (clocknames/nightstate.h).
        QStringList NightRecordFiles;
    };

    explicit TMain(Environment env, QWidget* parent = nullptr);
    ~TMain() override;

    // Whether a clock is connected (its block read and its time polled).
    bool Connected() const;
    // The debug log window, which --debug shows beside this one; made when
    // first asked for (its first line, or --debug).
    TDebug& DebugWindow();

signals:
    // The program is to end with this exit code (a clock's block could not
    // be read). The window's close handling does not run.
    void ProgramEnd(int code);
    // The window has closed; the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The window tests read the session's state behind the view and show
    // the block again (tests/app/mainprobe.h).
    friend class TMainProbe;

    // One row of the colour table: panel and label of a block field.
    struct ColorRow {
        TClickLabel* Panel;
        QLabel* Label;
        int Address;
        bool CanOff;
    };
    std::array<ColorRow, 6> ColorRows() const;
    // The option check boxes, in the order of OptionBits.
    std::array<QCheckBox*, 6> OptionBoxes() const;

    // The controls built, and the user's actions on them connected.
    void BuildWindow();
    void ConnectProfileRow();
    void ConnectLanguageBox();
    void ConnectSession();

    // --- What the session signals ---
    void ClearDeviceView();
    void ShowClocks(const QStringList& serials, int chosen);
    void EnableClockView();
    void ShowTime();
    // The clock's offset, drift and last setting in words.
    void ShowTimeFacts();
    void ShowSettingTime(bool setting);
    void ShowError(const QString& message);
    // Shows a message once every message before it has been answered: a
    // message that arrives while the box is open waits for it, so no box
    // opens inside another.
    void Tell(const QString& message, TMsgDlgType dlgType);
    void ShowFatalRead(const QString& message);
    void ShowSaved(const QString& message);
    void ShowProfileDone(const TProfileOutcome& outcome);
    // The colour panels as the block shows them now.
    void ShowColorPanels();
    // A request has waited for the clock a while: the window says so.
    void ShowBusy(bool busy);
    void LogFailure(uint16_t status, const QString& cause);
    // "Save to clock" and "Discard changes" offer only the changes of a
    // connected clock; "Factory values" needs a connected clock.
    void ShowSaveState();
    void ShowWriteFailure(const QString& message, bool tell);
    void ShowChangesLost(const QString& serial);
    void ShowAccessDenied(const QString& serial, const QString& node);
    // The hint where the clock's colours go, in the current language: no
    // clock attached, or the chosen one may not be opened.
    void ShowHint();

    // Shows the block as the session holds it, without writing anything.
    void ShowParameters();

    // --- Names and nights (tmain_names.cpp) ---
    // The clock names file this window reads and has written.
    QString NamesFile() const;
    // Reads the clock names file again and shows the names in the list.
    void ReadClockNames();
    // The serial number of the clock chosen in the list; empty: none.
    QString ChosenSerial() const;
    // "Night until 07:00" or "Day until 22:00" for the connected clock, in
    // the current language; hidden when it has no night.
    void ShowNight();
    // The poll's moment: the line changes when a switch has passed, or the
    // PC's clock went back before the period shown.
    void ShowNightIfSwitched();
    void ButNamesClick();
    TClockNameDialog& ClockNameDialog();
    // The day values the connected clock is to keep when it is saved while
    // the night's switch dimmed it; none: it keeps what it shows.
    std::optional<TLightValues> DayValuesToKeep() const;

    // --- The user's actions ---
    // The user picked another entry of the clock list: that clock is
    // connected (the one shown already is not connected again).
    void cbHidChange();
    void LabDateDblClick();
    void ButClockSetClick();
    void ButExitClick();
    void ButInfoClick();
    void PanColorClick(int tag);
    void spinRotationChange();
    void chkFlagsClick();
    void chkSensorClick();
    void spinBrightChange();
    void spinMinuteChange();
    void ButSaveClick();
    void ButDiscardClick();
    void ButFactoryClick();
    void cbLangChange();
    void butSaveProfileClick();
    void butLoadProfileClick();
    void cbFilesChange();
    void cbFilesDropDown();

    // Settings: made, read when first shown, written when closing.
    void FormCreate();
    QString DefaultSettingsFile() const;
    void ReadSettings();
    // The window's place as the placement keys see it: taken as the window
    // is about to close, before the closing question, written after it.
    struct TShownPlace {
        QRect Normal;
        Qt::WindowStates States;
    };
    TShownPlace ShownPlace() const;
    void SavePlacement(const TShownPlace& place);
    void WriteSettings();
    // The place and the settings in one write of the file as it is then;
    // the failure says why they are not kept.
    TStatus KeepSettings(const TShownPlace& place);
    // Tells on stderr and in the message box, once for each cause, that
    // this run's settings are lost.
    void TellSettingsNotKept(const QString& message);
    // Fills the language list and selects the stored language.
    void FillLanguages();
    // The windows a language switch translates, in order.
    QList<QObject*> TranslatedWindows();
    // The two-letter identifier of the language in use.
    QString CurrentLanguageId() const;
    // The colour picker and the about box, made when first needed and put
    // into the language in use then; the start shows the main window sooner.
    TSetColor& ColorPicker();
    TAbout& AboutBox();
    void PutIntoCurrentLanguage(QWidget* window);
    // The date line as the state asks: the clock's date, the PC's time, or
    // the notice while the time is set; in the current language.
    void ShowDateLine();
    void ShowColorPanel(const ColorRow& row, uint16_t field) const;
    // The names a screen reader says, in the language in use.
    void NameControls();
    void NameColorPanel(const ColorRow& row, uint16_t field) const;
    void ShowBrightness();
    // After a load: shows the block, or shows why the load failed. Gives
    // whether it succeeded.
    bool ShowLoaded(const std::optional<TError>& failed);
    // Shows the recent list with the entry `selected` (-1: none).
    void ShowRecentFiles(qsizetype selected);

    // --- State ---
    Environment Env;
    QString ProgTitle;
    // The date line shows the PC's time instead of the clock's date.
    bool SysDateSw = false;
    // The recent list's entry shown when it dropped down.
    QString OldDrop;
    // What the hint says: nothing (a clock is shown or being connected), no
    // clock attached, or the clock (and node) this user may not open.
    enum class THint { None, NoClock, AccessDenied };
    THint Hint = THint::None;
    QString HintSerial;
    QString HintNode;
    bool StartupArmed = false;
    // "Set clock" had the focus when it was disabled while the time is set;
    // it goes back to the button unless the user focused a control meanwhile.
    bool ReturnFocusToClockSet = false;
    // The language identifier the list selects when it is filled.
    QString StoredLanguage; // empty: none stored yet
    QString ProgPath;       // the program's folder, with a trailing separator
    TKvStore IniFile{TKvStore::TPolicy::Settings};
    // Why the settings have no file at all (no home folder); empty when
    // they have one.
    QString NoSettingsFile;
    QString SettingsLossTold; // the cause told last
    std::unique_ptr<TWindowPlacement> FormStorage;
    std::unique_ptr<TLanguageIcons> LanguageIcons;
    // Qt's own texts and the numbers in the chosen language.
    std::unique_ptr<TToolkitLanguage> ToolkitLanguage;
    // The messages waiting for the message box, in order, with their kind.
    std::deque<std::pair<QString, TMsgDlgType>> Notices;
    bool Telling = false;
    bool EndAfterNotices = false;
    // "Yes" to the closing question: the window closes once the save has
    // worked.
    bool CloseAfterSave = false;
    // The names and nights as last read, and the period the window shows.
    TClockNames ClockNames;
    TPeriodAt NightShown;
    // The clock's session on its thread; it goes first when the window
    // closes down.
    std::unique_ptr<TSessionThread> Session;

    // --- The other windows, each made once and kept for the run ---
    std::unique_ptr<TDebug> Debug;
    std::unique_ptr<TMsgBox> MsgBox;
    std::unique_ptr<TSetColor> SetColor;
    std::unique_ptr<TAbout> About;
    std::unique_ptr<TNamesWriter> NamesWriter;
    std::unique_ptr<TClockNameDialog> ClockName;
};
