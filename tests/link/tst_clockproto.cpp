// The clock commands as they leave the link, read back from the frames the
// simulated clock received, and the conversions the commands rely on.

#include "link/clockproto.h"
#include "link/simrig.h"

#include <QTest>

#include <cstring>
#include <functional>

namespace {

using Sender = std::function<uint16_t(TComHid&, TAnswer&)>;

} // namespace

// QTest keeps each table cell in a QVariant, so a column of Sender needs the type declared as a
// metatype. The macro specialises a Qt template and therefore stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Sender)

class ClockProtoTest : public QObject {
    Q_OBJECT
private slots:
    // The PC counts weekdays from Sunday = 1, the clock from Sunday = 0, and
    // the weekday shares its byte with the month.
    void timeSetPayload_data() {
        QTest::addColumn<QList<int>>("ymdw"); // year, month, day, day of week
        QTest::addColumn<QList<int>>("hms");
        QTest::addColumn<QByteArray>("payload");
        // Payload order is day, weekday with month, year, a zero, seconds, minutes, hours, a zero,
        // with the numbers in BCD. Tuesday is 3 on the PC and 2 on the clock; 2 shifted left by 5
        // is 0x40, and January makes it 0x41.
        QTest::newRow("Tuesday 13 Jan 2015 09:41:07")
            << QList{2015, 1, 13, 3} << QList{9, 41, 7} << QByteArray::fromHex("1341150007410900");
        QTest::newRow("Sunday 1 Mar 2015 23:59:58")
            << QList{2015, 3, 1, 1} << QList{23, 59, 58} << QByteArray::fromHex("0103150058592300");
        QTest::newRow("Saturday 31 Oct 2099 midnight")
            << QList{2099, 10, 31, 7} << QList{0, 0, 0} << QByteArray::fromHex("31D0990000000000");
        // Month 12 is 0x12 in BCD and reaches up to bit 4, directly below the weekday. Monday
        // gives 1 shifted left by 5, 0x20, so the shared byte is 0x32. A month written in binary
        // would give 0x2C.
        QTest::newRow("Monday 10 Dec 2012 noon: month 12 under the weekday bits")
            << QList{2012, 12, 10, 2} << QList{12, 0, 0} << QByteArray::fromHex("1032120000001200");
        QTest::newRow("Saturday 1 Jan 2000: year byte 00")
            << QList{2000, 1, 1, 7} << QList{0, 0, 0} << QByteArray::fromHex("01C1000000000000");
    }
    void timeSetPayload() {
        QFETCH(QList<int>, ymdw);
        QFETCH(QList<int>, hms);
        QFETCH(QByteArray, payload);
        SimRig rig;
        const TClockTime t{ymdw[0], ymdw[1], ymdw[2], ymdw[3], hms[0], hms[1], hms[2]};
        QCOMPARE(Clock::TimeSet(rig.Hid, t, rig.Answer), HidStatus::Ok);
        // Eleven bytes are the report id 03, the payload length 08, the command A1 and the eight
        // payload bytes.
        QCOMPARE(rig.LastRequest(11).toHex(' '),
                 (QByteArray::fromHex("0308A1") + payload).toHex(' '));
    }

    void toBcd_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("bcd");
        // The tens digit goes into the high four bits and the units into the low four: 59 becomes
        // 5 * 16 + 9 = 0x59. Two digits fill the byte, so 99 is the largest value it can hold.
        QTest::newRow("0") << 0 << 0x00;
        QTest::newRow("9") << 9 << 0x09;
        QTest::newRow("10") << 10 << 0x10;
        QTest::newRow("59") << 59 << 0x59;
        QTest::newRow("99") << 99 << 0x99;
    }
    void toBcd() {
        QFETCH(int, n);
        QFETCH(int, bcd);
        QCOMPARE(int(ToBcd(n)), bcd);
    }

    // 30 and 0 swap places; everything else is shifted by 30.
    void rotationMapping_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("ledOffset");
        // All rows fit one rule, (rotation + 30) modulo 60: 30 gives 60, which wraps to 0, while
        // -29 gives 1 and 29 gives 59. Rotations thus run from -29 to 30 and offsets from 0 to 59.
        QTest::newRow("30 is stored as 0") << 30 << 0;
        QTest::newRow("0 is stored as 30") << 0 << 30;
        QTest::newRow("lowest rotation") << -29 << 1;
        QTest::newRow("highest offset") << 29 << 59;
        QTest::newRow("one left of the top") << -1 << 29;
        QTest::newRow("one right of the top") << 1 << 31;
    }
    void rotationMapping() {
        QFETCH(int, rotation);
        QFETCH(int, ledOffset);
        QCOMPARE(int(RotationToLedOffset(rotation)), ledOffset);
        // Each row is also checked backwards, so changing one conversion without the other fails
        // here.
        QCOMPARE(LedOffsetToRotation(static_cast<uint8_t>(ledOffset)), rotation);
    }

    // The frame bytes each command puts on the wire, up to the end of its
    // payload, and the status the default simulated clock gives it.
    void commandFrames_data() {
        QTest::addColumn<Sender>("send");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("status");
        const TSimClock::Block block = TSimClock::DefaultBlock();

        QTest::newRow("time read")
            << Sender([](TComHid& h, TAnswer& a) { return Clock::TimeRead(h, a); })
            << QByteArray::fromHex("0301A001") << 8;
        // A read carries three payload bytes: the address in two bytes, low byte first, then the
        // count.
        QTest::newRow("header read")
            << Sender([](TComHid& h, TAnswer& a) { return Clock::EepRead(h, 0, 8, a); })
            << QByteArray::fromHex("0303A2000008") << 8;
        QTest::newRow("whole block read, eep_size 40")
            << Sender([](TComHid& h, TAnswer& a) { return Clock::EepRead(h, 0, 40, a); })
            << QByteArray::fromHex("0303A2000028") << 40;
        // 0x0108 goes out as 08 01, which shows the byte order that address 0 cannot. The clock
        // refuses this read, and its status byte 0xC4 comes back as 0x80C4.
        QTest::newRow("read with a high address byte")
            << Sender([](TComHid& h, TAnswer& a) { return Clock::EepRead(h, 0x0108, 1, a); })
            << QByteArray::fromHex("0303A2080101") << 0x80C4;
        // The length of a write counts the two address bytes as well as the data: 2 + 4 = 6. The
        // value also goes low byte first, so 0x8000007E becomes 7E 00 00 80.
        QTest::newRow("flags write, four bytes") << Sender([](TComHid& h, TAnswer& a) {
            return Clock::EepWrite(h, EepAddr::clk_flags, TWidth::TLONG, 0x8000007E, a);
        }) << QByteArray::fromHex("0306A308007E000080")
                                                 << 0x8000;
        QTest::newRow("colour write, two bytes") << Sender([](TComHid& h, TAnswer& a) {
            return Clock::EepWrite(h, EepAddr::hour_col, TWidth::TWORD, 0x4F, a);
        }) << QByteArray::fromHex("0304A30E004F00")
                                                 << 0x8000;
        QTest::newRow("rotation -29 as one byte") << Sender([](TComHid& h, TAnswer& a) {
            return Clock::EepWrite(h, EepAddr::led_offset, TWidth::TBYTE, RotationToLedOffset(-29),
                                   a);
        }) << QByteArray::fromHex("0303A3190001") << 0x8000;
        QTest::newRow("minute effect 2.5 s") << Sender([](TComHid& h, TAnswer& a) {
            return Clock::EepWrite(h, EepAddr::minute_time, TWidth::TWORD, 250, a);
        }) << QByteArray::fromHex("0304A31E00FA00")
                                             << 0x8000;
        // The lambda holds its own copy of the block because it runs after this data function has
        // returned. The length byte 0x21 is 33, two address bytes plus 31 data bytes.
        QTest::newRow("editable range, 31 bytes") << Sender([block](TComHid& h, TAnswer& a) {
            return Clock::EepWriteBytes(h, EepAddr::EditableFirst, &block[EepAddr::EditableFirst],
                                        EepAddr::EditableCount, a);
        }) << QByteArray::fromHex("0321A30800") + BlockBytes(block, 8, 31)
                                                  << 0x8000;
        QTest::newRow("save") << Sender([](TComHid& h, TAnswer& a) { return Clock::EepSave(h, a); })
                              << QByteArray::fromHex("0300A4") << 0x8000;
    }
    void commandFrames() {
        QFETCH(Sender, send);
        QFETCH(QByteArray, frame);
        QFETCH(int, status);
        SimRig rig;
        // A long earlier frame leaves bytes behind; the length byte must
        // still describe the new payload alone.
        rig.Clock->Recording = false;
        // With the report id, length and command in front, 61 filler bytes make a full 64-byte
        // frame. It is sent with recording off, so the count of received frames below covers the
        // tested command alone.
        std::array<uint8_t, 61> filler;
        filler.fill(0xEE);
        rig.Hid.NewOut(ClockReportId, 0x00);
        rig.Hid.ArrOut(filler.data(), 61);
        rig.Hid.HidAction(rig.Answer, 100);
        rig.Clock->Recording = true;

        QCOMPARE(int(send(rig.Hid, rig.Answer)), status);
        QCOMPARE(rig.Clock->Received.size(), std::size_t{1});
        // Only the bytes up to the end of the expected payload are compared; what follows them in
        // the frame is left open.
        QCOMPARE(rig.LastRequest(frame.size()).toHex(' '), frame.toHex(' '));
    }

    // Commands with data fail on 0x8000; commands without data fail on a count.
    void successTests_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dataOk");
        QTest::addColumn<bool>("writeOk");
        QTest::newRow("one byte") << 1 << true << false;
        QTest::newRow("eight bytes") << 8 << true << false;
        // The status of a gathered answer is the total sent, which may exceed the 256 bytes an
        // answer buffer holds, and it still counts as data.
        QTest::newRow("gathered answer") << 310 << true << false;
        QTest::newRow("largest count") << 0x0FFF << true << false;
        QTest::newRow("first failure word") << 0x1000 << false << false;
        QTest::newRow("done without data") << 0x8000 << false << true;
        // A clock status has the 0x8000 bit set too, so WriteOk must compare the whole word;
        // testing that bit alone would take a refusal for success.
        QTest::newRow("clock status") << 0x80C4 << false << false;
        QTest::newRow("host failure") << 0xE000 << false << false;
    }
    void successTests() {
        QFETCH(int, status);
        QFETCH(bool, dataOk);
        QFETCH(bool, writeOk);
        QCOMPARE(DataOk(static_cast<uint16_t>(status)), dataOk);
        QCOMPARE(WriteOk(static_cast<uint16_t>(status)), writeOk);
    }

    // The record must line up with the block as the clock sends it: a field
    // out of place reads a neighbour's bytes.
    void blockReadFillsTeep() {
        SimRig rig;
        // QCOMPARE leaves the test function on a mismatch, so the copy below runs only when a full
        // record has arrived.
        QCOMPARE(int(Clock::EepRead(rig.Hid, 0, sizeof(Teep), rig.Answer)), int(sizeof(Teep)));
        Teep eep;
        std::memcpy(&eep, rig.Answer.data(), sizeof eep);
        QCOMPARE(uint32_t(eep.SysId), EepSignature);
        QCOMPARE(int(eep.eep_version), int(EepVersion));
        QCOMPARE(int(eep.eep_size), 40);
        // These values come from the simulated clock's default block. Fields from the start to the
        // end of the record are sampled, so a shift that begins partway through still shows.
        QCOMPARE(int(eep.hour_col), 0x0F);
        QCOMPARE(int(eep.disp_15_col), 0xCF);
        QCOMPARE(int(eep.minute_time), 150);
        QCOMPARE(int(eep.normal_level), 80);
        QCOMPARE(int(eep.effect_level), 100);
        // A rotation of 30 means the stored byte is 0.
        QCOMPARE(LedOffsetToRotation(eep.led_offset), 30);
    }
};

// Supplies a main with a QCoreApplication, which SimRig needs to process the controller's start-up
// notice.
QTEST_GUILESS_MAIN(ClockProtoTest)
#include "tst_clockproto.moc"
