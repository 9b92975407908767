#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/about.h"
#include "dialogs/centre.h"
#include "dialogs/clicklabel.h"
#include "dialogs/debugwindow.h"
#include "dialogs/designfont.h"
#include "dialogs/dialogresult.h"
#include "dialogs/enterkey.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/languageicons.h"
#include "i18n/toolkitlanguage.h"
#include "link/clockparams.h"
#include "model/clockview.h"
#include "model/contrast.h"
#include "session/clocksession.h"
#include "settings/windowplacement.h"
#include "translate/translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <tuple>

TMain::TMain(Environment env, QWidget* parent) : QWidget(parent), Env(std::move(env)) {
    ProgTitle = QString::asprintf("VELTRIX Setup Tool v%d.%d", VersionMajor, VersionMinor);
    FormCreate();
    setWindowTitle(ProgTitle);
    BuildWindow();

    // Any failure may need the message box at once; the colour picker, the
    // about box and the debug log are made when first needed.
    MsgBox = std::make_unique<TMsgBox>(this);

    TClockSession::Environment session;
    session.MakeController = Env.MakeController;
    session.Now = Env.Now;
    // The window keeps handling messages while a step waits.
    session.Sleep = Env.Sleep ? Env.Sleep : [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    session.PassPending = [] { QCoreApplication::processEvents(); };
    session.PollClock = Env.PollClock;
    session.StartupDelayMs = Env.StartupDelayMs;
    session.PollIntervalMs = Env.PollIntervalMs;
    Session = std::make_unique<TClockSession>(std::move(session), this);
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
    TClockSession* s = Session.get();
    connect(s, &TClockSession::ConnectionCleared, this, &TMain::ClearDeviceView);
    connect(s, &TClockSession::ClocksChanged, this, &TMain::ShowClocks);
    connect(s, &TClockSession::ClockConnected, this, [this] {
        EnableClockView();
        ShowParameters();
        ShowSaveState();
    });
    connect(s, &TClockSession::TimeRead, this, &TMain::ShowTime);
    connect(s, &TClockSession::ChangedMarkChanged, this, &TMain::ShowSaveState);
    connect(s, &TClockSession::WriteFailed, this, &TMain::ShowWriteFailure);
    connect(s, &TClockSession::AccessDenied, this, &TMain::ShowAccessDenied);
    // Told after the device change is handled: a modal message in the middle
    // of it would let further notices run inside the rebuilt list.
    connect(s, &TClockSession::ChangesLost, this, &TMain::ShowChangesLost, Qt::QueuedConnection);
    connect(s, &TClockSession::SettingTimeChanged, this, &TMain::ShowSettingTime);
    connect(s, &TClockSession::TimeSetFailed, this, &TMain::ShowError);
    connect(s, &TClockSession::FatalRead, this, &TMain::ShowError);
    connect(s, &TClockSession::ProgramEnd, this, &TMain::ProgramEnd);
    connect(s, &TClockSession::ExchangeFailed, this, &TMain::LogFailure);
}

bool TMain::Connected() const {
    return Session->Connected();
}

void TMain::BuildWindow() {
    setFont(DesignFont("Tahoma"));
    setFixedSize(438, 409);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    BuildProfileRow();
    BuildClockGroup();
    BuildColorGroup();
    BuildConfigGroup();
    BuildFooter();
    SetTabOrder();
    LabelUncaptionedLists();

    // Tests and the translation find the controls by these names.
    const std::pair<QObject*, const char*> names[] = {
        {cbFiles, "cbFiles"},
        {butLoadProfile, "butLoadProfile"},
        {butSaveProfile, "butSaveProfile"},
        {GroupBox1, "GroupBox1"},
        {cbHid, "cbHid"},
        {edHours, "edHours"},
        {edMinutes, "edMinutes"},
        {edSeconds, "edSeconds"},
        {LabDate, "LabDate"},
        {ButClockSet, "ButClockSet"},
        {GroupBox2, "GroupBox2"},
        {PanHourColor, "PanHourColor"},
        {PanMinColor, "PanMinColor"},
        {PanSecColor, "PanSecColor"},
        {PanEmpty, "PanEmpty"},
        {Pan15Min, "Pan15Min"},
        {Pan5Min, "Pan5Min"},
        {LabPanHour, "LabPanHour"},
        {LabPanMin, "LabPanMin"},
        {LabPanSec, "LabPanSec"},
        {LabPanEmpty, "LabPanEmpty"},
        {LabPan15Min, "LabPan15Min"},
        {LabPan5Min, "LabPan5Min"},
        {LabHint, "LabHint"},
        {JvgGroupBox1, "JvgGroupBox1"},
        {spinRotation, "spinRotation"},
        {LabRotation, "LabRotation"},
        {chkSensor, "chkSensor"},
        {spinBright, "spinBright"},
        {spinMinute, "spinMinute"},
        {LabMinute, "LabMinute"},
        {chkMirror, "chkMirror"},
        {chkMinHour, "chkMinHour"},
        {chkEncDir, "chkEncDir"},
        {chkMinPulse, "chkMinPulse"},
        {chkEmptySecs, "chkEmptySecs"},
        {JvFooter1, "JvFooter1"},
        {ButInfo, "ButInfo"},
        {ButSave, "ButSave"},
        {ButExit, "ButExit"},
    };
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
}

void TMain::SetTabOrder() {
    // In the order they are made, Tab would jump between the columns of
    // CONFIGURATION.
    QWidget* const order[] = {
        cbFiles,     butLoadProfile, butSaveProfile, cbHid,       edHours,   edMinutes,   edSeconds,
        ButClockSet, PanHourColor,   PanEmpty,       PanMinColor, Pan15Min,  PanSecColor, Pan5Min,
        chkSensor,   spinBright,     spinRotation,   spinMinute,  chkMirror, chkMinHour,  chkEncDir,
        chkMinPulse, chkEmptySecs,   ButInfo,        cbLang,      ButSave,   ButExit,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TMain::LabelUncaptionedLists() {
    // On Linux a screen reader names a list after its label (Qt names it by
    // the entry it shows); these two have no caption in the design, so their
    // labels are not shown. The window translation translates them.
    const std::tuple<QComboBox*, const char*, const char*> lists[] = {
        {cbFiles, "Recent profiles", "LabFiles"}, {cbLang, "Language", "LabLang"}};
    for (const auto& [list, caption, name] : lists) {
        auto* label = new QLabel(QString::fromLatin1(caption), list->parentWidget());
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(list);
        label->hide();
    }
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
        {cbLang, "Language"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(TranslateText(QString::fromLatin1(name)));
    for (const ColorRow& row : ColorRows())
        NameColorPanel(row, ColorFieldAt(Session->Block().Eep, row.Address));
}

void TMain::BuildClockGroup() {
    GroupBox1 = Place(new QGroupBox("  CLOCK", this), 4, 32, 429, 81);
    QLabel* serialCaption = MakeLabel(GroupBox1, "Serial Number", 16, 20);
    cbHid = Place(new TDropDownComboBox(GroupBox1), 16, 36, 145, 21);
    // A screen reader names a control after the label it is the buddy of.
    serialCaption->setBuddy(cbHid);
    cbHid->setFont(DesignFont("Tahoma", 11, true));
    cbHid->setToolTip("VELTRIX Serial Number");
    // activated: the user's pick only, not the list being refilled.
    connect(cbHid, &QComboBox::activated, this, &TMain::cbHidChange);

    QLabel* const timeCaptions[] = {MakeLabel(GroupBox1, "Hour", 187, 20),
                                    MakeLabel(GroupBox1, "Minute", 243, 20),
                                    MakeLabel(GroupBox1, "Second", 299, 20)};
    const auto makeTimeField = [this](int x) {
        auto* field = Place(new QLineEdit(GroupBox1), x, 36, 36, 21);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setText("---");
        field->setEnabled(false);
        return field;
    };
    edHours = makeTimeField(187);
    edMinutes = makeTimeField(243);
    edSeconds = makeTimeField(299);
    timeCaptions[0]->setBuddy(edHours);
    timeCaptions[1]->setBuddy(edMinutes);
    timeCaptions[2]->setBuddy(edSeconds);

    // Centred under the three time fields as designed, but wider than the
    // designed 147: "Stelle Uhrzeit, bitte warten..." would lose its ends.
    LabDate = Place(new TClickLabel("---", GroupBox1), 108, 60, 305, 13);
    LabDate->setAlignment(Qt::AlignCenter);
    LabDate->hide();
    connect(LabDate, &TClickLabel::doubleClicked, this, &TMain::LabDateDblClick);

    ButClockSet = Place(new QPushButton("Set clock", GroupBox1), 351, 36, 66, 23);
    ButClockSet->setToolTip("Synchronise VELTRIX Clock with PC");
    ButClockSet->setEnabled(false);
    connect(ButClockSet, &QPushButton::clicked, this, &TMain::ButClockSetClick);
}

void TMain::BuildColorGroup() {
    GroupBox2 = Place(new QGroupBox("  COLORS", this), 4, 120, 429, 113);
    GroupBox2->setAutoFillBackground(true);
    // The fixed background comes with its own text colour: a dark desktop's
    // light captions would not be readable on it.
    QPalette palette = GroupBox2->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorGroupRgb));
    const QColor text = QColor::fromRgb(TextColorOn(ColorGroupRgb));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text); // the title's, in some styles
    GroupBox2->setPalette(palette);

    struct Design {
        TClickLabel** Panel;
        QLabel** Label;
        int PanelX, PanelY, LabelX, LabelY;
        const char* Caption;
    };
    const Design rows[] = {
        {&PanHourColor, &LabPanHour, 152, 28, 32, 32, "Hour-Display"},
        {&PanMinColor, &LabPanMin, 152, 52, 32, 56, "Minute-Display"},
        {&PanSecColor, &LabPanSec, 152, 76, 32, 80, "Second-Display"},
        {&PanEmpty, &LabPanEmpty, 376, 28, 256, 32, "Empty Segments"},
        {&Pan15Min, &LabPan15Min, 376, 52, 256, 56, "15 Min. Marker"},
        {&Pan5Min, &LabPan5Min, 376, 76, 256, 80, "5 Min. Marker"},
    };
    int tag = 0;
    for (const auto& row : rows) {
        auto* panel = Place(new TClickLabel(GroupBox2), row.PanelX, row.PanelY, 25, 21);
        panel->Tag = tag++;
        panel->setFont(DesignFont("Verdana", 11, true));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::PointingHandCursor);
        panel->TakeKeyboardFocus();
        panel->hide();
        connect(panel, &TClickLabel::clicked, this, [this, panel] { PanColorClick(panel->Tag); });
        *row.Panel = panel;

        auto* label = Place(new QLabel(row.Caption, GroupBox2), row.LabelX, row.LabelY, 113, 13);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->hide();
        *row.Label = label;
    }

    // Where the colours go: without a clock there is room to say why.
    LabHint = Place(new QLabel(GroupBox2), 8, 18, 413, 91);
    LabHint->setAlignment(Qt::AlignCenter);
    LabHint->setWordWrap(true);
    // The command that installs the udev rule is there to be copied.
    LabHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabHint->hide();
}

void TMain::BuildConfigGroup() {
    JvgGroupBox1 = Place(new QGroupBox("  CONFIGURATION", this), 4, 240, 429, 129);
    auto* line = Place(new QFrame(JvgGroupBox1), 2, 76, 425, 2);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    spinRotation = Place(new QSpinBox(JvgGroupBox1), 351, 25, 57, 21);
    spinRotation->setRange(-29, 30);
    spinRotation->setToolTip("Change 12 o'clock position");
    LabRotation = MakeLabel(JvgGroupBox1, "Rotation", 243, 29);
    LabRotation->setBuddy(spinRotation);

    chkSensor = MakeCheckBox(JvgGroupBox1, "Brightness sensor on", "Activate brightness sensor", 4,
                             27, 153, 17);
    spinBright = Place(new QSpinBox(JvgGroupBox1), 163, 25, 65, 21);
    spinBright->setRange(0, 100);
    spinBright->setSingleStep(5);
    spinBright->setSuffix(" %");
    spinBright->setToolTip("Brightness value");

    spinMinute = Place(new QDoubleSpinBox(JvgGroupBox1), 163, 50, 65, 21);
    spinMinute->setRange(0, 10);
    spinMinute->setDecimals(1);
    spinMinute->setSingleStep(0.5);
    spinMinute->setSuffix(" s");
    spinMinute->setToolTip("Duration of minute effect (0 = off)");
    LabMinute = MakeLabel(JvgGroupBox1, "Minute effect length", 3, 54);
    LabMinute->setBuddy(spinMinute);

    chkMirror = MakeCheckBox(JvgGroupBox1, "Mirror", "Mirror VELTRIX display", 280, 52, 84, 17);
    chkMinHour = MakeCheckBox(JvgGroupBox1, "Min/hour flash",
                              "Flash if minute and hour are the same position", 3, 84, 154, 17);
    chkEncDir = MakeCheckBox(JvgGroupBox1, "Change wheel direction", "Change direction of wheel",
                             200, 84, 164, 17);
    chkMinPulse =
        MakeCheckBox(JvgGroupBox1, "Minute pulse", "Minute LED is always pulsing", 3, 104, 154, 17);
    chkEmptySecs = MakeCheckBox(JvgGroupBox1, "Empty seconds mode",
                                "Fill empty segment with seconds", 187, 104, 177, 17);

    for (QAbstractSpinBox* spin :
         {static_cast<QAbstractSpinBox*>(spinRotation), static_cast<QAbstractSpinBox*>(spinBright),
          static_cast<QAbstractSpinBox*>(spinMinute)}) {
        spin->setAlignment(Qt::AlignCenter);
        // A value typed in is written once, when it is complete, not per keystroke.
        spin->setKeyboardTracking(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             spinRotation, LabRotation, chkSensor, spinBright, spinMinute, LabMinute, chkMirror,
             chkMinHour, chkEncDir, chkMinPulse, chkEmptySecs})
        w->hide();

    connect(spinRotation, &QSpinBox::valueChanged, this, &TMain::spinRotationChange);
    connect(spinBright, &QSpinBox::valueChanged, this, &TMain::spinBrightChange);
    connect(spinMinute, &QDoubleSpinBox::valueChanged, this, &TMain::spinMinuteChange);
    connect(chkSensor, &QCheckBox::toggled, this, &TMain::chkSensorClick);
    for (QCheckBox* box : {chkMirror, chkMinHour, chkEncDir, chkMinPulse, chkEmptySecs})
        connect(box, &QCheckBox::toggled, this, &TMain::chkFlagsClick);
}

void TMain::BuildFooter() {
    JvFooter1 = Place(new QFrame(this), 0, height() - 37, width(), 37);
    JvFooter1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ButInfo = Place(new QPushButton(JvFooter1), 8, 8, 23, 22);
    ButInfo->setToolTip("About...");
    ButInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(ButInfo, &QPushButton::clicked, this, &TMain::ButInfoClick);
    ButSave = Place(new QPushButton("Save to clock", JvFooter1), 252, 7, 100, 23);
    ButSave->setEnabled(false);
    connect(ButSave, &QPushButton::clicked, this, &TMain::ButSaveClick);
    ButExit = Place(new QPushButton("Exit", JvFooter1), 356, 7, 74, 23);
    connect(ButExit, &QPushButton::clicked, this, &TMain::ButExitClick);
    BuildLanguageBox();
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
                &TClockSession::PreviewColor);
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
        if (answer == mrAbort)
            goesAhead = false;
        else if (answer == mrYes)
            // A save that failed has been told; the window stays, so the user
            // can try again or answer "No".
            goesAhead = SaveToClock();
    }
    // Written whatever the answer, also when the window stays open.
    KeepSettings(place);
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

void TMain::LogFailure(uint16_t status, const QString& cause) {
    DebugWindow().S(QStringLiteral("Exchange failed: %1%2")
                        .arg(QString::fromStdString(ErrToStr(status)),
                             cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
}
