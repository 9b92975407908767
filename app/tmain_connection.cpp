// The clock list, the chosen clock's view and its time. The connection
// itself is the session's; this file shows what it signals.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/clicklabel.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "link/clockparams.h"
#include "model/clockview.h"
#include "session/clockchoice.h"
#include "session/timewords.h"
#include "translate/translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <utility>

namespace {

QString TwoDigits(int n) {
    return QString::asprintf("%02d", n);
}

// The poll runs five times a second and the time moves once: a field keeps
// its text, and is not repainted, until the value it shows changes.
void ShowText(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

} // namespace

void TMain::ClearDeviceView() {
    // A colour being picked belongs to the clock that is going away.
    if (SetColor && SetColor->isVisible()) SetColor->reject();
    for (QLineEdit* field : {edHours, edMinutes, edSeconds}) {
        field->setText("---");
        field->setEnabled(false);
    }
    LabDate->setText("---");
    LabDate->hide();
    for (QLabel* label : {LabOffset, LabLastSet}) {
        label->clear();
        label->hide();
    }
    ButClockSet->setEnabled(false);
    ButNames->setEnabled(false);
    ShowNight();
    for (QWidget* w : std::initializer_list<QWidget*>{
             PanHourColor, LabPanHour,  PanMinColor, LabPanMin,    PanSecColor, LabPanSec,
             PanEmpty,     LabPanEmpty, Pan15Min,    LabPan15Min,  Pan5Min,     LabPan5Min,
             spinRotation, LabRotation, chkMirror,   chkSensor,    spinBright,  spinMinute,
             LabMinute,    chkMinHour,  chkMinPulse, chkEmptySecs, chkEncDir})
        w->hide();
    cbFiles->setCurrentIndex(-1);
    cbFiles->setEnabled(false);
    butLoadProfile->setEnabled(false);
    butSaveProfile->setEnabled(false);
    ShowSaveState();
}

void TMain::ShowClocks(const QStringList& serials, int chosen) {
    // Filled by the program, the list emits no `activated`: no pick of the user's.
    cbHid->clear();
    for (const QString& serial : serials)
        cbHid->addItem(serial, serial);
    // The names as the file has them now, beside the serial numbers.
    ReadClockNames();
    cbHid->setCurrentIndex(chosen);
    Hint = serials.isEmpty() ? THint::NoClock : THint::None;
    ShowHint();
}

void TMain::ShowAccessDenied(const QString& serial, const QString& node) {
    Hint = THint::AccessDenied;
    HintSerial = serial;
    HintNode = node;
    ShowHint();
}

void TMain::ShowHint() {
    switch (Hint) {
    case THint::None:
        LabHint->hide();
        return;
    case THint::NoClock:
        LabHint->setText(TranslateText(NoClockMessage()) + u'\n' +
                         TranslateText("Please plug a VELTRIX clock into a USB port."));
        break;
    case THint::AccessDenied: {
        const TUdevRule rule =
            Env.ProgramDir.isEmpty() ? UdevRuleOfThisProgram() : UdevRuleFor(Env.ProgramDir);
        const QString told =
            rule.Installed
                ? TranslateText("No access to the VELTRIX clock %1 (%2), although the udev rule "
                                "%3 is installed. Plug the clock in again, or apply the rule with:")
                : TranslateText("No access to the VELTRIX clock %1 (%2): the udev rule %3 is not "
                                "installed. Install it with:");
        LabHint->setText(told.arg(HintSerial, HintNode, rule.File) + u'\n' +
                         UdevRuleCommands(rule).join(u'\n') + u'\n' +
                         TranslateText("The clock connects as soon as access is granted."));
        break;
    }
    }
    LabHint->show();
}

void TMain::ShowChangesLost(const QString& serial) {
    Tell(TranslateText("The VELTRIX clock %1 was unplugged before its changes were saved to it.")
             .arg(serial),
         mtWarning);
}

void TMain::EnableClockView() {
    Hint = THint::None;
    ShowHint();
    for (QLineEdit* field : {edHours, edMinutes, edSeconds})
        field->setEnabled(true);
    ButClockSet->setEnabled(!Session->SettingTime());
    LabDate->show();
    ButNames->setEnabled(true);
    ShowNight();
}

void TMain::cbHidChange() {
    Session->Choose(cbHid->currentIndex());
}

void TMain::ShowTime() {
    const TDt& dt = Session->ClockTime();
    ShowText(edHours, TwoDigits(dt.hour));
    ShowText(edMinutes, TwoDigits(dt.min));
    ShowText(edSeconds, TwoDigits(dt.sec));
    ShowDateLine();
    ShowNightIfSwitched();
}

void TMain::ShowTimeFacts() {
    if (!Session->Connected()) return;
    const TClockTimeFacts& facts = Session->TimeFacts();
    // The chosen language's way of writing numbers.
    const QLocale locale;
    QString offset;
    if (facts.Measuring)
        offset = TranslateText("Measuring how far the clock is off...");
    else if (facts.Offset && std::abs(facts.Offset->Ms) < RightWithinMs)
        offset = OffsetInWords(facts.Offset->Ms, locale);
    else if (facts.Offset)
        offset = TranslateText("%1 (within %2 ms)")
                     .arg(OffsetInWords(facts.Offset->Ms, locale),
                          locale.toString(facts.Offset->UncertaintyMs, 'f', 0));
    else if (!facts.Unmeasured.isEmpty())
        offset = TranslateText("How far the clock is off could not be measured");
    if (facts.Drift && !facts.Measuring)
        offset += (offset.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) +
                  DriftInWords(*facts.Drift, locale);
    LabOffset->setText(offset);
    LabOffset->setToolTip(facts.Unmeasured);
    LabLastSet->setText(LastSetInWords(facts.LastSet ? &*facts.LastSet : nullptr, locale));
    for (QLabel* label : {LabOffset, LabLastSet})
        label->show();
}

void TMain::ShowDateLine() {
    if (Session->SettingTime()) {
        LabDate->setText(TranslateText("Setting Time, please wait..."));
    } else if (SysDateSw) {
        LabDate->setText(PcTimeLine(Env.Clock.Now().time()));
    } else {
        const TDt& dt = Session->ClockTime();
        LabDate->setText(DateLine(dt, TranslateText(QString::fromLatin1(WeekdayName(dt.dow)))));
    }
}

void TMain::LabDateDblClick() {
    SysDateSw = !SysDateSw;
}

void TMain::ButClockSetClick() {
    Session->SetTimeAtNextSecond();
}

void TMain::ShowSettingTime(bool setting) {
    if (setting) {
        ReturnFocusToClockSet = focusWidget() == ButClockSet;
        // Disabling the focused button would make Qt hand its focus on to the
        // next control, and a second press meant for "Set clock" (Space,
        // Space) would open that panel's picker. With no control focused the
        // window takes such keys and does nothing with them.
        if (ReturnFocusToClockSet) ButClockSet->clearFocus();
        ButClockSet->setEnabled(false);
        ShowDateLine();
        return;
    }
    // A device change during the wait may have left no clock connected.
    if (Session->Connected() && !Session->Ending()) {
        ButClockSet->setEnabled(true);
        // A control focused meanwhile is one the user chose.
        if (ReturnFocusToClockSet && !focusWidget()) ButClockSet->setFocus();
    }
    ReturnFocusToClockSet = false;
}

void TMain::ButExitClick() {
    close();
}

void TMain::ShowError(const QString& message) {
    Tell(message, mtError);
}

void TMain::Tell(const QString& message, TMsgDlgType dlgType) {
    Notices.emplace_back(message, dlgType);
    // The box is open: this message follows when it has been answered.
    if (Telling) return;
    Telling = true;
    while (!Notices.empty()) {
        const auto [text, type] = Notices.front();
        Notices.pop_front();
        MsgBox->Execute(text, type, QString(), MsgButtons({mbClose}), true);
    }
    Telling = false;
    // An unreadable block ends the program once its message has been read.
    if (std::exchange(EndAfterNotices, false)) emit ProgramEnd(1);
}
