// Editing the clock's parameters: every change is written to the clock at
// once; "Save to clock" makes the changes permanent.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/setcolor.h"
#include "link/clockparams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cstddef>

namespace {

// The largest font, up to the designed one, that shows `caption` whole in
// `panel`: codes with a high byte have three or four digits.
QFont FittingFont(const QLabel& panel, const QString& caption) {
    QFont font = panel.font();
    const int room = panel.contentsRect().width() - 2;
    for (int pixels = 11; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(caption) <= room) break;
    }
    return font;
}

} // namespace

std::array<TMain::ColorRow, 6> TMain::ColorRows() const {
    const std::array<std::pair<TClickLabel*, QLabel*>, 6> controls{{
        {PanHourColor, LabPanHour},
        {PanMinColor, LabPanMin},
        {PanSecColor, LabPanSec},
        {PanEmpty, LabPanEmpty},
        {Pan15Min, LabPan15Min},
        {Pan5Min, LabPan5Min},
    }};
    std::array<ColorRow, 6> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {controls[i].first, controls[i].second, ColorTable[i].Address,
                   ColorTable[i].CanOff};
    return rows;
}

bool TMain::Sent(int address, int width) const {
    return FieldSent(EepSent, address, width);
}

void TMain::ShowColorPanel(const ColorRow& row, uint16_t field) const {
    // A field the clock did not send has no value to show or to edit.
    row.Panel->setVisible(Sent(row.Address, 2));
    row.Label->setVisible(Sent(row.Address, 2));
    if (!Sent(row.Address, 2)) return;
    const TPanelLook look = ColorPanelLook(field, row.CanOff);
    const QColor color = QColor::fromRgb(look.Rgb);
    QPalette palette = row.Panel->palette();
    palette.setColor(QPalette::Window, color);
    // The code stays readable on dark colours such as blue and violet.
    const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    palette.setColor(QPalette::WindowText, luma < 100 ? Qt::white : Qt::black);
    row.Panel->setPalette(palette);
    row.Panel->setFont(FittingFont(*row.Panel, look.Caption));
    row.Panel->setText(look.Caption);
}

void TMain::ShowParameters() {
    for (const auto& row : ColorRows())
        ShowColorPanel(row, ColorFieldAt(Eep, row.Address));

    {
        const QSignalBlocker detach(spinRotation);
        spinRotation->setValue(ShownRotation(Eep.led_offset));
    }
    const bool rotationSent = Sent(EepAddr::led_offset, 1);
    spinRotation->setVisible(rotationSent);
    LabRotation->setVisible(rotationSent);

    const bool flagsSent = Sent(EepAddr::clk_flags, 4);
    {
        const QSignalBlocker detach(chkMirror);
        chkMirror->setChecked(Eep.clk_flags & ClkFlag::Mirror);
    }
    chkMirror->setVisible(flagsSent);

    {
        const QSignalBlocker detachSensor(chkSensor);
        const QSignalBlocker detachBright(spinBright);
        chkSensor->setChecked(Eep.clk_flags & ClkFlag::Sensor);
        chkSensor->setVisible(flagsSent);
        ShowBrightness();
        spinBright->setValue(ShownBrightness(Eep.normal_level));
    }

    {
        const QSignalBlocker detach(spinMinute);
        spinMinute->setValue(ShownMinuteSeconds(Eep.minute_time));
    }
    const bool minuteSent = Sent(EepAddr::minute_time, 2);
    spinMinute->setVisible(minuteSent);
    LabMinute->setVisible(minuteSent);

    const std::pair<QCheckBox*, uint32_t> bits[] = {{chkMinHour, ClkFlag::MinHour},
                                                    {chkMinPulse, ClkFlag::MinPulse},
                                                    {chkEmptySecs, ClkFlag::EmptySecs},
                                                    {chkEncDir, ClkFlag::EncDir}};
    for (const auto& [box, mask] : bits) {
        const QSignalBlocker detach(box);
        box->setChecked(Eep.clk_flags & mask);
        box->setVisible(flagsSent);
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
    // A failed write is dropped: the mark stays as it was.
    if (ComHid &&
        WriteOk(Clock::EepWrite(*ComHid, static_cast<uint16_t>(address), width, value, Answer)))
        SetChanged(true);
}

void TMain::ChangeColor(uint8_t code) {
    // Only an open picker (or its Abort) has a field to write to.
    if (!PickerAddress || code == LastColor) return;
    LastColor = code;
    WriteField(*PickerAddress, TWidth::TWORD, code);
}

void TMain::PanColorClick(int tag) {
    const auto rows = ColorRows();
    if (tag < 0 || static_cast<std::size_t>(tag) >= rows.size() || PickerAddress) return;
    const ColorRow& row = rows[tag];

    PickerAddress = row.Address;
    LastColor = static_cast<uint8_t>(ColorFieldAt(Eep, row.Address));
    SetColor->StartColor = LastColor;
    SetColor->setWindowTitle(row.Label->text());
    SetColor->CanOff = row.CanOff;

    const unsigned generation = ViewGeneration;
    const int result = SetColor->exec();
    // The clock went away while the picker was open: whatever was picked
    // belongs to a clock that is no longer shown.
    if (generation != ViewGeneration) {
        PickerAddress.reset();
        return;
    }

    if (result == 1)
        SetColorFieldAt(Eep, row.Address, SetColor->ExitColor);
    else
        ChangeColor(SetColor->StartColor);
    PickerAddress.reset();
    ShowParameters();
}

void TMain::spinRotationChange() {
    Eep.led_offset = RotationToLedOffset(spinRotation->value());
    WriteField(EepAddr::led_offset, TWidth::TBYTE, Eep.led_offset);
}

void TMain::chkFlagsClick() {
    const std::array<QCheckBox*, OptionBits.size()> boxes{chkMinHour,  chkSensor,    chkMirror,
                                                          chkMinPulse, chkEmptySecs, chkEncDir};
    uint32_t flags = Eep.clk_flags;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        flags = WithFlag(flags, OptionBits[i].second, boxes[i]->isChecked());
    Eep.clk_flags = flags;
    WriteField(EepAddr::clk_flags, TWidth::TLONG, flags);
}

void TMain::ShowBrightness() {
    // The fixed brightness counts only while the sensor is off.
    spinBright->setVisible(!chkSensor->isChecked() && Sent(EepAddr::normal_level, 1));
}

void TMain::chkSensorClick() {
    ShowBrightness();
    chkFlagsClick();
}

void TMain::spinBrightChange() {
    Eep.normal_level = static_cast<uint8_t>(spinBright->value());
    WriteField(EepAddr::normal_level, TWidth::TBYTE, Eep.normal_level);
}

void TMain::spinMinuteChange() {
    Eep.minute_time = MinuteTimeFromSeconds(spinMinute->value());
    WriteField(EepAddr::minute_time, TWidth::TWORD, Eep.minute_time);
}

void TMain::ButSaveClick() {
    if (ComHid && WriteOk(Clock::EepSave(*ComHid, Answer))) SetChanged(false);
}
