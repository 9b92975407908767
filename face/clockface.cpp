#include "face/clockface.h"

#include "model/colorcode.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// The low byte of a colour field is the code; a profile may carry anything
// in the high byte.
uint8_t CodeOf(uint16_t field) {
    return static_cast<uint8_t>(field & 0xFF);
}

// The code that lights clock position `p`, or none for a dark LED.
std::optional<uint8_t> CodeAt(const Teep& eep, int p, int hourLed, int minute, int second) {
    if (p == second && CodeOf(eep.sec_col) != 0) return CodeOf(eep.sec_col);
    if (p == minute) return CodeOf(eep.min_col);
    if (p == hourLed) return CodeOf(eep.hour_col);
    if (p % 15 == 0 && CodeOf(eep.disp_15_col) != 0) return CodeOf(eep.disp_15_col);
    if (p % 5 == 0 && CodeOf(eep.disp_05_col) != 0) return CodeOf(eep.disp_05_col);
    if (CodeOf(eep.fill_col) != 0) return CodeOf(eep.fill_col);
    return std::nullopt;
}

int Mix(int from, int to, double share) {
    return static_cast<int>(std::lround(from + (to - from) * share));
}

QColor LitColor(uint8_t code, uint8_t normalLevel) {
    const double share = (code & 0x0F) / 15.0 * std::min<int>(normalLevel, 100) / 100.0;
    const QRgb hue = ColorCodeToRgb(code);
    return QColor(Mix(qRed(FaceUnlitRgb), qRed(hue), share),
                  Mix(qGreen(FaceUnlitRgb), qGreen(hue), share),
                  Mix(qBlue(FaceUnlitRgb), qBlue(hue), share));
}

// The geometry of a face in the largest square centred in an area.
struct Ring {
    explicit Ring(const QRectF& area)
        : Centre(area.center()), Radius(std::min(area.width(), area.height()) / 2) {}

    // One LED's pitch along the ring.
    double Pitch() const { return 2 * std::numbers::pi * LedRadius() / FaceLedCount; }
    // How far an LED's light spills around its centre.
    double Glow() const { return Pitch() * 1.6; }
    double LedRadius() const { return Radius * 0.8; }
    // Degrees clockwise from the top.
    static double Angle(int ring) { return ring * 360.0 / FaceLedCount; }
    QPointF LedCentre(int ring) const {
        const double a = Angle(ring) * std::numbers::pi / 180;
        return Centre + QPointF(std::sin(a), -std::cos(a)) * LedRadius();
    }

    QPointF Centre;
    double Radius;
};

} // namespace

int FaceRingIndex(const Teep& eep, int position) {
    const int step = (eep.clk_flags & ClkFlag::Mirror) ? -position : position;
    const int ring = (eep.led_offset + step) % FaceLedCount;
    return ring < 0 ? ring + FaceLedCount : ring;
}

TFaceLeds FaceLedColors(const Teep& eep, QTime time) {
    if (!time.isValid()) time = QTime(0, 0);
    const int hourLed = (time.hour() % 12) * 5 + time.minute() / 12;
    TFaceLeds leds;
    for (int p = 0; p < FaceLedCount; ++p) {
        const std::optional<uint8_t> code = CodeAt(eep, p, hourLed, time.minute(), time.second());
        leds[FaceRingIndex(eep, p)] =
            code ? LitColor(*code, eep.normal_level) : QColor::fromRgb(FaceUnlitRgb);
    }
    return leds;
}

QPointF FaceLedCentre(const QRectF& area, int ring) {
    return Ring(area).LedCentre(ring);
}

namespace {

// The face without its LEDs.
void PaintDial(QPainter& painter, const Ring& ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x3A, 0x3A, 0x3A), std::max(1.0, ring.Radius / 40)));
    painter.setBrush(QColor::fromRgb(FaceBackgroundRgb));
    painter.drawEllipse(ring.Centre, ring.Radius - 1, ring.Radius - 1);
    painter.restore();
}

// The LEDs on the dial; of their glows and bodies only those that reach into
// `only` when it is not empty. With the painter clipped to `only`, that gives
// there exactly the pixels of the whole drawing, for a fraction of its work.
void PaintLeds(QPainter& painter, const Ring& ring, const TFaceLeds& leds, const QRegion& only) {
    // Antialiasing may touch a pixel beyond a shape's outline.
    const auto reaches = [&only](const QPointF& centre, double radius) {
        if (only.isEmpty()) return true;
        const double r = radius + 2;
        return only.intersects(
            QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)).toAlignedRect());
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The light spills around a lit LED; drawn first, so every LED's own
    // body stays in its colour on top of its neighbours' glow.
    const double glow = ring.Glow();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < FaceLedCount; ++i) {
        if (leds[i] == QColor::fromRgb(FaceUnlitRgb) || !reaches(ring.LedCentre(i), glow)) continue;
        QRadialGradient gradient(ring.LedCentre(i), glow);
        QColor inner = leds[i];
        inner.setAlpha(110);
        QColor outer = leds[i];
        outer.setAlpha(0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        painter.setBrush(gradient);
        painter.drawEllipse(ring.LedCentre(i), glow, glow);
    }

    // Each LED a short radial bar, as the segments of the ring look.
    const double width = ring.Pitch() * 0.72;
    const double length = ring.Radius * 0.16;
    const double bodyReach = std::hypot(width, length) / 2;
    for (int i = 0; i < FaceLedCount; ++i) {
        if (!reaches(ring.LedCentre(i), bodyReach)) continue;
        painter.save();
        painter.translate(ring.LedCentre(i));
        painter.rotate(Ring::Angle(i));
        painter.setBrush(leds[i]);
        painter.drawRoundedRect(QRectF(-width / 2, -length / 2, width, length), width / 3,
                                width / 3);
        painter.restore();
    }
    painter.restore();
}

QImage TransparentImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

void PaintFace(QPainter& painter, const QRectF& area, const TFaceLeds& leds) {
    const Ring ring(area);
    PaintDial(painter, ring);
    PaintLeds(painter, ring, leds, QRegion());
}

QImage DrawDial(QSize size) {
    QImage image = TransparentImage(size);
    QPainter painter(&image);
    PaintDial(painter, Ring(QRectF(QPointF(0, 0), QSizeF(size))));
    return image;
}

QRegion RepaintChangedLeds(QImage& face, const TFaceLeds& shown, const TFaceLeds& leds,
                           const QImage& dial) {
    const QRectF area(QPointF(0, 0), QSizeF(face.size()));
    const Ring ring(area);
    // Whole pixels around everything a changed LED paints (its glow reaches
    // farther than its body); drawing the face anew clipped to them gives
    // there exactly what a full drawing would.
    const double reach = ring.Glow() + 2;
    QRegion changed;
    for (int i = 0; i < FaceLedCount; ++i) {
        if (shown[i] == leds[i]) continue;
        const QPointF centre = ring.LedCentre(i);
        changed +=
            QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
    }
    changed &= face.rect();
    if (changed.isEmpty()) return changed;
    QPainter painter(&face);
    painter.setClipRegion(changed);
    // The dial as a copy, where one of the face's size is given: drawing its
    // large outlined disc is most of the work.
    const bool copyDial = dial.size() == face.size();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (copyDial)
        painter.drawImage(0, 0, dial);
    else
        painter.fillRect(face.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!copyDial) PaintDial(painter, ring);
    PaintLeds(painter, ring, leds, changed);
    return changed;
}

QImage DrawFace(const Teep& eep, QTime time, QSize size) {
    QImage image = TransparentImage(size);
    QPainter painter(&image);
    PaintFace(painter, QRectF(QPointF(0, 0), QSizeF(size)), FaceLedColors(eep, time));
    return image;
}
