// The clock's face: which LED lights in which colour for a block and a time,
// and that the picture paints each LED in that colour.

#include "face/clockface.h"
#include "link/factoryblock.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

using Edit = std::function<void(Teep&)>;

// A block in which every element has a colour of its own at full brightness,
// the empty segments off and nothing rotated or mirrored, edited by `edit`.
Teep Block(const Edit& edit = {}) {
    // Starts from the factory block, so fields not set here keep their factory values. At
    // normal_level 100 a code ending in F shows its pure hue, which lets the tests compare against
    // plain constants.
    Teep b = FactoryBlock();
    b.clk_flags = 0;
    b.led_offset = 0;
    b.normal_level = 100;
    b.fill_col = 0x00;
    b.hour_col = 0x0F;    // red
    b.min_col = 0x4F;     // green
    b.sec_col = 0x8F;     // blue
    b.disp_05_col = 0x2F; // yellow
    b.disp_15_col = 0xCF; // white
    // Runs last so that it can override the values above. The check is needed because calling an
    // empty std::function throws.
    if (edit) edit(b);
    return b;
}

// Also the dark end of the brightness scale: a dimmed LED is mixed between this grey, 32 per
// channel, and its hue.
constexpr QRgb Unlit = 0x202020;
constexpr QRgb Red = 0xFF0000;
constexpr QRgb Green = 0x00FF00;
constexpr QRgb Blue = 0x0039FF;
constexpr QRgb Yellow = 0xFFFF00;
constexpr QRgb White = 0xFFFFFF;

QString Hex(QRgb rgb) {
    // Masks out alpha, so constants written without it compare equal to opaque pixels. Comparing
    // text makes a failure print readable colours.
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

// Needed to carry these types through the test data columns. It stands outside the unnamed
// namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Teep)

class FaceTest : public QObject {
    Q_OBJECT

private slots:
    // The ring column is the physical LED, counted from 0 after rotation and mirror. Where
    // elements meet, the second covers the minute, the minute the hour, and the hands the markers;
    // an element whose code has a low byte of 0 lets the next one through.
    void ledColour_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("ring");
        QTest::addColumn<QRgb>("rgb");

        // 3 * 5 + 36 / 12 = 18. The three hands stand on different LEDs, and the second covers the
        // marker at 45.
        const QTime t(3, 36, 45); // hour LED 18, minute 36, second 45
        const Edit none;
        // Where each element stands.
        QTest::newRow("hour LED is hour * 5 + minute / 12") << none << t << 18 << Red;
        QTest::newRow("hour after noon on the same LED") << none << QTime(15, 36, 45) << 18 << Red;
        // 11 / 12 is 0 in whole numbers, so the hour stays on LED 15 until minute 12. It also has
        // to cover the 15-minute marker there.
        QTest::newRow("hour LED before the fifth of the hour")
            << none << QTime(3, 11, 45) << 15 << Red;
        QTest::newRow("minute LED") << none << t << 36 << Green;
        QTest::newRow("second LED above a 15-minute marker") << none << t << 45 << Blue;
        QTest::newRow("minute above hour at the same LED")
            << none << QTime(12, 0, 30) << 0 << Green;
        QTest::newRow("second above minute at the same LED")
            << none << QTime(9, 20, 20) << 20 << Blue;
        // An invalid QTime returns -1 for hour, minute and second, which is no LED. Read as
        // midnight, all three hands fall on LED 0 and the second wins.
        QTest::newRow("an invalid time reads as midnight") << none << QTime() << 0 << Blue;

        // Markers and empty segments.
        QTest::newRow("15-minute marker") << none << t << 15 << White;
        QTest::newRow("5-minute marker") << none << t << 25 << Yellow;
        // LED 30 belongs to both marker sets, since it divides by 15 and by 5, so switching off
        // one colour uncovers the other.
        QTest::newRow("15-minute marker off shows the 5-minute one")
            << Edit([](Teep& b) { b.disp_15_col = 0; }) << t << 30 << Yellow;
        QTest::newRow("both markers off show the empty segment") << Edit([](Teep& b) {
            b.disp_15_col = 0;
            b.disp_05_col = 0;
            b.fill_col = 0x6F;
        }) << t << 30 << QRgb(0x00FFFF);
        QTest::newRow("second off shows the marker beneath")
            << Edit([](Teep& b) { b.sec_col = 0; }) << t << 45 << White;
        QTest::newRow("empty segment in fill_col")
            << Edit([](Teep& b) { b.fill_col = 0x6F; }) << t << 7 << QRgb(0x00FFFF);
        QTest::newRow("empty segment off is dark") << none << t << 7 << Unlit;
        // The colour fields are wider than a byte: 0x0100 is not zero as a number, yet its low
        // byte is, so the segment counts as off.
        QTest::newRow("only the code's low byte counts, off")
            << Edit([](Teep& b) { b.fill_col = 0x0100; }) << t << 7 << Unlit;
        QTest::newRow("only the code's low byte counts, on")
            << Edit([](Teep& b) { b.hour_col = 0x710F; }) << t << 18 << Red;

        // Brightness: the code's nibble and normal_level, from dark to the hue.
        QTest::newRow("brightness 5 of 15")
            << Edit([](Teep& b) { b.hour_col = 0x05; }) << t << 18 << qRgb(106, 21, 21);
        QTest::newRow("brightness 0 is dark even for the hour")
            << Edit([](Teep& b) { b.hour_col = 0x40; }) << t << 18 << Unlit;
        // Half way between grey and green: 32 + 223 / 2 rounds to 144, and the channels at zero
        // give 16.
        QTest::newRow("normal_level 50")
            << Edit([](Teep& b) { b.normal_level = 50; }) << t << 36 << qRgb(16, 144, 16);
        QTest::newRow("normal_level 0 darkens all")
            << Edit([](Teep& b) { b.normal_level = 0; }) << t << 15 << Unlit;
        QTest::newRow("normal_level above 100 is full")
            << Edit([](Teep& b) { b.normal_level = 250; }) << t << 36 << Green;
        QTest::newRow("hue above 12 is white")
            << Edit([](Teep& b) { b.sec_col = 0xEF; }) << t << 45 << White;

        // Rotation and mirror.
        QTest::newRow("rotation moves the minute")
            << Edit([](Teep& b) { b.led_offset = 5; }) << t << 41 << Green;
        QTest::newRow("rotation moves 12 o'clock")
            << Edit([](Teep& b) { b.led_offset = 5; }) << t << 5 << White;
        // 36 + 50 = 86, less one turn of 60, is 26.
        QTest::newRow("rotation wraps round")
            << Edit([](Teep& b) { b.led_offset = 50; }) << t << 26 << Green;
        // 65 acts like 5, so the minute lands on 41 as in the first rotation row.
        QTest::newRow("led_offset above 59 wraps round")
            << Edit([](Teep& b) { b.led_offset = 65; }) << t << 41 << Green;
        // Mirrored, minute 36 stands at 60 - 36 = 24.
        QTest::newRow("mirror runs counter-clockwise")
            << Edit([](Teep& b) { b.clk_flags = ClkFlag::Mirror; }) << t << 24 << Green;
        QTest::newRow("mirror leaves the clockwise place dark")
            << Edit([](Teep& b) { b.clk_flags = ClkFlag::Mirror; }) << t << 36 << Unlit;
        // The mirror comes first and the offset after it: 60 - 36 + 5 = 29. The other order would
        // give 60 - 41 = 19.
        QTest::newRow("mirror with rotation") << Edit([](Teep& b) {
            b.clk_flags = ClkFlag::Mirror;
            b.led_offset = 5;
        }) << t << 29 << Green;
        // Position 0 mirrors onto itself, so only the offset moves it. At second 0 the second hand
        // is there, hence blue.
        QTest::newRow("mirror keeps the 12 o'clock LED") << Edit([](Teep& b) {
            b.clk_flags = ClkFlag::Mirror;
            b.led_offset = 7;
        }) << QTime(1, 2, 0) << 7 << Blue;
        QTest::newRow("other option bits change nothing")
            << Edit([](Teep& b) { b.clk_flags = ClkFlag::Editable & ~ClkFlag::Mirror; }) << t << 36
            << Green;
    }

    void ledColour() {
        QFETCH(Edit, edit);
        QFETCH(QTime, time);
        QFETCH(int, ring);
        QFETCH(QRgb, rgb);
        const TFaceLeds leds = FaceLedColors(Block(edit), time);
        QCOMPARE(Hex(leds[ring].rgb()), Hex(rgb));
    }

    // The same cases on the picture, at the about box's size and a square one.
    void paintedLed_data() { ledColour_data(); }

    void paintedLed() {
        QFETCH(Edit, edit);
        QFETCH(QTime, time);
        QFETCH(int, ring);
        QFETCH(QRgb, rgb);
        for (const QSize size : {QSize(150, 148), QSize(128, 128)}) {
            const QImage image = DrawFace(Block(edit), time, size);
            const QPointF centre = FaceLedCentre(QRectF(QPointF(0, 0), QSizeF(size)), ring);
            // Rounding down picks the pixel that contains the centre: for LED 0 at 150 x 148 the
            // point (75, 14.8) lies in pixel (75, 14).
            const QPoint pixel(static_cast<int>(std::floor(centre.x())),
                               static_cast<int>(std::floor(centre.y())));
            QVERIFY2(image.rect().contains(pixel), qPrintable(Hex(rgb)));
            QCOMPARE(Hex(image.pixel(pixel)), Hex(rgb));
            // Checked apart because Hex() drops alpha and would not notice a see-through LED.
            QCOMPARE(qAlpha(image.pixel(pixel)), 255);
        }
    }

    void ledsStandOnTheRing_data() {
        QTest::addColumn<int>("ring");
        QTest::addColumn<QPointF>("centre");
        // 150 x 148: the face is the centred square of 148, radius 74.
        QTest::newRow("12 o'clock at the top") << 0 << QPointF(75, 74 - 74 * 0.8);
        QTest::newRow("3 o'clock to the right") << 15 << QPointF(75 + 74 * 0.8, 74);
        QTest::newRow("6 o'clock at the bottom") << 30 << QPointF(75, 74 + 74 * 0.8);
        QTest::newRow("9 o'clock to the left") << 45 << QPointF(75 - 74 * 0.8, 74);
    }

    void ledsStandOnTheRing() {
        QFETCH(int, ring);
        QFETCH(QPointF, centre);
        const QPointF at = FaceLedCentre(QRectF(0, 0, 150, 148), ring);
        // The tolerance only absorbs floating-point error from the trigonometry; the centres are
        // not rounded to pixels.
        QVERIFY2(QLineF(at, centre).length() < 1e-9,
                 qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }

    // The about box's picture: every LED of the factory block at 10:10:30, at
    // the factory's normal_level of 80.
    void factoryFaceAtTenPastTen() {
        // At 80 percent a full channel is 32 + 223 * 0.8 = 210 and a zero one 32 - 32 * 0.8 = 6.
        // The dim white adds a brightness of 3 out of 15: 32 + 223 * 0.8 * 0.2 = 68.
        const QRgb red80 = qRgb(210, 6, 6), green80 = qRgb(6, 210, 6), blue80 = qRgb(6, 52, 210);
        const QRgb white80 = qRgb(210, 210, 210), dimWhite80 = qRgb(68, 68, 68);
        std::array<QRgb, FaceLedCount> expected;
        expected.fill(Unlit);
        // LEDs 10, 30 and 50 are left out of the marker lists because the hands cover them: the
        // hour is at 10 * 5 + 10 / 12 = 50.
        for (int m : {5, 20, 25, 35, 40, 55})
            expected[m] = dimWhite80;
        for (int m : {0, 15, 45})
            expected[m] = white80;
        expected[50] = red80;
        expected[10] = green80;
        expected[30] = blue80;

        const TFaceLeds leds = FaceLedColors(FactoryBlock(), QTime(10, 10, 30));
        for (int i = 0; i < FaceLedCount; ++i)
            QVERIFY2(leds[i].rgb() == (expected[i] | 0xFF000000u),
                     qPrintable(QStringLiteral("LED %1: %2, not %3")
                                    .arg(i)
                                    .arg(Hex(leds[i].rgb()), Hex(expected[i]))));
    }

    void pictureAroundTheLeds() {
        const QImage image = DrawFace(Block(), QTime(3, 36, 45), QSize(150, 148));
        QCOMPARE(image.size(), QSize(150, 148));
        // The face is round, so the corners of the picture stay transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(149, 147)), 0);
        QCOMPARE(Hex(image.pixel(75, 74)), Hex(FaceBackgroundRgb));
    }

    // Repainting around the changed LEDs gives the picture a full drawing
    // gives, to the pixel: the second stepping on, the minute turning over,
    // a colour written, a rotation, nothing at all.
    void repaintOfChangedLedsEqualsAFullDrawing_data() {
        QTest::addColumn<Teep>("before");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<Teep>("after");
        QTest::addColumn<QTime>("to");
        QTest::newRow("next second")
            << Block() << QTime(10, 10, 30) << Block() << QTime(10, 10, 31);
        // Four LEDs change: 10 and 59 lose their hands, 11 and 0 gain them. LED 10 must get its
        // 5-minute marker back.
        QTest::newRow("minute turns over")
            << Block() << QTime(10, 10, 59) << Block() << QTime(10, 11, 0);
        // LEDs 9 and 11 change on either side of the minute at 10, which itself does not change
        // and must survive both repaints.
        QTest::newRow("second passes a neighbour of the minute")
            << Block() << QTime(10, 10, 9) << Block() << QTime(10, 10, 11);
        QTest::newRow("a colour written")
            << Block() << QTime(3, 36, 45) << Block([](Teep& b) { b.fill_col = 0x63; })
            << QTime(3, 36, 45);
        QTest::newRow("rotated") << Block() << QTime(3, 36, 45)
                                 << Block([](Teep& b) { b.led_offset = 7; }) << QTime(3, 36, 45);
        QTest::newRow("nothing changed")
            << Block() << QTime(3, 36, 45) << Block() << QTime(3, 36, 45);
    }
    void repaintOfChangedLedsEqualsAFullDrawing() {
        QFETCH(Teep, before);
        QFETCH(QTime, from);
        QFETCH(Teep, after);
        QFETCH(QTime, to);
        for (const QSize size : {QSize(128, 128), QSize(150, 148)}) {
            // Drawing the dial again, and copying it from a kept picture.
            for (const QImage& dial : {QImage(), DrawDial(size)}) {
                // Drawn afresh for each dial because the repaint works in place; a shared picture
                // would already hold the new state on the second pass.
                QImage face = DrawFace(before, from, size);
                RepaintChangedLeds(face, FaceLedColors(before, from), FaceLedColors(after, to),
                                   dial);
                QVERIFY(face == DrawFace(after, to, size));
            }
        }
    }
};

QTEST_MAIN(FaceTest)
#include "tst_face.moc"
