// Profiles against the simulated clock: the file a block saves to, the
// frames a load sends, and that a failed load leaves block, clock and file
// list as they were.

#include "link/simrig.h"
#include "profiles/profile.h"
#include "profiles/profilefiles.h"
#include "session/clocklink.h"
#include "support/knownprofile.h"
#include "translate/translate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// Runs profile saves and loads against a simulated clock and checks four things after each step:
// the file's bytes, the held block, the clock's working copy and the recent list. Before each test
// or data row, init builds a new rig and link and puts the same known block into the clock and
// into Held. A save goes from Held to a file in Dir; a load goes from the file through the ToClock
// callback into the clock and Held. Dir and Held outlive a single row, so init must reset the
// block and cleanup must empty the directory.
class TstProfile : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Declared before Link because the link's controller factory reaches into Rig->Bus. Members
    // are destroyed in reverse order, so the link goes first here too, as it does in cleanup.
    std::unique_ptr<SimRig> Rig;
    // To the rig's clock, as the session has it.
    std::unique_ptr<TClockLink> Link;
    // Eep is a reference into this object. A test that sets Eep.hour_col changes what Save(…,
    // Held) writes, and a load into Held shows up in Eep.
    TClockBlock Held; // the block the program holds, all of it sent
    Teep& Eep = Held.Eep;

    QString FilePath(const QString& name = "p.vlx") const { return Dir.filePath(name); }
    // Replaces the whole file. A failing QVERIFY returns from this helper only: the test is marked
    // as failed, but the caller runs on.
    void WriteFile(const QByteArray& bytes, const QString& name = "p.vlx") {
        QFile f(FilePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that can't be opened gives a null array, which compares equal to an empty one, so
    // this can't tell a missing file from an empty one.
    QByteArray ReadFile(const QString& name = "p.vlx") const {
        QFile f(FilePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray Working() const { return BlockBytes(Rig->Clock->Working); }
    // init clears Received as its last step, so what its own set-up sent is not in the count a
    // test sees.
    std::size_t Writes() const { return Rig->Clock->FramesOf(CmdEepWrite).size(); }
    // How the session writes a loaded profile to the clock.
    TProfileFiles::TClockWrite ToClock() {
        // Captures this and looks up Link only when called, so the callback must not be used after
        // cleanup has reset the link. AsStatus turns the link's result into the TStatus that a
        // load hands on.
        return
            [this](const TClockBlock& loaded) { return Link->WriteParameters(loaded).AsStatus(); };
    }

private slots:
    // The order matters: the link is opened, pending events are delivered, and only then is the
    // clock chosen. The block is set on both sides afterwards, and Received is cleared last, so
    // each row starts with clock and Held equal and no frames recorded.
    void init() {
        QVERIFY(Dir.isValid());
        Rig = std::make_unique<SimRig>();
        Link = std::make_unique<TClockLink>(
            [this] { return std::make_unique<TSimHidController>(Rig->Bus); }, nullptr);
        Link->Open(false);
        // The controller's start-up notice would drop a choice made before it.
        QCoreApplication::processEvents();
        Link->Choose(0);
        Rig->Clock->SetBlock(KnownBlock());
        // Assigns through the reference into Held, undoing what the row before loaded or set by
        // hand.
        Eep = KnownBlock();
        Rig->Clock->Received.clear();
    }
    // Drops the link before the rig whose bus it uses, then empties Dir, which all rows share. A
    // leftover p.vlx would turn a "no file" row into a save over an existing file.
    void cleanup() {
        Link.reset();
        Rig.reset();
        for (const QString& f : QDir(Dir.path()).entryList(QDir::Files)) {
            // Some tests leave their file read-only or with no permissions at all. Windows refuses
            // to delete a read-only file, so owner access is given back first.
            QFile::setPermissions(Dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(Dir.filePath(f));
        }
    }

    void save_data() {
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QByteArray>("after");
        // FLAGS is written as a signed 32-bit number: 0x80000042 is -2147483648 + 66 =
        // -2147483582.
        QTest::newRow("new file: GLOBAL then CONFIG, bit 31 negative")
            << QByteArray() << KnownProfile;
        // ID is replaced where it stands, EXTRA keeps its place, and the absent VERSION and SIZE
        // go to the end of the existing [GLOBAL]. [CONFIG] is added as a new section after it.
        QTest::newRow("other keys and sections of the file stay")
            << Crlf("[USER]|note=mine||[GLOBAL]|ID=1|EXTRA=x||")
            << Crlf("[USER]|note=mine||[GLOBAL]|ID=925977669|EXTRA=x|VERSION=13|SIZE=40||"
                    "[CONFIG]|FLAGS=-2147483582|COL_FILL=1|COL_HOUR=200|"
                    "COL_MIN=63|COL_SEC=42|COL_05MIN=17|COL_15MIN=34|"
                    "MIN_EFFECT=250|ROTATE=30|BRIGHT=80||");
    }
    void save() {
        QFETCH(QByteArray, before);
        // Null and empty differ here: a null array means that no file is made, while an empty one
        // would make an empty file.
        if (!before.isNull()) WriteFile(before);
        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), Held).Ok());
        QTEST(ReadFile(), "after");
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
        QCOMPARE(Writes(), 0u); // saving sends nothing to the clock
    }

    void saveFails_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file") << Crlf("[GLOBAL]|ID=1||") << "read-only";
        // One byte above the limit. saveFails makes this file read-only as well, yet the size is
        // what the message must name.
        QTest::newRow("file too large to take its keys")
            << QByteArray(TKvStore::MaxFileSize + 1, ' ') << "too large";
    }
    void saveFails() {
        QFETCH(QByteArray, before);
        QFETCH(QString, message);
        WriteFile(before);
        QFile::setPermissions(FilePath(), QFile::ReadOwner);
        TProfileFiles files;
        // An entry unrelated to the save shows both ways the list could go wrong: the failed path
        // being added, or the old entry being lost.
        files.Recent().SetEntries({"/x/other.vlx"});
        // The refusal holds however often the user tries.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const TStatus saved = files.Save(FilePath(), Held);
            QVERIFY(!saved.Ok());
            QVERIFY2(saved.Message().contains(message), qPrintable(saved.Message()));
            QCOMPARE(ReadFile(), before);
            QCOMPARE(files.Recent().Entries(), QStringList{"/x/other.vlx"});
        }
    }

    // Qt reads the bytes of a Latin-1 name (caf\xE9.vlx, shown by the file
    // dialog) as U+FFFD: a save to such a name that is not on disk is refused
    // instead of making another file; a file truly named so is saved.
    void namesQtCannotRead() {
        // The same path is used twice, and only the file's presence on disk changes the outcome.
        // The first save is refused and must leave no file behind; once a file of that name
        // exists, the save goes through and the path enters the recent list.
        const QString picked = FilePath(QStringLiteral("caf\uFFFD.vlx"));
        TProfileFiles files;
        const TStatus refused = files.Save(picked, Held);
        QVERIFY(!refused.Ok());
        QCOMPARE(refused.Message(), "The file name " + picked + " is not valid UTF-8");
        QVERIFY(!QFileInfo::exists(picked));
        QVERIFY(files.Recent().Entries().isEmpty());

        WriteFile(KnownProfile, QStringLiteral("caf\uFFFD.vlx"));
        QVERIFY(files.Save(picked, Held).Ok());
        QCOMPARE(files.Recent().Entries(), QStringList{picked});
    }

    // Every save starts from the file as it is on disk: what another program
    // added between two saves to the same file stays.
    void secondSaveKeepsWhatAnotherProgramAdded() {
        // One TProfileFiles serves both saves. Were the content of the first save kept and written
        // out again, the [NOTES] section added in between would be lost.
        TProfileFiles files;
        QVERIFY(files.Save(FilePath("keep.vlx"), Held).Ok());
        WriteFile(ReadFile("keep.vlx") + Crlf("[NOTES]|room=hall||"), "keep.vlx");
        // 0x21 is 33, the decimal value looked for in the file below. The changed key shows that
        // the second save really wrote and did not just leave the file alone.
        Eep.hour_col = 0x21;
        QVERIFY(files.Save(FilePath("keep.vlx"), Held).Ok());
        const QByteArray after = ReadFile("keep.vlx");
        QVERIFY2(after.endsWith(Crlf("[NOTES]|room=hall||")), after.constData());
        QVERIFY(after.contains("COL_HOUR=33\r\n"));
    }

    // One store meets profiles of several encodings in a run: each loads, and
    // a save over a UTF-16 file keeps it UTF-16 with another program's section.
    void profilesOfEveryEncodingInTurn() {
        // Puts the bytes FF FE in front of the text's 16-bit units in the host's own byte order,
        // so the mark fits the data on a little-endian machine. size() counts units, hence the
        // factor of two for bytes.
        const auto utf16 = [](const QByteArray& ansi) {
            const QString text = QString::fromLatin1(ansi);
            return QByteArray("\xFF\xFE", 2) +
                   QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        // The literal is split after \xFC because a hex escape takes every hex digit that follows:
        // the c of "che" would otherwise become part of the number.
        WriteFile(utf16(KnownProfile + Crlf("[NOTES]|room=K\xFC"
                                            "che||")),
                  "wide.vlx");
        WriteFile(KnownProfile, "plain.vlx");
        TProfileFiles files;
        // The plain file is read between the load and the save of the wide one. The save must
        // therefore take the encoding from wide.vlx itself and not from the file read last. Both
        // profiles hold the same values, so wide.vlx must come out byte for byte as it was.
        QVERIFY(files.LoadChosen(FilePath("wide.vlx"), Held, ToClock()).Ok());
        QVERIFY(files.LoadChosen(FilePath("plain.vlx"), Held, ToClock()).Ok());
        QVERIFY(files.Save(FilePath("wide.vlx"), Held).Ok());
        QCOMPARE(ReadFile("wide.vlx"), utf16(KnownProfile + Crlf("[NOTES]|room=K\xFC"
                                                                 "che||")));
        QCOMPARE(ReadFile("plain.vlx"), KnownProfile);
    }

    // Each row copies Eep and changes just the fields its profile touches, so the expected block
    // also proves that the other fields stay.
    void load_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QByteArray>("block"); // Eep and the clock's working copy afterwards

        Teep e = Eep;
        e.clk_flags = 0x80000000;
        // ROTATE is held in one byte: 300 - 256 = 44, which is within 0 to 59. COL_HOUR has 16
        // bits, so 456 fits whole as 0x01C8.
        e.led_offset = 44;
        e.hour_col = 0x01C8;
        QTest::newRow("bit 31, ROTATE 300 -> 44, COL_HOUR 456 -> 1C8")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                    "FLAGS=-2147483648|ROTATE=300|COL_HOUR=456|")
            << BlockBytes(e);
        e = Eep;
        // The value is cut to the field's width before its range is checked. -1 becomes 0xFFFF in
        // a colour, 65636 - 65536 = 100 and 356 - 256 = 100, and both hundreds are in range.
        e.fill_col = 0xFFFF;
        e.minute_time = 100;
        e.normal_level = 100;
        QTest::newRow("cut to the field's width")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                    "COL_FILL=-1|MIN_EFFECT=65636|BRIGHT=356|")
            << BlockBytes(e);
        e = Eep;
        // The flags may differ from the clock's 0x80000042 only in the bits 0x7E, so this is the
        // highest value accepted: -2147483648 + 126 = -2147483522. The next row clears the same
        // bits and keeps bit 31.
        e.clk_flags = 0x8000007E;
        e.led_offset = 59;
        e.minute_time = 1000;
        e.normal_level = 100;
        QTest::newRow("top of every range, all option bits")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                    "FLAGS=-2147483522|ROTATE=59|MIN_EFFECT=1000|BRIGHT=100|")
            << BlockBytes(e);
        e = Eep;
        e.clk_flags = 0x80000000;
        e.led_offset = 0;
        e.minute_time = 0;
        e.normal_level = 0;
        QTest::newRow("bottom of every range, no option bit")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                    "FLAGS=-2147483648|ROTATE=0|MIN_EFFECT=0|BRIGHT=0|")
            << BlockBytes(e);
        // Section and key names are in lower case here, so the row also shows that their case
        // doesn't matter. A missing key keeps the held value, and the write still carries the full
        // 31 bytes.
        e = Eep;
        e.min_col = 0x05;
        QTest::newRow("keys missing: the clock's values, all 31 bytes written")
            << Crlf("[global]|id=925977669|size=40||[config]|col_min=5|") << BlockBytes(e);
        // An empty value is taken as 0, unlike text such as "12a", which fails the load. The
        // lambda is called on the spot to build the expected block.
        QTest::newRow("empty value reads 0")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|VERSION=||[CONFIG]|COL_SEC=|") << [&] {
                   Teep z = Eep;
                   z.sec_col = 0;
                   return BlockBytes(z);
               }();
    }
    void load() {
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, block);
        WriteFile(profile);
        TProfileFiles files;
        QVERIFY(files.LoadChosen(FilePath(), Held, ToClock()).Ok());
        QCOMPARE(BlockBytes(Eep), block);
        QCOMPARE(Working(), block);
        // A load sends its fields together in a single write frame, not one frame for each key.
        QCOMPARE(Writes(), 1u);
        // The frame is five bytes followed by the block from offset 8 on. Its second byte is the
        // data length plus two: 31 + 2 = 33 = 0x21. The eight header bytes are never part of the
        // data.
        QCOMPARE(Rig->LastRequest(5 + 31),
                 QByteArray("\x03\x21\xA3\x08\x00", 5) + block.mid(8, 31));
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
    }

    void savedProfileLoadsBack() {
        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), Held).Ok());
        const QByteArray saved = BlockBytes(Eep);
        Teep other = Eep;
        // Differs from the saved 0x80000042 only in 0x40, one of the option bits. A difference
        // outside 0x7E would make the load below refuse the profile.
        other.clk_flags = 0x80000002; // its other bits as the saved clock's
        other.hour_col = 0x10;
        // Clock and held block are both changed, so the load has to restore each of them for the
        // checks to pass.
        Rig->Clock->SetBlock(other);
        Eep = other;
        QVERIFY(files.LoadChosen(FilePath(), Held, ToClock()).Ok());
        QCOMPARE(BlockBytes(Eep), saved);
        QCOMPARE(Eep.clk_flags, 0x80000042u);
        QCOMPARE(Working(), saved);
    }

    void loadFails_data() {
        QTest::addColumn<QByteArray>("profile"); // null: no file
        QTest::addColumn<bool>("clockGone");
        QTest::addColumn<QString>("message");

        // Ends at "COL_MIN=" so that a row can append its own value. COL_HOUR=1 comes before it
        // and is valid: if keys were applied as they were read, the bad one after it would leave a
        // changed hour colour in Eep.
        const char* good = "[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|COL_HOUR=1|COL_MIN=";
        // Named as missing: read as an empty file, it was only "File ID unknown".
        QTest::newRow("no file") << QByteArray() << false << "p.vlx does not exist";
        // An empty but non-null array, so a file of zero bytes is written, unlike in the row
        // above.
        QTest::newRow("empty file") << QByteArray("") << false << Profile::FileIdUnknown;
        QTest::newRow("other ID") << Crlf("[GLOBAL]|ID=1|SIZE=40|") << false
                                  << Profile::FileIdUnknown;
        // SIZE must match the number of bytes the held clock sent, which is 40 here; 39 is refused
        // though the ID is right.
        QTest::newRow("other SIZE")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=39|") << false << Profile::ConfigSizeWrong;
        QTest::newRow("ID not a number")
            << Crlf("[GLOBAL]|ID=EL17|") << false << "'EL17' is not a valid integer value";
        QTest::newRow("VERSION not a number") << Crlf("[GLOBAL]|ID=925977669|SIZE=40|VERSION=13.0|")
                                              << false << "'13.0' is not a valid integer value";
        QTest::newRow("a colour after others not a number")
            << Crlf(good) + "12a\r\n"
            << false << "'12a' is not a valid integer value";
        // The profile itself is good, so the load gets as far as the write and fails there. The
        // status appears in the message as eight hex digits, padded with zeros and in upper case.
        QTest::newRow("the clock refuses the write")
            << Crlf(good) + "3\r\n"
            << true
            << QString("WRITE ERROR %1").arg(HidStatus::CommError, 8, 16, QChar('0')).toUpper();
        QTest::newRow("too large")
            << QByteArray(TKvStore::MaxFileSize + 1, '\n') << false << "too large";
    }
    void loadFails() {
        QFETCH(QByteArray, profile);
        QFETCH(bool, clockGone);
        QFETCH(QString, message);
        if (!profile.isNull()) WriteFile(profile);
        // Taken off the bus only after init has opened and chosen the clock, so the failure comes
        // from the write and not from opening. Rig->Clock can still be read for the checks below.
        if (clockGone) Rig->Bus.Remove(Rig->Clock);
        const QByteArray before = BlockBytes(Eep);
        TProfileFiles files;
        const TStatus loaded = files.LoadChosen(FilePath(), Held, ToClock());
        QVERIFY(!loaded.Ok());
        QVERIFY2(loaded.Message().contains(message), qPrintable(loaded.Message()));
        // Held must take the new values only once the clock has accepted them; otherwise the row
        // with the clock gone would leave the program showing settings the clock doesn't have.
        QCOMPARE(BlockBytes(Eep), before);
        QCOMPARE(Working(), BlockBytes(KnownBlock()));
        if (!clockGone) QCOMPARE(Writes(), 0u);
        QVERIFY(files.Recent().Entries().isEmpty());
    }

    // A value the window could never give its field is refused before
    // anything reaches the clock: it would stay there for good after "Save
    // to clock". The clock's flags are 0x80000042.
    void outOfRange_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("message");
        const auto range = [](const char* key, const char* value, int max) {
            return QString("%1=%2 is out of range 0 to %3").arg(key, value).arg(max);
        };
        // 60 is one above the limit. The others test the cut to one byte: -1 becomes 255 and 316 -
        // 256 = 60, both still too large. The message quotes the number as it stands in the file,
        // not the cut one.
        for (const char* v : {"60", "255", "-1", "316"})
            QTest::addRow("ROTATE %s", v) << QByteArray("ROTATE=") + v << range("ROTATE", v, 59);
        for (const char* v : {"101", "255", "-1"})
            QTest::addRow("BRIGHT %s", v) << QByteArray("BRIGHT=") + v << range("BRIGHT", v, 100);
        // The field has 16 bits: -1 becomes 65535 and 74565 - 65536 = 9029, both above 1000.
        for (const char* v : {"1001", "65535", "-1", "74565"})
            QTest::addRow("MIN_EFFECT %s", v)
                << QByteArray("MIN_EFFECT=") + v << range("MIN_EFFECT", v, 1000);
        const auto flags = [](const char* value) {
            return QString("FLAGS=%1 is out of range: only the option bits 0x0000007E may differ "
                           "from the clock's flags 0x80000042")
                .arg(value);
        };
        // -2147483647 is 0x80000001. Against 0x80000042 it differs in bits 0, 1 and 6; bits 1 and
        // 6 lie within 0x7E, bit 0 does not, so the value is refused. In the next row, 0x80000080
        // fails in the same way on bit 7.
        QTest::newRow("FLAGS bit 0") << QByteArray("FLAGS=-2147483647") << flags("-2147483647");
        QTest::newRow("FLAGS bit 7") << QByteArray("FLAGS=-2147483520") << flags("-2147483520");
        // 66 is 0x42: the option bits equal the clock's and only bit 31 is gone, which is enough
        // for a refusal.
        QTest::newRow("FLAGS bit 31 cleared") << QByteArray("FLAGS=66") << flags("66");
        QTest::newRow("FLAGS all bits") << QByteArray("FLAGS=-1") << flags("-1");
        // The first three keys are acceptable: -2147483640 is 0x80000008, which changes option
        // bits only. The last key fails, and the good ones before it must not reach Held or the
        // clock.
        QTest::newRow("after good keys")
            << QByteArray("FLAGS=-2147483640\r\nCOL_HOUR=5\r\nROTATE=10\r\nBRIGHT=200")
            << range("BRIGHT", "200", 100);
    }
    void outOfRange() {
        QFETCH(QByteArray, config);
        QFETCH(QString, message);
        WriteFile("[GLOBAL]\r\nID=925977669\r\nSIZE=40\r\n[CONFIG]\r\n" + config + "\r\n");
        const QByteArray before = BlockBytes(Eep);
        TProfileFiles files;
        const TStatus loaded = files.LoadChosen(FilePath(), Held, ToClock());
        // Compares the whole message, while loadFails only looks for a part of it.
        QCOMPARE(loaded.Message(), message);
        QCOMPARE(BlockBytes(Eep), before);
        QCOMPARE(Writes(), 0u);
        QCOMPARE(Working(), BlockBytes(KnownBlock()));
        QVERIFY(files.Recent().Entries().isEmpty());
    }

    // Values a clock holds already are no change: a profile saved from a
    // clock with an odd value, or without the key, loads back into it.
    void valuesTheClockHoldsPass() {
        // All three numbers are above the limits of 59, 100 and 1000. They are set in the held
        // block alone, not in the rig's clock, so it is Held that a load compares the file's
        // values with.
        Eep.led_offset = 200;
        Eep.normal_level = 150;
        Eep.minute_time = 5000;
        // 0xFFFFFF81 has every bit set except the option bits 0x7E. FLAGS=-1 below then adds just
        // those bits and passes, though the same value is refused against 0x80000042.
        Eep.clk_flags = 0xFFFFFF81;
        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), Held).Ok());
        QVERIFY2(files.LoadChosen(FilePath(), Held, ToClock()).Ok(), "saved from this clock");
        WriteFile(Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|COL_HOUR=5|FLAGS=-1|"));
        QVERIFY2(files.LoadChosen(FilePath(), Held, ToClock()).Ok(), "keys missing, option bits");
        QCOMPARE(Eep.clk_flags, 0xFFFFFFFFu);
        QCOMPARE(Eep.normal_level, uint8_t(150));
    }

    // The refusal passes through the translation as any text built at run
    // time does.
    void outOfRangeIsTranslated() {
        // Answers only for the range text and gives a null string for the rest. The translated
        // template must keep the four places %1 to %4 for key, value, minimum and maximum.
        SetTranslator([](const QString& text) {
            return text == Profile::ValueOutOfRange
                       ? QString("%1=%2 liegt nicht zwischen %3 und %4")
                       : QString();
        });
        WriteFile(Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|ROTATE=60|"));
        TProfileFiles files;
        const TStatus loaded = files.LoadChosen(FilePath(), Held, ToClock());
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the translator in place for the tests that follow.
        SetTranslator({});
        QCOMPARE(loaded.Message(), QString("ROTATE=60 liegt nicht zwischen 0 und 59"));
    }

    // A clock that sends less than the whole block: only the keys of the
    // fields it sent are saved, and a load writes back only the bytes it
    // sent, so the rest of its block keeps what the clock holds.
    void shortBlock_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QByteArray>("write"); // the write frame; empty: none
        const QByteArray global = Crlf("[GLOBAL]|ID=925977669|VERSION=13|SIZE=%1||");
        const QByteArray config = Crlf("[CONFIG]|FLAGS=-2147483582|COL_FILL=1|COL_HOUR=200|"
                                       "COL_MIN=63|COL_SEC=42|");
        // With the eight header bytes alone there is no field to save, so the file gets no
        // [CONFIG] section, and a load has nothing to write. Copying global first keeps the shared
        // template intact for replace, which works in place.
        QTest::newRow("header only") << 8 << QByteArray(global).replace("%1", "8") << QByteArray();
        QTest::newRow("up to the second colour")
            << 20 << QByteArray(global).replace("%1", "20") + config + "\r\n"
            << QByteArray("\x03\x0E\xA3\x08\x00", 5);
        // Byte 20 is the first half of COL_05MIN. A field that came in part is not saved, so the
        // file has the same keys as for 20 bytes. The byte is still within what the clock sent, so
        // the frame carries 21 - 8 = 13 data bytes and its second byte is 15 = 0x0F.
        QTest::newRow("half a colour")
            << 21 << QByteArray(global).replace("%1", "21") + config + "\r\n"
            << QByteArray("\x03\x0F\xA3\x08\x00", 5);
        // The 37 bytes take in MIN_EFFECT and ROTATE but end before BRIGHT. The frame has 29 data
        // bytes, giving 29 + 2 = 31 = 0x1F.
        QTest::newRow("all but the brightness")
            << 37
            << QByteArray(global).replace("%1", "37") + config +
                   Crlf("COL_05MIN=17|COL_15MIN=34|MIN_EFFECT=250|ROTATE=30||")
            << QByteArray("\x03\x1F\xA3\x08\x00", 5);
    }
    void shortBlock() {
        QFETCH(int, sent);
        QFETCH(QByteArray, saved);
        QFETCH(QByteArray, write);
        TSimClock::Block block = KnownBlock();
        // Makes the simulated block state the same length as held does. The rest of the block
        // keeps its known values, so a write that went too far would show up in the clock.
        block[6] = static_cast<uint8_t>(sent);
        Rig->Clock->SetBlock(block);
        TClockBlock held{{}, sent}; // as the block read leaves it
        Teep& eep = held.Eep;
        // Copies only what was sent and leaves the remainder of held zero, which the checks at the
        // end rely on.
        std::memcpy(&eep, block.data(), sent);

        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), held).Ok());
        QCOMPARE(ReadFile(), saved);

        // Lists every key, also those of fields this clock did not send. These must be passed over
        // without an error: with 8 bytes sent the held flags are 0, so a check of FLAGS would have
        // refused this value.
        WriteFile(Crlf(QString("[GLOBAL]|ID=925977669|SIZE=%1||[CONFIG]|FLAGS=-2147483640|"
                               "COL_FILL=2|COL_HOUR=3|COL_MIN=4|COL_SEC=5|COL_05MIN=6|"
                               "COL_15MIN=7|MIN_EFFECT=8|ROTATE=9|BRIGHT=10|")
                           .arg(sent)
                           .toLatin1()
                           .constData()));
        QVERIFY(files.LoadChosen(FilePath(), held, ToClock()).Ok());
        QCOMPARE(Writes(), write.isEmpty() ? 0u : 1u);
        const QByteArray after = BlockBytes(eep);
        // For 20 bytes sent, the last request is 5 + 12 bytes long, and its data is the held block
        // from offset 8 to 19 after the load.
        if (!write.isEmpty())
            QCOMPARE(Rig->LastRequest(5 + sent - 8), write + after.mid(8, sent - 8));
        // Beyond what the clock sent: its own bytes in the clock, zeros here.
        QCOMPARE(Working().mid(sent), BlockBytes(block).mid(sent));
        QCOMPARE(after.mid(sent), QByteArray(40 - sent, '\0'));
        // COL_SEC ends at byte 20, so it is loaded in all rows but the one with only the header,
        // where it stays zero.
        QCOMPARE(eep.sec_col, sent >= 20 ? uint16_t(5) : uint16_t(0));
    }

    // The entry picked leaves the list, not the first one; a good pick stays put.
    void pickFromTheList() {
        WriteFile(KnownProfile, "good.vlx");
        TProfileFiles files;
        // a.vlx and d.vlx do not exist either. They must stay when gone.vlx is dropped: only the
        // picked entry is looked at, and the list is not swept for missing files.
        const QStringList entries{FilePath("a.vlx"), FilePath("good.vlx"), FilePath("gone.vlx"),
                                  FilePath("d.vlx")};
        files.Recent().SetEntries(entries);
        QVERIFY(files.LoadPicked(1, Held, ToClock()).Ok());
        QCOMPARE(files.Recent().Entries(), entries);
        // Index 2 still means gone.vlx because the good pick before it did not move its entry to
        // the front.
        const TStatus gone = files.LoadPicked(2, Held, ToClock());
        QCOMPARE(gone.Message(), "The file " + FilePath("gone.vlx") + " does not exist");
        QCOMPARE(files.Recent().Entries(),
                 (QStringList{FilePath("a.vlx"), FilePath("good.vlx"), FilePath("d.vlx")}));
    }

    // A file that exists but can't be read keeps its entry, whereas a missing one loses it.
    void unreadablePickKeepsTheList() {
        WriteFile(KnownProfile);
        QVERIFY(QFile::setPermissions(FilePath(), {}));
        // Tries the file first, because root can read it whatever its permission bits say; the
        // load would then succeed and the test would prove nothing.
        if (QFile f(FilePath()); f.open(QIODevice::ReadOnly))
            QSKIP("this user reads any file (root)");
        TProfileFiles files;
        files.Recent().SetEntries({FilePath()});
        const TStatus loaded = files.LoadPicked(0, Held, ToClock());
        QVERIFY(!loaded.Ok());
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
    }
};

// Supplies a main with a QCoreApplication, so no display is needed, while init can still process
// events. The moc include after it is required because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TstProfile)
#include "tst_profile.moc"
