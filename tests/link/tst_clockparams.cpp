// The block's rules without a window: the colour fields, the minute effect,
// the option bits, the time to set and the checks of the block read.

#include "link/clockparams.h"
#include "link/simrig.h"

#include <QTest>

class TstClockParams : public QObject {
    Q_OBJECT
private slots:
    void colorFieldsByAddress() {
        Teep eep{};
        for (const auto& row : ColorTable)
            SetColorFieldAt(eep, row.Address, static_cast<uint16_t>(0x100 + row.Address));
        QCOMPARE(eep.hour_col, uint16_t(0x100 + 14));
        QCOMPARE(eep.disp_05_col, uint16_t(0x100 + 20));
        for (const auto& row : ColorTable)
            QCOMPARE(ColorFieldAt(eep, row.Address), uint16_t(0x100 + row.Address));
        // An address outside the colour table touches nothing.
        SetColorFieldAt(eep, EepAddr::led_offset, 0xFFFF);
        QCOMPARE(eep.led_offset, uint8_t(0));
    }

    void minuteTimeFromSeconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("field");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("2.5") << 2.5 << 250;
        QTest::newRow("2.3 is not 229") << 2.3 << 230;
        QTest::newRow("10") << 10.0 << 1000;
    }
    void minuteTimeFromSeconds() {
        QFETCH(double, seconds);
        QFETCH(int, field);
        QCOMPARE(MinuteTimeFromSeconds(seconds), uint16_t(field));
    }

    void optionBitsKeepTheOthers() {
        QCOMPARE(WithFlag(0x81, ClkFlag::Mirror, true), 0x89u);
        QCOMPARE(WithFlag(0x80000089u, ClkFlag::Mirror, false), 0x80000081u);
        uint32_t all = 0;
        for (const auto& [option, mask] : OptionBits)
            all |= mask;
        QCOMPARE(all, ClkFlag::Editable);
    }

    void timeToSetAtMidnight() {
        // The second that starts may be the first of a new day: date and time
        // come from one reading.
        const TClockTime t = ClockTimeAt(QDateTime(QDate(2015, 1, 14), QTime(0, 0, 0)));
        QCOMPARE(t.day, 14);
        QCOMPARE(t.dayOfWeek, 4); // Wednesday, counted from Sunday = 1
        QCOMPARE(t.hour, 0);
    }

    void blockRead_data() {
        QTest::addColumn<QByteArray>("header"); // bytes 0..7 as the clock holds them
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        const QByteArray good = QByteArray::fromHex("454C31370D002800");
        QTest::newRow("good") << good << int(TBlockRead::TOutcome::Ok) << QString();
        QTest::newRow("signature")
            << QByteArray::fromHex("454C31380D002800") << int(TBlockRead::TOutcome::BadSignature)
            << "EEPROM signature wrong";
        QTest::newRow("version 12")
            << QByteArray::fromHex("454C31370C002800") << int(TBlockRead::TOutcome::BadVersion)
            << "EEPROM version doesn't match\r\nPlease use tool v12.x";
        QTest::newRow("size beyond the block")
            << QByteArray::fromHex("454C31370D002900") << int(TBlockRead::TOutcome::ReadFailed)
            << "PARAMETER READ ERROR";
    }
    void blockRead() {
        QFETCH(QByteArray, header);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        SimRig rig;
        TSimClock::Block block = TSimClock::DefaultBlock();
        std::copy(header.begin(), header.end(), block.begin());
        rig.Clock->SetBlock(block);
        TClockBlock got;
        const TBlockRead read = ReadParameterBlock(rig.Hid, got, rig.Answer);
        QCOMPARE(int(read.Outcome), outcome);
        QCOMPARE(read.Message, message);
        if (read.Ok()) QCOMPARE(std::memcmp(&got.Eep, block.data(), sizeof got.Eep), 0);
    }

    // A clock that reports a block shorter than the record: what it sent
    // arrives, every other byte is zero (nothing of the clock read before
    // stays), and Sent says where its block ends.
    void shortBlock_data() {
        QTest::addColumn<int>("size");
        for (int size : {8, 9, 13, 20, 38, 39, 40})
            QTest::addRow("eep_size %d", size) << size;
    }
    void shortBlock() {
        QFETCH(int, size);
        SimRig rig;
        TSimClock::Block block = TSimClock::DefaultBlock();
        block[6] = static_cast<uint8_t>(size);
        rig.Clock->SetBlock(block);
        TClockBlock held;
        std::memset(&held.Eep, 0xEE, sizeof held.Eep); // the clock shown before
        const TBlockRead read = ReadParameterBlock(rig.Hid, held, rig.Answer);
        QVERIFY(read.Ok());
        QCOMPARE(held.Sent, size);
        const QByteArray got(reinterpret_cast<const char*>(&held.Eep), sizeof held.Eep);
        QCOMPARE(got.left(size), BlockBytes(block, 0, size));
        QCOMPARE(got.mid(size), QByteArray(40 - size, '\0'));
        QCOMPARE(held.HasField(EepAddr::hour_col, 2), size >= 16);
        QCOMPARE(held.HasField(EepAddr::normal_level, 1), size >= 38);
    }

    // A header cut short is not checked half from zeros, or from the bytes
    // of the clock read before.
    void shortHeaderIsAReadError() {
        SimRig rig;
        rig.Clock->ScriptedAnswers = {
            AnswerFrame(4, CmdEepRead, BlockBytes(TSimClock::DefaultBlock(), 0, 4))};
        TClockBlock held;
        const TSimClock::Block stale = TSimClock::DefaultBlock();
        std::memcpy(&held.Eep, stale.data(), sizeof held.Eep);
        const TBlockRead read = ReadParameterBlock(rig.Hid, held, rig.Answer);
        QCOMPARE(int(read.Outcome), int(TBlockRead::TOutcome::ReadFailed));
        QCOMPARE(read.Message, QString("PARAMETER READ ERROR"));
        QCOMPARE(held.Sent, 0);
    }
};

QTEST_GUILESS_MAIN(TstClockParams)
#include "tst_clockparams.moc"
