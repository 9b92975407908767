#include "app/tmain.h"

#include "app/version.h"
#include "app/widgets.h"
#include "clocknames/nameswriter.h"
#include "dialogs/about.h"
#include "dialogs/centre.h"
#include "dialogs/clicklabel.h"
#include "dialogs/clocknamedialog.h"
#include "dialogs/debugwindow.h"
#include "dialogs/dialogresult.h"
#include "dialogs/enterkey.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/languageicons.h"
#include "i18n/toolkitlanguage.h"
#include "link/clockparams.h"
#include "model/clockview.h"
#include "session/clocksession.h"
#include "settings/windowplacement.h"
#include "translate/translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <utility>

// Outside any namespace: the resources of a static library are only linked
// when something names their initialiser.
static void InitAppResources() {
    Q_INIT_RESOURCE(resources);
}

TMain::TMain(Environment env, QWidget* parent) : QWidget(parent), Env(std::move(env)) {
    ProgTitle = QString::asprintf("VELTRIX Setup Tool v%d.%d", VersionMajor, VersionMinor);
    FormCreate();
    setWindowTitle(ProgTitle);
    BuildWindow();

    // Any failure may need the message box at once; the colour picker, the
    // about box and the debug log are made when first needed.
    MsgBox = std::make_unique<TMsgBox>(this);

    Session = std::make_unique<TSessionThread>(Env.Clock);
    ConnectSession();
    NameControls();
}

TMain::~TMain() {
    // A program ended by an unreadable block keeps everything but the
    // window's place; the file is written once more as the program ends.
    if (Session->Ending()) SavePlacement(ShownPlace());
    // The session goes first: its link's device objects belong to the
    // controller it owns, and it signals into the controls.
    Session.reset();
}

void TMain::ConnectSession() {
    TSessionThread* s = Session.get();
    connect(s, &TSessionThread::ConnectionCleared, this, &TMain::ClearDeviceView);
    connect(s, &TSessionThread::ClocksChanged, this, &TMain::ShowClocks);
    connect(s, &TSessionThread::ClockConnected, this, [this] {
        EnableClockView();
        ShowParameters();
        ShowSaveState();
    });
    // The controls the user moves show what the user set; only the colour
    // panels, which no one drags, follow the block as the clock took it.
    connect(s, &TSessionThread::BlockChanged, this, &TMain::ShowColorPanels);
    connect(s, &TSessionThread::TimeRead, this, &TMain::ShowTime);
    connect(s, &TSessionThread::TimeFactsChanged, this, &TMain::ShowTimeFacts);
    connect(s, &TSessionThread::ChangedMarkChanged, this, &TMain::ShowSaveState);
    connect(s, &TSessionThread::WriteFailed, this, &TMain::ShowWriteFailure);
    connect(s, &TSessionThread::AccessDenied, this, &TMain::ShowAccessDenied);
    connect(s, &TSessionThread::ChangesLost, this, &TMain::ShowChangesLost);
    connect(s, &TSessionThread::SettingTimeChanged, this, &TMain::ShowSettingTime);
    connect(s, &TSessionThread::TimeSetFailed, this, &TMain::ShowError);
    connect(s, &TSessionThread::FatalRead, this, &TMain::ShowFatalRead);
    connect(s, &TSessionThread::Saved, this, &TMain::ShowSaved);
    connect(s, &TSessionThread::ProfileDone, this, &TMain::ShowProfileDone);
    connect(s, &TSessionThread::ExchangeFailed, this, &TMain::LogFailure);
    connect(s, &TSessionThread::BusyChanged, this, &TMain::ShowBusy);
}

bool TMain::Connected() const {
    return Session->Connected();
}

void TMain::BuildWindow() {
    // The profile buttons' icons are among the program's pictures.
    InitAppResources();
    Build(*this);
    ConnectProfileRow();
    // activated: the user's pick only, not the list being refilled.
    connect(cbHid, &QComboBox::activated, this, &TMain::cbHidChange);
    connect(LabDate, &TClickLabel::doubleClicked, this, &TMain::LabDateDblClick);
    connect(ButClockSet, &QPushButton::clicked, this, &TMain::ButClockSetClick);
    connect(ButNames, &QPushButton::clicked, this, &TMain::ButNamesClick);
    for (const ColorRow& row : ColorRows()) {
        TClickLabel* panel = row.Panel;
        connect(panel, &TClickLabel::clicked, this, [this, panel] { PanColorClick(panel->Tag); });
    }
    connect(spinRotation, &QSpinBox::valueChanged, this, &TMain::spinRotationChange);
    connect(spinBright, &QSpinBox::valueChanged, this, &TMain::spinBrightChange);
    connect(spinMinute, &QDoubleSpinBox::valueChanged, this, &TMain::spinMinuteChange);
    connect(chkSensor, &QCheckBox::toggled, this, &TMain::chkSensorClick);
    for (QCheckBox* box : {chkMirror, chkMinHour, chkEncDir, chkMinPulse, chkEmptySecs})
        connect(box, &QCheckBox::toggled, this, &TMain::chkFlagsClick);
    connect(ButInfo, &QPushButton::clicked, this, &TMain::ButInfoClick);
    connect(ButSave, &QPushButton::clicked, this, &TMain::ButSaveClick);
    connect(ButDiscard, &QPushButton::clicked, this, &TMain::ButDiscardClick);
    connect(ButFactory, &QPushButton::clicked, this, &TMain::ButFactoryClick);
    connect(ButExit, &QPushButton::clicked, this, &TMain::ButExitClick);
    ConnectLanguageBox();
}

void TMain::NameControls() {
    // The controls without a caption or a buddy of their own; the others
    // are named by their caption or buddy and described by their hint.
    const std::pair<QWidget*, const char*> names[] = {
        {cbFiles, "Recent profiles"},
        {butLoadProfile, "Load Profile"},
        {butSaveProfile, "Save Profile"},
        {spinBright, "Brightness"},
        {ButInfo, "About"},
        {ButDiscard, "Discard changes"},
        {ButFactory, "Factory values"},
        {cbLang, "Language"},
        {ButNames, "Clock name and night"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(TranslateText(QString::fromLatin1(name)));
    for (const ColorRow& row : ColorRows())
        NameColorPanel(row, ColorFieldAt(Session->Block().Eep, row.Address));
    if (Debug) Debug->NameControls();
    // The date line is named by what it shows; what pressing it does is
    // told nowhere else.
    LabDate->setAccessibleDescription(
        TranslateText(QStringLiteral("Switches between the clock's date and the PC's time")));
}

void TMain::ButInfoClick() {
    AboutBox().exec();
}

TDebug& TMain::DebugWindow() {
    if (!Debug) Debug = std::make_unique<TDebug>();
    return *Debug;
}

TSetColor& TMain::ColorPicker() {
    if (!SetColor) {
        SetColor = std::make_unique<TSetColor>(this);
        // Every move of the picker's bars shows on the clock at once.
        connect(SetColor.get(), &TSetColor::ChangeColor, Session.get(),
                &TSessionThread::PreviewColor);
        PutIntoCurrentLanguage(SetColor.get());
    }
    return *SetColor;
}

TAbout& TMain::AboutBox() {
    if (!About) {
        About = std::make_unique<TAbout>(this);
        About->ApplicationTitle = ProgTitle;
        PutIntoCurrentLanguage(About.get());
    }
    return *About;
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (StartupArmed) return; // shown again after being minimized: not a new start
    StartupArmed = true;
    // Centred on the desktop at start, unless the settings hold a place.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        MoveFrameTo(*this, frame.topLeft());
    }
    ReadSettings();
    FillLanguages();
    // The window is on screen before any device is touched.
    Session->StartAfterDelay();
}

void TMain::closeEvent(QCloseEvent* event) {
    // The place is taken as the window is about to close, before the question.
    const TShownPlace place = ShownPlace();
    bool goesAhead = true;
    // Only a connected clock has changes to save.
    if (Session->Changed() && Session->Connected()) {
        const int answer = MsgBox->Execute(
            TranslateText("Parameters changed\r\nDo you want to save data to clock?"),
            mtConfirmation, TranslateText("Confirm"), MsgButtons({mbYes, mbNo, mbAbort}), false);
        if (answer == mrAbort) {
            goesAhead = false;
        } else if (answer == mrYes) {
            // The window closes once the clock has kept the changes; a save
            // that fails is told and the window stays, so the user can try
            // again or answer "No".
            CloseAfterSave = true;
            Session->SaveToClock();
            goesAhead = false;
        }
    }
    // Written whatever the answer, also when the window stays open. A
    // window that cannot keep them says so before it ends.
    if (const TStatus kept = KeepSettings(place); !kept) TellSettingsNotKept(kept.Message());
    if (!goesAhead) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void TMain::keyPressEvent(QKeyEvent* event) {
    if (PressFocusedButton(*event, focusWidget())) return;
    QWidget::keyPressEvent(event);
}

void TMain::ShowSaved(const QString& message) {
    const bool closing = std::exchange(CloseAfterSave, false);
    if (!message.isEmpty()) {
        // A failed save keeps the changed mark, so the user can try again.
        ShowError(message);
        return;
    }
    if (closing) close();
}

void TMain::ShowFatalRead(const QString& message) {
    // The program ends once this message (and any before it) has been read,
    // without the close handling.
    EndAfterNotices = true;
    ShowError(message);
}

void TMain::ShowBusy(bool busy) {
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TMain::LogFailure(uint16_t status, const QString& cause) {
    DebugWindow().S(QStringLiteral("Exchange failed: %1%2")
                        .arg(QString::fromStdString(ErrToStr(status)),
                             cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
}
