/*
 * Fills a form from a snapshot of the clock names, and on OK builds a whole new file content from
 * a copy of that snapshot with the form's values put in. Content that differs goes to the writer,
 * whose answer comes back later through its Finished signal. The Waiting flag ties the two halves
 * together: it locks the form, stops a second write and tells whether an answer is expected.
 * OpenFor must run before each use, as it sets the serial and the snapshot that everything after
 * it relies on.
 */
#include "dialogs/clocknamedialog.h"

#include "clocknames/nameswriter.h"
#include "dialogs/centre.h"
#include "dialogs/designfont.h"
#include "translate/translate.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Gives the widget back as its own type, so that creating, naming and assigning fit in one
// expression.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QTimeEdit* MakeTimeEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QTimeEdit(parent), name);
    // The schedule is kept to the minute, in 24 hours whatever the language.
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

// Minutes since midnight, the unit of the schedule: 22:30 gives 22 * 60 + 30 = 1350.
int MinuteOf(const QTimeEdit* edit) {
    const QTime t = edit->time();
    return t.hour() * 60 + t.minute();
}

// The reverse of MinuteOf: 1350 gives 22:30. It needs 0 to 1439, as 1440 would ask for hour 24,
// which QTime holds as invalid.
QTime TimeOf(int minutes) {
    return QTime(minutes / 60, minutes % 60);
}

} // namespace

// No Qt parent, as the other dialogs: the main window owns it.
TClockNameDialog::TClockNameDialog(QWidget* mainWindow, TNamesWriter& writer)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Writer(writer), MainWindow(mainWindow) {
    setObjectName(QStringLiteral("ClockName"));
    setFont(DesignFont(QStringLiteral("Tahoma")));
    // OpenFor uses show(), which returns at once, so it is this modality that keeps the program's
    // other windows from taking input meanwhile.
    setWindowModality(Qt::ApplicationModal);

    LabInfo = Named(new QLabel(QStringLiteral("The name and the night are kept for every user of "
                                              "this PC; changing them needs the administrator's "
                                              "consent."),
                               this),
                    "LabInfo");
    LabInfo->setWordWrap(true);

    LabName = Named(new QLabel(QStringLiteral("Name"), this), "LabName");
    edName = Named(new QLineEdit(this), "edName");
    edName->setMaxLength(MaxNameLength);
    // The buddy also lends the field its label's text as the name a screen reader speaks.
    LabName->setBuddy(edName);

    chkNight = Named(new QCheckBox(QStringLiteral("Dim at night"), this), "chkNight");
    LabNightFrom = Named(new QLabel(QStringLiteral("From"), this), "LabNightFrom");
    edNightFrom = MakeTimeEdit(this, "edNightFrom");
    LabNightFrom->setBuddy(edNightFrom);
    LabNightTo = Named(new QLabel(QStringLiteral("To"), this), "LabNightTo");
    edNightTo = MakeTimeEdit(this, "edNightTo");
    LabNightTo->setBuddy(edNightTo);
    LabNightBright =
        Named(new QLabel(QStringLiteral("Brightness at night"), this), "LabNightBright");
    // The range and step of the window's brightness.
    spinNightBright = Named(new QSpinBox(this), "spinNightBright");
    spinNightBright->setRange(0, 100);
    // The step holds for the arrows and the wheel only; a typed 37 is kept as it is.
    spinNightBright->setSingleStep(5);
    spinNightBright->setSuffix(QStringLiteral(" %"));
    LabNightBright->setBuddy(spinNightBright);
    chkNightSensorOff = Named(new QCheckBox(QStringLiteral("Brightness sensor off at night"), this),
                              "chkNightSensorOff");
    chkAllClocks = Named(new QCheckBox(QStringLiteral("The same night for every clock"), this),
                         "chkAllClocks");

    LabStatus = Named(new QLabel(this), "LabStatus");
    LabStatus->setWordWrap(true);
    LabStatus->hide();

    ButOk = Named(new QPushButton(QStringLiteral("OK"), this), "ButOk");
    ButOk->setDefault(true);
    ButCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "ButCancel");

    auto* form = new QGridLayout;
    form->addWidget(LabName, 0, 0);
    form->addWidget(edName, 0, 1, 1, 3);
    form->addWidget(chkNight, 1, 0, 1, 4);
    form->addWidget(LabNightFrom, 2, 0);
    form->addWidget(edNightFrom, 2, 1);
    form->addWidget(LabNightTo, 2, 2);
    form->addWidget(edNightTo, 2, 3);
    form->addWidget(LabNightBright, 3, 0);
    form->addWidget(spinNightBright, 3, 1);
    form->addWidget(chkNightSensorOff, 4, 0, 1, 4);
    form->addWidget(chkAllClocks, 5, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButOk);
    buttons->addWidget(ButCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabInfo);
    layout->addLayout(form);
    layout->addWidget(LabStatus);
    layout->addLayout(buttons);
    // The window follows its layout's size hint, so it grows when LabStatus appears and shrinks
    // when it is hidden again.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LabInfo->setMinimumWidth(300);
    LabStatus->setMinimumWidth(300);

    // toggled comes only when the state changes, so OpenFor also calls the slot itself for a box
    // that already had the right state.
    connect(chkNight, &QCheckBox::toggled, this, &TClockNameDialog::ShowNightEnabled);
    connect(ButOk, &QPushButton::clicked, this, &TClockNameDialog::ButOkClick);
    connect(ButCancel, &QPushButton::clicked, this, &TClockNameDialog::reject);
    // Connected for the dialog's whole life, so WriteFinished has to tell by itself whether an
    // answer is awaited.
    connect(&Writer, &TNamesWriter::Finished, this, &TClockNameDialog::WriteFinished);
}

TClockNameDialog::~TClockNameDialog() = default;

void TClockNameDialog::OpenFor(const QString& serial, const TClockNames& names) {
    ClockSerial = serial;
    Names = names;
    setWindowTitle(
        TranslateText(QStringLiteral("Clock %1")).arg(SerialWithName(serial, names.Name(serial))));
    edName->setText(names.Name(serial));
    const std::optional<TNightSchedule> own = names.OwnNight(serial);
    const std::optional<TNightSchedule> all = names.OwnNight(TClockNames::AllClocks);
    AllClocksHadNight = all && all->HasNight();
    const bool followsAll = !own && all;
    // The clock's own night comes first, then every clock's, then the defaults. If the clock has
    // an own entry without a night while every clock's is 22:00 to 06:00, the box is unticked but
    // the fields hold 22:00 and 06:00, ready for ticking it.
    const TNightSchedule shown = own && own->HasNight() ? *own : all ? *all : TNightSchedule();
    chkNight->setChecked(own ? own->HasNight() : followsAll && all->HasNight());
    chkAllClocks->setChecked(followsAll);
    if (shown.HasNight()) {
        edNightFrom->setTime(TimeOf(shown.From));
        edNightTo->setTime(TimeOf(shown.To));
    } else {
        // Without a night the times shown are the defaults, while brightness and sensor below
        // still come from the chosen entry.
        const TNightSchedule usual;
        edNightFrom->setTime(TimeOf(usual.From));
        edNightTo->setTime(TimeOf(usual.To));
    }
    spinNightBright->setValue(shown.Brightness);
    chkNightSensorOff->setChecked(shown.SensorOff);
    ShowNightEnabled();
    // A file that could not be read would be replaced by what the dialog
    // holds, losing every other clock's: the user is told, and OK waits for
    // a file that can be read.
    if (names.ReadFailure())
        ShowStatus(names.ReadFailure()->Message);
    else
        ShowStatus({});
    ShowWaiting(false);
    // Has to follow ShowWaiting(false), which enables OK regardless of a read failure.
    ButOk->setEnabled(!names.ReadFailure());
    edName->setFocus();
    edName->selectAll();
    show();
    // A tool window is not always given the keyboard when shown.
    activateWindow();
}

void TClockNameDialog::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, as after minimising; centring then would
    // undo a move by the user.
    if (!event->spontaneous()) ::CentreOverMainWindow(*this, MainWindow);
    QDialog::showEvent(event);
}

void TClockNameDialog::ShowNightEnabled() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabNightFrom, edNightFrom, LabNightTo, edNightTo,
                                         LabNightBright, spinNightBright, chkNightSensorOff})
        w->setEnabled(chkNight->isChecked() && !Waiting);
}

void TClockNameDialog::ShowWaiting(bool waiting) {
    Waiting = waiting;
    // Cancel is left out, so the dialog can be closed while the answer is pending.
    for (QWidget* w : std::initializer_list<QWidget*>{edName, chkNight, chkAllClocks, ButOk})
        w->setEnabled(!waiting);
    ShowNightEnabled();
    if (waiting)
        ShowStatus(TranslateText(QStringLiteral("Waiting for the administrator's consent...")));
}

void TClockNameDialog::ShowStatus(const QString& text) {
    LabStatus->setText(text);
    // An empty text hides the label, so it takes no room in the layout.
    LabStatus->setVisible(!text.isEmpty());
    // A screen reader says it without the user looking for it.
    if (!text.isEmpty() && isVisible()) {
        QAccessibleEvent told(LabStatus, QAccessible::Alert);
        QAccessible::updateAccessibility(&told);
    }
}

// Works on a copy, so a refused name or night leaves the snapshot as it was for the next try.
TResult<QByteArray> TClockNameDialog::NewContent() const {
    TClockNames names = Names;
    if (const TStatus named = names.SetName(ClockSerial, edName->text()); !named.Ok())
        return named.Error();
    std::optional<TNightSchedule> night;
    if (chkNight->isChecked()) {
        TNightSchedule n;
        n.From = MinuteOf(edNightFrom);
        n.To = MinuteOf(edNightTo);
        n.Brightness = spinNightBright->value();
        n.SensorOff = chkNightSensorOff->isChecked();
        night = n;
    }
    TStatus scheduled;
    if (chkAllClocks->isChecked()) {
        scheduled = names.SetNight(TClockNames::AllClocks, night);
        // The clock's own entry would win over the common one in OpenFor, so it is removed. With
        // the night box unticked, the line before has cleared every clock's night as well.
        if (scheduled.Ok()) scheduled = names.SetNight(ClockSerial, std::nullopt);
    } else {
        // A clock without a night of its own follows every clock's, so "no
        // night" is written for it when every clock has one.
        if (!night && AllClocksHadNight) night = TNightSchedule{0, 0};
        scheduled = names.SetNight(ClockSerial, night);
    }
    if (!scheduled.Ok()) return scheduled.Error();
    return names.ToBytes();
}

void TClockNameDialog::ButOkClick() {
    if (Waiting || Names.ReadFailure()) return;
    const TResult<QByteArray> content = NewContent();
    if (!content) {
        ShowStatus(content.Message());
        return;
    }
    // Nothing to change asks nobody for consent.
    if (content.Value() == Names.ToBytes()) {
        accept();
        return;
    }
    // Set before the call, because WriteFinished drops an answer that arrives while Waiting is
    // false.
    ShowWaiting(true);
    Writer.Write(content.Value());
}

void TClockNameDialog::WriteFinished(const TNamesWriteOutcome& outcome) {
    if (!Waiting) return;
    ShowWaiting(false);
    if (outcome.Ok()) {
        emit Written();
        accept();
        return;
    }
    // Replaces the waiting text, which ShowWaiting(false) leaves standing.
    ShowStatus(outcome.Message);
}
