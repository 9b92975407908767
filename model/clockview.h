#pragma once
// How the program shows the clock: a colour panel's look, the colours
// group's background, the controls' values of block fields, the date line
// and the weekday names. Window-free, so the window and veltrixctl show the
// same; the block's own rules are link/clockparams.h.

#include "link/clockproto.h"

#include <QString>
#include <QTime>

#include <cstdint>

// How a colour panel looks for a field: its screen colour and caption.
struct TPanelLook {
    uint32_t Rgb;     // 0xRRGGBB
    QString Caption;  // the field in upper-case hex, or "X" when off
    uint32_t TextRgb; // the caption's colour: black or white, readable on Rgb
};
// The background of the colours group, which an "off" panel takes.
constexpr uint32_t ColorGroupRgb = 0xCADFF7;
TPanelLook ColorPanelLook(uint16_t field, bool canOff);

// A colour field in words, as a screen reader says it: the English name of
// its hue ("red", "spring green"), or "off" for a field that may be off and
// is 0. The window passes it through TranslateText.
const char* ColorName(uint16_t field, bool canOff);

// Values of block fields as the controls show them. A field outside a control's range shows
// clamped to it; nothing is written until the user changes it.
int ShownRotation(uint8_t ledOffset);           // -29..30
int ShownBrightness(uint8_t normalLevel);       // 0..100, a multiple of 5
double ShownMinuteSeconds(uint16_t minuteTime); // 0..10 s

// "%s, %0.2d.%0.2d.%0.4d" of the clock's weekday name and date.
QString DateLine(const TDt& dt, const QString& weekdayName);
// "PC = %0.2d:%0.2d:%0.2d".
QString PcTimeLine(const QTime& pc);
// The English weekday name of the clock's dow (1 = Monday); empty otherwise.
const char* WeekdayName(int dow);
