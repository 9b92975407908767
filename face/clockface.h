#pragma once
// The clock's face as the wall shows it: the ring of 60 LEDs lit from a
// parameter block and a time of day. Window-free, so the about box can draw
// its picture with it and the simulated devices window the live clocks.
//
// Positions: a clock position counts minutes from 12 o'clock (0..59); a ring
// index counts LEDs on the picture, 0 at the top, clockwise. `led_offset` and
// the mirror bit map one onto the other (FaceRingIndex).
//
// The picture is a plain reading of a block. Where the clock's own behaviour
// is not written down, it assumes:
// - led_offset is the ring index of the 12 o'clock LED: 0 puts 12 o'clock at
//   the top, each step turns it one LED clockwise. The mirror bit keeps that
//   LED and runs the positions counter-clockwise from it.
// - One element lights an LED, the highest of: second, minute, hour,
//   15-minute marker, 5-minute marker, empty segment. An element that may be
//   off (second, markers, empty segments) and whose code is 0 lights nothing,
//   so the element below shows. Hour and minute always light their LED, code
//   0 included (red at brightness 0, which is dark).
// - A 15-minute position is also a 5-minute one: with the 15-minute markers
//   off, the 5-minute marker shows there.
// - normal_level is the overall brightness also while the brightness sensor
//   is on; the room the clock hangs in is unknown here.
// - The moment is a still: no minute pulse, no min/hour flash, no minute
//   effect, and the empty segments stay in fill_col in the empty seconds
//   mode. The option bits of those behaviours change nothing on the picture.

#include "link/clockproto.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QTime>

#include <array>

class QPainter;

constexpr int FaceLedCount = 60;
// LED colours by ring index.
using TFaceLeds = std::array<QColor, FaceLedCount>;

// An LED that gives no light: the body of the LED, visible on the dark face.
constexpr QRgb FaceUnlitRgb = 0x202020;
// The face around the LEDs.
constexpr QRgb FaceBackgroundRgb = 0x101010;

// The ring index at which the clock position `position` (0..59) is shown.
int FaceRingIndex(const Teep& eep, int position);

// The colour of every LED for `eep` at `time` (an invalid time reads as
// midnight). A lit LED shows its hue (ColorCodeToRgb) scaled by the code's
// brightness nibble (0..15) and by normal_level (percent, above 100 as 100),
// from FaceUnlitRgb at none to the full hue at both full.
TFaceLeds FaceLedColors(const Teep& eep, QTime time);

// Where the LED at ring index `ring` is centred when the face fills the
// largest square centred in `area`.
QPointF FaceLedCentre(const QRectF& area, int ring);

// Paints the face with `leds` into the largest square centred in `area`.
void PaintFace(QPainter& painter, const QRectF& area, const TFaceLeds& leds);

// A picture of the face for `eep` at `time`, transparent outside the face.
QImage DrawFace(const Teep& eep, QTime time, QSize size);
// A picture of the face without its LEDs, as DrawFace starts it.
QImage DrawDial(QSize size);
// Turns `face`, a picture of the face with `shown`, into one with `leds`,
// pixel for pixel as if drawn anew, painting only around the LEDs that
// changed: once a second that is one or two LEDs of sixty. `dial`, the
// face's DrawDial when the caller keeps one, spares drawing the dial again.
// Gives the part of the picture it painted (empty when nothing changed).
QRegion RepaintChangedLeds(QImage& face, const TFaceLeds& shown, const TFaceLeds& leds,
                           const QImage& dial = QImage());
