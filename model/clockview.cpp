/*
 * Turns clock block fields and dates into display values, storing nothing. Panel colour and spoken
 * colour name both come from the low byte's high nibble, so they agree. Numeric fields are
 * converted and capped at the control's upper limit.
 */
#include "model/clockview.h"

#include "model/colorcode.h"
#include "model/contrast.h"

#include <algorithm>

TPanelLook ColorPanelLook(uint16_t field, bool canOff) {
    if (canOff && field == 0)
        return {ColorGroupRgb, QStringLiteral("X"), TextColorOn(ColorGroupRgb)};
    // A field with a high byte shows all of it, coloured by its low byte.
    const uint32_t rgb = ColorCodeToRgb(static_cast<uint8_t>(field));
    return {rgb, QString::asprintf("%02X", field), TextColorOn(rgb)};
}

const char* ColorName(uint16_t field, bool canOff) {
    if (canOff && field == 0) return "off";
    // By hue, as the panel's colour is; the names of the colour table.
    static const char* const names[16] = {
        "red",  "amber",  "yellow",  "yellow-green", "green", "spring green", "cyan",  "azure",
        "blue", "violet", "magenta", "rose",         "white", "white",        "white", "white"};
    // 0x4F gives index 4, green; a 0 that may not mean off gives red.
    return names[(field & 0xFF) >> 4];
}

int ShownRotation(uint8_t ledOffset) {
    return std::min(LedOffsetToRotation(ledOffset), 30);
}

int ShownBrightness(uint8_t normalLevel) {
    // Integer division rounds down to a step of 5 before the cap: 87 shows as 85, 255 as 100.
    return std::min(normalLevel / 5 * 5, 100);
}

double ShownMinuteSeconds(uint16_t minuteTime) {
    return std::min(minuteTime / 100.0, 10.0);
}

const char* WeekdayName(int dow) {
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    // dow counts from 1, so 1 reads names[0]; 0 or 8 gives an empty string, not a null pointer.
    return dow >= 1 && dow <= 7 ? names[dow - 1] : "";
}

QString DateLine(const TDt& dt, const QString& weekdayName) {
    return QStringLiteral("%1, %2.%3.%4")
        .arg(weekdayName)
        .arg(dt.day, 2, 10, QLatin1Char('0'))
        .arg(dt.month, 2, 10, QLatin1Char('0'))
        .arg(dt.year, 4, 10, QLatin1Char('0'));
}

QString PcTimeLine(const QTime& pc) {
    return QString::asprintf("PC = %02d:%02d:%02d", pc.hour(), pc.minute(), pc.second());
}
