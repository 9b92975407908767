// How right the program tells a clock to be, on the real device path: the
// model's clock runs from its last setting with a phase and a drift the
// test gives it, and its own offset is the truth the measurement is held
// against. The hours between two settings pass on a PC clock of the test's
// (the model's clock counts on it too), never as a real wait.
//
// Prints the figures beside the whole-second offset a single reading gives.

#include "kernel/kernelrig.h"
#include "link/hidrawbackend.h"
#include "session/clocklink.h"
#include "session/offsetmeasure.h"
#include "session/timesync.h"
#include "support/ctlprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

const char Serial[] = "VX-TIME-1";

} // namespace

class TstKernelTime : public QObject {
    Q_OBJECT

    // The test's PC clock: the real one, moved on by whole hours. Declared
    // first: the model's thread reads it until the model is gone.
    std::atomic<qint64> ShiftMs{0};
    std::unique_ptr<TUsbClockModel> Model;
    std::unique_ptr<TKernelLink> Link;

    QDateTime Pc() const { return QDateTime::currentDateTime().addMSecs(ShiftMs.load()); }

    TSecondEdgeWait Wait() const {
        TSecondEdgeWait wait;
        wait.Now = [this] { return Pc(); };
        wait.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
        return wait;
    }

    // The model's clock `offsetMs` off the PC from now on, drifting `ppm`.
    void SetModel(double offsetMs, double ppm) {
        Model->WithClock([&](TFaultyClock& c) {
            c.DriftPpm = ppm;
            c.SetTime(WallTime(Pc()).addMSecs(qint64(std::llround(offsetMs))));
            return 0;
        });
    }
    double ModelOffset() {
        return Model->WithClock([](TFaultyClock& c) { return c.OffsetMs(); });
    }

    // The program's link on hidraw, the model's clock chosen.
    static bool OpenLink(TClockLink& link) {
        link.Open(false);
        return bool(link.Select(QString::fromLatin1(Serial)));
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        QVERIFY2(PlugListedClock(Serial, Model, Link).isEmpty(), "the model was not listed");
        Model->WithClock([this](TFaultyClock& c) {
            c.HostClock = [this] { return Pc(); };
            c.Recording = false;
            return 0;
        });
        // The kernel's link is not needed beyond the listing: the program's
        // own opens the clock.
        Link.reset();
    }

    void measuredOffsetAgreesWithTheModel_data() {
        QTest::addColumn<double>("offsetMs");
        QTest::newRow("437 ms behind") << -437.0;
        QTest::newRow("437 ms behind, again") << -437.0;
        QTest::newRow("437 ms behind, a third time") << -437.0;
        QTest::newRow("12 ms behind") << -12.0;
        QTest::newRow("0.6 s ahead") << 600.0;
        QTest::newRow("250 ms ahead") << 250.0;
        QTest::newRow("1.7 s behind") << -1700.0;
        QTest::newRow("3 ms ahead") << 3.0;
        QTest::newRow("an hour and 0.9 s ahead") << 3600900.0;
    }
    void measuredOffsetAgreesWithTheModel() {
        QFETCH(double, offsetMs);
        SetModel(offsetMs, 0);
        TClockLink link([] { return std::make_unique<THidrawController>(); }, nullptr);
        QVERIFY(OpenLink(link));
        const TClockResult<std::optional<qint64>> whole =
            link.ClockOffset(link.ChosenIndex(), [this] { return Pc(); });
        QElapsedTimer cost;
        cost.start();
        const TClockResult<TClockOffset> measured = link.MeasureOffset(link.ChosenIndex(), Wait());
        const qint64 took = cost.elapsed();
        QVERIFY2(measured, qPrintable(measured ? QString() : measured.Failure().OneLine()));
        const double truth = ModelOffset();
        qInfo("model %.1f ms, measured %.1f ± %.1f ms (%+.1f ms), in %lld ms; "
              "one reading: %s s",
              truth, measured.Value().Ms, measured.Value().UncertaintyMs,
              measured.Value().Ms - truth, took,
              whole && whole.Value() ? qPrintable(QString::number(*whole.Value())) : "?");
        // The aim is 3 ms. A measurement says how exact it is: in a guest
        // whose readings come 5 ms apart that can be a few tenths more, and
        // the model's offset must then lie within what it says.
        const double allowed = std::max(3.0, measured.Value().UncertaintyMs);
        QVERIFY2(std::abs(measured.Value().Ms - truth) <= allowed,
                 qPrintable(QStringLiteral("measured %1 ± %2 ms, the model is %3 ms off")
                                .arg(measured.Value().Ms)
                                .arg(measured.Value().UncertaintyMs)
                                .arg(truth)));
    }

    // veltrixctl sync as the service runs it, its records in a folder of
    // the test's.
    void syncLandsWithinFiveMilliseconds() {
        SetModel(-437, 0);
        QTemporaryDir state;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state.path());
        for (int run = 0; run < 2; ++run) {
            SetModel(-437, 0);
            const TRun sync = RunProgram(VELTRIXCTL_BIN, {"sync", "--verbose"}, state.path(), env);
            QCOMPARE(sync.ExitCode, 0);
            const double after = ModelOffset();
            qInfo("sync %d: %s  the model is now %.1f ms off", run + 1,
                  qPrintable(sync.Out.trimmed()), after);
            QVERIFY2(std::abs(after) <= 5, qPrintable(QString::number(after)));
        }
    }

    // A measurement is good for about ±3 ms in this machine (its readings
    // come 6 to 7 ms apart): over an hour, two of them tell the drift to
    // about ±2 ppm, as its uncertainty says; over two hours to 1 ppm.
    void driftIsRecoveredFromTwoSettings_data() {
        QTest::addColumn<double>("ppm");
        QTest::addColumn<int>("hours");
        QTest::newRow("gains 23.5 ppm, an hour") << 23.5 << 1;
        QTest::newRow("loses 8 ppm, an hour") << -8.0 << 1;
        QTest::newRow("gains 23.5 ppm, two hours") << 23.5 << 2;
        QTest::newRow("loses 8 ppm, two hours") << -8.0 << 2;
    }
    void driftIsRecoveredFromTwoSettings() {
        QFETCH(double, ppm);
        QFETCH(int, hours);
        SetModel(-437, ppm);
        QTemporaryDir folder;
        TTimeRecords records(folder.path(), {});
        TClockLink link([] { return std::make_unique<THidrawController>(); }, nullptr);
        QVERIFY(OpenLink(link));
        const int index = link.ChosenIndex();
        const auto first = SetClocksLanding(link, records, TSetBy::Service, {index}, Wait());
        QVERIFY(first.front().Status);
        const double landed = ModelOffset();
        ShiftMs += qint64(hours) * 3600 * 1000;
        const double gathered = ModelOffset();
        const auto second = SetClocksLanding(link, records, TSetBy::Service, {index}, Wait());
        ShiftMs -= qint64(hours) * 3600 * 1000;
        QVERIFY(second.front().Status);
        QVERIFY(second.front().Drift);
        const TDrift& drift = *second.front().Drift;
        qInfo("model drifts %+.2f ppm; recovered %+.2f ± %.2f ppm (%+.3f s a day), "
              "offset before the second setting %.1f ms",
              ppm, drift.Ppm, drift.UncertaintyPpm, drift.SecondsPerDay(),
              second.front().Before ? second.front().Before->Ms : 0.0);
        qInfo("  after the first setting: model %.1f ms, measured %.1f ms; before the second: "
              "model %.1f ms",
              landed, first.front().After ? first.front().After->Ms : 0.0, gathered);
        const double allowed = hours >= 2 ? 1.0 : std::max(1.0, drift.UncertaintyPpm);
        QVERIFY2(std::abs(drift.Ppm - ppm) <= allowed, qPrintable(QString::number(drift.Ppm)));
    }
};

QTEST_GUILESS_MAIN(TstKernelTime)
#include "tst_kerneltime.moc"
