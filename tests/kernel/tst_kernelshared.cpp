// One clock, several programs: the window's link and veltrixctl processes
// talk to the same hidraw node at once. Each exchange must stay whole (a
// program that took another's answer would see a wrong echo), and a program
// that holds the clock too long makes the others fail within their time
// limit, with the cause, rather than hang.

#include "kernel/kernelrig.h"
#include "link/clockparams.h"
#include "link/hidrawbackend.h"
#include "session/clocksession.h"
#include "support/knownprofile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char Serial[] = "VX-KERNEL-SHARED";

// A file descriptor that closes itself.
struct TFd {
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    const int Fd;
};

} // namespace

class TstKernelShared : public QObject {
    Q_OBJECT

    std::unique_ptr<TUsbClockModel> Model;
    std::unique_ptr<TKernelLink> Link;
    QTemporaryDir Work;

    std::unique_ptr<QProcess> Start(const QStringList& args) const {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(Work.path());
        process->start(QStringLiteral(VELTRIXCTL_BIN), args);
        return process;
    }

    std::size_t FramesOf(uint8_t command) const {
        return Model->WithClock([command](TFaultyClock& c) { return c.FramesOf(command).size(); });
    }

    static QByteArray Contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        const QString failed = PlugListedClock(Serial, Model, Link);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void init() { QVERIFY(ResetListedClock(Serial, *Model, *Link)); }

    // Two block reads (a profile each) and a sync as processes, while the
    // window's session polls the clock's time in this one, all on the clock
    // at the same time. Without the lock one round in two or so corrupts an
    // exchange: three rounds.
    void programsAtOnceKeepEveryExchangeWhole_data() {
        QTest::addColumn<int>("round");
        for (int round = 1; round <= 3; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void programsAtOnceKeepEveryExchangeWhole() {
        TClockSession::Environment env;
        env.MakeController = [] { return std::make_unique<THidrawController>(); };
        TClockSession window(env);
        QStringList failures;
        connect(&window, &TClockSession::ExchangeFailed, this,
                [&failures](uint16_t status, const QString& cause) {
                    failures << QString::number(status, 16) + ' ' + cause;
                });
        int polls = 0;
        connect(&window, &TClockSession::TimeRead, this, [&polls] { ++polls; });
        window.Start();
        QVERIFY(WaitUntil([&window] { return window.Connected(); }));
        Model->WithClock([](TFaultyClock& c) { c.Received.clear(); });

        std::vector<std::unique_ptr<QProcess>> programs;
        programs.push_back(Start({"save-profile", "a.vlx"}));
        programs.push_back(Start({"save-profile", "b.vlx"}));
        programs.push_back(Start({"sync"}));
        QVERIFY(WaitUntil(
            [&programs] {
                return std::none_of(programs.begin(), programs.end(), [](const auto& p) {
                    return p->state() != QProcess::NotRunning;
                });
            },
            60000));
        for (const auto& program : programs) {
            QCOMPARE(QString::fromLocal8Bit(program->readAllStandardError()), QString());
            QCOMPARE(program->exitStatus(), QProcess::NormalExit);
            QCOMPARE(program->exitCode(), 0);
        }
        QCOMPARE(failures, QStringList());
        QVERIFY(window.Connected());
        // The sync sets the clock once, and once more when that setting
        // landed beyond its aim: the lead still to learn, or another
        // program's exchange holding the lock at the edge.
        const std::size_t sets = FramesOf(CmdTimeSet);
        QVERIFY2(sets == 1 || sets == 2, qPrintable(QString::number(sets)));
        const QByteArray a = Contents(Work.filePath("a.vlx"));
        QVERIFY(a.contains("[CONFIG]"));
        QCOMPARE(Contents(Work.filePath("b.vlx")), a);
        qInfo("the window polled %d times meanwhile", polls);
    }

    // Any program holding the node's lock keeps the others off the clock;
    // they give up after their exchange's time limit, and go on once it is
    // free.
    void heldLockFailsTheExchangeWithItsCause() {
        const QString node = HidrawNode(0x16C0, 0x2AA5, Serial);
        QVERIFY(!node.isEmpty());
        {
            const TFd holder(open(node.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
            QVERIFY(holder.Fd >= 0);
            QCOMPARE(flock(holder.Fd, LOCK_EX | LOCK_NB), 0);

            QCOMPARE(Clock::TimeRead(*Link->Hid, Link->Answer), HidStatus::Timeout);
            QCOMPARE(Link->Hid->LastError().Cause,
                     QString("another program kept the clock busy for 100 ms"));
            const auto sync = Start({"sync"});
            QVERIFY(sync->waitForFinished(60000));
            QCOMPARE(QString::fromLocal8Bit(sync->readAllStandardError()),
                     QString("%1: CAN'T SET TIME + DATE 0000F000: Timeout: another program kept "
                             "the clock busy for 1000 ms\n")
                         .arg(Serial));
            QCOMPARE(sync->exitCode(), 1);
            QCOMPARE(Model->WithClock([](TFaultyClock& c) { return c.Received.size(); }), 0u);
        }
        QCOMPARE(Clock::TimeRead(*Link->Hid, Link->Answer), 8);
    }
};

QTEST_GUILESS_MAIN(TstKernelShared)
#include "tst_kernelshared.moc"
