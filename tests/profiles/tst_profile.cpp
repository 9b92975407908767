// Profiles against the simulated clock: the file a block saves to, the
// frames a load sends, and that a failed load leaves block, clock and file
// list as they were.

#include "link/simrig.h"
#include "profiles/profile.h"
#include "profiles/profilefiles.h"
#include "support/knownprofile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

Teep BlockOf(const TSimClock::Block& b) {
    Teep eep;
    std::memcpy(&eep, b.data(), sizeof eep);
    return eep;
}

QByteArray BytesOf(const Teep& eep) {
    return QByteArray(reinterpret_cast<const char*>(&eep), sizeof eep);
}

} // namespace

class TstProfile : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    std::unique_ptr<SimRig> Rig;
    Teep Eep{};

    QString FilePath(const QString& name = "p.vlx") const { return Dir.filePath(name); }
    void WriteFile(const QByteArray& bytes, const QString& name = "p.vlx") {
        QFile f(FilePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray ReadFile(const QString& name = "p.vlx") const {
        QFile f(FilePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray Working() const { return BlockBytes(Rig->Clock->Working); }
    std::size_t Writes() const { return Rig->Clock->FramesOf(CmdEepWrite).size(); }

private slots:
    void init() {
        QVERIFY(Dir.isValid());
        Rig = std::make_unique<SimRig>();
        Rig->Clock->SetBlock(KnownBlock());
        Eep = BlockOf(KnownBlock());
        Rig->Clock->Received.clear();
    }
    void cleanup() {
        Rig.reset();
        for (const QString& f : QDir(Dir.path()).entryList(QDir::Files)) {
            QFile::setPermissions(Dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(Dir.filePath(f));
        }
    }

    void save_data() {
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file: GLOBAL then CONFIG, bit 31 negative")
            << QByteArray() << KnownProfile;
        QTest::newRow("other keys and sections of the file stay")
            << Crlf("[USER]|note=mine||[GLOBAL]|ID=1|EXTRA=x||")
            << Crlf("[USER]|note=mine||[GLOBAL]|ID=925977669|EXTRA=x|VERSION=13|SIZE=40||"
                    "[CONFIG]|FLAGS=-2147483582|COL_FILL=1|COL_HOUR=200|"
                    "COL_MIN=63|COL_SEC=42|COL_05MIN=17|COL_15MIN=34|"
                    "MIN_EFFECT=250|ROTATE=30|BRIGHT=80||");
    }
    void save() {
        QFETCH(QByteArray, before);
        if (!before.isNull()) WriteFile(before);
        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), Eep).Ok());
        QTEST(ReadFile(), "after");
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
        QCOMPARE(Writes(), 0u); // saving sends nothing to the clock
    }

    void saveFails_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file") << Crlf("[GLOBAL]|ID=1||") << "read-only";
        QTest::newRow("file too large to take its keys")
            << QByteArray(TKvStore::MaxFileSize + 1, ' ') << "too large";
    }
    void saveFails() {
        QFETCH(QByteArray, before);
        QFETCH(QString, message);
        WriteFile(before);
        QFile::setPermissions(FilePath(), QFile::ReadOwner);
        TProfileFiles files;
        files.Recent().SetEntries({"/x/other.vlx"});
        // The refusal holds however often the user tries.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const TStatus saved = files.Save(FilePath(), Eep);
            QVERIFY(!saved.Ok());
            QVERIFY2(saved.Message().contains(message), qPrintable(saved.Message()));
            QCOMPARE(ReadFile(), before);
            QCOMPARE(files.Recent().Entries(), QStringList{"/x/other.vlx"});
        }
    }

    // Every save starts from the file as it is on disk: what another program
    // added between two saves to the same file stays.
    void secondSaveKeepsWhatAnotherProgramAdded() {
        TProfileFiles files;
        QVERIFY(files.Save(FilePath("keep.vlx"), Eep).Ok());
        WriteFile(ReadFile("keep.vlx") + Crlf("[NOTES]|room=hall||"), "keep.vlx");
        Eep.hour_col = 0x21;
        QVERIFY(files.Save(FilePath("keep.vlx"), Eep).Ok());
        const QByteArray after = ReadFile("keep.vlx");
        QVERIFY2(after.endsWith(Crlf("[NOTES]|room=hall||")), after.constData());
        QVERIFY(after.contains("COL_HOUR=33\r\n"));
    }

    // One store meets profiles of several encodings in a run: each loads, and
    // a save over a UTF-16 file keeps it UTF-16 with another program's section.
    void profilesOfEveryEncodingInTurn() {
        const auto utf16 = [](const QByteArray& ansi) {
            const QString text = QString::fromLatin1(ansi);
            return QByteArray("\xFF\xFE", 2) +
                   QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        WriteFile(utf16(KnownProfile + Crlf("[NOTES]|room=K\xFC"
                                            "che||")),
                  "wide.vlx");
        WriteFile(KnownProfile, "plain.vlx");
        TProfileFiles files;
        QVERIFY(files.LoadChosen(FilePath("wide.vlx"), Eep, Rig->Hid).Ok());
        QVERIFY(files.LoadChosen(FilePath("plain.vlx"), Eep, Rig->Hid).Ok());
        QVERIFY(files.Save(FilePath("wide.vlx"), Eep).Ok());
        QCOMPARE(ReadFile("wide.vlx"), utf16(KnownProfile + Crlf("[NOTES]|room=K\xFC"
                                                                 "che||")));
        QCOMPARE(ReadFile("plain.vlx"), KnownProfile);
    }

    void load_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QByteArray>("block"); // Eep and the clock's working copy afterwards

        Teep e = Eep;
        e.clk_flags = 0x80000000;
        e.led_offset = 44;
        e.hour_col = 0x01C8;
        QTest::newRow("bit 31, ROTATE 300 -> 44, COL_HOUR 456 -> 1C8")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                    "FLAGS=-2147483648|ROTATE=300|COL_HOUR=456|")
            << BytesOf(e);
        e = Eep;
        e.fill_col = 0xFFFF;
        e.minute_time = 0x2345;
        e.normal_level = 0xFF;
        QTest::newRow("cut to the field's width") << Crlf("[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|"
                                                          "COL_FILL=-1|MIN_EFFECT=74565|BRIGHT=-1|")
                                                  << BytesOf(e);
        e = Eep;
        e.min_col = 0x05;
        QTest::newRow("keys missing: the clock's values, all 31 bytes written")
            << Crlf("[global]|id=925977669|size=40||[config]|col_min=5|") << BytesOf(e);
        QTest::newRow("empty value reads 0")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=40|VERSION=||[CONFIG]|COL_SEC=|") << [&] {
                   Teep z = Eep;
                   z.sec_col = 0;
                   return BytesOf(z);
               }();
    }
    void load() {
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, block);
        WriteFile(profile);
        TProfileFiles files;
        QVERIFY(files.LoadChosen(FilePath(), Eep, Rig->Hid).Ok());
        QCOMPARE(BytesOf(Eep), block);
        QCOMPARE(Working(), block);
        QCOMPARE(Writes(), 1u);
        QCOMPARE(Rig->LastRequest(5 + 31),
                 QByteArray("\x03\x21\xA3\x08\x00", 5) + block.mid(8, 31));
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
    }

    void savedProfileLoadsBack() {
        TProfileFiles files;
        QVERIFY(files.Save(FilePath(), Eep).Ok());
        const QByteArray saved = BytesOf(Eep);
        Teep other = Eep;
        other.clk_flags = 0x2;
        other.hour_col = 0x10;
        TSimClock::Block b;
        std::memcpy(b.data(), &other, sizeof other);
        Rig->Clock->SetBlock(b);
        Eep = other;
        QVERIFY(files.LoadChosen(FilePath(), Eep, Rig->Hid).Ok());
        QCOMPARE(BytesOf(Eep), saved);
        QCOMPARE(Eep.clk_flags, 0x80000042u);
        QCOMPARE(Working(), saved);
    }

    void loadFails_data() {
        QTest::addColumn<QByteArray>("profile"); // null: no file
        QTest::addColumn<bool>("clockGone");
        QTest::addColumn<QString>("message");

        const char* good = "[GLOBAL]|ID=925977669|SIZE=40||[CONFIG]|COL_HOUR=1|COL_MIN=";
        QTest::newRow("no file") << QByteArray() << false << Profile::FileIdUnknown;
        QTest::newRow("empty file") << QByteArray("") << false << Profile::FileIdUnknown;
        QTest::newRow("other ID") << Crlf("[GLOBAL]|ID=1|SIZE=40|") << false
                                  << Profile::FileIdUnknown;
        QTest::newRow("other SIZE")
            << Crlf("[GLOBAL]|ID=925977669|SIZE=39|") << false << Profile::ConfigSizeWrong;
        QTest::newRow("ID not a number")
            << Crlf("[GLOBAL]|ID=EL17|") << false << "'EL17' is not a valid integer value";
        QTest::newRow("VERSION not a number") << Crlf("[GLOBAL]|ID=925977669|SIZE=40|VERSION=13.0|")
                                              << false << "'13.0' is not a valid integer value";
        QTest::newRow("a colour after others not a number")
            << Crlf(good) + "12a\r\n"
            << false << "'12a' is not a valid integer value";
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
        if (clockGone) Rig->Bus.Remove(Rig->Clock);
        const QByteArray before = BytesOf(Eep);
        TProfileFiles files;
        const TStatus loaded = files.LoadChosen(FilePath(), Eep, Rig->Hid);
        QVERIFY(!loaded.Ok());
        QVERIFY2(loaded.Message().contains(message), qPrintable(loaded.Message()));
        QCOMPARE(BytesOf(Eep), before);
        QCOMPARE(Working(), BlockBytes(KnownBlock()));
        if (!clockGone) QCOMPARE(Writes(), 0u);
        QVERIFY(files.Recent().Entries().isEmpty());
    }

    // The entry picked leaves the list, not the first one; a good pick stays put.
    void pickFromTheList() {
        WriteFile(KnownProfile, "good.vlx");
        TProfileFiles files;
        const QStringList entries{FilePath("a.vlx"), FilePath("good.vlx"), FilePath("gone.vlx"),
                                  FilePath("d.vlx")};
        files.Recent().SetEntries(entries);
        QVERIFY(files.LoadPicked(1, Eep, Rig->Hid).Ok());
        QCOMPARE(files.Recent().Entries(), entries);
        const TStatus gone = files.LoadPicked(2, Eep, Rig->Hid);
        QCOMPARE(gone.Message(), Profile::FileIdUnknown);
        QCOMPARE(files.Recent().Entries(),
                 (QStringList{FilePath("a.vlx"), FilePath("good.vlx"), FilePath("d.vlx")}));
    }

    void unreadablePickKeepsTheList() {
        WriteFile(KnownProfile);
        QVERIFY(QFile::setPermissions(FilePath(), {}));
        if (QFile f(FilePath()); f.open(QIODevice::ReadOnly))
            QSKIP("this user reads any file (root)");
        TProfileFiles files;
        files.Recent().SetEntries({FilePath()});
        const TStatus loaded = files.LoadPicked(0, Eep, Rig->Hid);
        QVERIFY(!loaded.Ok());
        QCOMPARE(files.Recent().Entries(), QStringList{FilePath()});
    }
};

QTEST_GUILESS_MAIN(TstProfile)
#include "tst_profile.moc"
