// The clock list, the connection to the chosen clock, and its time.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/translate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// A failed operation on the clock, carrying the message for the user.
class TClockError : public std::runtime_error {
public:
    explicit TClockError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

QString WeekdayName(int dow) {
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    return dow >= 1 && dow <= 7 ? TranslateText(names[dow - 1]) : QString();
}

QString TwoDigits(int n) {
    return QString::asprintf("%02d", n);
}

// Copies what an answer brought into the block, never more than the block holds.
void CopyIntoBlock(Teep& eep, const TAnswer& answer, uint16_t received) {
    std::memcpy(&eep, answer.data(), std::min<std::size_t>(received, sizeof(Teep)));
}

} // namespace

void TMain::Startup() {
    Timer1->stop();
    ClearDeviceView();
    if (IsEnding) return;
    SysDateSw = false;
    ComHid = std::make_unique<TComHid>(Env.MakeController);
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
    ButClockSet->setEnabled(true);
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
    ConnectChosenClock();
}

void TMain::cbHidDropDown() {
    OldDrop = cbHid->currentText();
}

void TMain::cbHidChange() {
    if (IsEnding || cbHid->currentText() == OldDrop) return;
    ClearDeviceView();
    if (IsEnding) return;
    ConnectChosenClock();
}

void TMain::ConnectChosenClock() {
    // The index is taken now: a device change handled while the view was
    // cleared may have refilled the list.
    ComHid->SetDevice(cbHid->currentIndex());
    if (!ReadParameters()) {
        EndProgram();
        return;
    }
    IsConnected = true;
    EnableClockView();
    SetChanged(false);
    ShowParameters();
    disconnect(Timer1, &QTimer::timeout, nullptr, nullptr);
    connect(Timer1, &QTimer::timeout, this, &TMain::PollTime);
    Timer1->setInterval(200);
    Timer1->start();
}

bool TMain::ReadParameters() {
    try {
        uint16_t status = Clock::EepRead(*ComHid, 0, 8, Answer);
        if (!DataOk(status)) throw TClockError("PARAMETER READ ERROR");
        CopyIntoBlock(Eep, Answer, status);
        if (Eep.SysId != EepSignature) throw TClockError("EEPROM signature wrong");
        if (Eep.eep_version != EepVersion)
            throw TClockError(QString("EEPROM version doesn't match\r\nPlease use tool v%1.x")
                                  .arg(Eep.eep_version));
        status = Clock::EepRead(*ComHid, 0, static_cast<uint8_t>(Eep.eep_size), Answer);
        if (!DataOk(status)) throw TClockError("PARAMETER READ ERROR");
        CopyIntoBlock(Eep, Answer, status);
        return true;
    } catch (const TClockError& e) {
        // The program ends after this message: one message, however many
        // device changes arrive while it is shown.
        IsEnding = true;
        ShowError(e.Message);
        return false;
    }
}

void TMain::PollTime() {
    Timer1->stop();
    const uint16_t status = Clock::TimeRead(*ComHid, Answer);
    if (!DataOk(status)) return; // polling stops; the fields keep the last time
    std::memcpy(&Dt, Answer.data(), sizeof Dt);

    edHours->setText(TwoDigits(Dt.hour));
    edMinutes->setText(TwoDigits(Dt.min));
    edSeconds->setText(TwoDigits(Dt.sec));
    if (SysDateSw) {
        const QTime pc = Env.Now().time();
        LabDate->setText(
            QString::asprintf("PC = %02d:%02d:%02d", pc.hour(), pc.minute(), pc.second()));
    } else {
        LabDate->setText(QString::asprintf("%s, %02d.%02d.%04d",
                                           WeekdayName(Dt.dow).toUtf8().constData(), Dt.day,
                                           Dt.month, Dt.year));
    }

    const unsigned generation = ViewGeneration;
    ProcessPendingMessages();
    // A device change handled just now has already set the timer as the new
    // connection needs it.
    if (generation == ViewGeneration && !IsEnding) Timer1->start();
}

void TMain::LabDateDblClick() {
    SysDateSw = !SysDateSw;
}

void TMain::ButClockSetClick() {
    Timer1->stop();
    ButClockSet->setEnabled(false);
    LabDate->setText(TranslateText("Setting Time, please wait..."));
    ProcessPendingMessages();

    // Wait for the edge of the next PC second, so the clock starts that
    // second together with the PC.
    // Date and time come from the same reading: the second that starts may
    // be the first of a new day.
    const int s0 = Env.Now().time().second();
    QDateTime edge;
    do {
        ProcessPendingMessages();
        edge = Env.Now();
    } while (edge.time().second() == s0 && !IsEnding);
    if (IsEnding) return;

    const QDate date = edge.date();
    const QTime time = edge.time();
    const TClockTime t{date.year(), date.month(),  date.day(),   date.dayOfWeek() % 7 + 1,
                       time.hour(), time.minute(), time.second()};
    const uint16_t status = Clock::TimeSet(*ComHid, t, Answer);
    if (!WriteOk(status)) ShowError("CAN'T SET TIME + DATE " + QString::asprintf("%08X", status));
    // A device change during the wait may have left no clock connected.
    if (!IsConnected || IsEnding) return;
    ButClockSet->setEnabled(true);
    Timer1->start();
}

void TMain::ButExitClick() {
    close();
}

void TMain::ShowError(const QString& message) {
    MsgBox->Execute(message, mtError, QString(), MsgButtons({mbClose}), true);
}
