// The clocks' names and nights: the names beside the serial numbers in the
// clock list, the chosen clock's night shown in the clock group, and the
// dialog that changes both; and the day values a clock dimmed for the night
// keeps when it is saved. The file, the schedule and the switches' records
// are the core's (clocknames/); this file only shows them and passes them
// on.

#include "app/tmain.h"

#include "app/widgets.h"
#include "clocknames/nameswriter.h"
#include "clocknames/nightstate.h"
#include "dialogs/clocknamedialog.h"
#include "translate/translate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int SerialRole = Qt::UserRole;

} // namespace

void TMain::ReadClockNames() {
    ClockNames =
        TClockNames::Read(Env.ClockNamesFile.isEmpty() ? ClockNamesFile() : Env.ClockNamesFile);
    int widest = cbHid->width();
    for (int i = 0; i < cbHid->count(); ++i) {
        const QString serial = cbHid->itemData(i, SerialRole).toString();
        cbHid->setItemText(i, SerialWithName(serial, ClockNames.Name(serial)));
        widest = std::max(widest, cbHid->fontMetrics().horizontalAdvance(cbHid->itemText(i)) + 24);
    }
    // The box keeps its designed width; the open list shows every name whole.
    cbHid->view()->setMinimumWidth(widest);
}

QString TMain::ChosenSerial() const {
    return cbHid->currentData(SerialRole).toString();
}

void TMain::ShowNight() {
    NightShown = {};
    const QString serial = ChosenSerial();
    const std::optional<TNightSchedule> night =
        Session->Connected() && !serial.isEmpty() ? ClockNames.Night(serial) : std::nullopt;
    if (!night || !night->HasNight()) {
        LabNight->hide();
        return;
    }
    NightShown = PeriodAt(*night, Env.Clock.Now());
    const QString until = NightShown.Until.toString(QStringLiteral("HH:mm"));
    LabNight->setText((NightShown.Period == TPeriod::Night
                           ? TranslateText(QStringLiteral("Night until %1"))
                           : TranslateText(QStringLiteral("Day until %1")))
                          .arg(until));
    LabNight->show();
}

void TMain::ShowNightIfSwitched() {
    if (!NightShown.Until.isValid()) return;
    const QDateTime now = Env.Clock.Now();
    if (now >= NightShown.Until || now < NightShown.Since) ShowNight();
}

std::optional<TLightValues> TMain::DayValuesToKeep() const {
    return ::DayValuesToKeep(ClockNames, ChosenSerial(), LightValuesOf(Session->Block().Eep),
                             Env.NightRecordFiles.isEmpty() ? NightRecordFiles()
                                                            : Env.NightRecordFiles,
                             Env.Clock.Now());
}

void TMain::ButNamesClick() {
    // The file as it is now: another user or veltrixctl may have changed it.
    ReadClockNames();
    ClockNameDialog().OpenFor(ChosenSerial(), ClockNames);
}

TClockNameDialog& TMain::ClockNameDialog() {
    if (!ClockName) {
        NamesWriter =
            Env.MakeNamesWriter ? Env.MakeNamesWriter() : std::make_unique<TPkexecNamesWriter>();
        ClockName = std::make_unique<TClockNameDialog>(this, *NamesWriter);
        connect(ClockName.get(), &TClockNameDialog::Written, this, [this] {
            ReadClockNames();
            ShowNight();
        });
        PutIntoCurrentLanguage(ClockName.get());
    }
    return *ClockName;
}
