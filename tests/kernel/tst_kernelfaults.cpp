// A clock that misbehaves on the USB bus, as the program meets it through
// the kernel: a stalled request, an answer too late or too short, and a
// clock that vanishes in the middle of an exchange and comes back. Each
// ends as the link reports failures, and nothing that did not arrive whole
// reaches the block; only the vanished clock is reported gone.

#include "kernel/kernelrig.h"
#include "link/clockparams.h"
#include "support/bytes.h"
#include "support/knownprofile.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstring>

namespace {

const char Serial[] = "VX-FAULT-1";
using TFault = TUsbClockModel::TFault;
using TTransfer = TUsbClockModel::TTransfer;

} // namespace

class TstKernelFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<TUsbClockModel> Model;
    std::unique_ptr<TKernelLink> Link;

    bool Replug() {
        QString error;
        if (!Model->Plug(&error)) return false;
        return Link->WaitForList({Serial}) && Link->Choose(Serial);
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        const QString failed = PlugListedClock(Serial, Model, Link);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void init() {
        if (!Model->IsPlugged()) QVERIFY(Replug());
        QVERIFY(ResetListedClock(Serial, *Model, *Link,
                                 [](TFaultyClock& c) { c.BusyForever = false; }));
    }

    // The block read with the first exchange meeting each fault: it fails
    // with the status the design gives and copies nothing into the block.
    void blockReadFaults_data() {
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("arg");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("request stalled") << int(TTransfer::SetReport) << int(TFault::Stall) << 0
                                         << int(HidStatus::CommError) << "Broken pipe";
        QTest::newRow("answer stalled") << int(TTransfer::GetReport) << int(TFault::Stall) << 0
                                        << int(HidStatus::CommError) << "Broken pipe";
        QTest::newRow("answer of 10 bytes") << int(TTransfer::GetReport) << int(TFault::Short) << 10
                                            << int(HidStatus::CommError) << "10 of 64 bytes";
        QTest::newRow("answer of code and echo")
            << int(TTransfer::GetReport) << int(TFault::Short) << 2 << int(HidStatus::CommError)
            << "2 of 64 bytes";
    }
    void blockReadFaults() {
        QFETCH(int, transfer);
        QFETCH(int, fault);
        QFETCH(int, arg);
        QFETCH(int, status);
        QFETCH(QString, cause);
        Model->FailNext(TTransfer(transfer), TFault(fault), arg);
        TClockBlock block;
        std::memset(&block.Eep, 0xEE, sizeof block.Eep);
        const TBlockRead read = ReadParameterBlock(*Link->Hid, block, Link->Answer);
        QCOMPARE(int(read.Outcome), int(TBlockRead::TOutcome::ReadFailed));
        QCOMPARE(int(read.Status), status);
        QVERIFY2(Link->Hid->LastError().Cause.contains(cause),
                 qPrintable(Link->Hid->LastError().Cause));
        // A stall or a short answer comes from a clock that is still there.
        QVERIFY(!Link->Hid->Dev()->Gone());
        // Nothing of a failed answer reaches the block, which a read starts
        // empty so that no earlier clock's bytes remain in it.
        QCOMPARE(BlockBytes(block.Eep), QByteArray(40, '\0'));
        // The clock is still there and the next read is whole.
        QVERIFY(ReadParameterBlock(*Link->Hid, block, Link->Answer).Ok());
    }

    // A stalled write request never reached the clock: its block is as it was.
    void stalledWriteLeavesTheClocksBlock() {
        Model->FailNext(TTransfer::SetReport, TFault::Stall);
        QCOMPARE(Clock::EepWrite(*Link->Hid, EepAddr::hour_col, TWidth::TWORD, 0x35, Link->Answer),
                 HidStatus::CommError);
        const auto working = Model->WithClock([](TFaultyClock& c) { return c.Working; });
        QCOMPARE(working, KnownBlock());
    }

    // The clock keeps answering "no answer yet" past the read's time limit.
    void answerLaterThanTheTimeLimit() {
        Model->WithClock([](TFaultyClock& c) { c.BusyForever = true; });
        Link->Answer.fill(0xEE);
        QElapsedTimer took;
        took.start();
        QCOMPARE(Clock::EepRead(*Link->Hid, 0, 8, Link->Answer), HidStatus::Timeout);
        QVERIFY(took.elapsed() >= ReadTimeout);
        QCOMPARE(Link->Answer[0], 0xEE);
        QVERIFY(Model->FeatureReads() > 1);
    }

    // An answer held back on the bus is still the answer, however long
    // the kernel waited for it.
    void answerDelayedOnTheBusIsStillTaken() {
        Model->FailNext(TTransfer::GetReport, TFault::Late, 300);
        QElapsedTimer took;
        took.start();
        QCOMPARE(Clock::EepRead(*Link->Hid, 0, 8, Link->Answer), 8);
        QVERIFY(took.elapsed() >= 300);
        QCOMPARE(FrameBytes(Link->Answer, 0, 8), BlockBytes(KnownBlock(), 0, 8));
    }

    // The cable is pulled while the clock works on a request: the exchange
    // fails, the list empties, and the clock plugged in again is listed.
    void clockVanishesMidExchangeAndComesBack_data() {
        QTest::addColumn<int>("transfer");
        QTest::newRow("as the request arrives") << int(TTransfer::SetReport);
        QTest::newRow("while the answer is polled") << int(TTransfer::GetReport);
    }
    void clockVanishesMidExchangeAndComesBack() {
        QFETCH(int, transfer);
        Model->FailNext(TTransfer(transfer), TFault::Disappear);
        QCOMPARE(Clock::EepWrite(*Link->Hid, EepAddr::hour_col, TWidth::TWORD, 0x35, Link->Answer),
                 HidStatus::CommError);
        // Told at once, before udev's notice of the removal is handled.
        QVERIFY(Link->Hid->Dev());
        QVERIFY2(Link->Hid->Dev()->Gone(), qPrintable(Link->Hid->Dev()->ErrorText()));
        QVERIFY(Link->WaitForList({}));
        QCOMPARE(Link->Hid->Dev(), nullptr);
        QCOMPARE(Clock::TimeRead(*Link->Hid, Link->Answer), HidStatus::CommError);

        QVERIFY(Replug());
        QCOMPARE(Clock::EepRead(*Link->Hid, 0, 8, Link->Answer), 8);
        // Only a request that arrived whole was carried out.
        const auto working = Model->WithClock([](TFaultyClock& c) { return c.Working; });
        QCOMPARE(working[EepAddr::hour_col],
                 TTransfer(transfer) == TTransfer::SetReport ? 0xC8 : 0x35);
    }
};

QTEST_GUILESS_MAIN(TstKernelFaults)
#include "tst_kernelfaults.moc"
