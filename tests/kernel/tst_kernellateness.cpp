// How late after the edge of the second the time frame reaches the clock:
// the model notes when each frame arrives, and the frame says which edge it
// was meant for. Measured for sync (two clocks, each in its place of the
// round), set-time and the window's "Set clock", beside the floor: a program
// that opened the node before the edge and sends the one frame at it
// (floorset). Prints the figures; a figure is no pass or fail here, only
// that every frame arrived.

#include "kernel/kernelrig.h"
#include "link/clockproto.h"
#include "link/hidrawbackend.h"
#include "session/clocksession.h"
#include "session/sessionthread.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

const char First[] = "VX-LATE-1";
const char Second[] = "VX-LATE-2";
constexpr int Rounds = 5;

int FromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// Milliseconds from the edge the frame names to its arrival at the model.
double Lateness(const TFaultyClock::ReceivedFrame& frame) {
    const auto& b = frame.Bytes;
    const QDateTime edge(QDate(2000 + FromBcd(b[5]), FromBcd(b[4] & 0x1F), FromBcd(b[3])),
                         QTime(FromBcd(b[9]), FromBcd(b[8]), FromBcd(b[7])));
    const auto arrival =
        std::chrono::duration_cast<std::chrono::microseconds>(frame.At.time_since_epoch());
    return double(arrival.count()) / 1000.0 - double(edge.toMSecsSinceEpoch());
}

QString Figures(std::vector<double> ms) {
    if (ms.empty()) return QStringLiteral("no frames");
    std::sort(ms.begin(), ms.end());
    return QStringLiteral("min %1, median %2, max %3 ms (%4 rounds)")
        .arg(ms.front(), 0, 'f', 2)
        .arg(ms[ms.size() / 2], 0, 'f', 2)
        .arg(ms.back(), 0, 'f', 2)
        .arg(ms.size());
}

} // namespace

class TstKernelLateness : public QObject {
    Q_OBJECT

    std::unique_ptr<TUsbClockModel> Models[2];

    void ClearFrames() {
        for (auto& model : Models)
            model->WithClock([](TFaultyClock& c) { c.Received.clear(); });
    }
    // The lateness of the first time frame the model received since the last
    // clear: a frame sent at the edge. A setting that landed late is set again
    // at once, its frame sent early, which is no lateness of the transport.
    std::vector<double> Arrivals(int model) {
        const auto frames =
            Models[model]->WithClock([](TFaultyClock& c) { return c.FramesOf(CmdTimeSet); });
        std::vector<double> out;
        if (!frames.empty()) out.push_back(Lateness(frames.front()));
        return out;
    }
    // veltrixctl with no lead learnt: its records in a folder of their own.
    static bool Run(const QString& program, const QStringList& args) {
        QTemporaryDir state;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state.path());
        process.setProcessEnvironment(env);
        process.start(program, args);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        for (int i = 0; i < 2; ++i) {
            TUsbClockModel::Identity id;
            id.Serial = i == 0 ? First : Second;
            QString error;
            Models[i] = PluggedClock(id, &error);
            QVERIFY2(Models[i], qPrintable(error));
        }
        TKernelLink link;
        QVERIFY(link.WaitForList({First, Second}));
    }

    void latenessAfterTheEdge() {
        std::vector<double> syncFirst, syncSecond, setTime, window, floor;
        const QString node = HidrawNode(ClockVendor, ClockProduct, First);
        QVERIFY(!node.isEmpty());
        for (int round = 0; round < Rounds; ++round) {
            ClearFrames();
            QVERIFY(Run(VELTRIXCTL_BIN, {"sync"}));
            std::vector<double> both = Arrivals(0);
            const std::vector<double> second = Arrivals(1);
            both.insert(both.end(), second.begin(), second.end());
            QCOMPARE(both.size(), 2u);
            std::sort(both.begin(), both.end());
            syncFirst.push_back(both[0]);
            syncSecond.push_back(both[1]);

            ClearFrames();
            QVERIFY(Run(VELTRIXCTL_BIN, {"--serial", First, "set-time"}));
            const std::vector<double> set = Arrivals(0);
            QCOMPARE(set.size(), 1u);
            setTime.push_back(set[0]);

            {
                // The window's session, on its thread as the window runs it.
                TClockSession::Environment env;
                env.MakeController = [] { return std::make_unique<THidrawController>(); };
                env.StartupDelayMs = 1;
                TSessionThread session(env);
                session.SetPreferredClock(First);
                session.StartAfterDelay();
                QVERIFY(WaitUntil([&session] { return session.Connected(); }));
                ClearFrames();
                bool set = false;
                connect(&session, &TSessionThread::SettingTimeChanged, this,
                        [&set](bool setting) { set = set || !setting; });
                session.SetTimeAtNextSecond();
                QVERIFY(WaitUntil([&set] { return set; }));
                const std::vector<double> shown = Arrivals(0);
                QCOMPARE(shown.size(), 1u);
                window.push_back(shown[0]);
            }

            ClearFrames();
            QVERIFY(Run(FLOORSET_BIN, {node}));
            const std::vector<double> bare = Arrivals(0);
            QCOMPARE(bare.size(), 1u);
            floor.push_back(bare[0]);
        }
        qInfo("time frame's arrival at the clock after the second's edge:");
        qInfo("  sync, first clock of two:  %s", qPrintable(Figures(syncFirst)));
        qInfo("  sync, second clock of two: %s", qPrintable(Figures(syncSecond)));
        qInfo("  set-time:                  %s", qPrintable(Figures(setTime)));
        qInfo("  window, Set clock:         %s", qPrintable(Figures(window)));
        qInfo("  floor (floorset):          %s", qPrintable(Figures(floor)));
    }
};

QTEST_GUILESS_MAIN(TstKernelLateness)
#include "tst_kernellateness.moc"
