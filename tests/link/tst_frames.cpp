// Request frames as the link builds them, status texts and the clock filter.
// None of this needs a device.

#include "link/comhid.h"

#include <QByteArray>
#include <QTest>

namespace {

// Builds request frames in a TComHid that has no controller and compares the raw bytes of its
// output buffer, then checks two plain functions, ErrToStr and IsClock, against tables. A frame is
// the report id, the payload length, the command and up to 61 payload bytes, 64 in all. NewOut
// starts a frame, AddOut and ArrOut append to it, and OutPos tells where the next byte would go.
// Head copies the start of the buffer for comparison, so its count must stay within those 64
// bytes.
QByteArray Head(const TComHid& hid, int count) {
    return QByteArray(reinterpret_cast<const char*>(hid.OutBuf().data()), count);
}

// Distinct bytes, so a byte copied to the wrong place shows.
QByteArray Ramp(int count) {
    // Values start at 0x40 and rise by one. The longest ramp used here, 128 bytes, ends at 0xBF,
    // so nothing wraps or repeats.
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(0x40 + i);
    return out;
}

} // namespace

class FramesTest : public QObject {
    Q_OBJECT
private slots:
    // A stale length from the previous frame would make the clock read a
    // payload where there is none.
    void newOutAloneResetsLength() {
        // Frames are put together in the object's own buffer, so a null controller factory is
        // enough.
        TComHid hid(nullptr);
        hid.NewOut(3, 0xA2);
        // Leaves length 4 and four 0xFF bytes behind. The second NewOut has to bring the length
        // back to 0 and the position back to 3.
        hid.AddOut(TWidth::TLONG, -1);
        hid.NewOut(3, 0xA4);
        QCOMPARE(Head(hid, 3).toHex(' '), QByteArray("03 00 a4"));
        QCOMPARE(int(hid.OutPos()), 3);
    }

    // A width is the TWidth value as a number, which is also the count of bytes it adds. The
    // expected frame holds the three leading bytes too, so the length byte is checked along with
    // the payload.
    void addOutAppendsLittleEndian_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QByteArray>("frame");
        // Length 3 is the word 00 00 plus the byte 08.
        QTest::newRow("word then byte")
            << QList<int>{2, 1} << QList<int>{0, 8} << QByteArray::fromHex("0303A2000008");
        QTest::newRow("long, least significant first")
            << QList<int>{4} << QList<int>{0x1234} << QByteArray::fromHex("0304A234120000");
        // -2 is FE FF FF FF with the low byte first; a value cut to 16 bits on the way would lose
        // the upper FF FF.
        QTest::newRow("negative long keeps all four bytes")
            << QList<int>{4} << QList<int>{-2} << QByteArray::fromHex("0304A2FEFFFFFF");
        QTest::newRow("byte keeps only the low byte")
            << QList<int>{1} << QList<int>{0x1FF} << QByteArray::fromHex("0301A2FF");
        QTest::newRow("word keeps only the two low bytes")
            << QList<int>{2} << QList<int>{0x12345678} << QByteArray::fromHex("0302A27856");
        QTest::newRow("mixed widths follow one another")
            << QList<int>{1, 2, 4} << QList<int>{0x01, 0x0302, 0x07060504}
            << QByteArray::fromHex("0307A201020304050607");
    }
    // Both lists have the same length and are walked together. OutPos is compared as well, since a
    // byte appended beyond the expected frame would not show in the copied part.
    void addOutAppendsLittleEndian() {
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, values);
        QFETCH(QByteArray, frame);
        TComHid hid(nullptr);
        hid.NewOut(3, 0xA2);
        for (int i = 0; i < widths.size(); ++i)
            hid.AddOut(static_cast<TWidth>(widths[i]), values[i]);
        QCOMPARE(Head(hid, frame.size()).toHex(' '), frame.toHex(' '));
        QCOMPARE(int(hid.OutPos()), int(frame.size()));
    }

    // The frame holds 61 payload bytes; whatever does not fit is dropped and
    // the length byte must still match what was kept.
    void arrOutKeepsWhatFits_data() {
        // Room is what remains of 61 after the lead: 2 bytes of lead and 100 offered leave 59, and
        // a lead of 61 leaves 0. A negative count is treated like 0.
        QTest::addColumn<int>("lead");  // payload bytes already in the frame
        QTest::addColumn<int>("count"); // bytes offered to ArrOut
        QTest::addColumn<int>("kept");
        QTest::newRow("exact fit") << 0 << 61 << 61;
        QTest::newRow("overflow fills to byte 63") << 0 << 100 << 61;
        QTest::newRow("overflow behind an address word") << 2 << 100 << 59;
        QTest::newRow("frame already full") << 61 << 10 << 0;
        QTest::newRow("nothing offered") << 0 << 0 << 0;
        QTest::newRow("negative count adds nothing") << 0 << -5 << 0;
    }
    void arrOutKeepsWhatFits() {
        QFETCH(int, lead);
        QFETCH(int, count);
        QFETCH(int, kept);
        // Longer than the largest count offered, so the source can be read for the full 100 bytes.
        const QByteArray source = Ramp(128);
        TComHid hid(nullptr);
        hid.NewOut(3, 0xA3);
        for (int i = 0; i < lead; ++i)
            hid.AddOut(TWidth::TBYTE, 0xEE);
        // The lead is made of 0xEE, a value the ramp does not contain, so overwritten lead bytes
        // would stand out in the comparison below.
        hid.ArrOut(reinterpret_cast<const uint8_t*>(source.constData()), count);

        const int end = 3 + lead + kept;
        QCOMPARE(int(hid.OutPos()), end);
        // The length byte leaves out the three bytes before the payload: with lead 2 and 59 kept,
        // end is 64 and the length 61.
        QCOMPARE(int(hid.OutBuf()[1]), end - 3);
        QCOMPARE(Head(hid, end).mid(3, lead), QByteArray(lead, '\xEE'));
        QCOMPARE(Head(hid, end).mid(3 + lead).toHex(), source.left(kept).toHex());
    }

    // The clock goes by the length byte, so nothing clears the rest: a
    // shorter frame must leave the earlier bytes where they were.
    void bytesBehindPayloadStay() {
        const QByteArray earlier = Ramp(61);
        TComHid hid(nullptr);
        hid.NewOut(3, 0xA3);
        hid.ArrOut(reinterpret_cast<const uint8_t*>(earlier.constData()), 61);
        hid.NewOut(3, 0xA2);
        hid.AddOut(TWidth::TBYTE, 0x55);
        QCOMPARE(Head(hid, 4).toHex(' '), QByteArray("03 01 a2 55"));
        // The new payload byte replaced the first ramp byte at position 3. Positions 4 to 63 must
        // still hold the other 60, which are the ramp from index 1 on.
        QCOMPARE(Head(hid, 64).mid(4).toHex(), earlier.mid(1).toHex());
    }

    // The number is written in capital hex with at least two digits, and the brackets stay empty
    // when a status has no text. Plain byte counts go through the same function: 310 is 0x136,
    // more than one frame can carry.
    void errToStrNamesStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("success") << 0x8000 << QByteArray("0x8000 (OK)");
        QTest::newRow("clock status") << 0x80C0 << QByteArray("0x80C0 (Unknown Command)");
        QTest::newRow("zero pads to two digits") << 0 << QByteArray("0x00 (Host OK)");
        QTest::newRow("byte count has no text") << 5 << QByteArray("0x05 ()");
        QTest::newRow("gathered count, three digits") << 310 << QByteArray("0x136 ()");
        QTest::newRow("gap 0x80C6 has no text") << 0x80C6 << QByteArray("0x80C6 ()");
        QTest::newRow("gap 0x80C9 has no text") << 0x80C9 << QByteArray("0x80C9 ()");
        QTest::newRow("last clock status")
            << 0x80CB << QByteArray("0x80CB (Mode is locked by other App)");
        // 0xC000 and 0x80C4 give the same words, so the number in front is what tells host and
        // clock apart.
        QTest::newRow("host range shares clock text")
            << 0xC000 << QByteArray("0xC000 (Illegal Value/Range)");
        QTest::newRow("clock range text") << 0x80C4 << QByteArray("0x80C4 (Illegal Value/Range)");
        QTest::newRow("last host failure") << 0xF000 << QByteArray("0xF000 (Timeout)");
        QTest::newRow("unknown word, capitals") << 0xABCD << QByteArray("0xABCD ()");
    }
    void errToStrNamesStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(ErrToStr(static_cast<uint16_t>(status))), text);
    }

    // The accepted versions are 0x4780 to 0x478F, so both ends and their outer neighbours are
    // tried.
    void isClockFiltersIdentity_data() {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("clock");
        QTest::newRow("lowest version") << 0x16C0 << 0x2AA5 << 0x4780 << true;
        QTest::newRow("highest version") << 0x16C0 << 0x2AA5 << 0x478F << true;
        QTest::newRow("version above the range") << 0x16C0 << 0x2AA5 << 0x4790 << false;
        QTest::newRow("version below the range") << 0x16C0 << 0x2AA5 << 0x477F << false;
        // 0xC781 is the accepted 0x4781 with the top bit set; a check that masked this bit off
        // would let it through.
        QTest::newRow("version with a high bit set") << 0x16C0 << 0x2AA5 << 0xC781 << false;
        QTest::newRow("other vendor") << 0x16C1 << 0x2AA5 << 0x4781 << false;
        QTest::newRow("other product") << 0x16C0 << 0x2AA4 << 0x4781 << false;
        QTest::newRow("vendor and product swapped") << 0x2AA5 << 0x16C0 << 0x4781 << false;
    }
    void isClockFiltersIdentity() {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(int, version);
        QFETCH(bool, clock);
        // The columns are int, so the values are cut to the 16 bits the filter takes; those in the
        // table fit without loss.
        QCOMPARE(IsClock(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product),
                         static_cast<uint16_t>(version)),
                 clock);
    }
};

// Supplies main() with a QCoreApplication and no window system, so the tests also run without a
// display.
QTEST_GUILESS_MAIN(FramesTest)
#include "tst_frames.moc"
