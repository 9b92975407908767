// How the program shows the clock, without a window: the colour panels, the
// clamped controls and the date line.

#include "model/clockview.h"

#include <QTest>

// Runs the functions that turn raw clock values into display text and numbers, and compares their
// plain return values, so no window is needed. Qt Test calls a test once per row of the function
// with the same name plus _data, and QFETCH picks up that row's columns. The rows sit at the edges
// where a rule changes, such as zero, the range ends and values beyond them. No state is shared,
// so the tests and rows can run in any order.
class TstClockView : public QObject {
    Q_OBJECT
private slots:
    void panelLook_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("canOff");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<uint>("rgb");
        QTest::addColumn<QString>("name"); // in words, for a screen reader
        // The same field 0 gives "00" in red here and "X" in the next row: only canOff decides
        // whether zero means off.
        QTest::newRow("hour 0 is red, not off") << 0x00 << false << "00" << 0xFF0000u << "red";
        QTest::newRow("second 0 is off") << 0x00 << true << "X" << ColorGroupRgb << "off";
        QTest::newRow("C8 white") << 0xC8 << true << "C8" << 0xFFFFFFu << "white";
        QTest::newRow("high byte shows whole, coloured by the low byte")
            << 0x1C8 << false << "1C8" << 0xFFFFFFu << "white";
        // Off is judged on all 16 bits, the colour on the low byte alone. 0x100 has a low byte of
        // 0, so it is red like hour 0.
        QTest::newRow("0x100 is not off") << 0x100 << true << "100" << 0xFF0000u << "red";
        QTest::newRow("FFFF") << 0xFFFF << true << "FFFF" << 0xFFFFFFu << "white";
        QTest::newRow("93 violet") << 0x93 << false << "93" << 0x7900FFu << "violet";
        QTest::newRow("5F spring green") << 0x5F << true << "5F" << 0x01FE99u << "spring green";
        QTest::newRow("B0 rose, dark but not off") << 0xB0 << true << "B0" << 0xFF006Cu << "rose";
    }
    void panelLook() {
        QFETCH(int, field);
        QFETCH(bool, canOff);
        QFETCH(QString, caption);
        QFETCH(uint, rgb);
        const TPanelLook look = ColorPanelLook(static_cast<uint16_t>(field), canOff);
        QCOMPARE(look.Caption, caption);
        QCOMPARE(look.Rgb, rgb);
        QTEST(QString::fromLatin1(ColorName(static_cast<uint16_t>(field), canOff)), "name");
    }

    void shownValues_data() {
        QTest::addColumn<int>("ledOffset");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<int>("minuteTime");
        QTest::addColumn<double>("seconds");
        // Offset 0 shows as 30, while 1, 30 and 59 show as offset minus 30: -29, 0 and 29.
        QTest::newRow("zero") << 0 << 30 << 0 << 0 << 0 << 0.0;
        QTest::newRow("lowest") << 1 << -29 << 47 << 45 << 150 << 1.5;
        // 48 lies between two steps: shown rounded down, as the clock counts it.
        QTest::newRow("between two steps") << 30 << 0 << 48 << 45 << 230 << 2.3;
        QTest::newRow("highest") << 59 << 29 << 100 << 100 << 1000 << 10.0;
        // Offset 200 shows 30, not the 29 of offset 59. 0xFFFF hundredths show the same 10.0
        // seconds as 1000.
        QTest::newRow("beyond the ranges shows clamped")
            << 200 << 30 << 250 << 100 << 0xFFFF << 10.0;
    }
    void shownValues() {
        QFETCH(int, ledOffset);
        QFETCH(int, rotation);
        QFETCH(int, level);
        QFETCH(int, brightness);
        QFETCH(int, minuteTime);
        QFETCH(double, seconds);
        QCOMPARE(ShownRotation(static_cast<uint8_t>(ledOffset)), rotation);
        QCOMPARE(ShownBrightness(static_cast<uint8_t>(level)), brightness);
        QCOMPARE(ShownMinuteSeconds(static_cast<uint16_t>(minuteTime)), seconds);
    }

    void dateLine_data() {
        QTest::addColumn<int>("dow");
        QTest::addColumn<QString>("line");
        QTest::newRow("Tuesday") << 2 << "Tuesday, 13.01.2015";
        QTest::newRow("weekday 0 leaves the name empty") << 0 << ", 13.01.2015";
        QTest::newRow("weekday 8 too") << 8 << ", 13.01.2015";
    }
    void dateLine() {
        QFETCH(int, dow);
        QFETCH(QString, line);
        // Braces refuse a narrowing conversion, so the weekday needs its cast.
        const TDt dt{7, 41, 9, 13, 1, static_cast<uint8_t>(dow), 2015};
        QCOMPARE(DateLine(dt, QString::fromLatin1(WeekdayName(dow))), line);
        QCOMPARE(PcTimeLine(QTime(9, 41, 7)), QString("PC = 09:41:07"));
    }
};

QTEST_GUILESS_MAIN(TstClockView)
#include "tst_clockview.moc"
