// The window translation on small windows made here: switching back and forth,
// what is translated and what is left alone, the markers it keeps.

#include "i18n/i18nsupport.h"
#include "i18n/languagemanager.h"
#include "i18n/translationmarker.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Counts the writes of its text, which widgets do not show when the value
// stays the same.
class TProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QObject* partner READ partner WRITE setPartner)
public:
    using QObject::QObject;
    QString text() const { return FText; }
    // Counts a write even when the text is unchanged; writes() and objectProperties() rely on that
    // to tell "written again" from "left alone".
    void setText(const QString& text) {
        FText = text;
        ++Writes;
    }
    QObject* partner() const { return FPartner; }
    void setPartner(QObject* partner) { FPartner = partner; }
    int Writes = 0;

private:
    QString FText;
    QObject* FPartner = nullptr;
};

// Has a meta-object of its own that inherits from QGroupBox's, so ignoredClasses() can check that
// ignoring a class covers classes derived from it.
class TSpecialBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
};

namespace {

using TRecords = QList<QStringList>;

// Looks only at direct children and takes a marker only if it names obj as its object. Gives
// nullptr when the object was never marked; with several matches the last one wins.
TTranslationMarker* MarkerOf(QObject* obj) {
    TTranslationMarker* found = nullptr;
    for (QObject* child : obj->children())
        if (auto* marker = qobject_cast<TTranslationMarker*>(child); marker && marker->Obj() == obj)
            found = marker;
    return found;
}

// Flattens the marker to {property, original, translated} rows in its own order, so a whole
// history compares in one QCOMPARE. An object without a marker gives an empty list.
TRecords Records(QObject* obj) {
    TRecords records;
    if (const TTranslationMarker* marker = MarkerOf(obj))
        for (const TTextMarker& r : marker->Props())
            records << QStringList{r.Prop(), r.OriginalText(), r.TranslatedText()};
    return records;
}

} // namespace

class TstWindowTranslation : public QObject {
    Q_OBJECT
    std::unique_ptr<TLanguageList> FCatalogue;
    // Built from *FCatalogue and therefore declared after it: members are destroyed in reverse
    // order, and cleanup() resets them in that order too.
    std::unique_ptr<TLanguageManager> FManager;

    // Both calls are needed: SetLanguage alone leaves the window's texts as they are, as
    // callbacks() shows by still reading "Exit" after it.
    void Switch(QObject* window, const char* id) {
        FManager->SetLanguage(QString::fromLatin1(id));
        FManager->Translate(window);
    }

private slots:
    void init() {
        FCatalogue = std::make_unique<TLanguageList>(TestLocales);
        FManager = std::make_unique<TLanguageManager>(*FCatalogue, [] { return QString(); });
        // A failure here makes Qt Test skip the test function, so a catalogue that did not load
        // shows up as such and not as a row of wrong texts.
        QVERIFY(!FManager->Projects().empty());
    }
    void cleanup() {
        FManager.reset();
        FCatalogue.reset();
    }

    void exitBackAndForth() {
        QWidget window;
        auto* exit = new QPushButton("Exit", &window);
        Switch(&window, "de");
        QCOMPARE(exit->text(), "Ende");
        QCOMPARE(Records(exit), TRecords({{"Caption", "Exit", "Ende"}}));
        Switch(&window, "en");
        QCOMPARE(exit->text(), "Exit");
        // The way back adds a record too: the source "Exit" is found from the shown "Ende" through
        // the first record, and its English text is again "Exit".
        QCOMPARE(Records(exit),
                 TRecords({{"Caption", "Exit", "Ende"}, {"Caption", "Exit", "Exit"}}));
        Switch(&window, "de");
        QCOMPARE(exit->text(), "Ende");
        // Repeated switches add no records once every pair is known.
        for (int i = 0; i < 500; ++i) {
            Switch(&window, "en");
            Switch(&window, "de");
        }
        QCOMPARE(exit->text(), "Ende");
        QCOMPARE(Records(exit).size(), 2);
        // findChildren searches the whole subtree, so this also catches a second marker that
        // MarkerOf() would hide by returning just one.
        const auto markers = exit->findChildren<TTranslationMarker*>();
        QCOMPARE(markers.size(), 1);
    }

    void oneSwitch_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("german");
        // Whether a marker is expected after the switch to German. It does not mean that the text
        // changed: "Minute" stays the same and is marked all the same.
        QTest::addColumn<bool>("marked");
        QTest::newRow("button caption") << "button"
                                        << "Exit"
                                        << "Ende" << true;
        QTest::newRow("group box keeps its leading spaces") << "group"
                                                            << "  CLOCK"
                                                            << "  UHR" << true;
        QTest::newRow("label without entry") << "label"
                                             << "Minute"
                                             << "Minute" << true;
        QTest::newRow("label with markup entry")
            << "label"
            << "Configuration tool for<br><b>VELTRIX</b>, the LED-Clock<br><br>© 2026 VELTRIX "
               "LED-Clock"
            << "Konfigurationsprogramm für<br><b>VELTRIX</b>, die tolle Dekouhr<br>aus "
               "LED-Licht<br><br>© 2026 VELTRIX LED-Clock"
            << true;
        QTest::newRow("window title") << "title"
                                      << "About"
                                      << "Info" << true;
        QTest::newRow("action") << "action"
                                << "Save to clock"
                                << "Sende zur Uhr" << true;
        QTest::newRow("edit box text is the user's") << "edit"
                                                     << "Exit"
                                                     << "Exit" << false;
        QTest::newRow("empty caption makes no marker") << "button"
                                                       << ""
                                                       << "" << false;
    }
    void oneSwitch() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, german);
        QFETCH(bool, marked);
        QWidget window;
        QObject* target = nullptr;
        // Reads the text back through the getter that fits the kind, so the checks below are the
        // same for every row.
        std::function<QString()> shown;
        if (kind == "button") {
            auto* w = new QPushButton(text, &window);
            target = w;
            shown = [w] { return w->text(); };
        } else if (kind == "group") {
            auto* w = new QGroupBox(text, &window);
            target = w;
            shown = [w] { return w->title(); };
        } else if (kind == "label") {
            auto* w = new QLabel(text, &window);
            target = w;
            shown = [w] { return w->text(); };
        } else if (kind == "title") {
            window.setWindowTitle(text);
            target = &window;
            shown = [&window] { return window.windowTitle(); };
        } else if (kind == "action") {
            // The action is only a child of the window and is never added to a menu or to the
            // widget's actions; the walk over children has to find it.
            auto* a = new QAction(text, &window);
            target = a;
            shown = [a] { return a->text(); };
        } else {
            auto* w = new QLineEdit(text, &window);
            target = w;
            shown = [w] { return w->text(); };
        }
        Switch(&window, "de");
        QCOMPARE(shown(), german);
        // Looked at before the switch back, so the marker can only come from the one switch to
        // German.
        QCOMPARE(MarkerOf(target) != nullptr, marked);
        Switch(&window, "en");
        QCOMPARE(shown(), text);
    }

    void writes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("writes");
        QTest::newRow("untranslated caption is still written") << "Minute" << 1;
        QTest::newRow("empty caption writes nothing") << "" << 0;
    }
    void writes() {
        QFETCH(QString, text);
        QFETCH(int, writes);
        QObject root;
        auto* probe = new TProbe(&root);
        probe->setText(text);
        // The setText() above has already counted one write; only those of the translation are to
        // be left.
        probe->Writes = 0;
        Switch(&root, "de");
        QCOMPARE(probe->Writes, writes);
        QCOMPARE(probe->text(), text);
    }

    void hintAndCaptionApart() {
        QWidget window;
        auto* button = new QPushButton("Exit", &window);
        button->setToolTip("Abort");
        Switch(&window, "de");
        QCOMPARE(button->text(), "Ende");
        QCOMPARE(button->toolTip(), "Abbruch");
        // Each property finds only its own earlier translation.
        button->setToolTip("Ende");
        // The tool tip now reads "Ende", which the caption's record translates from "Exit". Were
        // records shared between properties, the tool tip would turn into "Exit" here.
        Switch(&window, "en");
        QCOMPARE(button->text(), "Exit");
        QCOMPARE(button->toolTip(), "Ende");
        // Two properties times two switches: each switch met a pair that its property did not have
        // yet.
        QCOMPARE(Records(button).size(), 4);
    }

    void captionSetAtRunTime() {
        QWidget window;
        auto* button = new QPushButton("Exit", &window);
        Switch(&window, "de");
        button->setText("Close");
        // The language is German already, yet the call has work to do: "Close" matches no earlier
        // translation, so it counts as a new source text and "Exit" is not brought back.
        Switch(&window, "de");
        QCOMPARE(button->text(), "Schließen");
        // A text equal to an earlier translation goes back to its source.
        button->setText("Ende");
        // "Ende" is in the record Exit/Ende as the translated text, so it is traced back to "Exit"
        // although the test set it by hand.
        Switch(&window, "en");
        QCOMPARE(button->text(), "Exit");
    }

    void comboLines_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("german");
        QTest::newRow("joined lines form an entry")
            << QStringList{"Parameters changed", "Do you want to save data to clock?"}
            << QStringList{"Parameter wurden geändert",
                           "Sollen die Daten zur Uhr gesendet werden?"};
        // "Exit" has an entry of its own, as the next row shows, but the two lines joined have
        // none, so both stay.
        QTest::newRow("lines are not translated one by one")
            << QStringList{"Exit", "Abort"} << QStringList{"Exit", "Abort"};
        QTest::newRow("single line") << QStringList{"Exit"} << QStringList{"Ende"};
    }
    void comboLines() {
        QFETCH(QStringList, items);
        QFETCH(QStringList, german);
        QWidget window;
        auto* combo = new QComboBox(&window);
        // Each item carries its source length as data, which would be lost or shifted if
        // translating rebuilt the list carelessly.
        for (const QString& item : items)
            combo->addItem(item, item.size());
        Switch(&window, "de");
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
            // Compared with the source text's length: "Parameters changed" must still carry 18
            // although the German line shown has 25 characters.
            QCOMPARE(combo->itemData(i).toInt(), items[i].size());
        }
        QCOMPARE(shown, german);
        Switch(&window, "en");
        QCOMPARE(combo->itemText(0), items[0]);
    }

    void ignoredClasses_data() {
        QTest::addColumn<bool>("derived");
        QTest::newRow("the class") << false;
        QTest::newRow("a derived class") << true;
    }
    void ignoredClasses() {
        QFETCH(bool, derived);
        // Must come before the switch. init() makes a new manager for each test, so the entry does
        // not reach the others.
        FManager->IgnoreClassList().append(&QGroupBox::staticMetaObject);
        QWidget window;
        QGroupBox* group =
            derived ? new TSpecialBox("  CLOCK", &window) : new QGroupBox("  CLOCK", &window);
        // Same caption inside and outside the ignored box: the inner one shows that the box's
        // children are skipped with it, the outer one that the walk goes on past it.
        auto* inner = new QPushButton("Exit", group);
        auto* outer = new QPushButton("Exit", &window);
        Switch(&window, "de");
        QCOMPARE(group->title(), "  CLOCK");
        QCOMPARE(inner->text(), "Exit");
        QCOMPARE(outer->text(), "Ende");
    }

    void objectProperties() {
        QObject root;
        auto* holder = new TProbe(&root);
        // Not a child of the walked tree: reached only through the property.
        TProbe loose;
        loose.setText("Exit");
        holder->setPartner(&loose);
        Switch(&root, "de");
        QCOMPARE(loose.text(), "Ende");

        // An action is translated as a child of the window in oneSwitch(), but not when a property
        // is the only way to it.
        QAction looseAction("Exit");
        holder->setPartner(&looseAction);
        Switch(&root, "de");
        QCOMPARE(looseAction.text(), "Exit");

        // Referred to and owned: translated once per call.
        auto* shared = new TProbe(&root);
        shared->setText("Exit");
        holder->setPartner(shared);
        // Two ways lead to this object, as a child of root and as holder's partner. Without a note
        // of what was visited it would be written twice; setting "Exit" above is not to count.
        shared->Writes = 0;
        Switch(&root, "de");
        QCOMPARE(shared->Writes, 1);
    }

    void callbacks() {
        QStringList calls;
        QWidget window;
        auto* exit = new QPushButton("Exit", &window);
        FManager->SetLanguage("de");
        FManager->Translate(
            &window, [&] { calls << "pre:" + exit->text(); },
            [&] { calls << "post:" + exit->text(); });
        // The first callback runs before any text has changed, the second once the button is
        // translated.
        QCOMPARE(calls, QStringList({"pre:Exit", "post:Ende"}));

        calls.clear();
        bool thrown = false;
        try {
            // A throwing first callback must not cost the second its run, and the exception must
            // still reach the caller. Callers can thus undo in the second what they began in the
            // first.
            FManager->Translate(
                &window, [] { throw TLanguageError("pre failed"); }, [&] { calls << "post"; });
        } catch (const TLanguageError&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(calls, QStringList{"post"});

        // A null window has to be accepted; there is nothing to compare, the test only has to get
        // past the call.
        FManager->Translate(nullptr);
    }

    void switchLanguageTranslatesWindowsInOrder() {
        QWidget first;
        QWidget second;
        auto* a = new QPushButton("Exit", &first);
        auto* b = new QLabel("Close", &second);
        // The null between the windows must be skipped without ending the round, or "Close" in the
        // second window would stay English.
        FManager->SwitchLanguage(FCatalogue->FindLanguage("de"), {&first, nullptr, &second});
        QCOMPARE(IdOf(FManager->CurrentLanguage()), "de");
        QCOMPARE(a->text(), "Ende");
        QCOMPARE(b->text(), "Schließen");
    }

private:
    // Gives an empty text for null, so a missing current language fails the comparison instead of
    // crashing the test.
    static QString IdOf(const TLanguage* l) { return l ? l->ID() : QString(); }
};

QTEST_MAIN(TstWindowTranslation)
#include "tst_windowtranslation.moc"
