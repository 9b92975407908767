// What a screen reader finds in the main window, read through Qt's
// accessibility interface in the test process (no desktop service): every
// control Tab reaches has a name of its own and its role, in English and in
// German, and the names follow a language switch. The colour panels say
// which colour they are and what colour they hold, in words.

#include "common/modalhelper.h"
#include "fixture.h"

#include "dialogs/debugwindow.h"

#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

struct Expected {
    const char* Control;
    QAccessible::Role Role;
    const char* English;
    const char* German;
    const char* EnglishDescription = nullptr; // null: not checked
    const char* GermanDescription = nullptr;
};

// The clock's date: Tuesday, 13 January 2015. The clock's colours: hour 0F, minute 4F, second off,
// empty segments 93, 15-minute markers 5F, 5-minute markers C8; the sensor is off, so the
// brightness field shows.
const Expected Controls[] = {
    {"cbFiles", QAccessible::ComboBox, "Recent profiles", "Zuletzt benutzte Profile"},
    {"butLoadProfile", QAccessible::Button, "Load Profile", "Lade Profil"},
    {"butSaveProfile", QAccessible::Button, "Save Profile", "Speichere Profil"},
    {"cbHid", QAccessible::ComboBox, "Serial Number", "Seriennummer", "VELTRIX Serial Number",
     "VELTRIX Seriennummer"},
    {"ButNames", QAccessible::Button, "Clock name and night", "Name und Nacht der Uhr",
     "Clock name and night", "Name und Nacht der Uhr"},
    {"edHours", QAccessible::EditableText, "Hour", "Stunde"},
    {"edMinutes", QAccessible::EditableText, "Minute", "Minute"},
    {"edSeconds", QAccessible::EditableText, "Second", "Sekunde"},
    {"ButClockSet", QAccessible::Button, "Set clock", "Uhr stellen",
     "Synchronise VELTRIX Clock with PC", "Synchronisiere VELTRIX mit dem PC"},
    {"LabDate", QAccessible::Button, "Tuesday, 13.01.2015", "Dienstag, 13.01.2015",
     "Switches between the clock's date and the PC's time",
     "Wechselt zwischen dem Datum der Uhr und der Uhrzeit des PCs"},
    {"PanHourColor", QAccessible::Button, "Hour-Display: red", "Stundenanzeige: rot", "0F", "0F"},
    {"PanMinColor", QAccessible::Button, "Minute-Display: green", "Minutenanzeige: grün"},
    {"PanSecColor", QAccessible::Button, "Second-Display: off", "Sekundenanzeige: aus", "X", "X"},
    {"PanEmpty", QAccessible::Button, "Empty Segments: violet", "Leere Segmente: violett"},
    {"Pan15Min", QAccessible::Button, "15 Min. Marker: spring green",
     "15 Min. Markierung: frühlingsgrün"},
    {"Pan5Min", QAccessible::Button, "5 Min. Marker: white", "5 Min. Markierung: weiß"},
    {"chkSensor", QAccessible::CheckBox, "Brightness sensor on", "Helligkeitssensor ein",
     "Activate brightness sensor", "Aktiviere Helligkeitssensor"},
    {"spinBright", QAccessible::SpinBox, "Brightness", "Helligkeit", "Brightness value",
     "Helligkeitswert einstellen"},
    {"spinRotation", QAccessible::SpinBox, "Rotation", "Rotation", "Change 12 o'clock position",
     "Verstelle 12 Uhr Position"},
    {"spinMinute", QAccessible::SpinBox, "Minute effect length", "Minuteneffekt Länge"},
    {"chkMirror", QAccessible::CheckBox, "Mirror", "Spiegelung"},
    {"chkMinHour", QAccessible::CheckBox, "Min/hour flash", "Min/Stunden blinken"},
    {"chkEncDir", QAccessible::CheckBox, "Change wheel direction", "Drehrad Richtung"},
    {"chkMinPulse", QAccessible::CheckBox, "Minute pulse", "Minuten pulsieren"},
    {"chkEmptySecs", QAccessible::CheckBox, "Empty seconds mode", "Sekundenanzeige Modus"},
    {"ButInfo", QAccessible::Button, "About", "Info", "About...", "Info..."},
    {"cbLang", QAccessible::ComboBox, "Language", "Sprache"},
    {"ButDiscard", QAccessible::Button, "Discard changes", "Änderungen verwerfen",
     "Discard changes", "Änderungen verwerfen"},
    {"ButFactory", QAccessible::Button, "Factory values", "Werkseinstellungen", "Factory values",
     "Werkseinstellungen"},
    {"ButSave", QAccessible::Button, "Save to clock", "Sende zur Uhr"},
    {"ButExit", QAccessible::Button, "Exit", "Ende"},
};

QAccessibleInterface* Reader(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

// What a screen reader says a control is. On Linux a list box is named by
// the label it is the buddy of (Qt gives the entry it shows as its name).
QString NameOf(QWidget* w) {
    QAccessibleInterface* reader = Reader(w);
    if (reader->role() == QAccessible::ComboBox) {
        for (const auto& [label, relation] : reader->relations(QAccessible::Label))
            if (qobject_cast<QLabel*>(label->object())) return label->text(QAccessible::Name);
        return {};
    }
    return reader->text(QAccessible::Name);
}

} // namespace

class TstAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariable("LANG").startsWith("de") &&
            QLocale::system().language() != QLocale::German)
            QSKIP("the de_DE.UTF-8 locale is not installed (tools/install-deps.sh generates it)");
    }

    // English at the start, German after a switch, English again after a
    // switch back.
    void namesAndRoles_data() {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<bool>("german");
        QTest::newRow("English") << QStringList{} << false;
        QTest::newRow("German") << QStringList{"German"} << true;
        QTest::newRow("English again") << QStringList{"German", "English"} << false;
    }
    void namesAndRoles() {
        QFETCH(QStringList, switches);
        QFETCH(bool, german);
        TLocalisation localisation(CarriedLocales, [] { return QStringLiteral("en"); });
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        TSimClock::Block block = TSimClock::DefaultBlock();
        for (const auto& [at, code] :
             {std::pair{14, 0x0F}, std::pair{16, 0x4F}, std::pair{18, 0x00}, std::pair{12, 0x93},
              std::pair{22, 0x5F}, std::pair{20, 0xC8}}) {
            block[at] = static_cast<uint8_t>(code);
            block[at + 1] = 0;
        }
        block[8] &= ~0x04; // the brightness sensor off
        clock->SetBlock(block);
        clock->FixedTime = {7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        QVERIFY(f.StartConnected());
        TMainProbe(*f.Main).SetChanged(true); // "Save to clock" enabled
        QVERIFY(f.Settle());
        auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
        for (const QString& language : switches) {
            QVERIFY(cbLang->findText(language) >= 0);
            cbLang->setCurrentIndex(cbLang->findText(language));
        }

        for (const Expected& e : Controls) {
            auto* w = f.Main->findChild<QWidget*>(QString::fromLatin1(e.Control));
            QVERIFY2(w && w->isVisible(), e.Control);
            QAccessibleInterface* reader = Reader(w);
            QVERIFY2(reader, e.Control);
            QCOMPARE(reader->role(), e.Role);
            QCOMPARE(NameOf(w), QString::fromUtf8(german ? e.German : e.English));
            if (const char* description = german ? e.GermanDescription : e.EnglishDescription)
                QCOMPARE(reader->text(QAccessible::Description), QString::fromUtf8(description));
        }

        // Every control Tab reaches has a name, and none shares another's.
        QStringList names;
        for (QWidget* w : f.Main->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
            const QString name = NameOf(w);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(!names.contains(name), qPrintable(w->objectName() + ": " + name));
            names << name;
        }
        QCOMPARE(names.size(), qsizetype(std::size(Controls)));
    }

    // The log's text is read by a screen reader like any other field, so it
    // says what it is in the window's language, whether the log was opened
    // before or after the switch.
    void debugLogNamed_data() {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<bool>("openedFirst");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << QStringList{} << false << "Debug log";
        QTest::newRow("German, opened after")
            << QStringList{"German"} << false << "Debug-Protokoll";
        QTest::newRow("German, opened before")
            << QStringList{"German"} << true << "Debug-Protokoll";
        QTest::newRow("English again") << QStringList{"German", "English"} << true << "Debug log";
    }
    void debugLogNamed() {
        QFETCH(QStringList, switches);
        QFETCH(bool, openedFirst);
        QFETCH(QString, name);
        TLocalisation localisation(CarriedLocales, [] { return QStringLiteral("en"); });
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        if (openedFirst) f.Main->DebugWindow();
        auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
        for (const QString& language : switches) {
            QVERIFY(cbLang->findText(language) >= 0);
            cbLang->setCurrentIndex(cbLang->findText(language));
        }
        auto* memo = f.Main->DebugWindow().findChild<QWidget*>("Memo");
        QVERIFY(memo);
        QAccessibleInterface* reader = Reader(memo);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::EditableText);
        QCOMPARE(reader->text(QAccessible::Name), name);
    }

    // A colour picked anew is said anew, and a screen reader's "press" opens
    // the picker as a click does.
    void panelFollowsItsColour() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QAccessibleInterface* reader = Reader(m.PanHourColor);
        QVERIFY(reader->actionInterface());
        QVERIFY(reader->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        QString shown;
        modal::WhenShown([&](QWidget* w) {
            shown = w->windowTitle();
            m.TrackHue->setValue(4); // green
            m.ButOk->click();
        });
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(f.Settle());
        QCOMPARE(shown, QString("Hour-Display"));
        QVERIFY(reader->text(QAccessible::Name).startsWith("Hour-Display: green"));
    }
};

QTEST_MAIN(TstAccessible)
#include "tst_accessible.moc"
