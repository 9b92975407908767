// The main window switched between English and German and back: captions,
// hints, the other windows, the run-time texts, Qt's own texts and numbers,
// with Exit focused. The desktop's language is part of each row, and ctest
// runs the class on an English and on a German desktop (LANG), so nothing
// the desktop sets may leak into the window.

#include "common/modalhelper.h"
#include "fixture.h"

#include "dialogs/about.h"
#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"
#include "i18n/toolkitlanguage.h"
#include "session/clockchoice.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The names under which the language list shows its two entries. Every switch looks them up with
// findText(), also while the window speaks German, so the entries must keep these English
// spellings in both languages.
constexpr char English[] = "English";
constexpr char German[] = "German";

// Picks the language as a user's choice in the list would. setCurrentIndex() signals a change only
// when the index really changes, so choosing the language already shown switches nothing. A name
// that is not in the list fails the test, but QVERIFY2 returns only from this helper, not from its
// caller.
void Choose(QComboBox* cbLang, const QString& name) {
    const int index = cbLang->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    cbLang->setCurrentIndex(index);
}

QComboBox* LanguageBox(AppFixture& f) {
    return f.Main->findChild<QComboBox*>("cbLang");
}

// One line per caption that the widget shows cut off or outside its parent.
QStringList CutCaptions(const QWidget& window) {
    // Collected rather than checked on the spot, so that a caller can add up several windows and
    // states and report them all in one failure. An empty list means that nothing was found cut.
    QStringList cut;
    const auto report = [&cut](const QWidget* w, const QString& text, const char* why) {
        cut << QStringLiteral("%1 \"%2\": %3").arg(w->objectName(), text, QLatin1String(why));
    };
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // Asks whether the widget would show if the window did, so the answer does not depend on
        // the window itself being on screen. Hidden controls may hold texts that do not fit.
        if (!w->isVisibleTo(&window)) continue;
        const QFontMetrics metrics = w->fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            QString text = label->text();
            // Labels without text or with a picture have no caption to measure. The continue also
            // skips the check against the parent at the end of the loop.
            if (text.isEmpty() || !label->pixmap().isNull()) continue;
            // The contents width less the margin on both sides and the indent on the left. An
            // indent of -1 means that Qt picks one, and it counts as 0 here: contents 100 wide
            // with margin 2 and indent -1 leave 96.
            const int room =
                label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            // A wrapping label has its width given, so only its height can run out. Otherwise the
            // width decides, and metrics.size() breaks the text at its newlines, so a caption of
            // several lines is measured by its longest line.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    report(label, text, "wrapped text runs below the label");
            } else if (metrics.size(0, text).width() > room) {
                report(label, text, "wider than the label");
            }
        } else if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
            // initFrom() copies the widget's rectangle, state and font but knows nothing of the
            // caption, so the text is set by hand. The style then tells how much of the box is
            // left for the caption beside the tick mark.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect room =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            // The ampersand that marks the shortcut letter is not drawn as a character, so it is
            // taken out before measuring: "&Undo" counts as "Undo".
            if (metrics.horizontalAdvance(QString(box->text()).remove(u'&')) > room.width())
                report(box, box->text(), "wider than the check box");
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            // A button without a caption, such as one that shows only a colour or an icon, has
            // nothing to cut. It skips the check against the parent too.
            if (button->text().isEmpty()) continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (metrics.horizontalAdvance(QString(button->text()).remove(u'&')) > room.width())
                report(button, button->text(), "wider than the button");
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            // The title has to leave 16 pixels of the group's width free: a group 200 wide takes a
            // title of up to 184.
            if (metrics.horizontalAdvance(group->title()) > group->width() - 16)
                report(group, group->title(), "wider than the group box");
        } else {
            // Other kinds of widget are neither measured nor checked against their parent. A new
            // kind of control with a caption needs a branch of its own above, or it passes unseen.
            continue;
        }
        // geometry() is given in the parent's coordinates, so it compares directly with the
        // parent's rect(). A group box has no "text" property, so its line in the report carries
        // an empty text and is known by its object name.
        const QWidget* parent = w->parentWidget();
        if (parent && !parent->rect().contains(w->geometry()))
            report(w, w->property("text").toString(), "reaches outside its parent");
    }
    return cut;
}

} // namespace

// Each test calls OnDesktop() before it makes its AppFixture, so that the window is built with a
// language already settled. The fixture is a local of the test and is gone before cleanup() drops
// the localisation, so the window never outlives the object that translates it.
class TstLanguage : public QObject {
    Q_OBJECT
    // Made per test: the desktop's language is part of each test's data.
    std::unique_ptr<TLocalisation> Localisation;

    // Stands in for the desktop: the localisation asks the function it is given for the language
    // code and does not read the real one. The code is captured by value, because the localisation
    // lives on after the caller's string may be gone.
    void OnDesktop(const QString& code) {
        Localisation = std::make_unique<TLocalisation>(CarriedLocales, [code] { return code; });
    }
    // The rows shared by the tests that need nothing but the desktop's language. Their test
    // functions fetch "desktop" and hand it to OnDesktop().
    static void AddDesktops() {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("English desktop") << "en";
        QTest::newRow("German desktop") << "de";
    }

private slots:
    // Runs once before all tests, and a skip here skips the whole class. It looks at the real
    // locale, not at the code given to OnDesktop(), because some tests take their desktop from
    // QLocale::system().
    void initTestCase() {
        // Without the glibc locale Qt falls back to C.UTF-8, and a German
        // desktop would quietly be tested as an English one.
        if (qEnvironmentVariable("LANG").startsWith("de") &&
            QLocale::system().language() != QLocale::German)
            QSKIP("the de_DE.UTF-8 locale is not installed (tools/install-deps.sh generates it)");
    }
    // Runs after every data row, also after a failed one. Without it the next OnDesktop() would
    // build the new localisation while the old one was still alive, since make_unique finishes
    // before the pointer lets go of its former object.
    void cleanup() { Localisation.reset(); }

    // The first start (no settings file, so no stored language) speaks the
    // desktop's language; a stored language wins on any desktop.
    void startsInTheDesktopsOrTheStoredLanguage_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("stored"); // empty: no settings file
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("exit");
        QTest::newRow("English desktop, first start") << "en"
                                                      << "" << English << "Exit";
        QTest::newRow("German desktop, first start") << "de"
                                                     << "" << German << "Ende";
        QTest::newRow("English desktop, en stored") << "en"
                                                    << "en" << English << "Exit";
        // Here and in the next row the stored language and the desktop's disagree. Only such rows
        // can tell that the stored one wins; with "en" on an English desktop either source gives
        // the same window.
        QTest::newRow("German desktop, en stored") << "de"
                                                   << "en" << English << "Exit";
        QTest::newRow("English desktop, de stored") << "en"
                                                    << "de" << German << "Ende";
    }
    void startsInTheDesktopsOrTheStoredLanguage() {
        QFETCH(QString, desktop);
        QFETCH(QString, stored);
        QFETCH(QString, listed);
        QFETCH(QString, exit);
        OnDesktop(desktop);
        AppFixture f;
        f.AttachClock("SIM0001");
        // The file must be complete before StartConnected() makes the window read it. The QFile
        // ends with this block, which flushes and closes it.
        if (!stored.isEmpty()) {
            QFile file(f.SettingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[CONFIG]\r\nLANGUAGE=" + stored.toLatin1() + "\r\n");
        }
        // For the rows of a first start this makes sure that no settings file is lying there
        // already. Otherwise a language left in it could give the expected result in the desktop's
        // place.
        QVERIFY(!stored.isEmpty() || !QFile::exists(f.SettingsFile()));
        QVERIFY(f.StartConnected());
        auto* cbLang = LanguageBox(f);
        QVERIFY(cbLang);
        QVERIFY(cbLang->findText(English) >= 0);
        QVERIFY(cbLang->findText(German) >= 0);
        QCOMPARE(cbLang->currentText(), listed);
        QVERIFY(!cbLang->itemIcon(cbLang->findText(German)).isNull());
        QCOMPARE(f.Ui->ButExit->text(), exit);
        QCOMPARE(f.Ui->ButClockSet->text(),
                 QString(listed == German ? "Uhr stellen" : "Set clock"));

        // Closing keeps the language the window spoke.
        QVERIFY(f.Main->close());
        // Read only after close(), which is what writes the language. The line ending belongs to
        // the text searched for, so the value has to be exactly "de" or "en" and not just begin
        // that way.
        QFile file(f.SettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray id = listed == German ? "de" : "en";
        QVERIFY2(file.readAll().contains("LANGUAGE=" + id + "\r\n"), id.constData());
    }

    // The profile dialogs' titles and filter are the program's own texts.
    void fileDialogsInTheChosenLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("saveTitle");
        QTest::addColumn<QString>("openTitle");
        QTest::addColumn<QString>("filter");
        QTest::newRow("English") << English << "Save VELTRIX configuration"
                                 << "Open VELTRIX configuration"
                                 << "VELTRIX Files (*.vlx)";
        QTest::newRow("German") << German << "Speichere VELTRIX Konfiguration"
                                << "Lese VELTRIX Konfiguration"
                                << "VELTRIX Dateien (*.vlx)";
    }
    void fileDialogsInTheChosenLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, saveTitle);
        QFETCH(QString, openTitle);
        QFETCH(QString, filter);
        // The desktop this run really has: "de_DE" gives "de". The language under test is then
        // chosen in the list, so each row must hold on both desktops.
        OnDesktop(QLocale::system().name().left(2));
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        Choose(LanguageBox(f), language);
        // The user cancels both.
        QTest::mouseClick(f.Ui->butSaveProfile, Qt::LeftButton);
        QTest::mouseClick(f.Ui->butLoadProfile, Qt::LeftButton);
        // The count is checked first because the lines below index both entries. The entries stand
        // in the order of the clicks, saving before loading.
        QCOMPARE(f.FileDialogs.size(), std::size_t(2));
        QVERIFY(f.FileDialogs[0].Save && !f.FileDialogs[1].Save);
        QCOMPARE(f.FileDialogs[0].Request.Title, saveTitle);
        QCOMPARE(f.FileDialogs[1].Request.Title, openTitle);
        QCOMPARE(f.FileDialogs[0].Request.Filter, filter);
        QCOMPARE(f.FileDialogs[1].Request.Filter, filter);
        // The filter still picks the profiles.
        QVERIFY(f.FileDialogs[0].Request.Filter.endsWith("(*.vlx)"));
    }

    void germanAndBackAgain_data() { AddDesktops(); }
    void germanAndBackAgain() {
        QFETCH(QString, desktop);
        OnDesktop(desktop);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        // A fixed time makes the clock report the same day at every reading, so the date line can
        // be compared word for word on whatever day the test runs.
        clock->FixedTime = {{7, 41, 9, 13, 1, 2, 0xDF, 0x07}}; // Tuesday 13.01.2015
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        auto* cbLang = LanguageBox(f);
        auto* clockGroup = f.Main->findChild<QGroupBox*>("GroupBox1");
        // One round would not show a text translated from its last translation instead of from its
        // source. From the second round on German is reached from English on either desktop, and
        // on a German desktop the very first choice changes nothing.
        for (int round = 0; round < 3; ++round) {
            Choose(cbLang, German);
            QCOMPARE(m.ButExit->text(), QString("Ende"));
            QCOMPARE(m.ButClockSet->text(), QString("Uhr stellen"));
            QCOMPARE(clockGroup->title(), QString("  UHR"));
            QCOMPARE(m.LabPanHour->text(), QString("Stundenanzeige"));
            QCOMPARE(m.Main.focusWidget(), m.ButExit);
            // The day follows on the next reading.
            QTRY_COMPARE(m.LabDate->text(), QString("Dienstag, 13.01.2015"));
            // A serial number in the list is not a text to translate.
            QCOMPARE(m.cbHid->currentText(), QString("SIM0001"));

            Choose(cbLang, English);
            QCOMPARE(m.ButExit->text(), QString("Exit"));
            QCOMPARE(clockGroup->title(), QString("  CLOCK"));
            QCOMPARE(m.LabPanHour->text(), QString("Hour-Display"));
            QTRY_COMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        }
    }

    void messageBoxAndPickerFollow_data() { AddDesktops(); }
    void messageBoxAndPickerFollow() {
        QFETCH(QString, desktop);
        OnDesktop(desktop);
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        Choose(LanguageBox(f), German);
        QString pickerOk;
        // Set up before the click, because the picker is modal: the click returns only once the
        // picker is closed, and the captions have to be read while it is open. Clicking the abort
        // button is what lets the test go on.
        modal::WhenShown([&](QWidget*) {
            pickerOk = m.ButOk->text();
            m.ButAbort->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QCOMPARE(pickerOk, QString("OK"));
        QCOMPARE(m.SetColor->windowTitle(), QString("Stundenanzeige"));
        QCOMPARE(m.ButAbort->text(), QString("Abbruch"));
        // The closing question comes in German.
        TMainProbe(m.Main).SetChanged(true);
        // The answer is given by the button's caption, so it must be the German one here. Aborting
        // keeps the window open, hence close() returns false.
        f.AnswerWith = "Abbruch";
        QVERIFY(!m.Main.close());
        // value(0) gives an empty string when no question came up, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(f.Titles.value(0), QString("Bestätigung"));
    }

    // The causes the program words itself come in the chosen language too;
    // what the system says (here the simulated transfer's own words) stays.
    void failureCausesFollowTheLanguage_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::newRow("clock refuses")
            << true << "WRITE ERROR 000080C7\ndie Uhr antwortet mit dem Status 0xC7";
        QTest::newRow("transfer fails") << false
                                        << "WRITE ERROR 0000E000\ndas Senden des Feature-Reports "
                                           "ist fehlgeschlagen: simulated transfer failure";
    }
    void failureCausesFollowTheLanguage() {
        QFETCH(bool, refused);
        QFETCH(QString, message);
        OnDesktop("en");
        AppFixture f;
        const auto clock = f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        Choose(LanguageBox(f), German);
        // The change is made and settled while the clock still answers properly. The fault is set
        // only afterwards, so the one message expected below comes from "Save to clock".
        f.Ui->chkMirror->click();
        QVERIFY(f.Settle());
        if (refused)
            clock->ForceCode = 0xC7;
        else
            clock->FailTransfers = true;
        f.Ui->ButSave->click();
        QVERIFY(f.Settle());
        // The whole list is compared, so a second message box would fail the test as well. In the
        // refused row the forced 0xC7 has to appear in both lines, as 000080C7 and as the status
        // 0xC7.
        QCOMPARE(f.Messages, QStringList{message});
        QCOMPARE(f.Titles, QStringList{"Fehler"});
    }

    // A profile that is not there is named in the chosen language.
    void missingProfileIsToldInTheChosenLanguage() {
        OnDesktop("en");
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // A fresh directory guarantees that the file is missing. The same path is loaded once
        // before and once after the switch, so the two messages may differ only in their language.
        QTemporaryDir dir;
        f.ChooseFile = dir.filePath("gone.vlx");
        f.Ui->butLoadProfile->click();
        QVERIFY(f.Settle());
        Choose(LanguageBox(f), German);
        f.Ui->butLoadProfile->click();
        QVERIFY(f.Settle());
        QCOMPARE(f.Messages, (QStringList{"The file " + f.ChooseFile + " does not exist",
                                          "Die Datei " + f.ChooseFile + " existiert nicht"}));
    }

    // The date line is built at run time: a switch puts it into the new
    // language at once, also when no further reading will come.
    void dateLineFollowsTheSwitch() {
        OnDesktop("en");
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = {{7, 41, 9, 13, 1, 2, 0xDF, 0x07}}; // Tuesday 13.01.2015
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;

        QString whileSetting;
        f.PcClock.StepMs = 50;
        // Called again and again while the time is being set, but only the first call switches the
        // language. The line is read right after the choice, before any event is handled, so it
        // must be the switch itself that rewrote it.
        f.PcClock.OnSleep = [&] {
            if (!whileSetting.isEmpty()) return;
            Choose(LanguageBox(f), German);
            whileSetting = m.LabDate->text();
        };
        m.ButClockSet->click();
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QCOMPARE(whileSetting, QString("Stelle Uhrzeit, bitte warten..."));
        QTRY_COMPARE(m.LabDate->text(), QString("Dienstag, 13.01.2015"));

        // The clock stops answering its time: the poll ends, the line stays.
        clock->ForceCode = 0x81;
        // While readings still come in, the next one would put the date into the new language
        // anyway. Only after the poll has ended do the plain comparisons below prove that the
        // switch rebuilds the line by itself.
        QVERIFY(PollStopsAfter(m, *clock, AppFixture::CountFrames(*clock, CmdTimeRead)));
        Choose(LanguageBox(f), English);
        QCOMPARE(m.LabDate->text(), QString("Tuesday, 13.01.2015"));
        Choose(LanguageBox(f), German);
        QCOMPARE(m.LabDate->text(), QString("Dienstag, 13.01.2015"));
    }

    // The picker's captions are translated from their English design texts,
    // whichever language was current when the picker was made.
    void pickerCaptionsInTheChosenLanguage_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("captions"); // hue, brightness, abort
        const QStringList english{"Hue", "Bright", "Abort"};
        const QStringList german{"Farbe", "Helligkeit", "Abbruch"};
        // The choices are made in order before the picker is opened, and an empty list leaves the
        // window in the desktop's language. In the last row the window starts in German, German is
        // chosen again, then English, and the captions must be the English ones.
        QTest::newRow("English desktop, English") << "en" << QStringList{} << english;
        QTest::newRow("German desktop, English") << "de" << QStringList{English} << english;
        QTest::newRow("English desktop, German") << "en" << QStringList{German} << german;
        QTest::newRow("German desktop, German") << "de" << QStringList{German} << german;
        QTest::newRow("German desktop, German, English")
            << "de" << QStringList{German, English} << english;
    }
    void pickerCaptionsInTheChosenLanguage() {
        QFETCH(QString, desktop);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, captions);
        OnDesktop(desktop);
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        for (const QString& choice : choices)
            Choose(LanguageBox(f), choice);
        QStringList shown;
        // The order of reading has to match the captions column: hue from Label2, brightness from
        // Label1, then the abort button. If the picker never opened, the list would stay empty and
        // the comparison below would fail.
        modal::WhenShown([&](QWidget* picker) {
            shown << Child<QLabel>(picker, "Label2")->text()
                  << Child<QLabel>(picker, "Label1")->text() << f.Ui->ButAbort->text();
            f.Ui->ButAbort->click();
        });
        QTest::mouseClick(f.Ui->PanMinColor, Qt::LeftButton);
        QCOMPARE(shown, captions);
    }

    // A hand-edited settings file names a language that no project has: the
    // window shows the language chosen for the desktop, throughout, the list
    // says which, and closing stores that one.
    void storedLanguageNoProjectHas_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("germanAbout");
        QTest::newRow("German desktop") << "de" << German << "Ende"
                                        << "Dienstag, 13.01.2015" << true;
        QTest::newRow("English desktop") << "en" << English << "Exit"
                                         << "Tuesday, 13.01.2015" << false;
    }
    void storedLanguageNoProjectHas() {
        QFETCH(QString, desktop);
        QFETCH(QString, listed);
        QFETCH(QString, exit);
        QFETCH(QString, date);
        QFETCH(bool, germanAbout);
        OnDesktop(desktop);
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = {{7, 41, 9, 13, 1, 2, 0xDF, 0x07}}; // Tuesday 13.01.2015
        {
            // The inner block closes the file, and so writes it out, before the window starts and
            // reads it.
            QFile file(f.SettingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[CONFIG]\r\nLANGUAGE=fr\r\n");
        }
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        QCOMPARE(LanguageBox(f)->currentText(), listed);
        QCOMPARE(m.ButExit->text(), exit);
        QTRY_COMPARE(m.LabDate->text(), date);

        QString about;
        modal::WhenShown([&](QWidget* box) {
            about = box->findChild<QLabel*>("htLabInfo")->text();
            box->close();
        });
        QTest::mouseClick(f.Main->findChild<QPushButton*>("ButInfo"), Qt::LeftButton);
        QVERIFY(!about.isEmpty());
        // Compares with the English source text only: any difference counts as translated. The
        // German wording itself can therefore change without touching this test.
        QCOMPARE(about != SmallMarkupToHtml(QString::fromUtf8(AboutInfoText)), germanAbout);

        QVERIFY(m.Main.close());
        QFile file(f.SettingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored "fr" must have been replaced by the code of the language really shown, which
        // in these rows is the desktop's.
        QVERIFY2(file.readAll().contains("LANGUAGE=" + desktop.toLatin1() + "\r\n"),
                 qPrintable(desktop));
    }

    // Every caption shows whole, in each window and state a user meets.
    void captionsShowWhole_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("language");
        for (const char* desktop : {"en", "de"})
            for (const char* language : {English, German})
                QTest::addRow("%s desktop, %s", desktop, language) << desktop << language;
    }
    void captionsShowWhole() {
        QFETCH(QString, desktop);
        QFETCH(QString, language);
        OnDesktop(desktop);
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        MainUi& m = *f.Ui;
        Choose(LanguageBox(f), language);
        // Every control of the configuration is shown once a clock is read.
        QVERIFY(m.spinMinute->isVisible());
        // Gathered through all the states below and checked once at the end, so that a single run
        // names every cut caption and not just the first.
        QStringList cut = CutCaptions(m.Main);

        // While the time is set, the date line says so.
        QString settingLine;
        f.PcClock.StepMs = 50;
        f.PcClock.OnSleep = [&] {
            // Looks at the window once, at the first wait while the time is being set. The text
            // noted doubles as the sign that this happened, which the check after the setting
            // relies on.
            if (settingLine.isEmpty()) {
                settingLine = m.LabDate->text();
                cut << CutCaptions(m.Main);
            }
        };
        m.ButClockSet->click();
        QVERIFY(f.Settle());
        f.PcClock.OnSleep = {};
        QVERIFY(!settingLine.isEmpty());

        // The colour picker and the about box.
        for (QWidget* opener : std::initializer_list<QWidget*>{
                 m.PanHourColor, Child<QPushButton>(m.Main, "ButInfo")}) {
            // Each window is modal and holds up the click that opens it, so the measuring is
            // arranged first and the handler closes the window itself.
            modal::WhenShown([&](QWidget* shown) {
                cut << CutCaptions(*shown);
                shown->close();
            });
            QTest::mouseClick(opener, Qt::LeftButton);
        }

        // The closing question. The fixture's own answering is held off, so
        // that the box is looked at before anyone answers it.
        for (QTimer* timer : f.Main->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (timer != m.Timer1) timer->stop();
        // The question's buttons carry the chosen language, and the handler finds the button by
        // this caption. Aborting keeps the main window open, so close() returns false below.
        const QString abort = language == German ? "Abbruch" : "Abort";
        bool asked = false;
        modal::WhenShown([&](QWidget* shown) {
            asked = true;
            cut << CutCaptions(*shown);
            if (QPushButton* button = modal::FindButton(shown, abort)) button->click();
        });
        TMainProbe(m.Main).SetChanged(true);
        QVERIFY(!m.Main.close());
        // Without this the test would pass on an empty list although the question was never shown
        // and measured.
        QVERIFY(asked);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // The hint in an empty window follows the chosen language, both ways,
    // and fits the colours group; it goes when the clock connects.
    void hintsInTheChosenLanguage_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // Taken from the build and not written out, so that the expected hint names the right path
        // wherever the program is set up to install its rule.
        const QString installedRule = BuiltUdevRulePlaces().LocalRule;
        for (const char* desktop : {"en", "de"}) {
            QTest::addRow("%s desktop, no clock", desktop)
                << desktop << false << ""
                << "No VELTRIX clock attached\nPlease plug a VELTRIX clock into a USB port."
                << "Keine VELTRIX Uhr angeschlossen\nBitte eine VELTRIX Uhr an einen "
                   "USB-Anschluss anstecken.";
            QTest::addRow("%s desktop, no access", desktop)
                << desktop << true << ""
                << "No access to the VELTRIX clock SIM0001 (/dev/hidraw0): the udev rule "
                   "70-veltrix-clock.rules is not installed. Install it with:"
                << "Kein Zugriff auf die VELTRIX Uhr SIM0001 (/dev/hidraw0): die udev-Regel "
                   "70-veltrix-clock.rules ist nicht installiert. Installieren Sie sie mit:";
            // Differs from the row above in the program's folder alone, and that changes the
            // advice from installing the rule to applying it. The expected texts are only the
            // beginning of the hint, because the test compares with startsWith().
            QTest::addRow("%s desktop, installed, no access", desktop)
                << desktop << true << "/opt/veltrix/bin"
                << QString("No access to the VELTRIX clock SIM0001 (/dev/hidraw0), although the "
                           "udev rule %1 is installed. Plug the clock in again, or apply the rule "
                           "with:\nsudo udevadm control --reload\n")
                       .arg(installedRule)
                << QString("Kein Zugriff auf die VELTRIX Uhr SIM0001 (/dev/hidraw0), obwohl die "
                           "udev-Regel %1 installiert ist. Stecken Sie die Uhr neu an oder wenden "
                           "Sie die Regel an mit:\nsudo udevadm control --reload\n")
                       .arg(installedRule);
        }
    }
    void hintsInTheChosenLanguage() {
        QFETCH(QString, desktop);
        QFETCH(bool, denied);
        QFETCH(QString, programDir);
        QFETCH(QString, english);
        QFETCH(QString, german);
        OnDesktop(desktop);
        AppFixture f;
        f.ProgramDir = programDir;
        // Access is refused before the clock is attached and the window started, so the window
        // meets the clock as closed from its first look. In the rows without a clock nothing is
        // attached at all.
        if (denied) {
            f.GuardAccess = true;
            f.Access.Denied << "SIM0001";
            f.AttachClock("SIM0001");
        }
        // Start() and not StartConnected(), since no row can connect yet: the clock is either
        // absent or refused.
        QVERIFY(f.Start());
        MainUi& m = *f.Ui;
        auto* hint = Child<QLabel>(m.Main, "LabHint");
        QTRY_VERIFY(hint->isVisible());
        // A first start speaks the desktop's language.
        QVERIFY2(hint->text().startsWith(desktop == "de" ? german : english),
                 qPrintable(hint->text()));
        // The hint is measured in the desktop's language and again after the switch to German, as
        // the longer wording of one language could overflow where the other fits.
        QStringList cut = CutCaptions(m.Main);
        Choose(LanguageBox(f), German);
        QVERIFY2(hint->text().startsWith(german), qPrintable(hint->text()));
        cut << CutCaptions(m.Main);
        Choose(LanguageBox(f), English);
        QVERIFY(hint->text().startsWith(english));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

        // The connection is made with German chosen, after both switches. Granting access or
        // attaching the clock removes the cause of the hint, and no message box may come up on the
        // way.
        Choose(LanguageBox(f), German);
        if (denied)
            f.Access.Grant("SIM0001");
        else
            f.AttachClock("SIM0001");
        QVERIFY(f.WaitConnected());
        QVERIFY(hint->isHidden());
        QVERIFY(f.Messages.isEmpty());
    }

    // Numbers are written the chosen language's way, whatever the desktop's.
    void numbersInTheChosenLanguage_data() {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << QStringList{English} << "1.5 s";
        QTest::newRow("German") << QStringList{German} << "1,5 s";
        QTest::newRow("German, English") << QStringList{German, English} << "1.5 s";
    }
    void numbersInTheChosenLanguage() {
        QFETCH(QStringList, choices);
        QFETCH(QString, shown);
        OnDesktop(QLocale::system().name().left(2));
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // Set before the choices, so the number already stands in the field and the switch has to
        // write it anew. The value itself stays 1.5.
        f.Ui->spinMinute->setValue(1.5);
        for (const QString& choice : choices)
            Choose(LanguageBox(f), choice);
        QCOMPARE(f.Ui->spinMinute->text(), shown);
        // Typed the same way, the value is taken.
        f.Ui->spinMinute->clear();
        // Only "1.5" or "1,5" is typed, without the " s" at the end: clear() empties the field but
        // keeps the suffix. Return then commits the text as the value.
        QTest::keyClicks(f.Ui->spinMinute, shown.left(3));
        QTest::keyClick(f.Ui->spinMinute, Qt::Key_Return);
        QCOMPARE(f.Ui->spinMinute->value(), 1.5);
    }

    // Qt's own texts (the edit menu of a text field, the file dialogs) speak
    // the chosen language; the file dialog keeps the title it was given.
    void qtTextsInTheChosenLanguage() {
        if (!QFile::exists(TToolkitLanguage::DefaultFolder() + "/qtbase_de.qm"))
            QSKIP("Qt's German translation (qtbase_de.qm, Debian package "
                  "qt6-translations-l10n) is not installed");
        OnDesktop(QLocale::system().name().left(2));
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // Makes a new field and menu at each call, so the texts are those of the language current
        // at that moment. The caller owns the menu that createStandardContextMenu() returns, hence
        // the unique_ptr. What follows the tab is the shortcut and is cut off.
        const auto editMenu = [&f] {
            QLineEdit field(f.Main.get());
            field.setText("x");
            const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
            QStringList texts;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
            return texts;
        };
        const auto fileDialogButtons = [&f] {
            QFileDialog dialog(f.Main.get(), "Open VELTRIX configuration", QDir::tempPath());
            // Only Qt's own dialog has push buttons that findChildren() can reach; a desktop's
            // native dialog would yield none. The title goes first in the list, where the check
            // after the German switch looks for it.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QStringList texts{dialog.windowTitle()};
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                if (!button->text().isEmpty()) texts << button->text();
            return texts;
        };

        Choose(LanguageBox(f), English);
        const QStringList englishMenu = editMenu();
        QVERIFY2(englishMenu.contains("&Undo"), qPrintable(englishMenu.join(", ")));
        const QStringList englishDialog = fileDialogButtons();
        QVERIFY2(englishDialog.contains("Cancel"), qPrintable(englishDialog.join(", ")));

        Choose(LanguageBox(f), German);
        const QStringList germanMenu = editMenu();
        QVERIFY2(germanMenu.contains("&Rückgängig"), qPrintable(germanMenu.join(", ")));
        const QStringList germanDialog = fileDialogButtons();
        QCOMPARE(germanDialog.value(0), QString("Open VELTRIX configuration"));
        QVERIFY2(germanDialog.contains("Abbrechen"), qPrintable(germanDialog.join(", ")));

        // The menu must equal the first English one entry by entry, so a German text left over
        // from the switch would show.
        Choose(LanguageBox(f), English);
        QCOMPARE(editMenu(), englishMenu);
    }
};

// Makes the application object that widgets need and runs the tests with it. The class is declared
// in this source file, so the moc output has to be included after it.
QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
