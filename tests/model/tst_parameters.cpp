// The parameters by name: what a user may write for each, what is refused
// and why, and the value each block field is printed as. The table's names,
// fields and range rules are the ones the profiles and the man page use.

#include "link/clockblock.h"
#include "link/clockparams.h"
#include "model/parameters.h"
#include "sim/simclock.h"

#include <QTest>

// Runs the parameter table in both directions: text is parsed to a setting and applied to a block,
// and block fields are printed as text. The tests share Block(), whose values are picked so that a
// lost bit or a rounded number shows up in a result.
class TstParameters : public QObject {
    Q_OBJECT

    static Teep Block() {
        Teep eep = TSimClock::DefaultBlock();
        eep.hour_col = 0x0A;   // red at brightness 10
        eep.sec_col = 0;       // off
        eep.clk_flags = 0x105; // a bit the window never changes, and the sensor
        eep.led_offset = 0;    // rotation 30
        eep.normal_level = 47; // not a multiple of 5
        eep.minute_time = 255;
        return eep;
    }

private slots:
    void names() {
        QCOMPARE(ParameterNames(),
                 (QStringList{"hour-color", "minute-color", "second-color", "empty-color",
                              "marker15-color", "marker5-color", "rotation", "min-hour-flash",
                              "brightness-sensor", "mirror", "minute-pulse", "empty-seconds",
                              "wheel-direction", "brightness", "minute-effect"}));
        // Every field is its own, but the options share the flags word.
        for (const TParameter& p : Parameters) {
            // The lookup must return the table's own entry, not an equal one. The loop variable is
            // a reference for that reason: the address of a copy would never match.
            QCOMPARE(ParameterNamed(QString::fromLatin1(p.Name)), &p);
            // A field may not start before EditableFirst and must end by the place where Check
            // starts, so setting a parameter can never write over the check field.
            QVERIFY(p.Address >= EepAddr::EditableFirst &&
                    p.Address + int(p.Width) <= EepAddr::Check);
        }
        // Parameter names are matched with their letter case, unlike the colour names, where
        // "White" is accepted.
        QCOMPARE(ParameterNamed("Brightness"), nullptr);
    }

    void accepted_data() {
        QTest::addColumn<QString>("argument");
        // QtTest wants the type of each value to match its column exactly, hence the u suffix on
        // the numbers below.
        QTest::addColumn<uint32_t>("field"); // the field's new value on Block()
        // A colour field holds the hue in the high four bits and the brightness in the low four.
        // Block() has 0x0A for the hour, so azure, the eighth hue and number 7 from zero, gives
        // 0x7A, and white, number 12, gives 0xCA. A code replaces the whole field, brightness
        // included.
        QTest::newRow("code") << "hour-color=C8" << 0xC8u;
        QTest::newRow("code, lower case, one digit") << "minute-color=f" << 0x0Fu;
        QTest::newRow("code with 0x") << "minute-color=0x4f" << 0x4Fu;
        QTest::newRow("code of 16 bits, as a profile may") << "hour-color=1C8" << 0x1C8u;
        // By name: the hue, the field's own brightness kept.
        QTest::newRow("name keeps the brightness") << "hour-color=azure" << 0x7Au;
        QTest::newRow("name, letter case ignored") << "hour-color=White" << 0xCAu;
        // A colour that is off comes on at full brightness.
        QTest::newRow("name on a colour that is off") << "second-color=red" << 0x0Fu;
        QTest::newRow("off") << "second-color=off" << 0u;
        // The field is (rotation + 30) modulo 60: 30 gives 60 and so 0, 0 gives 30, and -29 gives
        // 1.
        QTest::newRow("rotation 30") << "rotation=30" << 0u;
        QTest::newRow("rotation 0") << "rotation=0" << 30u;
        QTest::newRow("rotation -29") << "rotation=-29" << 1u;
        // Block() has the flags 0x105. Mirror is bit 0x08, so switching it on gives 0x10D; the
        // sensor is bit 0x04, so switching it off gives 0x101. The bits of 0x101 survive both.
        QTest::newRow("option on keeps the other bits") << "mirror=on" << 0x10Du;
        QTest::newRow("option off keeps the other bits") << "brightness-sensor=off" << 0x101u;
        QTest::newRow("brightness") << "brightness=10" << 10u;
        QTest::newRow("brightness with %") << "brightness=100%" << 100u;
        QTest::newRow("brightness, no multiple of 5") << "brightness=47" << 47u;
        QTest::newRow("minute effect 2.5") << "minute-effect=2.5" << 250u;
        QTest::newRow("minute effect, comma, German style") << "minute-effect=2,5" << 250u;
        // In binary floating point 2.3 * 100 comes out just below 230 and would be cut to 229, so
        // the digits have to be turned into hundredths exactly.
        QTest::newRow("minute effect 2.3, no binary rounding") << "minute-effect=2.3" << 230u;
        QTest::newRow("minute effect in hundredths") << "minute-effect=0.05" << 5u;
        QTest::newRow("minute effect 10 s") << "minute-effect=10s" << 1000u;
    }
    void accepted() {
        QFETCH(QString, argument);
        QFETCH(uint32_t, field);
        const TResult<TParameterSetting> setting = ParseParameterSetting(argument);
        QVERIFY2(setting.Ok(), qPrintable(setting.Message()));
        // Parsing alone does not fix the field's value: a colour name needs the present brightness
        // and an option needs the other flags. SettingField therefore takes the block that the
        // setting is applied to.
        QCOMPARE(SettingField(setting.Value(), Block()), field);
    }

    // Each refusal names what was typed and what the parameter takes; the
    // ranges are a profile's (EepMax).
    void refused_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        const QString colors = "red, amber, yellow, yellow-green, green, spring green, cyan, "
                               "azure, blue, violet, magenta, rose, white";
        QTest::newRow("no =") << "brightness"
                              << "brightness is no NAME=VALUE; the names: " +
                                     ParameterNames().join(", ");
        QTest::newRow("unknown name")
            << "brightnes=10"
            << "unknown parameter brightnes; the names: " + ParameterNames().join(", ");
        QTest::newRow("hour colour cannot be off")
            << "hour-color=off"
            << "hour-color=off: hour-color takes a colour code from 00 to FFFF or a colour: " +
                   colors;
        // 10000 is one above FFFF, the largest code that fits the 16 bits. The wording differs
        // from the hour colour's because the second colour may also be off.
        QTest::newRow("code too long") << "second-color=10000"
                                       << "second-color=10000: second-color takes a colour code "
                                          "from 00 to FFFF, off, or a colour: " +
                                              colors;
        QTest::newRow("empty colour") << "hour-color="
                                      << "hour-color=: hour-color takes a colour code from 00 to "
                                         "FFFF or a colour: " +
                                             colors;
        QTest::newRow("rotation 31") << "rotation=31"
                                     << "rotation=31: rotation takes a whole number from -29 to 30";
        // -30 would give the field value 0, which 30 already stands for. Leaving it out keeps one
        // spelling for each of the 60 positions.
        QTest::newRow("rotation -30")
            << "rotation=-30"
            << "rotation=-30: rotation takes a whole number from -29 to 30";
        QTest::newRow("rotation, a fraction")
            << "rotation=1.5"
            << "rotation=1.5: rotation takes a whole number from -29 to 30";
        QTest::newRow("option yes") << "mirror=yes"
                                    << "mirror=yes: mirror takes on or off";
        QTest::newRow("brightness 101")
            << "brightness=101"
            << "brightness=101: brightness takes a percentage from 0 to 100";
        QTest::newRow("brightness -1")
            << "brightness=-1"
            << "brightness=-1: brightness takes a percentage from 0 to 100";
        // Values are not trimmed, so a blank after the equals sign makes the number invalid.
        QTest::newRow("brightness with a blank")
            << "brightness= 10"
            << "brightness= 10: brightness takes a percentage from 0 to 100";
        const QString minute = ": minute-effect takes seconds from 0 to 10, with at most two "
                               "decimals";
        // 10.01 would be 1001 hundredths, one above the largest value of 1000.
        QTest::newRow("minute effect 10.01") << "minute-effect=10.01"
                                             << "minute-effect=10.01" + minute;
        QTest::newRow("minute effect, three decimals") << "minute-effect=2.505"
                                                       << "minute-effect=2.505" + minute;
        QTest::newRow("minute effect, negative") << "minute-effect=-1"
                                                 << "minute-effect=-1" + minute;
        QTest::newRow("minute effect, a point alone") << "minute-effect=2."
                                                      << "minute-effect=2." + minute;
    }
    void refused() {
        QFETCH(QString, argument);
        QFETCH(QString, message);
        const TResult<TParameterSetting> setting = ParseParameterSetting(argument);
        QVERIFY(!setting.Ok());
        QCOMPARE(setting.Message(), message);
    }

    // What get prints, and that printing and setting it back changes
    // nothing: a script may save `get`'s lines and `set` them later.
    void printedValuesSetBack() {
        const Teep eep = Block();
        const QStringList expected{
            "hour-color=0A",        "minute-color=4F",  "second-color=off",  "empty-color=off",
            "marker15-color=CF",    "marker5-color=C3", "rotation=30",       "min-hour-flash=off",
            "brightness-sensor=on", "mirror=off",       "minute-pulse=off",  "empty-seconds=off",
            "wheel-direction=off",  "brightness=47",    "minute-effect=2.55"};
        QStringList printed;
        for (const TParameter& p : Parameters) {
            const QString line = QLatin1String(p.Name) + u'=' + ParameterText(p, eep);
            printed << line;
            const TResult<TParameterSetting> back = ParseParameterSetting(line);
            QVERIFY2(back.Ok(), qPrintable(back.Message()));
            // Setting the printed line on the same block must give the field it was printed from.
            // The 47 and the 255 would fail here if printing rounded to steps of 5 or to one
            // decimal.
            QCOMPARE(SettingField(back.Value(), eep), ParameterField(p, eep));
        }
        // The list is compared as a whole, so the order of the table is fixed too, not just the
        // text of each line.
        QCOMPARE(printed, expected);
    }
};

QTEST_GUILESS_MAIN(TstParameters)
#include "tst_parameters.moc"
