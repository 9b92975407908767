// The simulated clock as a client sees it: its block, its time, its own
// status codes and the misbehaviour tests ask of it. Other tests trust it to
// act like a clock, so its faults would hide theirs.

#include "common/fullfolder.h"
#include "common/specialfiles.h"
#include "link/clockproto.h"
#include "link/simrig.h"
#include "support/fakehid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using Setup = std::function<void(TFaultyClock&)>;

// A block whose every byte differs from the default one.
TSimClock::Block OddBlock() {
    // With 40 bytes the values run from 0x81 at offset 0 to 0xF6 at offset 39 without wrapping. No
    // two are equal, so a read from a wrong address or in a wrong order shows in the comparison.
    TSimClock::Block b;
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(0x81 + 3 * i);
    return b;
}

// Asks the clock itself, without the link, so one call is exactly one poll. The report id goes in
// as byte 0 and the answer overwrites the same frame: byte 0 then holds the busy flag and length,
// byte 1 the command's echo, and the data starts at byte 2.
TSimClock::Frame Poll(TSimClock& clock) {
    TSimClock::Frame f{};
    f[0] = ClockReportId;
    clock.AnswerFeature(f.data(), f.size());
    return f;
}

// The hex is the report id, the payload length, the command and the payload. "0303A2000008" is
// report 3 with three payload bytes for command 0xA2: address 0, low byte first, and count 8.
bool Send(TSimClock& clock, const char* hex) {
    const auto f = RawFrame(QByteArray::fromHex(hex));
    return clock.ReceiveFeature(f.data(), f.size());
}

// The answer holds second, minute, hour, day, month, weekday and the year with its low byte first:
// DF 07 gives 0x07DF, 2015. The weekday in byte 5 is left out here, so tests that care compare it
// themselves. Fields that make no date or time give an invalid QDateTime.
QDateTime ReadTime(const TAnswer& a) {
    return QDateTime(QDate(a[6] | a[7] << 8, a[4], a[3]), QTime(a[2], a[1], a[0]));
}

// A check that fails here marks the test as failed but returns from this helper only. A caller
// that must not go on has to ask QTest::currentTestFailed() afterwards. The file is closed on
// return, so its bytes can be read by then.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(qint64(file.write(bytes)), qint64(bytes.size()));
}

// A file that is missing or cannot be opened reads as empty, so only a comparison with expected
// content proves that the file is there.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets a test table carry the std::function as a column value and QFETCH take it out again. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class SimClockTest : public QObject {
    Q_OBJECT
private slots:
    // Reads come from the working copy, the one the clock shows.
    void eepReadReturnsWorkingCopy_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::newRow("header") << 0 << 8;
        QTest::newRow("whole block") << 0 << 40;
        QTest::newRow("minute_time") << 30 << 2;
        // 8 + 31 ends at offset 38: the header takes offsets 0 to 7 before the range, and Check
        // follows it at 39.
        QTest::newRow("editable range") << 8 << 31;
        QTest::newRow("Check byte alone") << 39 << 1;
    }
    void eepReadReturnsWorkingCopy() {
        QFETCH(int, address);
        QFETCH(int, count);
        SimRig rig;
        // Only the working copy is changed. The permanent one keeps the default block, which
        // differs in every byte, so an answer taken from there cannot pass.
        rig.Clock->Working = OddBlock();
        // A read returns the number of bytes it got, or else a status word. Status words start at
        // 0x8000, so they cannot be mistaken for a count of at most 40.
        QCOMPARE(int(Clock::EepRead(rig.Hid, address, count, rig.Answer)), count);
        QCOMPARE(rig.AnswerBytes(count).toHex(' '),
                 BlockBytes(OddBlock(), address, count).toHex(' '));
    }

    // A write must not reach the permanent copy before a save does.
    void writeChangesWorkingSaveMakesPermanent() {
        SimRig rig;
        const auto original = TSimClock::DefaultBlock();
        QCOMPARE(Clock::EepWrite(rig.Hid, EepAddr::minute_time, TWidth::TWORD, 250, rig.Answer),
                 HidStatus::Ok);
        // 250 is 0x00FA and goes out low byte first: FA at offset 30, 00 at 31. Starting from the
        // whole original block also proves that no neighbouring byte moved.
        auto expected = original;
        expected[30] = 0xFA;
        expected[31] = 0x00;
        QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '), BlockBytes(expected).toHex(' '));
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), BlockBytes(original).toHex(' '));
        QCOMPARE(int(Clock::EepRead(rig.Hid, 30, 2, rig.Answer)), 2);
        QCOMPARE(rig.AnswerBytes(2).toHex(), QByteArray("fa00"));

        const auto run = OddBlock();
        QCOMPARE(Clock::EepWriteBytes(rig.Hid, 8, &run[8], 31, rig.Answer), HidStatus::Ok);
        // The run covers offsets 8 to 38 and so replaces the minute_time written above, which is
        // why the expectation starts again from the original. The header and Check keep their
        // default bytes.
        expected = original;
        std::copy(run.begin() + 8, run.begin() + 39, expected.begin() + 8);
        QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '), BlockBytes(expected).toHex(' '));
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), BlockBytes(original).toHex(' '));

        // The permanent copy still equals the default block here, so both earlier writes can reach
        // it only through this save.
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer), HidStatus::Ok);
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), BlockBytes(expected).toHex(' '));
    }

    // Set in packed BCD with a Sunday-based weekday, read back as plain
    // numbers with a Monday-based one.
    void timeSetThenRead_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<int>("pcWeekday");    // 1 = Sunday
        QTest::addColumn<int>("clockWeekday"); // 1 = Monday
        QTest::newRow("Tuesday") << QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7)) << 3 << 2;
        // Sunday is where the two numberings part most: 1 for the PC, 7 for the clock. The time
        // leaves one second before midnight, so any reading the test accepts still falls on the
        // same day.
        QTest::newRow("Sunday, before midnight")
            << QDateTime(QDate(2015, 3, 1), QTime(23, 59, 58)) << 1 << 7;
        QTest::newRow("Saturday 2099") << QDateTime(QDate(2099, 10, 31), QTime(0, 0, 0)) << 7 << 6;
        QTest::newRow("Monday, leap year")
            << QDateTime(QDate(2000, 2, 28), QTime(12, 30, 0)) << 2 << 1;
    }
    void timeSetThenRead() {
        QFETCH(QDateTime, when);
        QFETCH(int, pcWeekday);
        QFETCH(int, clockWeekday);
        SimRig rig;
        const TClockTime t{when.date().year(), when.date().month(),  when.date().day(),   pcWeekday,
                           when.time().hour(), when.time().minute(), when.time().second()};
        QCOMPARE(Clock::TimeSet(rig.Hid, t, rig.Answer), HidStatus::Ok);
        QCOMPARE(int(Clock::TimeRead(rig.Hid, rig.Answer)), 8);
        const QDateTime read = ReadTime(rig.Answer);
        QVERIFY2(read.isValid(), qPrintable(rig.AnswerBytes(8).toHex(' ')));
        // The clock runs on between set and read, so the reading may be up to one second later,
        // but not earlier.
        const qint64 moved = when.secsTo(read);
        QVERIFY2(moved >= 0 && moved <= 1, qPrintable(read.toString(Qt::ISODate)));
        QCOMPARE(int(rig.Answer[5]), clockWeekday);
    }

    void freshClockRunsOnHostTime() {
        SimRig rig;
        QCOMPARE(int(Clock::TimeRead(rig.Hid, rig.Answer)), 8);
        const QDateTime read = ReadTime(rig.Answer);
        // The host's time is taken after the read, so a small difference is normal. The weekday
        // below is checked against the date the clock gave, not against today's, so midnight
        // passing in between does no harm.
        QVERIFY2(std::abs(read.secsTo(QDateTime::currentDateTime())) <= 2,
                 qPrintable(read.toString(Qt::ISODate)));
        QCOMPARE(int(rig.Answer[5]), read.date().dayOfWeek());
    }

    // A wall clock counts on from the time it was given: when the PC's local
    // time jumps (a daylight-saving change, here a new zone), the clock keeps
    // its time until it is set again.
    void clockKeepsItsTimeWhenThePcZoneMoves() {
        // The zone belongs to the whole process and would shift local time in later tests, so the
        // old value is kept to be put back. An unset variable gives a null array here and is unset
        // again rather than set to an empty value.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "UTC0");
        SimRig rig;
        const TClockTime t{2015, 3, 29, 1, 1, 59, 0};
        QCOMPARE(Clock::TimeSet(rig.Hid, t, rig.Answer), HidStatus::Ok);
        // In a POSIX zone string a minus sign means east of UTC. A clock that followed the PC's
        // local time would now answer 3:59 instead of 1:59, which is 7200 seconds off.
        qputenv("TZ", "CEST-2"); // two hours ahead
        QCOMPARE(int(Clock::TimeRead(rig.Hid, rig.Answer)), 8);
        const QDateTime read = ReadTime(rig.Answer);
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        const qint64 moved = QDateTime(QDate(2015, 3, 29), QTime(1, 59, 0)).secsTo(read);
        QVERIFY2(moved >= 0 && moved <= 1, qPrintable(read.toString(Qt::ISODate)));
    }

    // The clock's own refusals; a refused command must leave both copies of
    // the block alone.
    void clockStatusCodes_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        // The payload is given without its length and command. The status is the clock's own code
        // with 0x8000 added: C0 for an unknown command, C2 for a wrong payload length, C4 for a
        // value it does not accept.
        const auto row = [](const char* name, int command, const char* payload, int status) {
            QTest::newRow(name) << command << QByteArray::fromHex(payload) << status;
        };
        // The commands run from 0xA0 to 0xA4, so these two rows are the nearest values on either
        // side.
        row("unknown command above the set", 0xA5, "", 0x80C0);
        row("unknown command below the set", 0x9F, "", 0x80C0);
        row("time read without its byte", 0xA0, "", 0x80C2);
        row("time read with two bytes", 0xA0, "0101", 0x80C2);
        row("time set with seven bytes", 0xA1, "13411500074109", 0x80C2);
        row("eep read without count", 0xA2, "0000", 0x80C2);
        row("eep read with a stray byte", 0xA2, "00000800", 0x80C2);
        // A write needs at least one data byte after its two address bytes. An address alone is
        // therefore a wrong length, not an empty write.
        row("eep write of an address only", 0xA3, "0800", 0x80C2);
        row("save with a payload", 0xA4, "00", 0x80C2);
        // The second is the fifth payload byte, and 0x0A has a low digit of ten. In the next row
        // every number is possible by itself, and only the date as a whole is refused.
        row("time set, second not BCD", 0xA1, "134115000A410900", 0x80C4);
        row("time set, 30 February", 0xA1, "3002150000000000", 0x80C4);
        row("time set, hour 24", 0xA1, "1301150000002400", 0x80C4);
        row("time set, month 0", 0xA1, "0100150000000000", 0x80C4);
        row("eep read of no bytes", 0xA2, "000000", 0x80C4);
        // 0x27 is 39, the last offset, so two bytes from there would end one past the block. One
        // byte from the same address is allowed. Address 0x28 in the next row is 40, already
        // behind the block.
        row("eep read past the end", 0xA2, "270002", 0x80C4);
        row("eep read behind the block", 0xA2, "280001", 0x80C4);
        // The address bytes 00 01 mean 0x0100. A clock that dropped the high byte would take this
        // for a read of address 0 and answer it.
        row("eep read, address high byte", 0xA2, "000101", 0x80C4);
        row("eep write into the header", 0xA3, "070001", 0x80C4);
        row("eep write of the signature", 0xA3, "0000454C", 0x80C4);
        // The write starts at 38, which is editable, and its second byte would land on Check. It
        // has to be refused whole: the test also compares the working block, so storing just the
        // first byte would fail.
        row("eep write reaching Check", 0xA3, "26000102", 0x80C4);
        row("eep write of Check", 0xA3, "270000", 0x80C4);
        row("eep write, address high byte", 0xA3, "080101", 0x80C4);
        row("eep write of the first editable byte", 0xA3, "080055", 0x8000);
        row("eep write of the last editable byte", 0xA3, "260055", 0x8000);
    }
    void clockStatusCodes() {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        SimRig rig;
        // The request is put together from raw pieces because the typed calls have no way to send
        // an unknown command or a payload of the wrong length.
        rig.Hid.NewOut(ClockReportId, static_cast<uint8_t>(command));
        rig.Hid.ArrOut(reinterpret_cast<const uint8_t*>(payload.constData()),
                       static_cast<int32_t>(payload.size()));
        QCOMPARE(int(rig.Hid.HidAction(rig.Answer, WriteTimeout)), status);
        const auto original = BlockBytes(TSimClock::DefaultBlock()).toHex(' ');
        // The permanent copy is compared in every row, since an accepted write is not a save. The
        // working copy is compared for refused commands only.
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), original);
        if (status != HidStatus::Ok) QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '), original);
    }

    // A picture of the clock follows OnChanged: it must come after every
    // change of the working block or the time, and only then.
    void onChangedWhenFaceChanges_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("calls");
        const auto row = [](const char* name, int command, const char* payload, int calls) {
            QTest::newRow(name) << command << QByteArray::fromHex(payload) << calls;
        };
        row("field write", 0xA3, "0E000F00", 1);
        // One command gives one call, however many bytes it changes.
        row("editable range write", 0xA3,
            "0800"
            "00000000000000000000000000000000000000000000000000000000000000",
            1);
        row("time set", 0xA1, "1341150007410900", 1);
        row("time read", 0xA0, "01", 0);
        row("eep read", 0xA2, "000028", 0);
        row("save", 0xA4, "", 0);
        row("refused write", 0xA3, "070001", 0);
        row("refused time set", 0xA1, "134115000A410900", 0);
    }
    void onChangedWhenFaceChanges() {
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(int, calls);
        SimRig rig;
        int called = 0;
        // The callback is attached once the rig stands, so only the command below is counted. The
        // command's result is dropped: refused rows are meant to fail.
        rig.Clock->OnChanged = [&called] { ++called; };
        rig.Hid.NewOut(ClockReportId, static_cast<uint8_t>(command));
        rig.Hid.ArrOut(reinterpret_cast<const uint8_t*>(payload.constData()),
                       static_cast<int32_t>(payload.size()));
        rig.Hid.HidAction(rig.Answer, WriteTimeout);
        QCOMPARE(called, calls);
    }
    void onChangedWhenBlockSet() {
        TSimClock clock("VX-0001");
        int called = 0;
        clock.OnChanged = [&called] { ++called; };
        clock.SetBlock(OddBlock());
        QCOMPARE(called, 1);
    }

    // Busy answers must carry the new command's echo, count per command and
    // give way to the real answer.
    void busyPollsPrecedeAnswer_data() {
        QTest::addColumn<int>("polls");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void busyPollsPrecedeAnswer() {
        QFETCH(int, polls);
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("VX-0001");
        bus.Attach(clock);
        clock->BusyPolls = polls;
        // A save without payload, then a read with one. The second command has to show the full
        // number of busy polls again, which it would not if the count were used up by the first.
        for (const char* request : {"0300A4", "0303A2000008"}) {
            QVERIFY(Send(*clock, request));
            const uint8_t command = QByteArray::fromHex(request).at(2);
            for (int i = 0; i < polls; ++i) {
                const auto f = Poll(*clock);
                // 0x40 with a length of zero is a busy frame. The same bit with a length above
                // zero marks a frame of data with more to follow.
                QCOMPARE(int(f[0]), 0x40);
                QCOMPARE(f[1], command);
            }
            const auto f = Poll(*clock);
            QVERIFY2(f[0] != 0x40, request);
            QCOMPARE(f[1], command);
        }
    }

    // Splitting happens at the device, so the link must see continuation
    // frames of the given size and a final frame with the rest.
    void continuationChunkSplitsFrames() {
        TSimBus bus;
        auto clock = std::make_shared<TFaultyClock>("VX-0001");
        bus.Attach(clock);
        clock->Working = OddBlock();
        clock->ContinuationChunk = 16;
        QVERIFY(Send(*clock, "0303A2000028"));
        QByteArray data;
        // 40 bytes in chunks of 16 make 16 + 16 + 8. The first two frames are 0x40 | 16 = 0x50,
        // and the last is its bare length, 0x08. Masking with 0x3F leaves the length: 0x50 & 0x3F
        // = 16.
        for (int expected : {0x50, 0x50, 0x08}) {
            const auto f = Poll(*clock);
            QCOMPARE(int(f[0]), expected);
            data += QByteArray(reinterpret_cast<const char*>(&f[2]), expected & 0x3F);
        }
        QCOMPARE(data.toHex(' '), BlockBytes(OddBlock()).toHex(' '));
    }

    void continuationChunksGatherThroughLink_data() {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("busy");
        // Chunk 0 means no splitting. The rows below include chunks that divide 40 evenly, where
        // the final frame is as full as the others, and chunks that leave a rest, such as 39,
        // where the final frame carries a single byte.
        QTest::newRow("single frame after busy polls") << 0 << 3;
        QTest::newRow("chunk 1, forty frames") << 1 << 0;
        QTest::newRow("chunk 4, ten frames") << 4 << 0;
        QTest::newRow("chunk 5, eight frames") << 5 << 0;
        QTest::newRow("chunk 7") << 7 << 0;
        QTest::newRow("chunk 20, rest fills the final frame") << 20 << 0;
        QTest::newRow("chunk 39") << 39 << 0;
        QTest::newRow("chunk 40, one frame") << 40 << 0;
        QTest::newRow("chunk above a frame") << 100 << 0;
        QTest::newRow("chunk 7 with busy polls") << 7 << 2;
    }
    void continuationChunksGatherThroughLink() {
        QFETCH(int, chunk);
        QFETCH(int, busy);
        SimRig rig;
        // Forty frames take 80 ms of the read's 100: on a busy machine real
        // time would decide the outcome, not the link.
        TStepPollClock time;
        rig.Hid.SetPollClock(&time);
        rig.Clock->Working = OddBlock();
        rig.Clock->ContinuationChunk = chunk;
        rig.Clock->BusyPolls = busy;
        QCOMPARE(int(Clock::EepRead(rig.Hid, 0, 40, rig.Answer)), 40);
        QCOMPARE(rig.AnswerBytes(40).toHex(' '), BlockBytes(OddBlock()).toHex(' '));
    }

    void permanentFileLoadedAndSaved() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("eep.bin");
        auto stored = TSimClock::DefaultBlock();
        stored[30] = 0xE7; // minute_time 999
        stored[31] = 0x03;
        // Offset 39 is Check. It has to come back as stored, and after the save below the file
        // still holds 0x77, so a save does not work it out anew.
        stored[39] = 0x77;
        WriteFile(path, BlockBytes(stored));
        if (QTest::currentTestFailed()) return;

        SimRig rig;
        // Loads the file into both copies at once, so reads answer the stored block without any
        // save.
        rig.Clock->KeepPermanentIn(path);
        QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '), BlockBytes(stored).toHex(' '));
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), BlockBytes(stored).toHex(' '));
        QCOMPARE(int(Clock::EepRead(rig.Hid, 0, 40, rig.Answer)), 40);
        QCOMPARE(rig.AnswerBytes(40).toHex(' '), BlockBytes(stored).toHex(' '));

        QCOMPARE(Clock::EepWrite(rig.Hid, EepAddr::normal_level, TWidth::TBYTE, 42, rig.Answer),
                 HidStatus::Ok);
        // A write alone leaves the file untouched. The save brings it up to date, and then only
        // offset 37, normal_level, differs.
        QCOMPARE(ReadFile(path).toHex(' '), BlockBytes(stored).toHex(' '));
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer), HidStatus::Ok);
        stored[37] = 42;
        QCOMPARE(ReadFile(path).toHex(' '), BlockBytes(stored).toHex(' '));
    }

    void permanentFileCreatedOnFirstSave() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("eep.bin");
        SimRig rig;
        rig.Clock->KeepPermanentIn(path);
        // A path with no file yet is no error: both start and first save use the default block,
        // and the save makes the file.
        QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '),
                 BlockBytes(TSimClock::DefaultBlock()).toHex(' '));
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer), HidStatus::Ok);
        QCOMPARE(ReadFile(path).toHex(' '), BlockBytes(TSimClock::DefaultBlock()).toHex(' '));
    }

    void permanentFileOfOtherSizeSetAside_data() {
        QTest::addColumn<int>("size");
        // An empty file is not treated like a missing one: it exists, so it is moved aside like
        // the other wrong sizes.
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte short") << 39;
        QTest::newRow("one byte over") << 41;
        QTest::newRow("two blocks") << 80;
    }
    // A file that is no block of this clock starts it from the factory
    // values, and is kept aside whole instead of being overwritten by the
    // next save.
    void permanentFileOfOtherSizeSetAside() {
        QFETCH(int, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("eep.bin");
        QByteArray bytes;
        // Whole blocks are added until there are enough bytes and the surplus is cut off, so 41
        // bytes are one block and the first byte of a second. For size 0 the loop does not run.
        while (bytes.size() < size)
            bytes += BlockBytes(OddBlock());
        bytes.truncate(size);
        WriteFile(path, bytes);
        // With this name already taken, the file has to go to ".bad.1", and the earlier one must
        // survive.
        WriteFile(path + ".bad", "an earlier one");
        if (QTest::currentTestFailed()) return;
        SimRig rig;
        // The expected warning has to be announced before the call that gives it. If it never
        // comes, the test fails.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("eep.bin is not a parameter block.*eep.bin.bad.1"));
        const QString notice = rig.Clock->KeepPermanentIn(path);
        QCOMPARE(notice, path + " is not a parameter block of 40 bytes; it was moved to " + path +
                             ".bad.1 and the simulated clock starts from the factory values");
        const auto original = BlockBytes(TSimClock::DefaultBlock()).toHex(' ');
        QCOMPARE(BlockBytes(rig.Clock->Working).toHex(' '), original);
        QCOMPARE(BlockBytes(rig.Clock->Permanent).toHex(' '), original);
        QVERIFY(ReadFile(path + ".bad.1") == bytes);
        QVERIFY(ReadFile(path + ".bad") == "an earlier one");
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer), HidStatus::Ok);
        QCOMPARE(ReadFile(path).toHex(' '), original);
        QVERIFY(ReadFile(path + ".bad.1") == bytes);
    }

    // Two programs on one simulated clock (the window and veltrixctl): the
    // window's save put back the brightness it had read before veltrixctl
    // saved 11, as each kept a copy of its own. A real clock keeps 11.
    void twoProgramsSeeOneClock() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("SIM0001.eep");
        // Two separate rigs, each with its own clock object and its own copies in memory. The file
        // is all they share.
        SimRig window("SIM0001"), ctl("SIM0001");
        window.Clock->KeepPermanentIn(path);
        QCOMPARE(int(Clock::EepRead(window.Hid, 0, 40, window.Answer)), 40);
        QCOMPARE(uint8_t(window.AnswerBytes(40)[EepAddr::normal_level]),
                 TSimClock::DefaultBlock().normal_level);

        ctl.Clock->KeepPermanentIn(path);
        QCOMPARE(Clock::EepWrite(ctl.Hid, EepAddr::normal_level, TWidth::TBYTE, 11, ctl.Answer),
                 HidStatus::Ok);
        QCOMPARE(Clock::EepSave(ctl.Hid, ctl.Answer), HidStatus::Ok);

        // A block read now answers what the other program saved.
        QCOMPARE(int(Clock::EepRead(window.Hid, 0, 40, window.Answer)), 40);
        QCOMPARE(int(uint8_t(window.AnswerBytes(40)[EepAddr::normal_level])), 11);
        // Mirror ticked in the window, then "Save to clock".
        const uint32_t flags = TSimClock::DefaultBlock().clk_flags ^ ClkFlag::Mirror;
        QCOMPARE(
            Clock::EepWrite(window.Hid, EepAddr::clk_flags, TWidth::TLONG, flags, window.Answer),
            HidStatus::Ok);
        // A save writes the whole block, not just the changed flags. The level of 11 therefore
        // survives only because the window's working copy took it over from the file first.
        QCOMPARE(Clock::EepSave(window.Hid, window.Answer), HidStatus::Ok);
        Teep kept{};
        const QByteArray file = ReadFile(path);
        // The size is checked before the copy, so memcpy does not read past the end of a short
        // file.
        QCOMPARE(file.size(), qsizetype(sizeof kept));
        std::memcpy(&kept, file.constData(), sizeof kept);
        QCOMPARE(int(kept.normal_level), 11);
        QCOMPARE(kept.clk_flags, flags);
    }

    void permanentFileThatCannotBeWritten_data() {
        QTest::addColumn<QString>("kind"); // what stands where the block belongs
        QTest::newRow("folder") << "folder";
        for (const QString& kind : TSpecialFile::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // A folder where SIM0001.eep belongs made "Save to clock" look
    // successful while nothing was kept; the warning went to stderr only.
    void permanentFileThatCannotBeWritten() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("SIM0001.eep");
        // Held outside the branch so that the special file lasts until the end of the test. For a
        // folder it stays empty.
        std::optional<TSpecialFile> special;
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            special.emplace(kind, path);
            if (!special->Problem.isEmpty()) QSKIP(qPrintable(special->Problem));
        }
        // Compared again at the end: a save that put a regular file in place of what stood there
        // would show as a changed type.
        const mode_t type = TSpecialFile::TypeAt(path);
        SimRig rig("SIM0001");
        // Two warnings are expected at two moments: this one when the path is given, the other
        // when a save is tried. Giving the path does not fail by itself; the save does.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("will not save over it"));
        rig.Clock->KeepPermanentIn(path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot keep the parameter block"));
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer),
                 HidStatus::OfClock(ClockCode::ExecutionFailed));
        QCOMPARE(rig.Hid.LastError().Cause,
                 "the clock answers with status 0xC7: cannot keep the parameter block in " + path +
                     ": not a regular file");
        QCOMPARE(TSpecialFile::TypeAt(path), type);
    }

    // A save the disk cannot hold fails as the clock reports a failed
    // command, and the block kept before stays whole.
    void permanentFileOnAFullDisk_data() {
        QTest::addColumn<TFullFolder::TKind>("kind");
        QTest::newRow("full tmpfs") << TFullFolder::TKind::FullTmpfs;
        QTest::newRow("file size limit") << TFullFolder::TKind::SizeLimit;
    }
    void permanentFileOnAFullDisk() {
        QFETCH(TFullFolder::TKind, kind);
        TFullFolder folder(kind);
        if (!folder.Problem.isEmpty()) QSKIP(qPrintable(folder.Problem));
        const QString path = folder.FilePath("SIM0001.eep");
        const QByteArray kept = BlockBytes(OddBlock());
        WriteFile(path, kept);
        SimRig rig;
        rig.Clock->KeepPermanentIn(path);
        // The folder is filled only after the old block was written and loaded, as both need to
        // succeed. The write that follows changes memory alone and still works on a full disk.
        QVERIFY(folder.Fill());
        QCOMPARE(Clock::EepWrite(rig.Hid, EepAddr::normal_level, TWidth::TBYTE, 42, rig.Answer),
                 HidStatus::Ok);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot keep the parameter block"));
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer),
                 HidStatus::OfClock(ClockCode::ExecutionFailed));
        QVERIFY(ReadFile(path) == kept);
        // The status word alone said nothing of the disk.
        const QString cause = rig.Hid.LastError().Cause;
        QVERIFY2(cause.startsWith("the clock answers with status 0xC7: cannot keep the parameter "
                                  "block in " +
                                  path + ": "),
                 qPrintable(cause));
        // Skips the path and the ": " after it. Something must follow, namely the reason the file
        // could not be written.
        QVERIFY2(cause.size() > cause.indexOf(path) + path.size() + 2, qPrintable(cause));
        // A later refusal does not carry that cause along.
        QCOMPARE(Clock::EepWrite(rig.Hid, 2, TWidth::TBYTE, 1, rig.Answer),
                 HidStatus::OfClock(ClockCode::IllegalValue));
        QCOMPARE(rig.Hid.LastError().Cause, QString("the clock answers with status 0xC4"));
    }

    // A fixed time must win over a time set earlier.
    void fixedTimeAnswersTimeRead() {
        SimRig rig;
        QCOMPARE(Clock::TimeSet(rig.Hid, {2015, 1, 13, 3, 9, 41, 7}, rig.Answer), HidStatus::Ok);
        // 31 December 2015, 23:58:59, in the order of a time answer: 4 is Thursday counted from
        // Monday, and DF 07 is the year.
        rig.Clock->FixedTime = std::array<uint8_t, 8>{59, 58, 23, 31, 12, 4, 0xDF, 0x07};
        QCOMPARE(int(Clock::TimeRead(rig.Hid, rig.Answer)), 8);
        QCOMPARE(rig.AnswerBytes(8).toHex(' '), QByteArray("3b 3a 17 1f 0c 04 df 07"));
    }

    // What a header read gives under each misbehaviour.
    void misbehaviour_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        QTest::newRow("forced clock status")
            << Setup([](TFaultyClock& c) { c.ForceCode = 0xC7; }) << 0x80C7;
        // The command counts as done, but the result is 0x8000 instead of the 8 bytes asked for. A
        // caller must compare with the count, not just look for an error.
        QTest::newRow("forced done without data")
            << Setup([](TFaultyClock& c) { c.ForceCode = 0x00; }) << 0x8000;
        QTest::newRow("wrong echo") << Setup([](TFaultyClock& c) { c.WrongEcho = true; }) << 0xA000;
        // The echo is checked on busy frames too, so the result is the same as without busy polls.
        QTest::newRow("wrong echo already while busy") << Setup([](TFaultyClock& c) {
            c.WrongEcho = true;
            c.BusyPolls = 2;
        }) << 0xA000;
        QTest::newRow("failing transfers")
            << Setup([](TFaultyClock& c) { c.FailTransfers = true; }) << 0xE000;
        QTest::newRow("busy forever")
            << Setup([](TFaultyClock& c) { c.BusyForever = true; }) << 0xF000;
    }
    void misbehaviour() {
        QFETCH(Setup, setup);
        QFETCH(int, status);
        SimRig rig;
        setup(*rig.Clock);
        QCOMPARE(int(Clock::EepRead(rig.Hid, 0, 8, rig.Answer)), status);
    }

    // A script answers one command; the next one gets the clock's own answer.
    void scriptLastsOneCommand() {
        SimRig rig;
        rig.Clock->ScriptedAnswers = {AnswerFrame(0xC7, CmdEepSave)};
        QCOMPARE(int(Clock::EepSave(rig.Hid, rig.Answer)), 0x80C7);
        QCOMPARE(int(Clock::EepRead(rig.Hid, 0, 8, rig.Answer)), 8);
        // These are the first four bytes of the default header, so the answer came from the block
        // and not from the script.
        QCOMPARE(rig.AnswerBytes(4), QByteArray("EL17"));
    }

    void framesOfPicksCommandAndRecordingStops() {
        SimRig rig;
        Clock::TimeRead(rig.Hid, rig.Answer);
        Clock::EepRead(rig.Hid, 0, 8, rig.Answer);
        Clock::EepRead(rig.Hid, 0, 40, rig.Answer);
        const auto reads = rig.Clock->FramesOf(CmdEepRead);
        QCOMPARE(reads.size(), std::size_t{2});
        // Bytes holds the whole frame: report id, length, command, two address bytes, then the
        // count at index 5. It is 40 for the second read, so frames are kept in the order they
        // came.
        QCOMPARE(int(reads[1].Bytes[5]), 40);
        QCOMPARE(rig.Clock->FramesOf(CmdTimeRead).size(), std::size_t{1});

        // The clock still carries out commands with recording off. The three frames received
        // before stay in the list, and the save is not added.
        rig.Clock->Recording = false;
        QCOMPARE(Clock::EepSave(rig.Hid, rig.Answer), HidStatus::Ok);
        QVERIFY(rig.Clock->FramesOf(CmdEepSave).empty());
        QCOMPARE(rig.Clock->Received.size(), std::size_t{3});
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(SimClockTest)
#include "tst_simclock.moc"
