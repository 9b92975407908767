// TMain builds its controls inside its own members and connects them to its
// slots as it goes, so that code cannot run without the window's logic. The
// layout is copied here from app/tmain.cpp, app/tmain_profiles.cpp and
// app/tmain_language.cpp: the same classes, geometry, fonts, style sheet,
// icons and design texts. bench_startup compares the widgets of both windows,
// class by class, before it measures, so a control added to one and not the
// other stops the run.

#include "bench/floorwindow.h"

#include "app/widgets.h"
#include "dialogs/clicklabel.h"
#include "dialogs/designfont.h"
#include "model/clockview.h"
#include "profiles/recentfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

// Outside any namespace, like the program's own resource initialisers.
static void InitFloorResources() {
    Q_INIT_RESOURCE(floor);
}

namespace {

// A list's label that only a screen reader reads, as the program has for
// the recent list and the language list.
void AddHiddenLabel(QWidget* list) {
    auto* label = new QLabel(list->parentWidget());
    label->setBuddy(list);
    label->hide();
}

void BuildProfileRow(QWidget* window) {
    auto* cbFiles = new TDropDownComboBox(window);
    cbFiles->setGeometry(4, 7, 373, 21);
    cbFiles->setMaxVisibleItems(TRecentFiles::DropDownCount);
    cbFiles->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    auto* load = MakeProfileButton(window, 381, "Load Profile", "document-open");
    auto* save = MakeProfileButton(window, 408, "Save Profile", "document-save");
    for (QWidget* w : std::initializer_list<QWidget*>{cbFiles, load, save})
        w->setEnabled(false);
    AddHiddenLabel(cbFiles);
}

void BuildClockGroup(QWidget* window) {
    auto* group = Place(new QGroupBox("  CLOCK", window), 4, 32, 429, 81);
    MakeLabel(group, "Serial Number", 16, 20);
    auto* cbHid = Place(new TDropDownComboBox(group), 16, 36, 145, 21);
    cbHid->setFont(DesignFont("Tahoma", 11, true));
    cbHid->setToolTip("VELTRIX Serial Number");
    MakeLabel(group, "Hour", 187, 20);
    MakeLabel(group, "Minute", 243, 20);
    MakeLabel(group, "Second", 299, 20);
    for (int x : {187, 243, 299}) {
        auto* field = Place(new QLineEdit(group), x, 36, 36, 21);
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setText("---");
        field->setEnabled(false);
    }
    auto* date = Place(new TClickLabel("---", group), 108, 60, 305, 13);
    date->setAlignment(Qt::AlignCenter);
    date->hide();
    auto* set = Place(new QPushButton("Set clock", group), 351, 36, 66, 23);
    set->setToolTip("Synchronise VELTRIX Clock with PC");
    set->setEnabled(false);
}

void BuildColorGroup(QWidget* window) {
    auto* group = Place(new QGroupBox("  COLORS", window), 4, 120, 429, 113);
    group->setAutoFillBackground(true);
    QPalette palette = group->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorGroupRgb));
    group->setPalette(palette);
    struct Design {
        int PanelX, PanelY, LabelX, LabelY;
        const char* Caption;
    };
    const Design rows[] = {
        {152, 28, 32, 32, "Hour-Display"},    {152, 52, 32, 56, "Minute-Display"},
        {152, 76, 32, 80, "Second-Display"},  {376, 28, 256, 32, "Empty Segments"},
        {376, 52, 256, 56, "15 Min. Marker"}, {376, 76, 256, 80, "5 Min. Marker"},
    };
    for (const auto& row : rows) {
        auto* panel = Place(new TClickLabel(group), row.PanelX, row.PanelY, 25, 21);
        panel->setFont(DesignFont("Verdana", 11, true));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::PointingHandCursor);
        panel->hide();
        auto* label = Place(new QLabel(row.Caption, group), row.LabelX, row.LabelY, 113, 13);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->hide();
    }
    auto* hint = Place(new QLabel(group), 8, 18, 413, 91);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hint->hide();
}

void BuildConfigGroup(QWidget* window) {
    auto* group = Place(new QGroupBox("  CONFIGURATION", window), 4, 240, 429, 129);
    auto* line = Place(new QFrame(group), 2, 76, 425, 2);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    auto* rotation = Place(new QSpinBox(group), 351, 25, 57, 21);
    rotation->setRange(-29, 30);
    rotation->setToolTip("Change 12 o'clock position");
    auto* labRotation = MakeLabel(group, "Rotation", 243, 29);
    auto* sensor =
        MakeCheckBox(group, "Brightness sensor on", "Activate brightness sensor", 4, 27, 153, 17);
    auto* bright = Place(new QSpinBox(group), 163, 25, 65, 21);
    bright->setRange(0, 100);
    bright->setSingleStep(5);
    bright->setSuffix(" %");
    bright->setToolTip("Brightness value");
    auto* minute = Place(new QDoubleSpinBox(group), 163, 50, 65, 21);
    minute->setRange(0, 10);
    minute->setDecimals(1);
    minute->setSingleStep(0.5);
    minute->setSuffix(" s");
    minute->setToolTip("Duration of minute effect (0 = off)");
    auto* labMinute = MakeLabel(group, "Minute effect length", 3, 54);
    auto* mirror = MakeCheckBox(group, "Mirror", "Mirror VELTRIX display", 280, 52, 84, 17);
    auto* minHour = MakeCheckBox(group, "Min/hour flash",
                                 "Flash if minute and hour are the same position", 3, 84, 154, 17);
    auto* encDir = MakeCheckBox(group, "Change wheel direction", "Change direction of wheel", 200,
                                84, 164, 17);
    auto* minPulse =
        MakeCheckBox(group, "Minute pulse", "Minute LED is always pulsing", 3, 104, 154, 17);
    auto* emptySecs = MakeCheckBox(group, "Empty seconds mode", "Fill empty segment with seconds",
                                   187, 104, 177, 17);
    for (QAbstractSpinBox* spin :
         {static_cast<QAbstractSpinBox*>(rotation), static_cast<QAbstractSpinBox*>(bright),
          static_cast<QAbstractSpinBox*>(minute)}) {
        spin->setAlignment(Qt::AlignCenter);
        spin->setKeyboardTracking(false);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{rotation, labRotation, sensor, bright, minute, labMinute,
                                         mirror, minHour, encDir, minPulse, emptySecs})
        w->hide();
}

void BuildFooter(QWidget* window) {
    auto* footer = Place(new QFrame(window), 0, window->height() - 37, window->width(), 37);
    footer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* info = Place(new QPushButton(footer), 8, 8, 23, 22);
    info->setToolTip("About...");
    info->setIcon(window->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    auto* save = Place(new QPushButton("Save to clock", footer), 252, 7, 100, 23);
    save->setEnabled(false);
    Place(new QPushButton("Exit", footer), 356, 7, 74, 23);
    // The program fills its language list as it shows; the floor shows the
    // one entry an English desktop sees, with its flag.
    auto* cbLang = Place(new QComboBox(footer), 47, 7, 102, 22);
    cbLang->setIconSize(QSize(16, 16));
    cbLang->addItem(QIcon(QStringLiteral(":/flags/EN.png")), QStringLiteral("English"));
    AddHiddenLabel(cbLang);
}

} // namespace

std::unique_ptr<QWidget> MakeFloorWindow() {
    InitFloorResources();
    auto window = std::make_unique<QWidget>();
    window->setFont(DesignFont("Tahoma"));
    window->setFixedSize(438, 409);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(QStringLiteral("VELTRIX Setup Tool"));
    BuildProfileRow(window.get());
    BuildClockGroup(window.get());
    BuildColorGroup(window.get());
    BuildConfigGroup(window.get());
    BuildFooter(window.get());
    return window;
}
