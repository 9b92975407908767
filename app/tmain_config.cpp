// Editing the clock's parameters: every change is written to the clock at
// once; "Save to clock" makes the changes permanent.

#include "app/tmain.h"

#include "app/widgets.h"
#include "link/colorcode.h"
#include "dialogs/setcolor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>
#include <cstddef>

namespace {

const QColor GroupBackground(0xCA, 0xDF, 0xF7);

QString CodeCaption(uint16_t field) {
    return QString::asprintf("%02X", field);
}

} // namespace

std::array<TMain::ColorRow, 6> TMain::ColorRows() const {
    return {{
        {PanHourColor, LabPanHour, EepAddr::hour_col, false},
        {PanMinColor, LabPanMin, EepAddr::min_col, false},
        {PanSecColor, LabPanSec, EepAddr::sec_col, true},
        {PanEmpty, LabPanEmpty, EepAddr::fill_col, true},
        {Pan15Min, LabPan15Min, EepAddr::disp_15_col, true},
        {Pan5Min, LabPan5Min, EepAddr::disp_05_col, true},
    }};
}

uint16_t& TMain::ColorField(int address) {
    switch (address) {
    case EepAddr::hour_col:
        return Eep.hour_col;
    case EepAddr::min_col:
        return Eep.min_col;
    case EepAddr::sec_col:
        return Eep.sec_col;
    case EepAddr::fill_col:
        return Eep.fill_col;
    case EepAddr::disp_15_col:
        return Eep.disp_15_col;
    default:
        return Eep.disp_05_col;
    }
}

void TMain::ShowColorPanel(const ColorRow& row, uint16_t field) const {
    QColor color = QColor::fromRgb(ColorCodeToRgb(static_cast<uint8_t>(field)));
    QString caption = CodeCaption(field);
    if (row.CanOff && field == 0) {
        color = GroupBackground;
        caption = "X";
    }
    QPalette palette = row.Panel->palette();
    palette.setColor(QPalette::Window, color);
    // The code stays readable on dark colours such as blue and violet.
    const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    palette.setColor(QPalette::WindowText, luma < 100 ? Qt::white : Qt::black);
    row.Panel->setPalette(palette);
    row.Panel->setText(caption);
    row.Panel->show();
    row.Label->show();
}

void TMain::ShowParameters() {
    for (const auto& row : ColorRows())
        ShowColorPanel(row, ColorField(row.Address));

    {
        // Values outside a control's range show clamped to it, and nothing
        // is written until the user changes them.
        const QSignalBlocker detach(spinRotation);
        spinRotation->setValue(LedOffsetToRotation(Eep.led_offset));
    }
    spinRotation->show();
    LabRotation->show();

    {
        const QSignalBlocker detach(chkMirror);
        chkMirror->setChecked(Eep.clk_flags & ClkFlag::Mirror);
    }
    chkMirror->show();

    {
        const QSignalBlocker detachSensor(chkSensor);
        const QSignalBlocker detachBright(spinBright);
        chkSensor->setChecked(Eep.clk_flags & ClkFlag::Sensor);
        chkSensor->show();
        spinBright->setVisible(!chkSensor->isChecked());
        spinBright->setValue(Eep.normal_level / 5 * 5);
    }

    {
        const QSignalBlocker detach(spinMinute);
        spinMinute->setValue(Eep.minute_time / 100.0);
    }
    spinMinute->show();
    LabMinute->show();

    const std::pair<QCheckBox*, uint32_t> bits[] = {{chkMinHour, ClkFlag::MinHour},
                                                    {chkMinPulse, ClkFlag::MinPulse},
                                                    {chkEmptySecs, ClkFlag::EmptySecs},
                                                    {chkEncDir, ClkFlag::EncDir}};
    for (const auto& [box, mask] : bits) {
        const QSignalBlocker detach(box);
        box->setChecked(Eep.clk_flags & mask);
        box->show();
    }

    butSaveProfile->setEnabled(true);
    butLoadProfile->setEnabled(true);
    cbFiles->setEnabled(true);
}

void TMain::SetChanged(bool changed) {
    IsChanged = changed;
    ButSave->setEnabled(changed);
}

void TMain::WriteField(int address, TWidth width, uint32_t value) {
    TmpOffset = address;
    // A failed write is dropped: the mark stays as it was.
    if (ComHid &&
        WriteOk(Clock::EepWrite(*ComHid, static_cast<uint16_t>(address), width, value, Answer)))
        SetChanged(true);
}

void TMain::ChangeColor(uint8_t code) {
    if (code == LastColor) return;
    LastColor = code;
    WriteField(TmpOffset, TWidth::TWORD, code);
}

void TMain::PanColorClick(int tag) {
    const auto rows = ColorRows();
    if (tag < 0 || static_cast<std::size_t>(tag) >= rows.size()) return;
    const ColorRow& row = rows[tag];

    TmpOffset = row.Address;
    LastColor = static_cast<uint8_t>(ColorField(row.Address));
    SetColor->StartColor = LastColor;
    SetColor->setWindowTitle(row.Label->text());
    SetColor->CanOff = row.CanOff;

    const unsigned generation = ViewGeneration;
    const int result = SetColor->exec();
    // The clock went away while the picker was open: whatever was picked
    // belongs to a clock that is no longer shown.
    if (generation != ViewGeneration) return;

    if (result == 1)
        ColorField(row.Address) = SetColor->ExitColor;
    else
        ChangeColor(SetColor->StartColor);
    ShowParameters();
}

void TMain::spinRotationChange() {
    Eep.led_offset = RotationToLedOffset(spinRotation->value());
    WriteField(EepAddr::led_offset, TWidth::TBYTE, Eep.led_offset);
}

void TMain::chkFlagsClick() {
    const std::pair<QCheckBox*, uint32_t> bits[] = {
        {chkMinHour, ClkFlag::MinHour},     {chkSensor, ClkFlag::Sensor},
        {chkMirror, ClkFlag::Mirror},       {chkMinPulse, ClkFlag::MinPulse},
        {chkEmptySecs, ClkFlag::EmptySecs}, {chkEncDir, ClkFlag::EncDir}};
    uint32_t flags = Eep.clk_flags;
    for (const auto& [box, mask] : bits)
        flags = box->isChecked() ? flags | mask : flags & ~mask;
    Eep.clk_flags = flags;
    WriteField(EepAddr::clk_flags, TWidth::TLONG, flags);
}

void TMain::chkSensorClick() {
    spinBright->setVisible(!chkSensor->isChecked());
    chkFlagsClick();
}

void TMain::spinBrightChange() {
    Eep.normal_level = static_cast<uint8_t>(spinBright->value());
    WriteField(EepAddr::normal_level, TWidth::TBYTE, Eep.normal_level);
}

void TMain::spinMinuteChange() {
    // The field holds tenths of a second; counting them first keeps 2.3 s
    // from becoming 229 hundredths through binary rounding.
    const long tenths = std::lround(spinMinute->value() * 10);
    Eep.minute_time = static_cast<uint16_t>(tenths * 10);
    WriteField(EepAddr::minute_time, TWidth::TWORD, Eep.minute_time);
}

void TMain::ButSaveClick() {
    if (ComHid && WriteOk(Clock::EepSave(*ComHid, Answer))) SetChanged(false);
}
