// Editing the clock's parameters: every change goes to the session, which
// writes it to the clock at once; "Save to clock" makes the changes permanent.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/clicklabel.h"
#include "dialogs/dialogresult.h"
#include "dialogs/setcolor.h"
#include "link/clockparams.h"
#include "model/clockview.h"
#include "translate/translate.h"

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

std::array<QCheckBox*, 6> TMain::OptionBoxes() const {
    static_assert(OptionBits[0].first == TOption::MinHour &&
                  OptionBits[5].first == TOption::EncDir);
    return {chkMinHour, chkSensor, chkMirror, chkMinPulse, chkEmptySecs, chkEncDir};
}

void TMain::ShowColorPanel(const ColorRow& row, uint16_t field) const {
    // A field the clock did not send has no value to show or to edit.
    const bool sent = Session->Block().HasField(row.Address, 2);
    row.Panel->setVisible(sent);
    row.Label->setVisible(sent);
    if (!sent) return;
    const TPanelLook look = ColorPanelLook(field, row.CanOff);
    const QColor color = QColor::fromRgb(look.Rgb);
    QPalette palette = row.Panel->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::WindowText, QColor::fromRgb(look.TextRgb));
    row.Panel->setPalette(palette);
    row.Panel->setFont(FittingFont(*row.Panel, look.Caption));
    row.Panel->setText(look.Caption);
    NameColorPanel(row, field);
}

void TMain::NameColorPanel(const ColorRow& row, uint16_t field) const {
    // Which colour, and the colour in words: the code alone says nothing.
    row.Panel->setAccessibleName(QStringLiteral("%1: %2").arg(
        row.Label->text(), TranslateText(QString::fromLatin1(ColorName(field, row.CanOff)))));
    row.Panel->setAccessibleDescription(ColorPanelLook(field, row.CanOff).Caption);
}

void TMain::ShowColorPanels() {
    // A block that arrives after the clock has gone is not shown.
    if (!Session->Connected()) return;
    const Teep& eep = Session->Block().Eep;
    for (const auto& row : ColorRows())
        ShowColorPanel(row, ColorFieldAt(eep, row.Address));
}

void TMain::ShowParameters() {
    const Teep& eep = Session->Block().Eep;
    for (const auto& row : ColorRows())
        ShowColorPanel(row, ColorFieldAt(eep, row.Address));

    {
        const QSignalBlocker detach(spinRotation);
        spinRotation->setValue(ShownRotation(eep.led_offset));
    }
    const bool rotationSent = Session->Block().HasField(EepAddr::led_offset, 1);
    spinRotation->setVisible(rotationSent);
    LabRotation->setVisible(rotationSent);

    const bool flagsSent = Session->Block().HasField(EepAddr::clk_flags, 4);
    const auto boxes = OptionBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QSignalBlocker detach(boxes[i]);
        boxes[i]->setChecked(eep.clk_flags & OptionBits[i].second);
        boxes[i]->setVisible(flagsSent);
    }
    {
        const QSignalBlocker detach(spinBright);
        ShowBrightness();
        spinBright->setValue(ShownBrightness(eep.normal_level));
    }

    {
        const QSignalBlocker detach(spinMinute);
        spinMinute->setValue(ShownMinuteSeconds(eep.minute_time));
    }
    const bool minuteSent = Session->Block().HasField(EepAddr::minute_time, 2);
    spinMinute->setVisible(minuteSent);
    LabMinute->setVisible(minuteSent);

    butSaveProfile->setEnabled(true);
    butLoadProfile->setEnabled(true);
    cbFiles->setEnabled(true);
}

void TMain::PanColorClick(int tag) {
    const auto rows = ColorRows();
    if (tag < 0 || static_cast<std::size_t>(tag) >= rows.size() || Session->PreviewRunning())
        return;
    const ColorRow& row = rows[tag];

    TSetColor& picker = ColorPicker();
    Session->BeginColorPreview(row.Address);
    picker.SetStartColor(static_cast<uint8_t>(ColorFieldAt(Session->Block().Eep, row.Address)));
    picker.setWindowTitle(row.Label->text());
    picker.SetCanOff(row.CanOff);

    const int result = picker.exec();
    // The clock went away while the picker was open: whatever was picked
    // belongs to a clock that is no longer shown.
    if (!Session->PreviewRunning()) return;

    if (result == mrOk)
        Session->KeepPreviewedColor(picker.ExitColor());
    else
        Session->RevertPreviewedColor(picker.StartColor());
    ShowParameters();
}

void TMain::spinRotationChange() {
    Session->WriteRotation(spinRotation->value());
}

void TMain::chkFlagsClick() {
    std::array<bool, 6> options{};
    const auto boxes = OptionBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        options[i] = boxes[i]->isChecked();
    Session->WriteOptions(options);
}

void TMain::ShowBrightness() {
    // The fixed brightness counts only while the sensor is off.
    spinBright->setVisible(!chkSensor->isChecked() &&
                           Session->Block().HasField(EepAddr::normal_level, 1));
}

void TMain::chkSensorClick() {
    ShowBrightness();
    chkFlagsClick();
}

void TMain::spinBrightChange() {
    Session->WriteBrightness(spinBright->value());
}

void TMain::spinMinuteChange() {
    Session->WriteMinuteEffect(spinMinute->value());
}

void TMain::ButSaveClick() {
    // Saved at night, the clock would keep the night's brightness for the
    // day it powers up in.
    Session->SaveToClock(DayValuesToKeep());
}

void TMain::ButDiscardClick() {
    Session->DiscardChanges();
    // The block the session keeps for the window holds the values going back.
    ShowParameters();
}

void TMain::ButFactoryClick() {
    Session->LoadFactoryValues();
    ShowParameters();
}

void TMain::ShowSaveState() {
    const bool connected = Session->Connected();
    ButSave->setEnabled(Session->Changed() && connected);
    ButDiscard->setEnabled(Session->Changed() && connected);
    ButFactory->setEnabled(connected);
}

void TMain::ShowWriteFailure(const QString& message, bool tell) {
    // The controls show what the clock holds, not what it refused.
    ShowParameters();
    if (tell) ShowError(message);
}
