// The catalogue built from a locale list, the lookups by ID, and ICU as the
// source of a real system's languages.

#include "i18n/carriedlocales.h"
#include "i18n/i18nsupport.h"
#include "i18n/iculocales.h"
#include "i18n/languages.h"

#include <QTest>

#include <unicode/uloc.h>

namespace {

// "lcid-hex|code|English name" per locale.
std::vector<TLocaleInfo> Locales(const QStringList& rows) {
    std::vector<TLocaleInfo> locales;
    for (const QString& row : rows) {
        const QStringList f = row.split(u'|');
        // Each row needs all three fields. An empty code between two bars is kept as an empty
        // field, which the rows with "||" depend on.
        locales.push_back({f[0].toUInt(nullptr, 16), f[1], f[2]});
    }
    return locales;
}

// "id|name|lcid-hex" per language.
QStringList Describe(const TLanguageList& list) {
    // Flattens a list into strings, so that one comparison covers content and order and a failure
    // prints readable rows.
    QStringList rows;
    for (const TLanguage* l : list)
        rows << l->ID() + u'|' + l->Name() + u'|' + QString::number(l->LCID(), 16);
    return rows;
}

} // namespace

// Feeds the catalogue from three sources: hand-written rows that show one rule each, the small
// TestLocales list for the lookups, and ICU itself, against which the carried list and the reading
// of locale IDs are checked.
class TstLanguages : public QObject {
    Q_OBJECT
private slots:
    void catalogue_data() {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<QStringList>("expected");
        // Of the two English rows the later one, 809, wins. It stands before German in the source,
        // so English stays first.
        QTest::newRow("last of one ID stays, at its place")
            << QStringList{"0409|en|English", "0809|en|English", "0407|de|German"}
            << QStringList{"en|English|809", "de|German|407"};
        // The same rows in another order: the surviving English row now comes after German, so
        // English moves to the end. The position is that of the last duplicate, not of the first.
        QTest::newRow("a later duplicate moves the language back")
            << QStringList{"0409|en|English", "0407|de|German", "0809|en|English"}
            << QStringList{"de|German|407", "en|English|809"};
        // Only the low 16 bits are kept: 0x00010407 becomes 0x407.
        QTest::newRow("sort variant keeps the language identifier")
            << QStringList{"00010407|de|German"} << QStringList{"de|German|407"};
        QTest::newRow("three-letter code is dropped")
            << QStringList{"0475|haw|Hawaiian", "0407|de|German"} << QStringList{"de|German|407"};
        QTest::newRow("name cut before the bracket, space kept")
            << QStringList{"081a|sr|Serbian (Latin)"} << QStringList{"sr|Serbian |81a"};
        QTest::newRow("code lower-cased")
            << QStringList{"0407|DE|German"} << QStringList{"de|German|407"};
        QTest::newRow("empty code dropped after the duplicates")
            << QStringList{"0000||Unknown", "0407|de|German", "0001||Other"}
            << QStringList{"de|German|407"};
    }
    void catalogue() {
        QFETCH(QStringList, locales);
        QFETCH(QStringList, expected);
        const auto source = Locales(locales);
        // The callable returns a copy of the rows. Populated tells a list filled from a source
        // from one that merely refers to languages, as in the test further down.
        const TLanguageList list([&] { return source; });
        QVERIFY(list.Populated());
        QCOMPARE(Describe(list), expected);
        // Being in the catalogue does not make a language available; no manager has worked on this
        // list.
        for (const TLanguage* l : list)
            QVERIFY(!l->Available());
    }

    void failingSourceLeavesEmptyCatalogue() {
        // An exception from the source must not leave the constructor. The program then goes on
        // with an empty catalogue.
        const TLanguageList list([]() -> std::vector<TLocaleInfo> { throw std::bad_alloc(); });
        QCOMPARE(list.Count(), 0);
    }

    void findLanguage_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("byObject");
        QTest::addColumn<QString>("found");
        QTest::newRow("text, other case") << "DE" << false << "de";
        QTest::newRow("text, same case") << "fr" << false << "fr";
        QTest::newRow("text, unknown") << "xx" << false << "";
        // A search by text ignores case, while a search by object compares the IDs exactly: "DE"
        // finds German as text but nothing as an object.
        QTest::newRow("object, same ID") << "de" << true << "de";
        QTest::newRow("object, other case") << "DE" << true << "";
    }
    void findLanguage() {
        QFETCH(QString, id);
        QFETCH(bool, byObject);
        QFETCH(QString, found);
        const TLanguageList list(TestLocales);
        // Name and identifier differ on purpose from the catalogue's, so a match can come from the
        // ID alone.
        const TLanguage other(id, "Other", 0);
        const TLanguage* language = byObject ? list.FindLanguage(other) : list.FindLanguage(id);
        QCOMPARE(language ? language->ID() : QString(), found);
        // The result must be the list's own object and not the one passed in for the search.
        if (language) QVERIFY(list.Contains(language));
    }

    void referringListLeavesLanguagesAlive() {
        const TLanguageList catalogue(TestLocales);
        {
            // A list made without a source does not own what is appended to it. Its end at the
            // closing brace must leave the language intact, which the check after the block reads
            // again.
            TLanguageList refs;
            refs.Append(catalogue[1]);
            QVERIFY(!refs.Populated());
        }
        QCOMPARE(catalogue[1]->ID(), "de");
    }

    void icuOffersEnglishAndGerman() {
        const TLanguageList list(IcuLocales);
        const TLanguage* english = list.FindLanguage("en");
        const TLanguage* german = list.FindLanguage("de");
        // ICU may be installed with reduced data; that is no error of the program, so the test is
        // skipped.
        if (!english || !german) QSKIP("ICU offers no English or German locale data here");
        QCOMPARE(english->Name(), "English");
        QCOMPARE(german->Name(), "German");
        // The low ten bits of a Windows locale identifier hold the primary language, the bits
        // above them the regional variant. Masking makes the check independent of which English
        // locale came last: 0x409 and 0x809 both give 0x09.
        QCOMPARE(english->LCID() & 0x3FF, 0x09u);
        QCOMPARE(german->LCID() & 0x3FF, 0x07u);
        for (const TLanguage* l : list) {
            QCOMPARE(l->ID().size(), 2);
            QCOMPARE(l->ID(), l->ID().toLower());
            QVERIFY2(!l->Name().contains(u'('), qPrintable(l->Name()));
        }
    }

    // The program carries the catalogue taken from ICU as it was built; on
    // this system it must be what ICU says now, language by language.
    void carriedCatalogueIsIcus() {
        const TLanguageList carried(CarriedLocales);
        // Compares IDs, names, identifiers and order in one step, so a difference in any of them
        // fails.
        QCOMPARE(Describe(carried), Describe(TLanguageList(IcuLocales)));
        QVERIFY(carried.FindLanguage("en") && carried.FindLanguage("de"));
    }

    // The catalogue asks ICU only for the last locale of each language; the
    // language it reads off the locale ID must be ICU's own, for every one.
    void languageOfEveryIcuLocaleIsIcus() {
        for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
            const char* locale = uloc_getAvailable(i);
            // Filled with zeros, so the comparison below always meets a terminated string.
            char code[ULOC_LANG_CAPACITY] = {};
            UErrorCode status = U_ZERO_ERROR;
            uloc_getLanguage(locale, code, sizeof code, &status);
            QVERIFY(U_SUCCESS(status));
            QCOMPARE(LanguageOfLocaleId(locale), QByteArray(code));
        }
    }
};

QTEST_GUILESS_MAIN(TstLanguages)
#include "tst_languages.moc"
