#include "app/maincontrols.h"

#include "app/widgets.h"
#include "dialogs/clicklabel.h"
#include "dialogs/designfont.h"
#include "model/clockview.h"
#include "model/contrast.h"
#include "profiles/recentfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include <tuple>

namespace {

// Tests and the translation find a control by its name.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

void TMainControls::Build(QWidget& window) {
    window.setFont(DesignFont("Tahoma"));
    window.setFixedSize(438, 439);
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    BuildProfileRow(window);
    BuildClockGroup(window);
    BuildColorGroup(window);
    BuildConfigGroup(window);
    BuildFooter(window);
    SetTabOrder();
    LabelUncaptionedLists();
}

void TMainControls::BuildProfileRow(QWidget& window) {
    cbFiles = Named(new TDropDownComboBox(&window), "cbFiles"); // pick from the list only
    cbFiles->setGeometry(4, 7, 373, 21);
    cbFiles->setMaxVisibleItems(TRecentFiles::DropDownCount);
    // Styles that open the list over the current entry (Fusion among them)
    // show every entry and ignore the row count; drop it down below instead.
    cbFiles->setStyleSheet(QStringLiteral("combobox-popup: 0;"));

    butLoadProfile =
        Named(MakeProfileButton(&window, 381, "Load Profile", "document-open"), "butLoadProfile");
    butSaveProfile =
        Named(MakeProfileButton(&window, 408, "Save Profile", "document-save"), "butSaveProfile");

    // Enabled once a clock's block has been read.
    for (QWidget* w : std::initializer_list<QWidget*>{cbFiles, butLoadProfile, butSaveProfile})
        w->setEnabled(false);
}

void TMainControls::BuildClockGroup(QWidget& window) {
    GroupBox1 = Named(Place(new QGroupBox("  CLOCK", &window), 4, 32, 429, 111), "GroupBox1");
    QLabel* serialCaption = MakeLabel(GroupBox1, "Serial Number", 16, 20);
    cbHid = Named(Place(new TDropDownComboBox(GroupBox1), 16, 36, 145, 21), "cbHid");
    // A screen reader names a control after the label it is the buddy of.
    serialCaption->setBuddy(cbHid);
    cbHid->setFont(DesignFont("Tahoma", 11, true));
    cbHid->setToolTip("VELTRIX Serial Number");

    // The name and night are the clock's, so their button stands beside the
    // list, in the room the design leaves before the time fields.
    ButNames = Named(Place(new QPushButton(GroupBox1), 163, 35, 23, 23), "ButNames");
    ButNames->setToolTip("Clock name and night");
    ButNames->setIcon(window.style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ButNames->setEnabled(false);
    // "Night until 07:00" under the list, left of the date line.
    LabNight = Named(Place(new QLabel(GroupBox1), 16, 60, 90, 13), "LabNight");
    LabNight->hide();

    QLabel* const timeCaptions[] = {MakeLabel(GroupBox1, "Hour", 187, 20),
                                    MakeLabel(GroupBox1, "Minute", 243, 20),
                                    MakeLabel(GroupBox1, "Second", 299, 20)};
    const auto makeTimeField = [this](int x, const char* name) {
        auto* field = Named(Place(new QLineEdit(GroupBox1), x, 36, 36, 21), name);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setText("---");
        field->setEnabled(false);
        return field;
    };
    edHours = makeTimeField(187, "edHours");
    edMinutes = makeTimeField(243, "edMinutes");
    edSeconds = makeTimeField(299, "edSeconds");
    timeCaptions[0]->setBuddy(edHours);
    timeCaptions[1]->setBuddy(edMinutes);
    timeCaptions[2]->setBuddy(edSeconds);

    // Centred under the three time fields as designed, but wider than the
    // designed 147: "Stelle Uhrzeit, bitte warten..." would lose its ends.
    LabDate = Named(Place(new TClickLabel("---", GroupBox1), 108, 60, 305, 13), "LabDate");
    LabDate->setAlignment(Qt::AlignCenter);
    // The mouse switches the date line with a double click; the keyboard and
    // a screen reader need a way of their own.
    LabDate->TakeKeyboardFocus(TClickLabel::TKeyPress::DoubleClick);
    LabDate->hide();

    ButClockSet =
        Named(Place(new QPushButton("Set clock", GroupBox1), 351, 36, 66, 23), "ButClockSet");
    ButClockSet->setToolTip("Synchronise VELTRIX Clock with PC");
    ButClockSet->setEnabled(false);

    // Below the designed group, which grows by two lines for them: how far
    // the clock is off and how fast it drifts, then when it was last set.
    LabOffset = Named(Place(new QLabel(GroupBox1), 16, 78, 397, 13), "LabOffset");
    LabLastSet = Named(Place(new QLabel(GroupBox1), 16, 93, 397, 13), "LabLastSet");
    for (QLabel* label : {LabOffset, LabLastSet}) {
        label->setAlignment(Qt::AlignCenter);
        label->hide();
    }
}

void TMainControls::BuildColorGroup(QWidget& window) {
    GroupBox2 = Named(Place(new QGroupBox("  COLORS", &window), 4, 150, 429, 113), "GroupBox2");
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
        const char* PanelName;
        const char* LabelName;
    };
    const Design rows[] = {
        {&PanHourColor, &LabPanHour, 152, 28, 32, 32, "Hour-Display", "PanHourColor", "LabPanHour"},
        {&PanMinColor, &LabPanMin, 152, 52, 32, 56, "Minute-Display", "PanMinColor", "LabPanMin"},
        {&PanSecColor, &LabPanSec, 152, 76, 32, 80, "Second-Display", "PanSecColor", "LabPanSec"},
        {&PanEmpty, &LabPanEmpty, 376, 28, 256, 32, "Empty Segments", "PanEmpty", "LabPanEmpty"},
        {&Pan15Min, &LabPan15Min, 376, 52, 256, 56, "15 Min. Marker", "Pan15Min", "LabPan15Min"},
        {&Pan5Min, &LabPan5Min, 376, 76, 256, 80, "5 Min. Marker", "Pan5Min", "LabPan5Min"},
    };
    int tag = 0;
    for (const auto& row : rows) {
        auto* panel =
            Named(Place(new TClickLabel(GroupBox2), row.PanelX, row.PanelY, 25, 21), row.PanelName);
        panel->Tag = tag++;
        panel->setFont(DesignFont("Verdana", 11, true));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::PointingHandCursor);
        panel->TakeKeyboardFocus();
        panel->hide();
        *row.Panel = panel;

        auto* label =
            Named(Place(new QLabel(row.Caption, GroupBox2), row.LabelX, row.LabelY, 113, 13),
                  row.LabelName);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->hide();
        *row.Label = label;
    }

    // Where the colours go: without a clock there is room to say why.
    LabHint = Named(Place(new QLabel(GroupBox2), 8, 18, 413, 91), "LabHint");
    LabHint->setAlignment(Qt::AlignCenter);
    LabHint->setWordWrap(true);
    // The command that installs the udev rule is there to be copied.
    LabHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabHint->hide();
}

void TMainControls::BuildConfigGroup(QWidget& window) {
    JvgGroupBox1 =
        Named(Place(new QGroupBox("  CONFIGURATION", &window), 4, 270, 429, 129), "JvgGroupBox1");
    auto* line = Place(new QFrame(JvgGroupBox1), 2, 76, 425, 2);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    spinRotation = Named(Place(new QSpinBox(JvgGroupBox1), 351, 25, 57, 21), "spinRotation");
    spinRotation->setRange(-29, 30);
    spinRotation->setToolTip("Change 12 o'clock position");
    LabRotation = Named(MakeLabel(JvgGroupBox1, "Rotation", 243, 29), "LabRotation");
    LabRotation->setBuddy(spinRotation);

    chkSensor = Named(MakeCheckBox(JvgGroupBox1, "Brightness sensor on",
                                   "Activate brightness sensor", 4, 27, 153, 17),
                      "chkSensor");
    spinBright = Named(Place(new QSpinBox(JvgGroupBox1), 163, 25, 65, 21), "spinBright");
    spinBright->setRange(0, 100);
    spinBright->setSingleStep(5);
    spinBright->setSuffix(" %");
    spinBright->setToolTip("Brightness value");

    spinMinute = Named(Place(new QDoubleSpinBox(JvgGroupBox1), 163, 50, 65, 21), "spinMinute");
    spinMinute->setRange(0, 10);
    spinMinute->setDecimals(1);
    spinMinute->setSingleStep(0.5);
    spinMinute->setSuffix(" s");
    spinMinute->setToolTip("Duration of minute effect (0 = off)");
    LabMinute = Named(MakeLabel(JvgGroupBox1, "Minute effect length", 3, 54), "LabMinute");
    LabMinute->setBuddy(spinMinute);

    chkMirror =
        Named(MakeCheckBox(JvgGroupBox1, "Mirror", "Mirror VELTRIX display", 280, 52, 84, 17),
              "chkMirror");
    chkMinHour =
        Named(MakeCheckBox(JvgGroupBox1, "Min/hour flash",
                           "Flash if minute and hour are the same position", 3, 84, 154, 17),
              "chkMinHour");
    chkEncDir = Named(MakeCheckBox(JvgGroupBox1, "Change wheel direction",
                                   "Change direction of wheel", 200, 84, 164, 17),
                      "chkEncDir");
    chkMinPulse = Named(
        MakeCheckBox(JvgGroupBox1, "Minute pulse", "Minute LED is always pulsing", 3, 104, 154, 17),
        "chkMinPulse");
    chkEmptySecs = Named(MakeCheckBox(JvgGroupBox1, "Empty seconds mode",
                                      "Fill empty segment with seconds", 187, 104, 177, 17),
                         "chkEmptySecs");

    for (QAbstractSpinBox* spin :
         {static_cast<QAbstractSpinBox*>(spinRotation), static_cast<QAbstractSpinBox*>(spinBright),
          static_cast<QAbstractSpinBox*>(spinMinute)}) {
        spin->setAlignment(Qt::AlignCenter);
        // A value typed in is written once, when it is complete, not per keystroke.
        spin->setKeyboardTracking(false);
    }
    // Shown once a clock's block has been read.
    for (QWidget* w : std::initializer_list<QWidget*>{
             spinRotation, LabRotation, chkSensor, spinBright, spinMinute, LabMinute, chkMirror,
             chkMinHour, chkEncDir, chkMinPulse, chkEmptySecs})
        w->hide();
}

void TMainControls::BuildFooter(QWidget& window) {
    JvFooter1 =
        Named(Place(new QFrame(&window), 0, window.height() - 37, window.width(), 37), "JvFooter1");
    JvFooter1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ButInfo = Named(Place(new QPushButton(JvFooter1), 8, 8, 23, 22), "ButInfo");
    ButInfo->setToolTip("About...");
    ButInfo->setIcon(window.style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // The ways back from live edits stand beside "Save to clock" as small
    // icon buttons: the footer has no room for two more captions.
    const auto makeIconButton = [&](int x, QStyle::StandardPixmap icon, const char* hint,
                                    const char* name) {
        auto* button = Named(Place(new QPushButton(JvFooter1), x, 7, 23, 23), name);
        button->setToolTip(QString::fromLatin1(hint));
        button->setIcon(window.style()->standardIcon(icon));
        button->setEnabled(false);
        return button;
    };
    ButDiscard =
        makeIconButton(198, QStyle::SP_DialogDiscardButton, "Discard changes", "ButDiscard");
    ButFactory = makeIconButton(225, QStyle::SP_DialogResetButton, "Factory values", "ButFactory");
    ButSave = Named(Place(new QPushButton("Save to clock", JvFooter1), 252, 7, 100, 23), "ButSave");
    ButSave->setEnabled(false);
    ButExit = Named(Place(new QPushButton("Exit", JvFooter1), 356, 7, 74, 23), "ButExit");
    cbLang = Named(Place(new QComboBox(JvFooter1), 47, 7, 102, 22), "cbLang");
    cbLang->setIconSize(QSize(16, 16));
}

void TMainControls::SetTabOrder() const {
    // In the order they are made, Tab would jump between the columns of
    // CONFIGURATION.
    QWidget* const order[] = {
        cbFiles,    butLoadProfile, butSaveProfile, cbHid,        edHours,     edMinutes,
        edSeconds,  ButClockSet,    LabDate,        PanHourColor, PanEmpty,    PanMinColor,
        Pan15Min,   PanSecColor,    Pan5Min,        chkSensor,    spinBright,  spinRotation,
        spinMinute, chkMirror,      chkMinHour,     chkEncDir,    chkMinPulse, chkEmptySecs,
        ButInfo,    cbLang,         ButDiscard,     ButFactory,   ButSave,     ButExit,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The clock's name and night come right after the clock.
    QWidget::setTabOrder(cbHid, ButNames);
}

void TMainControls::LabelUncaptionedLists() const {
    // On Linux a screen reader names a list after its label (Qt names it by
    // the entry it shows); these two have no caption in the design, so their
    // labels are not shown. The window translation translates them.
    const std::tuple<QComboBox*, const char*, const char*> lists[] = {
        {cbFiles, "Recent profiles", "LabFiles"}, {cbLang, "Language", "LabLang"}};
    for (const auto& [list, caption, name] : lists) {
        auto* label = Named(new QLabel(QString::fromLatin1(caption), list->parentWidget()), name);
        label->setBuddy(list);
        label->hide();
    }
}
