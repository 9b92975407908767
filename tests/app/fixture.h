#pragma once
// The main window against simulated clocks, with a PC clock the test sets.

#include "app/fakenameswriter.h"
#include "app/maincontrols.h"
#include "app/mainprobe.h"
#include "app/tmain.h"
#include "app/widgets.h"
#include "common/children.h"
#include "common/fakepcclock.h"
#include "dialogs/clicklabel.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "sim/simbus.h"

#include "support/fakehid.h"
#include "support/faultyclock.h"
#include "support/guardedsim.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <QApplication>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

// Blocks are test data rows.
Q_DECLARE_METATYPE(TSimClock::Block)

// One CmdEepWrite as the clock received it.
struct EepWriteFrame {
    int Address;
    QByteArray Value;
    bool operator==(const EepWriteFrame&) const = default;
};

// The one top-level window of that class and name (a window, parented or not).
template <typename W> W* TopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && w->objectName() == name) return found;
    return nullptr;
}

// A window that the main window makes when it is first needed (the colour
// picker), or one of its controls: looked up by name when used, so it is
// null until the user has opened the window once.
template <typename W> class TMadeLater {
public:
    explicit TMadeLater(const char* window, const char* control = nullptr)
        : Window(window), Control(control) {}
    W* get() const {
        auto* window = TopLevel<QWidget>(QString::fromLatin1(Window));
        if (!window || !Control) return qobject_cast<W*>(window);
        return Child<W>(window, QString::fromLatin1(Control));
    }
    operator W*() const { return get(); }
    W* operator->() const {
        W* found = get();
        if (!found) qFatal("%s has not been made yet", Window);
        return found;
    }
    W& operator*() const { return *operator->(); }

private:
    const char* Window;
    const char* Control;
};

// The main window's controls as the window holds them (app/maincontrols.h),
// its poll timer and its dialogs, found by their names as a user finds them
// by their captions.
struct MainUi : TMainControls {
    explicit MainUi(TMain& main);
    TMain& Main;
    const QTimer* Timer1;
    // The colour picker and its controls, from the first click on a colour on.
    TMadeLater<TSetColor> SetColor{"SetColor"};
    TMadeLater<QSlider> TrackHue{"SetColor", "TrackHue"};
    TMadeLater<QSlider> TrackVal{"SetColor", "TrackVal"};
    TMadeLater<QPushButton> ButOk{"SetColor", "ButOk"};
    TMadeLater<QPushButton> ButAbort{"SetColor", "ButAbort"};
    TMsgBox* MsgBox;
    QLabel* InfoLabel; // the message box's text
};

class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // A clock with a serial number, attached to the bus.
    std::shared_ptr<TFaultyClock> AttachClock(const QString& serial);
    // Makes the main window and shows it; the start-up runs from its timer.
    // False, with the cause in the test's log, when the window could not be
    // set up: the caller stops (QVERIFY).
    [[nodiscard]] bool Start(const QString& saveSnr = {});
    // Start() and wait until the first clock is connected and its time shown.
    [[nodiscard]] bool StartConnected(const QString& saveSnr = {});
    // Waits until the window shows a connected clock.
    bool WaitConnected();
    // Waits until every request the window made of its session has been
    // carried out and what it signalled has reached the window: the bytes
    // the clock received and what the window shows are then final.
    [[nodiscard]] bool Settle();

    // Every CmdEepWrite the clock received, in order.
    static std::vector<EepWriteFrame> Writes(const TFaultyClock& clock);
    static int CountFrames(const TFaultyClock& clock, uint8_t command);

    TSimBus Bus;
    // Nodes with permissions: the clocks of Access.Denied cannot be opened.
    bool GuardAccess = false;
    TSimAccess Access;
    FakePcClock PcClock;
    // The link's time: an exchange that times out (a clock stuck busy) does
    // so at once instead of after its real second.
    TStepPollClock LinkTime;
    std::vector<std::shared_ptr<TFaultyClock>> Clocks;
    // The settings file the window reads and writes, in a folder of its own.
    QString SettingsFile() const {
        return SettingsPath.isEmpty() ? SettingsDir.filePath("VELTRIX_Setup.ini") : SettingsPath;
    }
    QTemporaryDir SettingsDir;
    // Another window's settings file, for two windows at once; set before Start.
    QString SettingsPath;
    // The window finds its settings file itself, as a program run by a user
    // does (from ProgramDir and the environment); set before Start.
    bool OwnSettingsPlace = false;
    // The clocks' names and nights the window reads, beside the settings,
    // and what the window had written there.
    QString ClockNamesFile() const { return SettingsDir.filePath("clocks.conf"); }
    TFakeNamesLog Names;
    // The night service's records of its switches, as the window reads them.
    QString NightStateFile() const { return SettingsDir.filePath("night.json"); }
    QStringList Arguments{"veltrix-setup"};
    bool DevEnvironmentRunning = false;
    // The folder the window takes itself to run from; empty: the test's.
    QString ProgramDir;
    int StartupDelayMs = 1;
    int PollIntervalMs = 10;
    // Whether the window measures the clocks' offsets (its clocks must count
    // on PcClock then: FollowPcClock), and where it keeps their records.
    bool MeasureOffsets = false;
    QString RecordFolder;
    // Makes `clock` count on PcClock, `offsetMs` off it from now on.
    void FollowPcClock(TSimClock& clock, double offsetMs = 0);
    std::unique_ptr<TMain> Main;
    std::unique_ptr<MainUi> Ui; // the controls of Main, once started
    // Every message box shown, with its text (line breaks as "\n"); each is
    // answered with the button captioned AnswerWith, or its first button.
    QStringList Messages;
    QStringList Titles;
    QString AnswerWith;
    int ProgramEnds = 0;
    // The file dialogs: what each was opened with, in order, and the path
    // every one of them gives (empty: the user cancels).
    struct FileDialogCall {
        bool Save;
        TMain::FileDialogRequest Request;
    };
    std::vector<FileDialogCall> FileDialogs;
    QString ChooseFile;

private:
    void WatchMessageBoxes();
};

QByteArray Bytes(std::initializer_list<int> values);
// Whether the poll has stopped for good: a time read sent after the clock
// had `pollsBefore` of them has reached it, and afterwards the timer stays
// off and no read follows. A read already under way when the fault came
// still ends well and starts the timer again; seeing the timer off during
// it says nothing.
[[nodiscard]] bool PollStopsAfter(const MainUi& m, const TFaultyClock& clock, int pollsBefore);
// Whether `holds` stays true for `ms` milliseconds while events run; gives
// false as soon as it turns false, so a fault shows at once.
inline bool StaysFor(const std::function<bool()>& holds, int ms) {
    return !QTest::qWaitFor([&] { return !holds(); }, ms);
}
