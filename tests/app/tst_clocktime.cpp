// The clock group's lines on how right the clock is: how far it is off, its
// drift and when it was last set and by whom, as a user reads them on an
// English and on a German desktop (run twice, *_de), measured at the
// connection and after "Set clock" on the session's thread.

#include "app/fixture.h"
#include "i18n/carriedlocales.h"
#include "i18n/localisation.h"
#include "session/timerecords.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Waits for `holds` while the window's events run, handling each as it
// comes: the session reads the simulated clock on this thread hundreds of
// times a measurement, and QTRY's pauses between its looks would make each
// reading wait for one.
[[nodiscard]] bool Until(const std::function<bool()>& holds, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!holds()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

bool German() {
    return qEnvironmentVariable("LANG").startsWith("de");
}

// The English text, or on a German desktop the German one.
QString Shown(const char* english, const char* german) {
    return QString::fromUtf8(German() ? german : english);
}

} // namespace

class TstClockTime : public QObject {
    Q_OBJECT
    // The window in the desktop's language.
    std::unique_ptr<TLocalisation> Localisation;

    // A clock 400 ms behind, the window measuring, its records in `folder`.
    [[nodiscard]] static bool StartBehind(AppFixture& app, const QString& folder,
                                          TFaultyClock** clock = nullptr) {
        app.MeasureOffsets = true;
        app.RecordFolder = folder;
        auto attached = app.AttachClock("SIM0001");
        app.FollowPcClock(*attached, -400);
        // Each reading takes a millisecond of the PC clock, as on a cable.
        app.PcClock.StepMs = 1;
        if (clock) *clock = attached.get();
        return app.StartConnected();
    }

private slots:
    void initTestCase() {
        if (German() && QLocale::system().language() != QLocale::German)
            QSKIP("the de_DE.UTF-8 locale is not installed (tools/install-deps.sh generates it)");
        const QString code = German() ? QStringLiteral("de") : QStringLiteral("en");
        Localisation = std::make_unique<TLocalisation>(CarriedLocales, [code] { return code; });
    }
    void cleanupTestCase() { Localisation.reset(); }

    void offsetAndLastSettingAreShownAtTheConnection() {
        AppFixture app;
        QTemporaryDir folder;
        QVERIFY(StartBehind(app, folder.path()));
        MainUi& m = *app.Ui;
        const QRegularExpression offset(
            Shown("^(39[5-9]|40[0-5]) ms behind the PC \\(within \\d ms\\)$",
                  "^(39[5-9]|40[0-5]) ms hinter dem PC \\(auf \\d ms genau\\)$"));
        QVERIFY2(Until([&] { return offset.match(m.LabOffset->text()).hasMatch(); }),
                 qPrintable(m.LabOffset->text()));
        QVERIFY(m.LabOffset->isVisible());
        QCOMPARE(m.LabLastSet->text(),
                 Shown("Never set from this PC", "Von diesem PC noch nie gestellt"));
    }

    void setClockLandsAndIsShownAsThisWindowsSetting() {
        AppFixture app;
        QTemporaryDir folder;
        TFaultyClock* clock = nullptr;
        QVERIFY(StartBehind(app, folder.path(), &clock));
        MainUi& m = *app.Ui;
        QVERIFY(Until([&] {
            return m.LabOffset->text().startsWith("39") || m.LabOffset->text().startsWith("40");
        }));
        QTest::mouseClick(m.ButClockSet, Qt::LeftButton);
        QVERIFY2(Until([&] {
                     return m.LabOffset->text() ==
                            Shown("right to the millisecond", "auf die Millisekunde genau");
                 }),
                 qPrintable(m.LabOffset->text()));
        QVERIFY(app.Settle());
        QVERIFY2(m.LabLastSet->text().startsWith(Shown("Last set ", "Zuletzt gestellt ")),
                 qPrintable(m.LabLastSet->text()));
        QVERIFY(m.LabLastSet->text().endsWith(Shown("by this window", "von diesem Fenster")));
        QVERIFY(std::abs(clock->OffsetMs()) <= 5);
        // Kept for the next start, and for veltrixctl and the service to read.
        QCOMPARE(TTimeRecords(folder.path(), {}).Of("SIM0001").Sets.size(), 1u);
    }

    void driftAndTheServicesSettingFromTheRecords() {
        QTemporaryDir folder;
        const QDateTime hourAgo = QDateTime(QDate(2015, 1, 13), QTime(8, 41, 7)).toUTC();
        TTimeRecords records(folder.path(), {});
        QVERIFY(records.Add("SIM0001",
                            {hourAgo.addSecs(-3600), TSetBy::Service, TMeasuredOffset{-400, 2},
                             TMeasuredOffset{0, 2}},
                            3));
        QVERIFY(records.Add(
            "SIM0001", {hourAgo, TSetBy::Service, TMeasuredOffset{36, 2}, TMeasuredOffset{0, 2}},
            3));
        AppFixture app;
        QVERIFY(StartBehind(app, folder.path()));
        MainUi& m = *app.Ui;
        QVERIFY2(Until([&] {
                     return m.LabOffset->text().endsWith(
                         Shown("drift +10.0 ppm (+0.86 s a day)", "Gang +10,0 ppm (+0,86 s/Tag)"));
                 }),
                 qPrintable(m.LabOffset->text()));
        QVERIFY2(m.LabLastSet->text().endsWith(Shown("by the sync service", "vom Sync-Dienst")),
                 qPrintable(m.LabLastSet->text()));
        QVERIFY(m.LabLastSet->text().contains(
            QLocale().toString(hourAgo.toLocalTime(), QLocale::ShortFormat)));
    }

    // A clock the window cannot measure (its second never changes) is shown
    // as such, and the window goes on polling it.
    void unmeasurableClockIsToldAndStillPolled() {
        AppFixture app;
        QTemporaryDir folder;
        app.MeasureOffsets = true;
        auto clock = app.AttachClock("SIM0001");
        clock->FixedTime = TSimClock::TimeBytesOf(QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7)));
        app.PcClock.StepMs = 1;
        QVERIFY(app.StartConnected());
        MainUi& m = *app.Ui;
        QVERIFY2(Until([&] {
                     return m.LabOffset->text() ==
                            Shown("How far the clock is off could not be measured",
                                  "Die Abweichung der Uhr konnte nicht gemessen werden");
                 }),
                 qPrintable(m.LabOffset->text()));
        QVERIFY(m.LabOffset->toolTip().contains("not running"));
        const int polls = AppFixture::CountFrames(*clock, CmdTimeRead);
        QVERIFY(Until([&] { return AppFixture::CountFrames(*clock, CmdTimeRead) > polls + 2; }));
    }
};

QTEST_MAIN(TstClockTime)
#include "tst_clocktime.moc"
