// The flags carried in the program and their lookup by language ID.

#include "i18n/i18nsupport.h"
#include "i18n/languageicons.h"
#include "i18n/languagemanager.h"

#include <QImage>
#include <QTest>

// Checks the flag pictures under :/flags/ first as plain image files, then through TLanguageIcons,
// and last through LanguageChoices, which combines the catalogue, the icons and a stored language
// ID. The slots ending in _data supply the rows for the slot of the same name, which Qt Test runs
// once per row. Each run builds its own catalogue and icons, so a language marked available in one
// row is not so in the next.
class TstLanguageIcons : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, ahead of any lookup under :/flags/.
    void initTestCase() { InitLocalisationResources(); }

    void everyFlagIs16By16() {
        // The text ends in a space, so without SkipEmptyParts the last name would be empty and the
        // loop would look for ":/flags/.png".
        const QStringList names =
            QStringLiteral(
                "AD AE AF AG AI AL AM AN AO AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BM BN "
                "BO BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CS CU CV CX CY CZ "
                "DE DJ DK DM DO DZ EC EE EG EH EN ER ES ET FI FJ FK FM FO FR GA GD GE GF GH GI GL "
                "GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IN IO IQ IR IS IT JM JO "
                "JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME "
                "MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP "
                "NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC "
                "SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY SZ TC TD TF TG TH TJ TK TL TM TN TO "
                "TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW ")
                .split(u' ', Qt::SkipEmptyParts);
        for (const QString& name : names) {
            const QImage image(":/flags/" + name + ".png");
            QVERIFY2(!image.isNull(), qPrintable(name));
            QCOMPARE(image.size(), QSize(16, 16));
            // The padding is transparent: the flag sits in the middle.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(8, 8)), 255);
        }
        // The United Kingdom's picture goes by EN, as the first row of iconIndex_data expects.
        QVERIFY(!QFile::exists(":/flags/GB.png"));
    }

    void iconIndex_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("flag");
        QTest::newRow("English shows the United Kingdom") << "en"
                                                          << "EN";
        QTest::newRow("German") << "de"
                                << "DE";
        QTest::newRow("exact case only") << "DE"
                                         << "";
        // Japanese is in the catalogue and JP is among the pictures, yet "ja" finds none: the
        // country's code does not stand in for the language's.
        QTest::newRow("no picture carried") << "ja"
                                            << "";
        QTest::newRow("not in the catalogue") << "xx"
                                              << "";
    }
    void iconIndex() {
        QFETCH(QString, id);
        QFETCH(QString, flag);
        const TLanguageList catalogue(TestLocales);
        const TLanguageIcons icons(catalogue);
        const int index = icons.GetIconIndex(id);
        const std::unique_ptr<QIcon> icon = icons.CreateIcon(id);
        // An empty flag column means a failed lookup: index -1 and a null icon. Returning here
        // keeps -1 from reaching Icon() below.
        if (flag.isEmpty()) {
            QCOMPARE(index, -1);
            QVERIFY(!icon);
            return;
        }
        QVERIFY(index >= 0 && index < icons.Count());
        QVERIFY(icon);
        const QImage expected(":/flags/" + flag + ".png");
        // QImage's comparison takes the pixel format into account, and the way through a pixmap
        // can change it, so the result is converted back first.
        QCOMPARE(icons.Icon(index).pixmap(16, 16).toImage().convertToFormat(expected.format()),
                 expected);
        QCOMPARE(icon->pixmap(16, 16).toImage().convertToFormat(expected.format()), expected);
    }

    void choicesListAvailableLanguagesInCatalogueOrder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("stored German") << "de" << 1;
        QTest::newRow("stored English") << "en" << 0;
        QTest::newRow("exact case only") << "DE" << -1;
        QTest::newRow("not available") << "fr" << -1;
    }
    void choicesListAvailableLanguagesInCatalogueOrder() {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        const TLanguageList catalogue(TestLocales);
        // German is marked before English, yet English is expected first below, so the order must
        // come from the catalogue and not from these calls.
        catalogue.FindLanguage("de")->SetAvailable(true);
        catalogue.FindLanguage("en")->SetAvailable(true);
        const TLanguageIcons icons(catalogue);
        // Starts at -2, neither a valid index nor the -1 for no match, so a call that leaves it
        // unset fails in every row.
        int chosen = -2;
        const auto choices = LanguageChoices(catalogue, icons, stored, chosen);
        QCOMPARE(chosen, selected);
        QCOMPARE(choices.size(), 2u);
        QCOMPARE(choices[0].Name, "English");
        QCOMPARE(choices[0].IconIndex, icons.GetIconIndex("en"));
        QCOMPARE(choices[1].Language, catalogue.FindLanguage("de"));
        QCOMPARE(choices[1].IconIndex, icons.GetIconIndex("de"));
    }
};

QTEST_MAIN(TstLanguageIcons)
#include "tst_languageicons.moc"
