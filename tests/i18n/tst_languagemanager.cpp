// The language manager: the first language, lookups, several projects,
// loading from a file, and TranslateText through the program's globals.

#include "i18n/i18nsupport.h"
#include "i18n/languagemanager.h"
#include "i18n/localisation.h"
#include "translate/translate.h"

#include <QTest>

namespace {

// Stands in for the desktop's language setting, so that each test decides what the manager is
// told. The lambda holds its own copy of the code, because the reference passed in may be gone by
// the time the manager calls it.
TUserLanguageSource User(const QString& code) {
    return [code] { return code; };
}

// Whether a caller could take a project's entries away behind the manager's
// lookups, which keep pointers to them.
template <typename M>
concept HandsOutProjectsForChange = requires(const M& manager) {
    // Only checked for whether it compiles, never run, so an empty project list does no harm here.
    // It holds as soon as a const manager gives access to an entry list that can be cleared.
    manager.Projects()[0]->Entries().clear();
};

// Maps a null language to an empty string, so that the data tables can write "" for "no language"
// and a failed comparison prints the ID instead of a pointer.
QString IdOf(const TLanguage* language) {
    return language ? language->ID() : QString();
}

} // namespace

// Tests the manager from the outside: each case builds a catalogue from TestLocales, hands it to a
// manager with a chosen desktop language, and compares what Get returns. The catalogue is declared
// before the manager so that it outlives it. Project files go into one temporary directory shared
// by the whole run, which is why every test uses folder or file names of its own.
class TstLanguageManager : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    // A folder holding the given files, each named by its key.
    QString Folder(const QString& name, const QList<std::pair<QString, QByteArray>>& files) {
        const QString path = FDir.filePath(name);
        QDir().mkpath(path);
        // A failed write gives an empty path instead of a half-filled folder. The tests do not
        // check for that directly; their project counts or texts would then differ from what they
        // expect.
        for (const auto& [file, bytes] : files)
            if (!WriteFile(path + u'/' + file, bytes)) return {};
        return path;
    }

private slots:
    // Keeps two answers apart: "current" is the language the texts are shown in, "userLanguage" is
    // the catalogue's entry for the desktop code, empty if there is none.
    void firstLanguage_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("userLanguage");
        QTest::addColumn<QString>("exit");
        QTest::newRow("English desktop") << "en"
                                         << "en"
                                         << "en"
                                         << "Exit";
        QTest::newRow("German desktop") << "de"
                                        << "de"
                                        << "de"
                                        << "Ende";
        QTest::newRow("German desktop, upper case") << "DE"
                                                    << "de"
                                                    << "de"
                                                    << "Ende";
        // French is in the catalogue, so it is reported as the user's language, but no project
        // offers it and the current language falls back to English.
        QTest::newRow("French desktop, no French project") << "fr"
                                                           << "en"
                                                           << "fr"
                                                           << "Exit";
        QTest::newRow("no desktop language") << ""
                                             << "en"
                                             << ""
                                             << "Exit";
        // Unlike French, this code is unknown to the catalogue, so the user's language is null as
        // well. The current language is English in both cases.
        QTest::newRow("desktop language not in the catalogue") << "xx"
                                                               << "en"
                                                               << ""
                                                               << "Exit";
    }
    void firstLanguage() {
        QFETCH(QString, user);
        QFETCH(QString, current);
        QFETCH(QString, userLanguage);
        QFETCH(QString, exit);
        TLanguageList catalogue(TestLocales);
        const TLanguageManager manager(catalogue, User(user));
        // Without a folder the manager works with a single project. The literal is unsigned
        // because QCOMPARE wants both sides to have the same type as size().
        QCOMPARE(manager.Projects().size(), 1u);
        QCOMPARE(IdOf(manager.CurrentLanguage()), current);
        QCOMPARE(IdOf(manager.CurrentUserLanguage()), userLanguage);
        QStringList available;
        // The manager marks languages in the catalogue it was given. The marks must be the same in
        // every row: they depend on what the project offers, not on the language chosen.
        for (const TLanguage* l : catalogue)
            if (l->Available()) available << l->ID();
        QCOMPARE(available, QStringList({"en", "de"}));
        QCOMPARE(manager.Get("Exit"), exit);
        // The project has no entry for this text, so it comes back unchanged, even in German.
        QCOMPARE(manager.Get("Minute"), "Minute");
    }

    void lookup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("german");
        QTest::newRow("entry") << "Exit"
                               << "Ende";
        QTest::newRow("entry keeps leading spaces") << "  CLOCK"
                                                    << "  UHR";
        QTest::newRow("translation with a line break")
            << "Flash if minute and hour are the same position"
            << "Blinken wenn Minuten und Stunden\r\nan derselben Position angezeigt werden";
        QTest::newRow("no entry") << "Minute"
                                  << "Minute";
        QTest::newRow("empty text") << ""
                                    << "";
        // "ab" shares its hash with the entry "bR" of the project below.
        QTest::newRow("hash collision gives no foreign translation") << "ab"
                                                                     << "ab";
        QTest::newRow("colliding entry itself") << "bR"
                                                << "bR-de";
        // The project below holds two text_de lines for this entry, "Erste" and then "Zweite". The
        // lookup takes the first one.
        QTest::newRow("first of two German lines") << "Twice"
                                                   << "Erste";
        // An entry with an empty translation behaves like a missing entry: the user sees the
        // source text, not an empty label.
        QTest::newRow("empty German translation") << "Blank"
                                                  << "Blank";
    }
    void lookup() {
        QFETCH(QString, text);
        QFETCH(QString, german);
        QByteArray extra = GermanProject({{"bR", "bR-de"}, {"Blank", ""}});
        // Appends a second [entries] header to the finished project text. The reader accepts a
        // section that comes again, and this is the way to give one entry two German lines.
        extra += ProjectText({"[entries]", "text_id=Twice", "text_de=Erste", "text_de=Zweite"});
        QFile embedded(":/i18n/POLYTALANGNEUES PROJEKT");
        // The resource has to be registered before the file is opened, or the path is not found.
        InitLocalisationResources();
        QVERIFY(embedded.open(QIODevice::ReadOnly));
        // The built-in project is copied into the folder so that its entries and the special ones
        // can be looked up together. The count of two below shows that a given folder takes the
        // place of the built-in project and is not added to it.
        const QString folder =
            Folder("lookup", {{"POLYTALANG1", embedded.readAll()}, {"POLYTALANG2", extra}});
        TLanguageList catalogue(TestLocales);
        TLanguageManager manager(catalogue, User("de"), folder);
        QCOMPARE(manager.Projects().size(), 2u);
        QCOMPARE(manager.Get(text), german);
        // Switching the same manager to English must bring back the source text for every row, so
        // nothing of the German lookup may remain.
        manager.SetLanguage("en");
        QCOMPARE(manager.Get(text), text);
    }

    void laterProjectDecides_data() {
        QTest::addColumn<QString>("secondGerman");
        QTest::addColumn<QString>("exit");
        QTest::newRow("later translation") << "Schluss"
                                           << "Schluss";
        // The later project decides even when it has nothing to show: its empty translation hides
        // "Ende" from the first project, and the result is the source text "Exit".
        QTest::newRow("later empty translation") << ""
                                                 << "Exit";
    }
    void laterProjectDecides() {
        QFETCH(QString, secondGerman);
        QFETCH(QString, exit);
        // The row's tag serves as the folder name, so the rows do not see each other's files. The
        // file OTHER does not carry the POLYTALANG name and must be passed over; the count of two
        // proves that.
        const QString folder = Folder(QTest::currentDataTag(),
                                      {{"POLYTALANG_A", GermanProject({{"Exit", "Ende"}})},
                                       {"POLYTALANG_B", GermanProject({{"Exit", secondGerman}})},
                                       {"OTHER", QByteArray("not a project")}});
        TLanguageList catalogue(TestLocales);
        const TLanguageManager manager(catalogue, User("de"), folder);
        QCOMPARE(manager.Projects().size(), 2u);
        QCOMPARE(manager.Get("Exit"), exit);
    }

    void setLanguage_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("exit");
        QTest::newRow("other case") << "DE"
                                    << "de"
                                    << "Ende";
        QTest::newRow("unknown changes nothing") << "xx"
                                                 << "en"
                                                 << "Exit";
        // A language of the catalogue can be chosen although no project offers it. It does become
        // current, and the texts then appear untranslated.
        QTest::newRow("language of no project") << "fr"
                                                << "fr"
                                                << "Exit";
    }
    void setLanguage() {
        QFETCH(QString, id);
        QFETCH(QString, current);
        QFETCH(QString, exit);
        TLanguageList catalogue(TestLocales);
        // Starts in English, so that a switch to German is visible and an ignored ID leaves "en"
        // behind.
        TLanguageManager manager(catalogue, User("en"));
        manager.SetLanguage(id);
        QCOMPARE(IdOf(manager.CurrentLanguage()), current);
        QCOMPARE(manager.Get("Exit"), exit);
    }

    void brokenProjectsLeaveManagerEmpty_data() {
        QTest::addColumn<QByteArray>("second");
        // An empty array stands for "write no files at all", see the check in the test below.
        QTest::newRow("no projects") << QByteArray();
        QTest::newRow("one broken project discards all")
            << ProjectText({"[settings]", "[entries]", "text_id=Exit"});
        // A primary language is named, but it is not among the project's languages because there
        // are none, so the project cannot be read.
        QTest::newRow("no languages at all")
            << ProjectText({"[settings]", "primarylanguage=en", "[entries]"});
    }
    void brokenProjectsLeaveManagerEmpty() {
        QFETCH(QByteArray, second);
        QList<std::pair<QString, QByteArray>> files;
        // The first file is sound and would translate "Exit" to "Ende" by itself. Getting "Exit"
        // back therefore shows that the broken second file took the sound one down with it.
        if (!second.isEmpty())
            files = {{"POLYTALANG1", GermanProject({{"Exit", "Ende"}})}, {"POLYTALANG2", second}};
        const QString folder = Folder(QTest::currentDataTag(), files);
        TLanguageList catalogue(TestLocales);
        // The constructor must not let the reading error out; the failure shows only in the empty
        // manager.
        const TLanguageManager manager(catalogue, User("de"), folder);
        QVERIFY(manager.Projects().empty());
        QVERIFY(!manager.CurrentLanguage());
        QCOMPARE(manager.Get("Exit"), "Exit");
    }

    void projectsAreReadOnly() {
        QVERIFY(!HandsOutProjectsForChange<TLanguageManager>);
        TLanguageList catalogue(TestLocales);
        const TLanguageManager manager(catalogue, User("de"));
        // Reading through the const access still works, and lookups go on giving the German text.
        const auto& projects = manager.Projects();
        QCOMPARE(projects.size(), 1u);
        QVERIFY(!projects[0]->Entries().empty());
        QCOMPARE(manager.Get("Exit"), "Ende");
    }

    void loadFromFile() {
        TLanguageList catalogue(TestLocales);
        TLanguageManager manager(catalogue, User("de"));
        const QString good = FDir.filePath("good.lng");
        QVERIFY(WriteFile(good, GermanProject({{"Exit", "Raus"}})));
        // Loading replaces the built-in project instead of joining it: the count stays at one and
        // "Ende" turns into "Raus".
        manager.LoadFromFile(good);
        QCOMPARE(manager.Projects().size(), 1u);
        QCOMPARE(manager.Get("Exit"), "Raus");

        const QString bad = FDir.filePath("bad.lng");
        QVERIFY(WriteFile(bad, "no project"));
        // Wrong content and a missing file are reported alike, with the same exception and
        // message. The second round starts with a manager that the first has already emptied.
        for (const QString& file : {bad, FDir.filePath("missing.lng")}) {
            try {
                manager.LoadFromFile(file);
                QFAIL("a file that is no project was loaded");
            } catch (const TLanguageError& e) {
                QCOMPARE(QString::fromUtf8(e.what()), "Error loading languagefile");
            }
            // A failed load does not bring the earlier project back. The chosen language survives,
            // but with no project left every text comes back as it was given.
            QVERIFY(manager.Projects().empty());
            QCOMPARE(IdOf(manager.CurrentLanguage()), "de");
            QCOMPARE(manager.Get("Exit"), "Exit");
        }
    }

    void translateTextFollowsTheGlobals() {
        QCOMPARE(TranslateText("Exit"), "Exit");
        QVERIFY(!LanguageList() && !LanguageManager());
        {
            // The object's lifetime governs the globals: they exist from its construction to the
            // end of this block. The checks before and after show that TranslateText returns its
            // argument when there is no manager.
            const TLocalisation localisation(TestLocales, User("de"));
            QVERIFY(LanguageList() && LanguageManager());
            QCOMPARE(TranslateText("Exit"), "Ende");
            QCOMPARE(TranslateText("Minute"), "Minute");
            LanguageManager()->SetLanguage("en");
            QCOMPARE(TranslateText("Exit"), "Exit");
        }
        QVERIFY(!LanguageList() && !LanguageManager());
        QCOMPARE(TranslateText("Exit"), "Exit");
    }

    void desktopLanguageIsTwoLettersOrNone() {
        const QString code = DesktopUserLanguage();
        // The answer depends on the machine the test runs on, so only its form is checked; a
        // failure prints the code found.
        QVERIFY2(code.isEmpty() || (code.size() == 2 && code == code.toLower()), qPrintable(code));
    }
};

// Runs with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TstLanguageManager)
#include "tst_languagemanager.moc"
