// Clocks plugged in and pulled out as fast as the kernel takes them, while
// the program lists the devices without pause: hidapi's own listing
// dereferenced NULL when a device's sysfs entry vanished in the middle of
// it. Every listing must be sane, veltrixctl run meanwhile must end
// normally, the clock that stays must keep answering, and once the storm is
// over exactly that clock is listed. Then the same storm under the main
// window with veltrixctl's list and sync running beside it: nothing
// crashes, the window never ends or shows a message, and afterwards it
// shows the clock that stayed.

#include "app/tmain.h"
#include "common/heartbeat.h"
#include "kernel/kernelrig.h"
#include "kernel/kernelwindow.h"
#include "link/clockproto.h"
#include "link/hidrawbackend.h"
#include "support/ctlprocess.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <random>
#include <thread>

namespace {

const char Staying[] = "VX-STORM-STAY";
const QStringList Serials{Staying, "VX-STORM-1", "VX-STORM-2", "VX-STORM-3"};
// Long enough for some hundred listings to meet a device on its way in or
// out; the machine's time limit holds every kernel test.
constexpr qint64 StormMs = 20000;

TUsbClockModel::Identity StormIdentity(const QString& serial, bool composite) {
    TUsbClockModel::Identity id;
    id.Serial = serial.toStdString();
    id.Composite = composite;
    return id;
}

// A model plugged in and pulled out over and over on a thread of its own.
// One time in four it is pulled at any point of the kernel's enumeration;
// else just after its hidraw node appeared, while the program's listing
// is the most likely to be reading the node's entries: hidapi's crash
// came from there, and a pull at a random point rarely meets it.
class TStormClock {
public:
    TStormClock(const TUsbClockModel::Identity& id, unsigned seed)
        : Model(id), Serial(QByteArray::fromStdString(id.Serial)), Random(seed) {}
    ~TStormClock() { Stop(); }

    void Start() {
        Thread = std::thread([this] {
            std::uniform_int_distribution<int> anywhere(0, 250), afterNode(0, 30), pulled(0, 10);
            while (!Stopping) {
                QString error;
                if (!Model.Plug(&error)) {
                    // Another storm clock took the free port, or the last
                    // one is not free again yet.
                    ++PlugFailures;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                if (Cycles % 4 == 3) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(anywhere(Random)));
                } else {
                    for (int i = 0; i < 200 && HidrawNodesOfUsbSerial(Serial).isEmpty(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    std::this_thread::sleep_for(std::chrono::milliseconds(afterNode(Random)));
                }
                Model.Unplug();
                ++Cycles;
                std::this_thread::sleep_for(std::chrono::milliseconds(pulled(Random)));
            }
        });
    }
    void Stop() {
        Stopping = true;
        if (Thread.joinable()) Thread.join();
        Model.Unplug();
    }

    std::atomic<int> Cycles = 0;
    std::atomic<int> PlugFailures = 0;

private:
    TUsbClockModel Model;
    const QByteArray Serial;
    std::minstd_rand Random;
    std::atomic<bool> Stopping = false;
    std::thread Thread;
};

// Why a listing of the controller is not sane, or empty: every clock in it
// is one of the models on its node, the staying one exactly once (one of
// its two interfaces).
QString Insane(THidController& controller) {
    int staying = 0;
    QString why;
    controller.Enumerate([&](THidDevice& d, int) {
        if (!IsClock(d.VendorID(), d.ProductID(), d.VersionNumber())) return true;
        const QString serial = QString::fromStdString(d.SerialNumber());
        if (!Serials.contains(serial)) why = QStringLiteral("unknown clock %1").arg(serial);
        if (!d.Location().startsWith(QLatin1String("/dev/hidraw")))
            why = QStringLiteral("%1 at %2").arg(serial, d.Location());
        staying += serial == QLatin1String(Staying);
        return true;
    });
    if (why.isEmpty() && staying != 1)
        why = QStringLiteral("the staying clock listed %1 times").arg(staying);
    return why;
}

// Why veltrixctl's list is not sane, or empty.
QString InsaneRun(const QProcess& ctl) {
    if (ctl.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("veltrixctl crashed (%1)").arg(ctl.error());
    if (ctl.exitCode() != 0) return QStringLiteral("veltrixctl ended with %1").arg(ctl.exitCode());
    return {};
}

} // namespace

class TstKernelStorm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    }

    void listingsStaySaneWhileClocksComeAndGo() {
        QString error;
        auto stay = PluggedClock(StormIdentity(Staying, true), &error);
        QVERIFY2(stay, qPrintable(error));
        TKernelLink link;
        QVERIFY2(link.WaitForList({Staying}), qPrintable(link.Listed().join(',')));
        QVERIFY(link.Choose(Staying));
        THidrawController controller;

        TStormClock storm1(StormIdentity(Serials[1], false), 1);
        TStormClock storm2(StormIdentity(Serials[2], true), 2);
        TStormClock storm3(StormIdentity(Serials[3], false), 3);
        TStormClock* const storms[] = {&storm1, &storm2, &storm3};
        for (TStormClock* s : storms)
            s->Start();
        QTemporaryDir work;
        QProcess ctl;
        ctl.setWorkingDirectory(work.path());
        ctl.start(QStringLiteral(VELTRIXCTL_BIN), {"list"});
        int listings = 0, ctlRuns = 0, exchanges = 0;
        QString insane;
        QElapsedTimer storm;
        storm.start();
        while (storm.elapsed() < StormMs && insane.isEmpty()) {
            // Listings back to back, the tightest loop the program could run.
            for (int burst = 0; burst < 16 && insane.isEmpty(); ++burst, ++listings)
                insane = Insane(controller);
            InaccessibleClockNodes();
            // The program's own reaction to the notices: a rebuilt list,
            // and the staying clock answering through it.
            QCoreApplication::processEvents();
            if (insane.isEmpty()) {
                if (!link.Hid->Dev()) link.Choose(Staying);
                const uint16_t status = Clock::TimeRead(*link.Hid, link.Answer);
                if (status != 8)
                    insane = QStringLiteral("the staying clock's time read: %1")
                                 .arg(QString::fromStdString(ErrToStr(status)));
                ++exchanges;
            }
            if (ctl.state() == QProcess::NotRunning && insane.isEmpty()) {
                insane = InsaneRun(ctl);
                ++ctlRuns;
                ctl.start(QStringLiteral(VELTRIXCTL_BIN), {"list"});
            }
        }
        int cycles = 0, refused = 0;
        for (TStormClock* s : storms) {
            s->Stop();
            cycles += s->Cycles;
            refused += s->PlugFailures;
        }
        if (ctl.state() != QProcess::NotRunning && ctl.waitForFinished(30000) && insane.isEmpty()) {
            insane = InsaneRun(ctl);
            ++ctlRuns;
        }
        qInfo("storm of %lld ms: %d plug cycles (%d plugs refused), %d listings, %d time reads, "
              "%d veltrixctl runs",
              storm.elapsed(), cycles, refused, listings, exchanges, ctlRuns);
        QVERIFY2(insane.isEmpty(), qPrintable(insane));
        for (const TStormClock* s : storms)
            QVERIFY(s->Cycles >= 10);
        QVERIFY(ctlRuns >= 3);

        // Once the storm is over: the staying clock, and nothing else.
        QVERIFY2(link.WaitForList({Staying}), qPrintable(link.Listed().join(',')));
        QVERIFY(WaitUntil([] {
            TKernelLink fresh;
            return fresh.Listed() == QStringList{Staying};
        }));
        const TRun run = RunProgram(QStringLiteral(VELTRIXCTL_BIN), {"list"}, work.path());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.startsWith(QLatin1String(Staying) + ' ') && run.Out.count('\n') == 1,
                 qPrintable(run.Out));
    }

    void windowAndSyncRideOutTheStorm() {
        QString error;
        auto stay = PluggedClock(StormIdentity(Staying, true), &error);
        QVERIFY2(stay, qPrintable(error));
        // Tuesday 13.01.2015, 09:41:07: the window shows 09 once it polls.
        stay->WithClock([](TFaultyClock& c) {
            c.FixedTime = TSimClock::TimeBytes{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        });
        QTemporaryDir home;
        const QString settings = home.filePath("VELTRIX_Setup.ini");
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[CONFIG]\r\nDEVICE=") + Staying + "\r\n");
        }
        TMain main(WindowOnHidraw(settings));
        int programEnds = 0;
        connect(&main, &TMain::ProgramEnd, this, [&programEnds](int) { ++programEnds; });
        TMessageWatch watch;
        QStringList& messages = watch.Messages;
        main.show();
        auto* edHours = main.findChild<QLineEdit*>("edHours");
        auto* cbHid = main.findChild<QComboBox*>("cbHid");
        QVERIFY(edHours && cbHid);
        const auto showsStaying = [&] {
            return main.Connected() && cbHid->currentText() == QLatin1String(Staying) &&
                   edHours->text() == QLatin1String("09");
        };
        QVERIFY(WaitUntil(showsStaying));

        THeartbeat heartbeat;
        TStormClock storm1(StormIdentity(Serials[1], false), 4);
        TStormClock storm2(StormIdentity(Serials[2], true), 5);
        TStormClock* const storms[] = {&storm1, &storm2};
        for (TStormClock* s : storms)
            s->Start();
        QTemporaryDir work;
        // sync may fail for a clock pulled while it is set; it must end
        // normally all the same.
        const QStringList commands[] = {{"list"}, {"sync"}};
        QProcess ctl;
        ctl.setWorkingDirectory(work.path());
        int ctlRuns = 0;
        ctl.start(QStringLiteral(VELTRIXCTL_BIN), commands[0]);
        QString crashed;
        QElapsedTimer storm;
        storm.start();
        while (storm.elapsed() < StormMs && crashed.isEmpty() && programEnds == 0) {
            QTest::qWait(10);
            if (ctl.state() != QProcess::NotRunning) continue;
            if (ctl.exitStatus() != QProcess::NormalExit)
                crashed = QStringLiteral("veltrixctl %1 crashed").arg(commands[ctlRuns % 2][0]);
            ++ctlRuns;
            ctl.start(QStringLiteral(VELTRIXCTL_BIN), commands[ctlRuns % 2]);
        }
        int cycles = 0;
        for (TStormClock* s : storms) {
            s->Stop();
            cycles += s->Cycles;
        }
        if (ctl.state() != QProcess::NotRunning) ctl.waitForFinished(30000);
        heartbeat.Stop();
        qInfo("window storm of %lld ms: %d plug cycles, %d veltrixctl runs; longest gap between "
              "two window events %lld ms",
              storm.elapsed(), cycles, ctlRuns, heartbeat.LongestMs());
        QVERIFY2(crashed.isEmpty(), qPrintable(crashed));
        QCOMPARE(programEnds, 0);
        QVERIFY(main.isVisible());
        QVERIFY(ctlRuns >= 3);
        const auto listed = [&] {
            QStringList texts;
            for (int i = 0; i < cbHid->count(); ++i)
                texts << cbHid->itemText(i);
            return texts;
        };
        QVERIFY2(WaitUntil([&] { return showsStaying() && cbHid->count() == 1; }),
                 qPrintable(listed().join(',') + " / " + edHours->text()));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
        main.hide();
    }
};

QTEST_MAIN(TstKernelStorm)
#include "tst_kernelstorm.moc"
