// The clocks' names and nights in the window, on an English and a German
// desktop: names beside the serial numbers in the list (which still chooses
// and remembers clocks by serial number), the dialog driven by keyboard as
// a user without a mouse drives it, what it has written and what it says
// when the administrator's consent is refused, the night's line in the
// clock group as the PC's clock passes a switch, and what "Save to clock"
// keeps at night.

#include "clocknames/nightstate.h"
#include "dialogs/clocknamedialog.h"
#include "fixture.h"
#include "i18n/localisation.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

namespace {

// Decides by the start of LANG alone: "de_DE.UTF-8" gives true, while an unset LANG reads as an
// empty string and counts as English. The comparison is case-sensitive.
bool German() {
    return qEnvironmentVariable("LANG").startsWith("de");
}

// The text of the desktop's language.
QString Shown(const char* english, const char* german) {
    // Read as UTF-8 because the German texts hold letters outside ASCII, as in "geändert" and
    // "heißt".
    return QString::fromUtf8(German() ? german : english);
}

// Returns the texts in list order, so that one comparison checks the number, the order and the
// wording of the entries.
QStringList ListOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Asks Qt's accessibility interface, which is what a screen reader gets, and not the widget's
// object name.
QString AccessibleName(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row. Each test builds its own AppFixture, so files, clocks and window
// start afresh; only Localisation is shared by them all.
class TstNames : public QObject {
    Q_OBJECT

    std::unique_ptr<TLocalisation> Localisation;

    // Looked up anew at each call and not kept. Tests go on calling this after the dialog has
    // closed, to see that it is hidden, so they rely on the dialog object outliving its closing.
    TClockNameDialog* Dialog() const { return TopLevel<TClockNameDialog>("ClockName"); }
    // The dialog's control that has the keyboard; the offscreen platform
    // need not make the dialog the active window for it.
    QWidget* Focused() const { return Dialog()->focusWidget(); }
    // Gives null while there is no dialog. The tests use the result without checking it, so they
    // call this only after OpenDialog has succeeded.
    template <typename W> W* InDialog(const char* name) const {
        return Dialog() ? Child<W>(Dialog(), QString::fromLatin1(name)) : nullptr;
    }

    // Opens the dialog from the keyboard: Tab from the clock list, Space.
    [[nodiscard]] bool OpenDialog(AppFixture& f) {
        // The key goes to whichever widget has the focus, so the focus is first put on the clock
        // list. This makes the tab order part of what is tested: if ButNames is not the next stop,
        // the helper names the widget that was reached and returns false.
        f.Ui->cbHid->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != f.Ui->ButNames) {
            qWarning("Tab from the clock list reaches %s",
                     qPrintable(QApplication::focusWidget()->objectName()));
            return false;
        }
        QTest::keyClick(f.Ui->ButNames, Qt::Key_Space);
        // Gives the dialog up to five seconds to appear. The result is returned and not checked
        // here, because a failing QVERIFY leaves only the function it stands in; the caller's
        // QVERIFY is what ends the test.
        return QTest::qWaitFor([this] { return Dialog() && Dialog()->isVisible(); }, 5000);
    }

    // The tests call this before StartConnected, so that the file is in place when the program
    // starts.
    [[nodiscard]] static bool WriteNames(AppFixture& f, const QByteArray& content) {
        return WriteAll(f.ClockNamesFile(), content);
    }

private slots:
    void initTestCase() {
        // LANG may ask for German on a system without that locale. Qt then reports another
        // language, and the German texts from Shown would fail for no fault of the program. A skip
        // in initTestCase skips every test of the class.
        if (German() && QLocale::system().language() != QLocale::German)
            QSKIP("the de_DE.UTF-8 locale is not installed (tools/install-deps.sh generates it)");
        // One object serves the whole run, so a test that switches the language has to switch it
        // back. cleanupTestCase releases it; after a skip the pointer is still null and the reset
        // does nothing.
        Localisation = std::make_unique<TLocalisation>();
    }
    void cleanupTestCase() { Localisation.reset(); }

    void theListShowsNamesAndChoosesBySerialNumber() {
        AppFixture f;
        // The section is written in small letters while the clock reports SIM0002: the name has to
        // be found whatever the case of the serial number.
        QVERIFY(WriteNames(f, "[sim0002]\nName=Kitchen\n"));
        f.AttachClock("SIM0001");
        f.AttachClock("SIM0002");
        QVERIFY(f.StartConnected("SIM0002"));
        QCOMPARE(ListOf(f.Ui->cbHid), (QStringList{"SIM0001", "SIM0002 \u2013 Kitchen"}));
        QCOMPARE(f.Ui->cbHid->currentIndex(), 1);
        f.Ui->cbHid->setCurrentIndex(0);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
        // emits it itself to stand for the user's choice.
        emit f.Ui->cbHid->activated(0);
        QVERIFY(f.Settle());
        QVERIFY(f.WaitConnected());
        f.Ui->cbHid->setCurrentIndex(1);
        emit f.Ui->cbHid->activated(1);
        QVERIFY(f.Settle());
        QVERIFY(f.WaitConnected());
        f.Main->close();
        // The settings keep the serial number, not the text the list shows.
        QVERIFY2(ReadAll(f.SettingsFile()).contains("DEVICE=SIM0002\r\n"),
                 ReadAll(f.SettingsFile()).constData());
        // Searches the whole file, so the name may not turn up under any other key either.
        QVERIFY(!ReadAll(f.SettingsFile()).contains("Kitchen"));
    }

    void theDialogByKeyboardSetsNameAndNight() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        // With no clock names file there is no night for this clock, and so no line to show.
        QVERIFY(!f.Ui->LabNight->isVisible());
        QVERIFY(OpenDialog(f));

        QCOMPARE(Dialog()->windowTitle(), Shown("Clock SIM0001", "Uhr SIM0001"));
        QCOMPARE(InDialog<QCheckBox>("chkNight")->text(), Shown("Dim at night", "Nachts dimmen"));
        // A screen reader names each field after its caption.
        QCOMPARE(AccessibleName(InDialog<QLineEdit>("edName")), QString("Name"));
        QCOMPARE(AccessibleName(InDialog<QTimeEdit>("edNightFrom")), Shown("From", "Von"));
        QCOMPARE(AccessibleName(InDialog<QTimeEdit>("edNightTo")), Shown("To", "Bis"));
        QCOMPARE(AccessibleName(InDialog<QSpinBox>("spinNightBright")),
                 Shown("Brightness at night", "Helligkeit nachts"));
        // The night's fields wait for the night to be asked for.
        QVERIFY(!InDialog<QTimeEdit>("edNightFrom")->isEnabled());

        QCOMPARE(Focused(), InDialog<QLineEdit>("edName"));
        // The spaces around the name are typed on purpose: the file must end up with
        // "Name=Kitchen", without them.
        QTest::keyClicks(Focused(), "  Kitchen ");
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), InDialog<QCheckBox>("chkNight"));
        // Checking the box enables the night's fields. Without it the Tab that follows would pass
        // over edNightFrom, since a disabled widget takes no focus.
        QTest::keyClick(Focused(), Qt::Key_Space);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), InDialog<QTimeEdit>("edNightFrom"));
        // From 22:00 the hour one down; Tab goes on to the minutes.
        QTest::keyClick(Focused(), Qt::Key_Down);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), InDialog<QTimeEdit>("edNightTo"));
        QTest::keyClick(Focused(), Qt::Key_Tab); // its minutes
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), InDialog<QSpinBox>("spinNightBright"));
        QTest::keyClick(Focused(), Qt::Key_Down); // 10 % to 5 %
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), InDialog<QCheckBox>("chkNightSensorOff"));
        QTest::keyClick(Focused(), Qt::Key_Space); // the sensor stays on
        // Return is pressed in a check box and not on the button, so this also shows that the
        // dialog can be accepted from any place the keyboard happens to be.
        QTest::keyClick(Focused(), Qt::Key_Return);

        // Waits, because the dialog need not be closed yet when the key press returns.
        QTRY_VERIFY(!Dialog()->isVisible());
        // Contents has one entry for each time the writer was asked, so a size of 1 also rules out
        // a second request. The entry is traced from the keys: 22:00 less one hour is 21:00, the
        // untouched end stays 07:00, one step down from 10 is 5, and the cleared box gives
        // NightSensorOff=no.
        QCOMPARE(f.Names.Contents.size(), std::size_t(1));
        QCOMPARE(f.Names.Contents[0], QByteArray("[SIM0001]\nName=Kitchen\nNight=21:00-07:00\n"
                                                 "NightBrightness=5\nNightSensorOff=no\n\n"));
        QCOMPARE(ListOf(f.Ui->cbHid), QStringList{"SIM0001 \u2013 Kitchen"});
        // The PC's clock stands at 09:41.
        QVERIFY(f.Ui->LabNight->isVisible());
        QCOMPARE(f.Ui->LabNight->text(), Shown("Day until 21:00", "Tag bis 21:00"));
    }

    // The columns name, night and allClocks are what the dialog must show on opening; change is
    // what the user then does; written is the whole file the writer must be handed after OK.
    void whatTheDialogShowsAndWrites_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("night");
        QTest::addColumn<bool>("allClocks");
        QTest::addColumn<std::function<void(TClockNameDialog&)>>("change");
        QTest::addColumn<QByteArray>("written"); // empty: nothing written
        using Change = std::function<void(TClockNameDialog&)>;
        // Returns a plain QWidget, so each row casts to the type it knows the control to have. The
        // rows capture this lambda by copy, because they are run by the test slot after this
        // function has returned.
        const auto child = [](TClockNameDialog& d, const char* name) {
            return d.findChild<QWidget*>(QString::fromLatin1(name));
        };
        // OK on an unchanged dialog closes it without a request, so the user is not asked for
        // consent for nothing.
        QTest::newRow("nothing changed asks nobody")
            << QByteArray("[SIM0001]\nName=Kitchen\n") << "Kitchen" << false << false
            << Change([](TClockNameDialog&) {}) << QByteArray();
        // Clearing removes the keys, but the section's header and the comment line above it stay.
        QTest::newRow("name and night cleared")
            << QByteArray("; ours\n[SIM0001]\nName=Kitchen\nNight=22:00-07:00\n") << "Kitchen"
            << true << false << Change([child](TClockNameDialog& d) {
                   static_cast<QLineEdit*>(child(d, "edName"))->clear();
                   static_cast<QCheckBox*>(child(d, "chkNight"))->setChecked(false);
               })
            << QByteArray("; ours\n[SIM0001]\n\n");
        // The clock has no section of its own, so the dialog shows the night of [*]. Clearing both
        // boxes must leave [*] as it is for the other clocks; the clock gets its own section with
        // Night=off, which outweighs the common one.
        QTest::newRow("every clock's night shown, and kept off for this one")
            << QByteArray("[*]\nNight=23:00-06:00\n") << "" << true << true
            << Change([child](TClockNameDialog& d) {
                   static_cast<QCheckBox*>(child(d, "chkAllClocks"))->setChecked(false);
                   static_cast<QCheckBox*>(child(d, "chkNight"))->setChecked(false);
               })
            << QByteArray("[*]\nNight=23:00-06:00\n\n[SIM0001]\nNight=off\n\n");
        // The night moves: its keys leave [SIM0001] and appear in a new [*] section behind it.
        // NightSensorOff=yes is written out although the old file did not have it, since that is
        // the value taken when the key is absent.
        QTest::newRow("this clock's night made every clock's")
            << QByteArray("[SIM0001]\nNight=23:00-06:00\nNightBrightness=20\n") << "" << true
            << false << Change([child](TClockNameDialog& d) {
                   static_cast<QCheckBox*>(child(d, "chkAllClocks"))->setChecked(true);
               })
            << QByteArray("[SIM0001]\n\n[*]\nNight=23:00-06:00\nNightBrightness=20\n"
                          "NightSensorOff=yes\n\n");
    }

    void whatTheDialogShowsAndWrites() {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(bool, night);
        QFETCH(bool, allClocks);
        QFETCH(std::function<void(TClockNameDialog&)>, change);
        QFETCH(QByteArray, written);
        AppFixture f;
        QVERIFY(WriteNames(f, file));
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(OpenDialog(f));
        // These three are compared before change runs, as they concern what was read from the file
        // and not what the user did.
        QCOMPARE(InDialog<QLineEdit>("edName")->text(), name);
        QCOMPARE(InDialog<QCheckBox>("chkNight")->isChecked(), night);
        QCOMPARE(InDialog<QCheckBox>("chkAllClocks")->isChecked(), allClocks);
        change(*Dialog());
        InDialog<QPushButton>("ButOk")->click();
        QTRY_VERIFY(!Dialog()->isVisible());
        // An empty written means that the writer was never called, which is stricter than
        // comparing with an empty file.
        if (written.isEmpty()) {
            QVERIFY(f.Names.Contents.empty());
        } else {
            QCOMPARE(f.Names.Contents.size(), std::size_t(1));
            QCOMPARE(f.Names.Contents[0], written);
        }
    }

    // The exit code and error text together choose the message. 126 without text is a refusal, and
    // 127 with the text about the missing agent means nobody could be asked. For exit code 1 the
    // writer's own text is quoted, untranslated on a German desktop too, with its line end dropped
    // and a full stop put after it.
    void withoutConsentNothingChangesAndTheUserIsToldWhy_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("told");
        QTest::newRow("refused") << 126 << QByteArray()
                                 << Shown("The administrator's consent was not given. Nothing "
                                          "was changed.",
                                          "Der Administrator hat nicht zugestimmt. Es wurde "
                                          "nichts geändert.");
        QTest::newRow("nobody to ask")
            << 127
            << QByteArray("Error executing command as another user: No authentication "
                          "agent found.\n")
            << Shown("The administrator's consent could not be asked for: no authentication "
                     "agent answered. Nothing was changed.",
                     "Die Zustimmung des Administrators konnte nicht erfragt werden: kein "
                     "Legitimierungsdienst hat geantwortet. Es wurde nichts geändert.");
        QTest::newRow("the writer could not write")
            << 1
            << QByteArray("Cannot write the clock names file /etc/veltrix/clocks.conf: "
                          "Read-only file system\n")
            << Shown("The clock names file was not written: Cannot write the clock names file "
                     "/etc/veltrix/clocks.conf: Read-only file system. Nothing was changed.",
                     "Die Datei der Uhrennamen wurde nicht geschrieben: Cannot write the clock "
                     "names file /etc/veltrix/clocks.conf: Read-only file system. Es wurde "
                     "nichts geändert.");
    }

    void withoutConsentNothingChangesAndTheUserIsToldWhy() {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        QFETCH(QString, told);
        AppFixture f;
        // Sets how the fixture's writer will answer, so that no real consent is needed. It has to
        // be set before the dialog is accepted.
        f.Names.ExitCode = exitCode;
        f.Names.Error = error;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(OpenDialog(f));
        QTest::keyClicks(InDialog<QLineEdit>("edName"), "Kitchen");
        QTest::keyClick(InDialog<QLineEdit>("edName"), Qt::Key_Return);
        QTRY_COMPARE(InDialog<QLabel>("LabStatus")->text(), told);
        // After a failure the dialog stays open with the typed name and a working OK button, so
        // the user can try again without typing anything anew.
        QVERIFY(Dialog()->isVisible());
        QVERIFY(InDialog<QLabel>("LabStatus")->isVisible());
        QVERIFY(InDialog<QPushButton>("ButOk")->isEnabled());
        QCOMPARE(InDialog<QLineEdit>("edName")->text(), QString("Kitchen"));
        // Neither the file nor the list may show the new name: the list changes only once the
        // writing has succeeded.
        QVERIFY(!QFile::exists(f.ClockNamesFile()));
        QCOMPARE(ListOf(f.Ui->cbHid), QStringList{"SIM0001"});
        QTest::keyClick(InDialog<QLineEdit>("edName"), Qt::Key_Escape);
        QVERIFY(!Dialog()->isVisible());
        // The one request is the failed one, which is recorded as well. Escape must not have
        // caused a second.
        QCOMPARE(f.Names.Contents.size(), std::size_t(1));
    }

    void aNameAnotherClockHasIsRefusedBeforeAnyoneIsAsked() {
        AppFixture f;
        // SIM0002 is never attached here. The name counts as taken because the file gives it to
        // that clock.
        QVERIFY(WriteNames(f, "[SIM0002]\nName=Kitchen\n"));
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(OpenDialog(f));
        // Typed in capitals: names that differ only in case count as the same. The message quotes
        // the spelling in the file, "Kitchen", and not the one typed.
        QTest::keyClicks(InDialog<QLineEdit>("edName"), "KITCHEN");
        QTest::keyClick(InDialog<QLineEdit>("edName"), Qt::Key_Return);
        // Compared without waiting, since the check is made on the spot and involves no writer.
        QCOMPARE(InDialog<QLabel>("LabStatus")->text(),
                 Shown("The clock SIM0002 is named Kitchen already",
                       "Die Uhr SIM0002 heißt schon Kitchen"));
        QVERIFY(Dialog()->isVisible());
        QVERIFY(f.Names.Contents.empty());
        Dialog()->reject();
    }

    void aFileThatCannotBeReadIsToldAndNotReplaced() {
        AppFixture f;
        QVERIFY(QDir().mkpath(f.ClockNamesFile())); // a folder where the file should be
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(OpenDialog(f));
        QCOMPARE(InDialog<QLabel>("LabStatus")->text(),
                 Shown("Cannot read the clock names file %1: not a regular file",
                       "Die Datei der Uhrennamen %1 kann nicht gelesen werden: keine reguläre "
                       "Datei")
                     .arg(f.ClockNamesFile()));
        // With OK disabled, a file that could not be read cannot be overwritten by one that lacks
        // its contents. Return in the name field, tried next, must not get round that.
        QVERIFY(!InDialog<QPushButton>("ButOk")->isEnabled());
        QTest::keyClicks(InDialog<QLineEdit>("edName"), "Kitchen");
        QTest::keyClick(InDialog<QLineEdit>("edName"), Qt::Key_Return);
        QVERIFY(f.Names.Contents.empty());
        Dialog()->reject();
    }

    void theDialogFollowsALanguageSwitch() {
        AppFixture f;
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QVERIFY(OpenDialog(f));
        // The dialog is opened and closed once before the switch, so that it has already shown its
        // texts in the first language and has to replace them.
        Dialog()->reject();
        const QString other = German() ? "English" : "German";
        // The language list calls its entries "English" and "German" on either desktop. findText
        // gives -1 for a missing entry, which would otherwise clear the selection in the next
        // line.
        QVERIFY(f.Ui->cbLang->findText(other) >= 0);
        f.Ui->cbLang->setCurrentIndex(f.Ui->cbLang->findText(other));
        QVERIFY(OpenDialog(f));
        QCOMPARE(InDialog<QCheckBox>("chkNight")->text(),
                 QString::fromUtf8(German() ? "Dim at night" : "Nachts dimmen"));
        QCOMPARE(Dialog()->windowTitle(), QString(German() ? "Clock SIM0001" : "Uhr SIM0001"));
        Dialog()->reject();
        // Puts the shared Localisation back to the desktop's language. The tests that follow take
        // their expected texts from LANG and would otherwise meet the other language.
        f.Ui->cbLang->setCurrentIndex(f.Ui->cbLang->findText(German() ? "German" : "English"));
    }

    // "Save to clock" while the night service has the clock dimmed: the
    // clock keeps its day values to power up with and goes on showing the
    // night's; a brightness set by hand at night is saved as it stands, and
    // so is everything without a record of this night's switch.
    void savedAtNightTheClockKeepsItsDay_data() {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("byHand"); // the brightness set at night; -1: none
        QTest::addColumn<bool>("dayKept");
        QTest::newRow("dimmed by the night service") << true << -1 << true;
        QTest::newRow("brightness set by hand at night") << true << 30 << false;
        QTest::newRow("no record of the switch") << false << -1 << false;
    }
    void savedAtNightTheClockKeepsItsDay() {
        QFETCH(bool, recorded);
        QFETCH(int, byHand);
        QFETCH(bool, dayKept);
        AppFixture f;
        QVERIFY(WriteNames(f, "[SIM0001]\nNight=22:00-07:00\nNightBrightness=10\n"));
        const QDate day(2026, 6, 10);
        // 23:00 lies within the night of 22:00 to 07:00. The time is set before the start, so the
        // program finds itself at night from the first moment.
        f.PcClock.Set(QDateTime(day, QTime(23, 0)));
        if (recorded) {
            // The record says that the clock went over to night at 22:00, an hour before the time
            // set above: to brightness 10 with the sensor off, from 80 with the sensor on.
            TNightState state;
            state.Records.insert("SIM0001", TSwitchRecord{QDateTime(day, QTime(22, 0)),
                                                          TPeriod::Night,
                                                          {10, false},
                                                          {80, true}});
            QVERIFY(WriteNightState(f.NightStateFile(), state).Ok());
        }
        const auto clock = f.AttachClock("SIM0001");
        // Checks the fixture's starting value, on which the 80 in the record and in the comparison
        // after saving depends.
        QCOMPARE(int(clock->Permanent.normal_level), 80);
        // Puts the clock in the state a dimmed one is in: the working values are the night's,
        // while the permanent ones remain the day's. This comes before StartConnected, so that the
        // window reads the dimmed values on connecting.
        clock->Working.normal_level = 10;
        clock->Working.clk_flags &= ~ClkFlag::Sensor;
        QVERIFY(f.StartConnected());
        // 30 differs from the 10 in the record, which is how a brightness set by hand can be told
        // from the service's own.
        if (byHand >= 0) f.Ui->spinBright->setValue(byHand);
        // A change that has nothing to do with the night gives every row something to save. The
        // check of the Mirror flag further down shows that it is saved even when the day's
        // brightness is kept.
        f.Ui->chkMirror->click();
        QVERIFY(f.Settle());
        // Taken before saving, so that it can serve both as the level expected to be saved and as
        // proof that saving did not alter what the clock shows.
        const uint8_t shown = clock->Working.normal_level;
        f.Ui->ButSave->click();
        QVERIFY(f.Settle());

        QVERIFY(f.Messages.isEmpty());
        QVERIFY(!f.Ui->ButSave->isEnabled());
        QVERIFY(clock->Permanent.clk_flags & ClkFlag::Mirror);
        // With the day kept, the permanent level is still 80 and the sensor flag still set. In the
        // other two rows the permanent values become those shown, with the sensor off.
        QCOMPARE(int(clock->Permanent.normal_level), dayKept ? 80 : int(shown));
        QCOMPARE(bool(clock->Permanent.clk_flags & ClkFlag::Sensor), dayKept);
        // What the clock and the window show is still the night's.
        QCOMPARE(clock->Working.normal_level, shown);
        QVERIFY(!(clock->Working.clk_flags & ClkFlag::Sensor));
        QVERIFY(!f.Ui->chkSensor->isChecked());
    }

    void theNightLineChangesAtTheSwitch() {
        AppFixture f;
        QVERIFY(WriteNames(f, "[SIM0001]\nNight=22:00-07:00\n"));
        // Two seconds before the switch it is still day, and the line names the coming switch.
        f.PcClock.Set(QDateTime(QDate(2026, 6, 10), QTime(21, 59, 58)));
        f.AttachClock("SIM0001");
        QVERIFY(f.StartConnected());
        QCOMPARE(f.Ui->LabNight->text(), Shown("Day until 22:00", "Tag bis 22:00"));
        // Nothing but the time changes here; the window has to notice by itself, which is why the
        // comparison waits.
        f.PcClock.Set(QDateTime(QDate(2026, 6, 10), QTime(22, 0, 1)));
        QTRY_COMPARE(f.Ui->LabNight->text(), Shown("Night until 07:00", "Nacht bis 07:00"));
        // Set to 07:00:00 exactly: the end of the night already belongs to the day.
        f.PcClock.Set(QDateTime(QDate(2026, 6, 11), QTime(7, 0, 0)));
        QTRY_COMPARE(f.Ui->LabNight->text(), Shown("Day until 22:00", "Tag bis 22:00"));
        // The PC's clock set back into the night before.
        f.PcClock.Set(QDateTime(QDate(2026, 6, 10), QTime(23, 30)));
        QTRY_COMPARE(f.Ui->LabNight->text(), Shown("Night until 07:00", "Nacht bis 07:00"));
        // Gone with the clock.
        f.Bus.Remove(f.Clocks[0]);
        QTRY_VERIFY(!f.Ui->LabNight->isVisible());
    }
};

// Supplies main with the application object the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstNames)
#include "tst_names.moc"
