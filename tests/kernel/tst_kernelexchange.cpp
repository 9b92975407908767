// The program's real backend against the USB model through the kernel:
// every exchange goes through hidapi, hidraw's feature-report ioctls, usbhid
// and vhci-hcd, and is checked against what the model received, down to the
// class requests on the wire.

#include "kernel/kernelrig.h"
#include "link/clockparams.h"
#include "support/bytes.h"
#include "support/ctlprocess.h"
#include "support/knownprofile.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

const char Serial[] = "VX-KERNEL-1";

// Spaced upper-case hex lets an expected frame be written as it reads on the wire, such as "03 03
// A2 00 00 08", and makes a failed comparison legible.
QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper();
}

} // namespace

class TstKernelExchange : public QObject {
    Q_OBJECT

    std::unique_ptr<TUsbClockModel> Model;
    // Declared after Model, so it is destroyed first, while the model it is connected to still
    // exists.
    std::unique_ptr<TKernelLink> Link;
    QTemporaryDir Work;

    // Returns copies, so the frames stay usable after WithClock has returned and later exchanges
    // do not alter them.
    std::vector<TFaultyClock::ReceivedFrame> FramesOf(uint8_t command) const {
        return Model->WithClock([command](TFaultyClock& c) { return c.FramesOf(command); });
    }

    // The tool runs as a separate process against the same plugged model, so FramesOf shows its
    // requests just as it shows those sent through Link.
    TRun Ctl(const QStringList& args) const {
        return RunProgram(QStringLiteral(VELTRIXCTL_BIN), args, Work.path());
    }

private slots:
    void initTestCase() {
        if (const QString reason = KernelSkipReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        // Fills Model and Link and returns the reason for a failure; an empty string means both
        // are ready.
        const QString failed = PlugListedClock(Serial, Model, Link);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void init() {
        // Two tests pin the clock's time. The pin is cleared before each test because
        // veltrixctlSetsTheTime needs a clock that runs.
        QVERIFY(
            ResetListedClock(Serial, *Model, *Link, [](TFaultyClock& c) { c.FixedTime.reset(); }));
    }

    // Header first, then the size the header gives; each frame reaches the
    // clock whole, as feature report 3 on the control endpoint.
    void readsTheBlockEightThenFortyBytes() {
        TClockBlock block;
        const TBlockRead read = ReadParameterBlock(*Link->Hid, block, Link->Answer);
        QVERIFY2(read.Ok(), qPrintable(read.Message));
        const auto reads = FramesOf(CmdEepRead);
        QCOMPARE(reads.size(), 2u);
        QCOMPARE(Hex(FrameBytes(reads[0].Bytes, 0, 6)), QByteArray("03 03 A2 00 00 08"));
        // The second read starts at address 0 again and asks for 0x28 = 40 bytes, so it fetches
        // the 8 header bytes once more. The second byte of a frame counts what follows the
        // command: here two address bytes and one size byte, 3.
        QCOMPARE(Hex(FrameBytes(reads[1].Bytes, 0, 6)), QByteArray("03 03 A2 00 00 28"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&block.Eep), sizeof block.Eep),
                 BlockBytes(KnownBlock(), 0, 40));

        // On the wire: SET_REPORT and GET_REPORT of feature report 3 with the
        // whole 64-byte report, its id byte first.
        int sets = 0, gets = 0;
        for (const auto& r : Model->Requests()) {
            // 0x21 is a class request to the interface, 0xA1 below is its device-to-host
            // counterpart. In the value 0x0303 the high byte is the report type, feature, and the
            // low byte the report id. Other control requests are passed over.
            if (r.RequestType == 0x21 && r.Request == 0x09) {
                ++sets;
                QCOMPARE(r.Value, 0x0303);
                QCOMPARE(r.Length, 64);
                QCOMPARE(r.Data.size(), 64);
                QCOMPARE(uint8_t(r.Data[0]), 3);
            } else if (r.RequestType == 0xA1 && r.Request == 0x01) {
                ++gets;
                QCOMPARE(r.Value, 0x0303);
                QCOMPARE(r.Length, 64);
            }
        }
        QVERIFY(sets >= 2);
        // One request may need several GET_REPORTs until its answer is ready, so the counts need
        // not be equal.
        QVERIFY(gets >= sets);
    }

    void timePollGivesTheClocksTime() {
        // Second, minute, hour, day, month, weekday, then the year with its low byte first: 0x07DF
        // is 2015, so this is 09:41:07 on Tuesday, 13.01.2015.
        const TSimClock::TimeBytes tuesday{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        Model->WithClock([&](TFaultyClock& c) { c.FixedTime = tuesday; });
        for (int poll = 0; poll < 3; ++poll) {
            const uint16_t status = Clock::TimeRead(*Link->Hid, Link->Answer);
            // A successful read returns the number of bytes received instead of a status code.
            QCOMPARE(status, 8);
            QCOMPARE(std::memcmp(Link->Answer.data(), tuesday.data(), 8), 0);
        }
        const auto polls = FramesOf(CmdTimeRead);
        QCOMPARE(polls.size(), 3u);
        QCOMPARE(Hex(FrameBytes(polls[0].Bytes, 0, 4)), QByteArray("03 01 A0 01"));
    }

    // A parameter write changes the clock's working block only; Save to
    // clock makes it permanent.
    void parameterWriteThenSaveToClock() {
        QCOMPARE(Clock::EepWrite(*Link->Hid, EepAddr::hour_col, TWidth::TWORD, 0x35, Link->Answer),
                 HidStatus::Ok);
        // The count is 4, two address bytes and the two of a TWORD. Address 0x0E is byte 14 of the
        // block, and both address and value go low byte first.
        QCOMPARE(Hex(FrameBytes(FramesOf(CmdEepWrite).at(0).Bytes, 0, 7)),
                 QByteArray("03 04 A3 0E 00 35 00"));
        // Both blocks are copied in one call, so they show the same moment.
        auto [working, permanent] =
            Model->WithClock([](TFaultyClock& c) { return std::pair(c.Working, c.Permanent); });
        QCOMPARE(Hex(BlockBytes(working, 14, 2)), QByteArray("35 00"));
        QCOMPARE(Hex(BlockBytes(permanent, 14, 2)), QByteArray("C8 00"));

        QCOMPARE(Clock::EepSave(*Link->Hid, Link->Answer), HidStatus::Ok);
        QCOMPARE(Hex(FrameBytes(FramesOf(CmdEepSave).at(0).Bytes, 0, 3)), QByteArray("03 00 A4"));
        // The earlier copy does not follow the clock, so the permanent block is fetched again
        // after the save.
        permanent = Model->WithClock([](TFaultyClock& c) { return c.Permanent; });
        QCOMPARE(Hex(BlockBytes(permanent, 14, 2)), QByteArray("35 00"));
    }

    void veltrixctlListsTheClock() {
        const TRun run = Ctl({"list"});
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.Out, QStringLiteral("%1 0x4781\n").arg(Serial));
        QCOMPARE(run.ExitCode, 0);
        const TRun json = Ctl({"list", "--json"});
        QCOMPARE(json.Out,
                 QStringLiteral(R"({"clocks":[{"changed":false,"done":"listed","name":null,)"
                                R"("ok":true,"serial":"%1","version":"0x4781"}],"command":"list",)"
                                R"("json_version":1,"ok":true})"
                                "\n")
                     .arg(Serial));
    }

    void veltrixctlReadsTheTime() {
        Model->WithClock([](TFaultyClock& c) {
            c.FixedTime = TSimClock::TimeBytes{7, 41, 9, 13, 1, 2, 0xDF, 0x07};
        });
        const TRun run = Ctl({"time"});
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.Out, QStringLiteral("09:41:07 Tuesday, 13.01.2015\n"));
        QCOMPARE(run.ExitCode, 0);
    }

    void veltrixctlSetsTheTime() {
        const TRun run = Ctl({"--serial", Serial, "set-time"});
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        const auto sets = FramesOf(CmdTimeSet);
        QCOMPARE(sets.size(), 1u);
        QCOMPARE(Hex(FrameBytes(sets[0].Bytes, 0, 3)), QByteArray("03 08 A1"));
        // The clock now runs on the PC's time.
        const qint64 apart = Model->WithClock([](TFaultyClock& c) {
            // Measured inside the callback, so both times are taken together; abs accepts a clock
            // that is ahead as well as one behind.
            return std::abs(c.Now().msecsTo(QDateTime::currentDateTime()));
        });
        QVERIFY2(apart < 3000, qPrintable(QString::number(apart)));
    }

    void veltrixctlLoadsAProfileAndSavesIt() {
        // The factory block, but with the profile's option flags: a load may
        // change only the option bits of the clock's flags.
        Model->WithClock([](TFaultyClock& c) {
            TSimClock::Block block = TSimClock::DefaultBlock();
            const TSimClock::Block known = KnownBlock();
            // Bytes 8 to 11 are the 32-bit flags; the end of the range is exclusive. The other
            // bytes keep their defaults rather than KnownBlock's values, so the comparisons below
            // test what the load wrote.
            std::copy(known.begin() + 8, known.begin() + 12, block.begin() + 8);
            c.SetBlock(block);
        });
        const QString path = Work.filePath("known.vlx");
        QVERIFY(WriteAll(path, KnownProfile));
        const TRun run = Ctl({"load-profile", path, "--save"});
        QCOMPARE(run.Err, QString());
        QCOMPARE(run.ExitCode, 0);
        const auto writes = FramesOf(CmdEepWrite);
        QCOMPARE(writes.size(), 1u);
        // The whole profile goes out in a single write at address 8: the count 0x21 is 33, two
        // address bytes and 31 data bytes, covering bytes 8 to 38 of the block.
        QCOMPARE(Hex(FrameBytes(writes[0].Bytes, 0, 5)), QByteArray("03 21 A3 08 00"));
        // Five bytes precede the data, so the first 36 bytes of the frame end exactly with the
        // 31st data byte.
        QCOMPARE(FrameBytes(writes[0].Bytes, 0, 36).mid(5), BlockBytes(KnownBlock(), 8, 31));
        QCOMPARE(FramesOf(CmdEepSave).size(), 1u);
        const auto permanent = Model->WithClock([](TFaultyClock& c) { return c.Permanent; });
        // The permanent block is compared because --save must carry the loaded values past the
        // working block.
        QCOMPARE(BlockBytes(permanent, 8, 31), BlockBytes(KnownBlock(), 8, 31));
    }
};

// No test here opens a window, so the program runs without a display; QTEST_GUILESS_MAIN still
// provides the application object for Qt's event loop.
QTEST_GUILESS_MAIN(TstKernelExchange)
#include "tst_kernelexchange.moc"
