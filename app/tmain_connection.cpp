// The clock list, the connection to the chosen clock, and its time.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/translate.h"
#include "link/clockparams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstring>

namespace {

QString TwoDigits(int n) {
    return QString::asprintf("%02d", n);
}

} // namespace

void TMain::Startup() {
    Timer1->stop();
    ClearDeviceView();
    if (IsEnding) return;
    SysDateSw = false;
    ComHid = std::make_unique<TComHid>(Env.MakeController);
    // Every failed exchange reaches the debug log with its cause.
    ComHid->SetOnExchangeFailed(
        [this](uint16_t status, const QString& cause) { LogFailure(status, cause); });
    ComHid->SetOnEnum([this] { DevicesEnumerated(); });
}

void TMain::ClearDeviceView() {
    ++ViewGeneration;
    IsConnected = false;
    Timer1->stop();
    // A colour being picked belongs to the clock that is going away.
    if (SetColor->isVisible()) SetColor->reject();
    for (QLineEdit* field : {edHours, edMinutes, edSeconds}) {
        field->setText("---");
        field->setEnabled(false);
    }
    LabDate->setText("---");
    LabDate->hide();
    ButClockSet->setEnabled(false);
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
    // Paint the cleared view now. A device change handled here rebuilds the
    // list in the middle of this step; callers carry on with the new list.
    ProcessPendingMessages();
}

void TMain::EnableClockView() {
    for (QLineEdit* field : {edHours, edMinutes, edSeconds})
        field->setEnabled(true);
    ButClockSet->setEnabled(!SettingTime);
    LabDate->show();
}

void TMain::DevicesEnumerated() {
    if (IsEnding) return;
    OldDrop = cbHid->currentText();
    ClearDeviceView();
    if (IsEnding) return;

    cbHid->clear();
    for (const auto& entry : ComHid->DevList())
        cbHid->addItem(QString::fromStdString(entry.Text));
    if (cbHid->count() == 0) return;

    const auto find = [this](const QString& serial) {
        for (int i = 0; i < cbHid->count(); ++i)
            if (cbHid->itemText(i).compare(serial, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    int pick = find(SaveSnr);
    if (pick < 0) pick = find(OldDrop);
    if (pick < 0) pick = 0;
    cbHid->setCurrentIndex(pick);
    // Connecting clears the view once more, so a notice or a pick that
    // arrived meanwhile is handled before the block is read.
    ConnectChosenClock();
}

void TMain::cbHidDropDown() {
    OldDrop = cbHid->currentText();
}

void TMain::cbHidChange() {
    if (IsEnding || cbHid->currentText() == OldDrop) return;
    ConnectChosenClock();
}

void TMain::ConnectChosenClock() {
    ClearDeviceView();
    if (IsEnding) return;
    // The index is taken now: a device change handled while the view was
    // cleared may have refilled the list, or emptied it.
    if (cbHid->currentIndex() < 0) return;
    LastChosenSnr = cbHid->currentText();
    ComHid->SetDevice(cbHid->currentIndex());
    const unsigned generation = ViewGeneration;
    if (!ReadParameters()) {
        if (!ClockWentAway) EndProgram();
        return;
    }
    // A device change handled inside the read has connected anew.
    if (generation != ViewGeneration) return;
    IsConnected = true;
    EnableClockView();
    SetChanged(false);
    ShowParameters();
    StartPolling();
}

void TMain::StartPolling() {
    if (SettingTime) return; // "Set clock" restarts the poll when its wait is over
    disconnect(Timer1, &QTimer::timeout, nullptr, nullptr);
    connect(Timer1, &QTimer::timeout, this, &TMain::PollTime);
    Timer1->setInterval(Env.PollIntervalMs);
    Timer1->start();
}

bool TMain::ReadParameters() {
    ClockWentAway = false;
    const TBlockRead read = ReadParameterBlock(*ComHid, Eep, Answer);
    EepSent = read.Sent;
    if (read.Ok()) return true;
    // A clock pulled out while it is being connected is a removal, not an
    // unreadable block: its notice rebuilds the list.
    if (read.Outcome == TBlockRead::TOutcome::ReadFailed && read.Status == HidStatus::CommError &&
        ChosenClockGone()) {
        ClockWentAway = true;
        return false;
    }
    // The program ends after this message: one message, however many
    // device changes arrive while it is shown.
    IsEnding = true;
    ShowError(read.Message);
    return false;
}

bool TMain::ChosenClockGone() {
    // The removal notice may still wait in the queue: handle it, and see
    // whether it rebuilt the view (or a run inside it ended the program,
    // which has shown its own message).
    const unsigned generation = ViewGeneration;
    ProcessPendingMessages();
    return generation != ViewGeneration || IsEnding;
}

void TMain::PollTime() {
    Timer1->stop();
    // A short answer must not show what an earlier answer left in the buffer.
    Answer.fill(0);
    const uint16_t status = Clock::TimeRead(*ComHid, Answer);
    if (!DataOk(status)) return; // polling stops; the fields keep the last time
    std::memcpy(&Dt, Answer.data(), sizeof Dt);

    edHours->setText(TwoDigits(Dt.hour));
    edMinutes->setText(TwoDigits(Dt.min));
    edSeconds->setText(TwoDigits(Dt.sec));
    ShowDateLine();

    const unsigned generation = ViewGeneration;
    ProcessPendingMessages();
    // A device change handled just now has already set the timer as the new
    // connection needs it.
    if (generation == ViewGeneration && !IsEnding && !SettingTime) Timer1->start();
}

void TMain::ShowDateLine() {
    if (SettingTime)
        LabDate->setText(TranslateText("Setting Time, please wait..."));
    else if (SysDateSw)
        LabDate->setText(PcTimeLine(Env.Now().time()));
    else
        LabDate->setText(DateLine(Dt, TranslateText(QString::fromLatin1(WeekdayName(Dt.dow)))));
}

void TMain::LabDateDblClick() {
    SysDateSw = !SysDateSw;
}

void TMain::ButClockSetClick() {
    if (SettingTime) return;
    SettingTime = true;
    Timer1->stop();
    ButClockSet->setEnabled(false);
    ShowDateLine();
    ProcessPendingMessages();

    // Wait for the edge of the next PC second, so the clock starts that
    // second together with the PC.
    QDateTime edge;
    WaitForNextSecond(Env.Now().time().second(), edge);
    SettingTime = false;
    if (IsEnding) return;

    const uint16_t status = Clock::TimeSet(*ComHid, ClockTimeAt(edge), Answer);
    if (!WriteOk(status)) ShowError(TimeSetError(status));
    // A device change during the wait may have left no clock connected.
    if (!IsConnected || IsEnding) return;
    ButClockSet->setEnabled(true);
    StartPolling();
}

void TMain::WaitForNextSecond(int s0, QDateTime& edge) {
    TSecondEdgeWait wait;
    wait.Now = Env.Now;
    wait.Sleep = Env.Sleep;
    wait.Pass = [this] { ProcessPendingMessages(); };
    wait.Cancelled = [this] { return IsEnding; };
    edge = ::WaitForNextSecond(s0, wait);
}

void TMain::ButExitClick() {
    close();
}

void TMain::ShowError(const QString& message) {
    MsgBox->Execute(message, mtError, QString(), MsgButtons({mbClose}), true);
}
