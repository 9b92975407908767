// The main window switched between English and German and back: captions,
// hints, the other windows and the run-time texts, with Exit focused.

#include "common/modalhelper.h"
#include "fixture.h"

#include "i18n/localisation.h"

#include <QTest>

#include <memory>

namespace {

constexpr char English[] = "English";
constexpr char German[] = "German";

void Choose(QComboBox* cbLang, const QString& name) {
    const int index = cbLang->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    cbLang->setCurrentIndex(index);
}

} // namespace

class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The desktop language must not decide what these tests see.
        Localisation = std::make_unique<TLocalisation>(IcuLocales, [] { return QString("en"); });
    }
    void cleanupTestCase() { Localisation.reset(); }

    void startsInEnglishWithFlags() {
        AppFixture f;
        f.AttachClock("SIM0001");
        f.StartConnected();
        auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
        QVERIFY(cbLang);
        QVERIFY(cbLang->findText(English) >= 0);
        QVERIFY(cbLang->findText(German) >= 0);
        QCOMPARE(cbLang->currentText(), QString(English));
        QVERIFY(!cbLang->itemIcon(cbLang->findText(German)).isNull());
        QCOMPARE(f.Ui->ButExit->text(), QString("Exit"));
    }

    void germanAndBackAgain() {
        AppFixture f;
        auto clock = f.AttachClock("SIM0001");
        clock->FixedTime = {{7, 41, 9, 13, 1, 2, 0xDF, 0x07}}; // Tuesday 13.01.2015
        f.StartConnected();
        MainUi& m = *f.Ui;
        auto* cbLang = f.Main->findChild<QComboBox*>("cbLang");
        auto* clockGroup = f.Main->findChild<QGroupBox*>("GroupBox1");
        for (int round = 0; round < 3; ++round) {
            Choose(cbLang, German);
            QCOMPARE(m.ButExit->text(), QString("Ende"));
            QCOMPARE(m.ButClockSet->text(), QString("Uhr stellen"));
            QCOMPARE(clockGroup->title(), QString("  UHR"));
            QCOMPARE(m.LabPanHour->text(), QString("Stundenanzeige"));
            QCOMPARE(m.Main.focusWidget(), m.ButExit);
            // Captions longer than the English ones show whole.
            for (const QLabel* label : clockGroup->findChildren<QLabel*>())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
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

    void messageBoxAndPickerFollow() {
        AppFixture f;
        f.AttachClock("SIM0001");
        f.StartConnected();
        MainUi& m = *f.Ui;
        Choose(f.Main->findChild<QComboBox*>("cbLang"), German);
        QString pickerOk;
        modal::WhenShown([&](QWidget*) {
            pickerOk = m.SetColor->ButOk->text();
            m.SetColor->ButAbort->click();
        });
        QTest::mouseClick(m.PanHourColor, Qt::LeftButton);
        QCOMPARE(pickerOk, QString("OK"));
        QCOMPARE(m.SetColor->windowTitle(), QString("Stundenanzeige"));
        QCOMPARE(m.SetColor->ButAbort->text(), QString("Abbruch"));
        // The closing question comes in German.
        m.Main.SetChanged(true);
        f.AnswerWith = "Abbruch";
        QVERIFY(!m.Main.close());
        QCOMPARE(f.Titles.value(0), QString("Bestätigung"));
    }

private:
    std::unique_ptr<TLocalisation> Localisation;
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
