// Translation projects: the reader's rules, the writer, the embedded project,
// the hash and the escapes, occurrences and the entry operations.

#include "i18n/i18nsupport.h"
#include "i18n/languagemanager.h"
#include "i18n/project.h"

#include <QTest>

namespace {

// "name(occurrences)[lang=translation,...]" per entry, to compare as a list.
QStringList Describe(const TProject& project) {
    // One row per entry in the project's own order, so the expected lists check the order of the
    // entries as well as their content.
    QStringList rows;
    for (const auto& entry : project.Entries()) {
        QString row = entry->Name();
        // The brackets for occurrences appear only when there are some, so "Exit[en=]" also says
        // that the entry has none.
        if (entry->Occurences().Count() > 0) {
            QStringList occ;
            for (int i = 0; i < entry->Occurences().Count(); ++i)
                occ << entry->Occurences()[i]->GetString();
            row += u'(' + occ.join(u';') + u')';
        }
        QStringList translations;
        // Translations come out in the order they are stored, not sorted by language. That order
        // is what the read tests rely on, and a language held twice is printed twice.
        for (const auto& t : entry->Translations())
            translations << t->Language()->ID() + u'=' + t->Translation();
        rows << row + u'[' + translations.join(u',') + u']';
    }
    return rows;
}

// Gives the ids in list order, such as "en,de,fr". Repeated languages are kept, so the read test
// can see a duplicate.
QString LanguageIds(const TLanguageList& list) {
    QStringList ids;
    for (const TLanguage* l : list)
        ids << l->ID();
    return ids.join(u',');
}

// The smallest valid start of a project, ready for entry lines to be appended. The tests also cut
// it by position: mid(0, 5) leaves off "[entries]", mid(1) drops "[settings]", and mid(2) drops
// the primary language too. Adding or moving a line here changes what those cuts mean.
const QStringList kHead = {"[settings]", "primarylanguage=en", "[languages]", "id=en",
                           "id=de",      "[entries]"};

// Gives the bytes of the project built into the program, or an empty array if it cannot be opened,
// which the caller must check.
QByteArray Embedded() {
    // Must come before the open: Qt finds a path that starts with ":/" only once its resource is
    // registered.
    InitLocalisationResources();
    QFile file(QStringLiteral(":/i18n/POLYTALANGNEUES PROJEKT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in "_data", so the two names must change together. FCatalogue is shared by the tests and
// hands out the language pointers that the projects and translations use, so it has to outlive
// them; the projects are locals of the single tests and go first.
class TstProject : public QObject {
    Q_OBJECT
    TLanguageList FCatalogue{TestLocales};

private slots:
    void textHash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("hash");
        // Each character is added after the hash so far is shifted left by four bits: 0x61, then
        // 0x610 + 0x62 = 0x672, then 0x6720 + 0x63 = 0x6783.
        QTest::newRow("abc") << "abc" << 0x6783u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("ab") << "ab" << 0x672u;
        // 0x620 + 0x52 is 0x672 as well, so equal hashes do not prove equal texts.
        QTest::newRow("bR shares the hash of ab") << "bR" << 0x672u;
        // Long enough for the high nibble to fold back in.
        QTest::newRow("folding") << "abcdefgh" << 0x89abaa8u;
    }
    void textHash() {
        QFETCH(QString, text);
        QFETCH(uint, hash);
        QCOMPARE(TextHash(text), hash);
    }

    void escapes_data() {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<bool>("roundTrip");
        QTest::newRow("line break") << "eins\r\nzwei"
                                    << "eins\\r\\nzwei" << true;
        // The text holds a backslash and a "t", not a tab. Only the escapes for carriage return
        // and line feed are converted, so both directions leave it alone.
        QTest::newRow("other backslashes stay") << "a\\tb"
                                                << "a\\tb" << true;
        // EscapeText does not double a backslash, so a backslash followed by "n" in the plain text
        // looks the same as an escaped line feed, and UnescapeText turns it into one. The row pins
        // this loss with roundTrip false.
        QTest::newRow("a written backslash-n is lost") << "a\\nb"
                                                       << "a\\nb" << false;
    }
    void escapes() {
        QFETCH(QString, plain);
        QFETCH(QString, escaped);
        QFETCH(bool, roundTrip);
        QCOMPARE(EscapeText(plain), escaped);
        QCOMPARE(UnescapeText(EscapeText(plain)) == plain, roundTrip);
    }

    void streamSearch() {
        // U+0D41 U+0A00 U+2000: the bytes 41 0D 00 0A 00 20 hold 0D 00 0A 00 at offset 1.
        const QString odd = QString(QChar(0x0D41)) + QChar(0x0A00) + QChar(0x2000);
        const QByteArray bytes(reinterpret_cast<const char*>(odd.utf16()), odd.size() * 2);
        // The length is given because the pattern contains zero bytes; without it the array would
        // end after the carriage return.
        const QByteArray crlf("\r\0\n\0", 4);
        // The match starts at an odd offset, in the middle of a UTF-16 unit: the search goes byte
        // by byte and does not keep to character boundaries.
        QCOMPARE(StreamPos(bytes, crlf, 0), 1);
        QCOMPARE(StreamPos(bytes, crlf, 2), -1);
        // The text stops at the first NUL character, so "cd" is not returned although the range
        // covers it.
        const QByteArray withNul = ProjectText({QStringLiteral("ab") + QChar(0) + "cd"}, false);
        QCOMPARE(ReadStreamText(withNul, 0, withNul.size()), "ab");
        QByteArray written;
        WriteLine("ab", written);
        QCOMPARE(written, QByteArray("a\0b\0\r\0\n\0", 8));
    }

    void read_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("primary");

        // This entry has its own text_en line before the German one, so en is printed first.
        // Entries without such a line get en appended after the translations that were read, as in
        // "Exit[de=Ende,en=]".
        const QStringList one = {"text_id=Exit", "text_en=", "text_de=Ende"};
        QTest::newRow("plain") << ProjectText(kHead + one) << "" << QStringList{"Exit[en=,de=Ende]"}
                               << "en,de"
                               << "en";
        // Section names match in any case.
        QTest::newRow("header in capitals")
            << ProjectText(QStringList{"[SETTINGS]", "primarylanguage=en", "[Languages]", "id=en",
                                       "id=de", "[ENTRIES]"} +
                           one)
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "en";
        // A header must fill its line exactly. With the extra space "[entries]" is not recognised,
        // the reader stays in the languages section, and the entry lines there have no effect.
        // This is no error, only a project without entries.
        QTest::newRow("space before header")
            << ProjectText(kHead.mid(0, 5) + QStringList{" [entries]"} + one) << "" << QStringList{}
            << "en,de"
            << "en";
        QTest::newRow("space after header")
            << ProjectText(kHead.mid(0, 5) + QStringList{"[entries] "} + one) << "" << QStringList{}
            << "en,de"
            << "en";
        QTest::newRow("empty lines anywhere")
            << ProjectText(QStringList{"", "[settings]", "", "primarylanguage=en", "[languages]",
                                       "id=en", "", "id=de", "[entries]", "", "text_id=Exit", "",
                                       "text_en=", "", "", "text_de=Ende", ""})
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "en";
        // The dropped line is "text_de=Ende". The entry itself stays, and German is then filled in
        // as an empty translation.
        QTest::newRow("last line without line end is lost")
            << ProjectText(kHead + one, false) << "" << QStringList{"Exit[en=,de=]"} << "en,de"
            << "en";
        // With U+FEFF in front, the first line is no longer "[settings]". The primary language
        // line then stands before any recognised header and is ignored, so reading fails.
        QTest::newRow("byte-order mark hides the first header")
            << ProjectText(QStringList{QChar(0xFEFF) + QStringLiteral("[settings]")} +
                           kHead.mid(1) + one)
            << "No primary language could be found" << QStringList{} << ""
            << "";
        QTest::newRow("primary from the first two characters")
            << ProjectText(QStringList{"[settings]", "primarylanguage=english"} + kHead.mid(2) +
                           one)
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "en";
        // The key matches in any case, and the last such line wins: de replaces en.
        QTest::newRow("later primary line decides")
            << ProjectText(QStringList{"[settings]", "primarylanguage=en", "PrimaryLanguage=de"} +
                           kHead.mid(2) + one)
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "de";
        QTest::newRow("primary of one letter")
            << ProjectText(QStringList{"[settings]", "primarylanguage=e"} + kHead.mid(2) + one)
            << "No primary language could be found" << QStringList{} << ""
            << "";
        QTest::newRow("primary missing")
            << ProjectText(kHead.mid(2) + one) << "No primary language could be found"
            << QStringList{} << ""
            << "";
        // French is in the catalogue, but the project does not list it, and that is what counts
        // for the primary language.
        QTest::newRow("primary not a project language")
            << ProjectText(QStringList{"[settings]", "primarylanguage=fr"} + kHead.mid(2) + one)
            << "No primary language could be found" << QStringList{} << ""
            << "";
        // Only the key ignores case, so "ID=de" counts. The values "EN", "eng" and "xx" match no
        // catalogue id and are skipped. German listed twice stays twice in the language list, yet
        // the entry gets a single German translation.
        QTest::newRow("language ids exact and two letters")
            << ProjectText(QStringList{"[settings]", "primarylanguage=en", "[languages]", "id=en",
                                       "id=EN", "id=eng", "id=xx", "ID=de", "id=de", "[entries]"} +
                           one)
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de,de"
            << "en";
        // "Gone" has no translation line by the time the next text_id comes, so it is dropped.
        // "Last" has none either, but no further text_id follows it, so it is kept and filled with
        // empty translations.
        QTest::newRow("entry without translation dropped, last one kept")
            << ProjectText(kHead + QStringList{"text_id=Gone", "text_id=Exit", "text_de=Ende",
                                               "text_id=Last"})
            << "" << QStringList{"Exit[de=Ende,en=]", "Last[en=,de=]"} << "en,de"
            << "en";
        // A translation in a catalogue language the project does not list adds that language to
        // the project. Completion then gives the earlier "Exit" an empty French text too.
        QTest::newRow("catalogue language joins from a translation")
            << ProjectText(kHead + one + QStringList{"text_id=Yes", "text_fr=Oui"}) << ""
            << QStringList{"Exit[en=,de=Ende,fr=]", "Yes[fr=Oui,en=,de=]"} << "en,de,fr"
            << "en";
        // Unlike keys, the language id after "text_" is case-sensitive, so "DE" is not German.
        // "Exit" survives without a translation because it is the last entry.
        QTest::newRow("translation of no known language ignored")
            << ProjectText(kHead + QStringList{"text_id=Exit", "text_xx=?", "text_DE=Ende"}) << ""
            << QStringList{"Exit[en=,de=]"} << "en,de"
            << "en";
        QTest::newRow("translation before the first entry ignored")
            << ProjectText(kHead + QStringList{"text_de=Ende"} + one) << ""
            << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "en";
        // For Indonesian the translation key would be "text_id", which is also the key that opens
        // an entry. "text_id=Keluar" therefore starts a second entry, and the Indonesian texts
        // stay empty.
        QTest::newRow("language id cannot hold translations")
            << ProjectText(QStringList{"[settings]", "primarylanguage=en", "[languages]", "id=en",
                                       "id=id", "[entries]", "text_id=Exit", "text_en=Exit",
                                       "text_id=Keluar"})
            << "" << QStringList{"Exit[en=Exit,id=]", "Keluar[en=,id=]"} << "en,id"
            << "en";
        QTest::newRow("two German lines both kept")
            << ProjectText(kHead + one + QStringList{"text_de=Schluss"}) << ""
            << QStringList{"Exit[en=,de=Ende,de=Schluss]"} << "en,de"
            << "en";
        // The character after the two-letter id is skipped without being checked, so a colon works
        // like an equals sign. Escapes are undone in the entry's name as well.
        QTest::newRow("escapes in translations, any character after the id")
            << ProjectText(kHead + QStringList{"text_id=a\\r\\nb", "text_de:eins\\r\\nzwei"}) << ""
            << QStringList{"a\r\nb[de=eins\r\nzwei,en=]"} << "en,de"
            << "en";
        // Both spellings of the key are accepted, in any case. The line before the first entry
        // belongs to nothing and is ignored. "uMain:abc" and "My File:12" have no number in the
        // line field and are dropped, while "x" has just one field and becomes an empty
        // occurrence, printed as ":0".
        QTest::newRow("occurrences")
            << ProjectText(kHead + QStringList{"occurence=before:1", "text_id=Exit",
                                               "occurence=uMain:120:Button1", "occurance=uMain:120",
                                               "occurence=uMain:abc", "occurence=My File:12",
                                               "OCCURENCE=x", "text_de=Ende"})
            << "" << QStringList{"Exit(uMain:120:Button1;uMain:120;:0)[de=Ende,en=]"} << "en,de"
            << "en";
        QTest::newRow("lines before the first header and unknown keys ignored")
            << ProjectText(QStringList{"text_id=Early", "name=Early"} + kHead +
                           QStringList{"comment=x"} + one)
            << "" << QStringList{"Exit[en=,de=Ende]"} << "en,de"
            << "en";
    }
    void read() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QStringList, entries);
        QFETCH(QString, languages);
        QFETCH(QString, primary);
        std::unique_ptr<TProject> project;
        try {
            project = TProject::Read(text, FCatalogue);
        } catch (const TLanguageError& e) {
            // A row that expects success has an empty error text, so an unexpected exception fails
            // here and shows its message. After an expected one there is no project to check,
            // hence the return.
            QCOMPARE(QString::fromUtf8(e.what()), error);
            return;
        }
        // Catches a row that expects an error but was read without one.
        QVERIFY2(error.isEmpty(), "the text was read");
        QCOMPARE(Describe(*project), entries);
        QCOMPARE(LanguageIds(project->Languages()), languages);
        QCOMPARE(project->PrimaryLanguage()->ID(), primary);
        QCOMPARE(project->FileType(), ftProject);
        // Filling in missing translations and adding languages while reading must not leave the
        // project marked as changed.
        QVERIFY(!project->Changed());
    }

    void options_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("importOpts");
        QTest::addColumn<QString>("importDir");
        QTest::addColumn<QStringList>("ignoreStrings");
        QTest::addColumn<QStringList>("ignoreFiles");
        QTest::newRow("one digit")
            << QStringList{"importopts=7"} << 7 << "" << QStringList{} << QStringList{};
        // Only one digit is taken, so 12 is read as 1.
        QTest::newRow("first digit only")
            << QStringList{"importopts=12"} << 1 << "" << QStringList{} << QStringList{};
        QTest::newRow("no digit") << QStringList{"importopts=x"} << 0 << "" << QStringList{}
                                  << QStringList{};
        // A value of nothing but blanks is skipped, but the blanks around " x " are kept as part
        // of the text to ignore. Escapes are undone here too.
        QTest::newRow("ignore lists, blank values skipped")
            << QStringList{"importdir=C:\\src",
                           "[ignorestrings]",
                           "name=a\\r\\nb",
                           "name= ",
                           "name= x ",
                           "[IgnoreFiles]",
                           "name=",
                           "name=uMain.pas"}
            << 0 << "C:\\src" << QStringList{"a\r\nb", " x "} << QStringList{"uMain.pas"};
    }
    void options() {
        QFETCH(QStringList, lines);
        QFETCH(int, importOpts);
        QFETCH(QString, importDir);
        QFETCH(QStringList, ignoreStrings);
        QFETCH(QStringList, ignoreFiles);
        // The options sections stand in place of "[entries]", so these projects have languages and
        // no entries.
        const auto project = TProject::Read(
            ProjectText(kHead.mid(0, 5) + QStringList{"[options]"} + lines), FCatalogue);
        QCOMPARE(project->ImportOpts(), importOpts);
        QCOMPARE(project->ImportDir(), importDir);
        QCOMPARE(project->IgnoreStrings(), ignoreStrings);
        QCOMPARE(project->IgnoreFiles(), ignoreFiles);
    }

    void embeddedProject() {
        const QByteArray text = Embedded();
        QVERIFY(!text.isEmpty());
        const auto project = TProject::Read(text, FCatalogue);
        QCOMPARE(project->Name(), "Neues Projekt");
        QCOMPARE(LanguageIds(project->Languages()), "en,de");
        QCOMPARE(project->PrimaryLanguage()->ID(), "en");
        // The count and the row numbers below are tied to the embedded file: an entry inserted or
        // removed there shifts the rows after it, and both have to be adjusted.
        QCOMPARE(project->Entries().size(), 173u);
        for (const auto& entry : project->Entries()) {
            QCOMPARE(entry->Translations().size(), 2u);
            // The names are the English texts themselves, so the translation in the primary
            // language stays empty. The entry still counts as fully translated, because only the
            // German text is needed.
            QVERIFY(entry->Translations()[0]->Translation().isEmpty());
            QVERIFY(!entry->Translations()[1]->Translation().isEmpty());
            QVERIFY(entry->IsFullyTranslated());
        }
        const QStringList rows = Describe(*project);
        QCOMPARE(rows.first(), "Load Profile[en=,de=Lade Profil]");
        QCOMPARE(rows[21],
                 "Configuration tool for<br><b>VELTRIX</b>, the LED-Clock<br><br>© 2026 VELTRIX "
                 "LED-Clock[en=,de=Konfigurationsprogramm für<br><b>VELTRIX</b>, die tolle "
                 "Dekouhr<br>aus LED-Licht<br><br>© 2026 VELTRIX LED-Clock]");
        // The line break in the name is a real one after reading. In the file it has to be written
        // as an escape, since a raw line end would cut the entry's line in two.
        QCOMPARE(rows[58],
                 "Parameters changed\r\nDo you want to save data to clock?[en=,de=Parameter "
                 "wurden geändert\r\nSollen die Daten zur Uhr gesendet werden?]");
        QCOMPARE(rows[60], "Save VELTRIX configuration[en=,de=Speichere VELTRIX Konfiguration]");
        QCOMPARE(rows[61], "VELTRIX Files (*.vlx)[en=,de=VELTRIX Dateien (*.vlx)]");
        QCOMPARE(rows[67], "The file %1 does not exist[en=,de=Die Datei %1 existiert nicht]");
        QCOMPARE(rows[87], "The file name %1 is not valid UTF-8[en=,de=Der Dateiname %1 ist "
                           "kein g\u00FCltiges UTF-8]");
        QCOMPARE(rows[88], "Discard changes[en=,de=\u00C4nderungen verwerfen]");
        QCOMPARE(rows[89], "Factory values[en=,de=Werkseinstellungen]");
        QCOMPARE(rows[90], "Debug log[en=,de=Debug-Protokoll]");
        QCOMPARE(rows[91],
                 "No access to the VELTRIX clock %1 (%2), although the udev rule %3 is "
                 "installed. Plug the clock in again, or apply the rule with:[en=,de=Kein "
                 "Zugriff auf die VELTRIX Uhr %1 (%2), obwohl die udev-Regel %3 "
                 "installiert ist. Stecken Sie die Uhr neu an oder wenden Sie die Regel "
                 "an mit:]");
        QCOMPARE(rows[92], "Switches between the clock's date and the PC's time[en=,de=Wechselt "
                           "zwischen dem Datum der Uhr und der Uhrzeit des PCs]");
        // The causes the link, the simulated clock and the files word themselves.
        QCOMPARE(rows[93], "the clock answers with status %1[en=,de=die Uhr antwortet mit dem "
                           "Status %1]");
        QCOMPARE(rows[116], "not a regular file[en=,de=keine regul\u00E4re Datei]");
        QCOMPARE(rows[118], "The settings of this run cannot be kept:\r\n%1[en=,de=Die "
                            "Einstellungen dieses Laufs k\u00F6nnen nicht gespeichert "
                            "werden:\r\n%1]");
        QCOMPARE(rows[125], "it holds no parameter block and cannot be moved aside[en=,de=sie "
                            "enth\u00E4lt keinen Parameterblock und kann nicht beiseitegelegt "
                            "werden]");
        // The clocks' names and nights, and the consent their file needs.
        QCOMPARE(rows[126], "Clock name and night[en=,de=Name und Nacht der Uhr]");
        QCOMPARE(rows[137], "Night until %1[en=,de=Nacht bis %1]");
        QCOMPARE(rows[156], "The administrator's consent was not given.[en=,de=Der Administrator "
                            "hat nicht zugestimmt.]");
        QCOMPARE(rows[161], "The clock names file is being written already.[en=,de=Die Datei der "
                            "Uhrennamen wird bereits geschrieben.]");
        // How far the clock is off, and its last setting.
        QCOMPARE(rows[162], "right to the millisecond[en=,de=auf die Millisekunde genau]");
        QCOMPARE(rows.last(), "How far the clock is off could not be measured[en=,de=Die "
                              "Abweichung der Uhr konnte nicht gemessen werden]");
        // Saving without the extra data must give back the embedded file byte for byte. That holds
        // only while the file is in exactly the form the writer produces, so a hand edit with
        // other spacing or order fails here even if it reads well.
        QByteArray saved;
        project->Save(saved, false);
        QCOMPARE(saved, text);
    }

    void saveWithMetaReadsBack() {
        TProject project("Test", nullptr);
        project.AddLanguage(FCatalogue.FindLanguage("en"));
        project.AddLanguage(FCatalogue.FindLanguage("de"));
        project.SetPrimaryLanguage(FCatalogue.FindLanguage("en"));
        project.SetImportDir("C:\\src");
        // Two digits on purpose: the reader keeps one, so this comes back as 1 in the check below.
        project.SetImportOpts(12);
        project.IgnoreStrings() << "a\r\nb";
        project.IgnoreFiles() << "uMain.pas";
        // The entry gets a German text only. English is added empty on reading back, which is why
        // it stands last in the expected row.
        auto entry = std::make_unique<TEntry>("Exit", "uMain:120:ButExit", &project);
        entry->Translations().push_back(
            std::make_unique<TTranslation>(FCatalogue.FindLanguage("de"), "Ende"));
        project.Entries().push_back(std::move(entry));

        QByteArray withMeta;
        project.Save(withMeta, true);
        // Saving clears the changed mark that the setters and the added languages may have left.
        QVERIFY(!project.Changed());
        const auto back = TProject::Read(withMeta, FCatalogue);
        QCOMPARE(back->Name(), "Test");
        QCOMPARE(back->ImportDir(), "C:\\src");
        QCOMPARE(back->ImportOpts(), 1);
        QCOMPARE(back->IgnoreStrings(), QStringList{"a\r\nb"});
        QCOMPARE(back->IgnoreFiles(), QStringList{"uMain.pas"});
        QCOMPARE(Describe(*back), QStringList{"Exit(uMain:120:ButExit)[de=Ende,en=]"});

        // The same project saved without the extra data: import options, ignore lists and
        // occurrences are left out, while languages, entries and translations stay.
        QByteArray plain;
        project.Save(plain, false);
        const auto bare = TProject::Read(plain, FCatalogue);
        QCOMPARE(bare->ImportOpts(), 0);
        QVERIFY(bare->IgnoreStrings().isEmpty() && bare->IgnoreFiles().isEmpty());
        QCOMPARE(Describe(*bare), QStringList{"Exit[de=Ende,en=]"});
    }

    void occurence_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("line");
        QTest::addColumn<QString>("component");
        QTest::newRow("three fields")
            << "uMain:120:Button1" << false << "uMain" << 120u << "Button1";
        QTest::newRow("two fields") << "uMain:120" << false << "uMain" << 120u << "";
        QTest::newRow("line no integer") << "uMain:abc" << true << "" << 0u << "";
        QTest::newRow("one field") << "x" << false << "" << 0u << "";
        QTest::newRow("four fields") << "a:1:b:c" << false << "" << 0u << "";
        // A blank outside quotes separates fields like a colon, so this gives "My", "File" and
        // "12". The second field is the line, and "File" is no number.
        QTest::newRow("space splits too") << "My File:12" << true << "" << 0u << "";
        // Quotes keep the blank inside the field, and a doubled quote inside them stands for one.
        QTest::newRow("quoted field, doubled quote")
            << "\"My \"\"File\":12" << false << "My \"File" << 12u << "";
        QTest::newRow("blanks around fields") << "  uMain : 7 " << false << "uMain" << 7u << "";
        // The added third field is empty, so the result equals that of "uMain:7".
        QTest::newRow("colon at the end adds a field")
            << "uMain:7:" << false << "uMain" << 7u << "";
        QTest::newRow("empty") << "" << false << "" << 0u << "";
    }
    void occurence() {
        QFETCH(QString, text);
        QFETCH(bool, fails);
        QFETCH(QString, file);
        QFETCH(uint, line);
        QFETCH(QString, component);
        try {
            const TOccurence occurence(text);
            // A text that should fail but was parsed ends the test here; the catch below makes the
            // opposite check.
            QVERIFY(!fails);
            QCOMPARE(occurence.Filename(), file);
            QCOMPARE(occurence.Line(), line);
            QCOMPARE(occurence.Component(), component);
        } catch (const TLanguageError&) {
            QVERIFY(fails);
        }
    }

    void occurenceList() {
        TOccurenceList list;
        list.Add(std::make_unique<TOccurence>("uMain", 7, ""));
        list.Add(std::make_unique<TOccurence>("uAbout", 12, "ButClose"));
        // With an empty component, the last colon is left out as well.
        QCOMPARE(list[0]->GetString(), "uMain:7");
        QCOMPARE(list.GetText(), "uMain:7\r\nuAbout:12:ButClose");
        // File names are compared whole and without regard to case, so "uMain.pas" does not match
        // "uMain".
        QVERIFY(list.ContainsFile("UMAIN"));
        QVERIFY(!list.ContainsFile("uMain.pas"));
        QVERIFY(list.ContainsFileFrom({"x", "uabout"}));
        QVERIFY(!list.ContainsFileFrom({"x"}));
    }

    void entryCopies() {
        TProject project("P", nullptr);
        TEntry from("Exit", "uMain:1:ButExit", &project);
        from.Translations().push_back(
            std::make_unique<TTranslation>(FCatalogue.FindLanguage("de"), "Ende"));
        const TEntry copy(from, &project);
        QCOMPARE(copy.Name(), "Exit");
        QCOMPARE(copy.Occurences().GetText(), "uMain:1:ButExit");
        QCOMPARE(copy.Translations()[0]->Translation(), "Ende");
        // The copy owns translation objects of its own, so changing or destroying one entry leaves
        // the other's texts alone.
        QVERIFY(copy.Translations()[0].get() != from.Translations()[0].get());
        TLanguageList languages;
        languages.Append(FCatalogue.FindLanguage("fr"));
        // This form takes name and occurrences from the source but not its translations: it makes
        // one empty translation for each language in the list, here only French.
        const TEntry empty(from, languages, &project);
        QCOMPARE(empty.Translations().size(), 1u);
        QVERIFY(empty.Translations()[0]->Translation().isEmpty());

        TEntry other("Close", &project);
        other.UpdateFrom(from);
        QCOMPARE(other.Name(), "Exit");
        // UpdateFrom takes over the name and occurrences, but the hash remains that of "Close",
        // the name the entry was created with. Code that looks entries up by hash cannot assume it
        // matches the current name.
        QCOMPARE(other.Hash(), TextHash(u"Close"));
        QCOMPARE(other.Occurences().GetText(), "uMain:1:ButExit");
    }

    void languagesAndChanged() {
        auto project = TProject::Read(GermanProject({{"Exit", "Ende"}}), FCatalogue);
        int notified = 0;
        project->OnChanged = [&](TProject& p) {
            QCOMPARE(&p, project.get());
            ++notified;
        };
        TLanguage* french = FCatalogue.FindLanguage("fr");
        project->AddLanguage(french);
        // Adding a language a second time has no effect: French appears once in the list and once
        // in the entry.
        project->AddLanguage(french);
        QCOMPARE(LanguageIds(project->Languages()), "en,de,fr");
        QCOMPARE(Describe(*project), QStringList{"Exit[en=,de=Ende,fr=]"});
        QVERIFY(project->Changed());
        // Adding or removing a language marks the project as changed without calling OnChanged.
        QCOMPARE(notified, 0);
        QByteArray saved;
        project->Save(saved, false);
        QVERIFY(!project->Changed());
        // Removing a language also removes its translations from the entries, so "Ende" is gone.
        project->RemoveLanguage(FCatalogue.FindLanguage("de"));
        QCOMPARE(LanguageIds(project->Languages()), "en,fr");
        QCOMPARE(Describe(*project), QStringList{"Exit[en=,fr=]"});
        QCOMPARE(notified, 0);
        // The argument false does not clear the mark: the project still counts as changed
        // afterwards. This is also the one call in this test that reaches OnChanged; the mark was
        // cleared above by Save.
        project->SetChanged(false);
        QVERIFY(project->Changed());
        QCOMPARE(notified, 1);
    }

    void fullyTranslated_data() {
        QTest::addColumn<QString>("german");
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<bool>("fully");
        // The English text is empty in this project and does not count against the entry, since
        // English is the primary language.
        QTest::newRow("translated") << "Ende" << true << true;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("blank") << " \t" << true << false;
        // A translation equal to the entry's name counts as not translated.
        QTest::newRow("same as the name") << "Exit" << true << false;
        QTest::newRow("no project") << "Ende" << false << false;
    }
    void fullyTranslated() {
        QFETCH(QString, german);
        QFETCH(bool, withProject);
        QFETCH(bool, fully);
        auto project = TProject::Read(GermanProject({{"Exit", german}}), FCatalogue);
        const TEntry& entry = *project->Entries()[0];
        if (withProject) {
            QCOMPARE(entry.IsFullyTranslated(), fully);
        } else {
            // A copy without a project is never counted as fully translated in this test, even
            // though it carries the same German text as the first row.
            const TEntry loose(entry, nullptr);
            QCOMPARE(loose.IsFullyTranslated(), fully);
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstProject)
#include "tst_project.moc"
