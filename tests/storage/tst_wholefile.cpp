// Replacing a file whole: what it refuses to replace, and what the new file
// keeps of the old one (link, mode, owner and group).

#include "common/specialfiles.h"
#include "common/testfiles.h"
#include "storage/regularfile.h"
#include "storage/wholefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The next fsync fails with EIO. A disk that fails only when the data
// reaches it (a network file system, a thin volume running out) cannot be
// made on demand; this stands in for it.
bool FailNextFsync = false;

} // namespace

// Calls to fsync in this program, the storage library's among them, come here.
extern "C" int fsync(int fd) {
    if (FailNextFsync) {
        FailNextFsync = false;
        errno = EIO;
        return -1;
    }
    using TFsync = int (*)(int);
    static const auto real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

struct stat StatOf(const QString& path) {
    struct stat st {};
    (void)::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class TstWholeFile : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

private slots:
    void init() { QVERIFY(Dir.isValid()); }
    void cleanup() {
        for (const QString& f : QDir(Dir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(Dir.filePath(f));
    }

    void nonRegularTarget_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : TSpecialFile::Kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // Neither replaced nor opened: a save to /dev/null left a file in its
    // place, and one to a FIFO waited for a reader forever.
    void nonRegularTarget() {
        QFETCH(QString, kind);
        const QString path = Dir.filePath("target");
        const TSpecialFile special(kind, path);
        if (!special.Problem.isEmpty()) QSKIP(qPrintable(special.Problem));
        const mode_t before = TSpecialFile::TypeAt(path);

        const TFileWrite written = WriteWholeFile(path, "data");
        QCOMPARE(written.Error, QString::fromLatin1(NotRegularFile));
        QCOMPARE(TSpecialFile::TypeAt(path), before);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 QStringList{"target"});

        QFile file(path);
        const TFileOpen opened = OpenRegularFile(file);
        QCOMPARE(int(opened.Outcome), int(TFileOpen::TOutcome::Failed));
        QCOMPARE(opened.Error, QString::fromLatin1(NotRegularFile));
        QVERIFY(!file.isOpen());
    }

    void openTellsMissingFromFailed() {
        QFile missing(Dir.filePath("none"));
        QCOMPARE(int(OpenRegularFile(missing).Outcome), int(TFileOpen::TOutcome::Missing));
        QVERIFY(QFile::link(Dir.filePath("none"), Dir.filePath("dangling")));
        QFile dangling(Dir.filePath("dangling"));
        QCOMPARE(int(OpenRegularFile(dangling).Outcome), int(TFileOpen::TOutcome::Missing));
        QVERIFY(WriteAll(Dir.filePath("plain"), "abc"));
        QFile plain(Dir.filePath("plain"));
        QVERIFY(OpenRegularFile(plain).Ok());
        QCOMPARE(plain.readAll(), QByteArray("abc"));
    }

    void linkStaysALink() {
        const QString target = Dir.filePath("real.vlx");
        const QString link = Dir.filePath("link.vlx");
        QVERIFY(WriteAll(target, "old"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(WriteWholeFile(link, "new").Ok());
        QCOMPARE(int(TSpecialFile::TypeAt(link)), int(S_IFLNK));
        QCOMPARE(ReadAll(target), QByteArray("new"));
    }

    void ownerGroupAndModeKept_data() {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("gid");
        QTest::addColumn<uint>("mode");
        QTest::newRow("a user's file, saved by root") << 65534u << 65534u << 0644u;
        QTest::newRow("root's file in a user's group") << 0u << 65534u << 0660u;
        QTest::newRow("another user's private file") << 65534u << 0u << 0600u;
    }
    // Root's save took a user's profile away from them: the new file was root's.
    void ownerGroupAndModeKept() {
        if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
        QFETCH(uint, uid);
        QFETCH(uint, gid);
        QFETCH(uint, mode);
        const QString path = Dir.filePath("p.vlx");
        QVERIFY(WriteAll(path, "old"));
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(::chown(native.constData(), uid, gid) == 0);
        QVERIFY(::chmod(native.constData(), mode) == 0);
        const ino_t before = StatOf(path).st_ino;

        QVERIFY(WriteWholeFile(path, "new").Ok());
        const struct stat after = StatOf(path);
        QVERIFY(after.st_ino != before); // replaced, not written in place
        QCOMPARE(uint(after.st_uid), uid);
        QCOMPARE(uint(after.st_gid), gid);
        QCOMPARE(uint(after.st_mode & 07777), mode);
        QCOMPARE(ReadAll(path), QByteArray("new"));
    }

    // The data did not reach the disk: the old file stays as it was and the
    // caller hears why, instead of a file that may read back empty later.
    void failedSyncKeepsTheOldFile() {
        const QString path = Dir.filePath("p.vlx");
        QVERIFY(WriteAll(path, "old bytes"));
        FailNextFsync = true;
        const TFileWrite written = WriteWholeFile(path, "new bytes");
        const bool synced = !FailNextFsync;
        FailNextFsync = false;
        QVERIFY(synced);
        QCOMPARE(written.Error, QString::fromLocal8Bit(std::strerror(EIO)));
        QCOMPARE(ReadAll(path), QByteArray("old bytes"));
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vlx"});
    }

    void newFileIsTheWritersOwn() {
        const QString path = Dir.filePath("fresh.vlx");
        QVERIFY(WriteWholeFile(path, "x").Ok());
        QCOMPARE(StatOf(path).st_uid, ::geteuid());
    }

    void namesInOtherEncodings_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("decodable"); // a path decoded from it encodes back to it
        QTest::newRow("Latin-1 e acute") << QByteArray("caf\xe9.vlx") << false;
        QTest::newRow("Latin-1 e grave") << QByteArray("caf\xe8.vlx") << false;
        QTest::newRow("UTF-8 e acute") << QByteArray("caf\xc3\xa9.vlx") << true;
    }
    // Qt gives a name that is not UTF-8 back with a substitute character, so
    // two such names would write one third file: the command line refuses
    // them. A name that decodes writes and reads the file of its own bytes.
    void namesInOtherEncodings() {
        QFETCH(QByteArray, name);
        QFETCH(bool, decodable);
        const QByteArray native = QFile::encodeName(Dir.path()) + '/' + name;
        const QString path = QFile::decodeName(native);
        QCOMPARE(QFile::encodeName(path) == native, decodable);
        if (!decodable) return;
        QVERIFY(WriteWholeFile(path, "bytes").Ok());
        struct stat st {};
        QVERIFY(::stat(native.constData(), &st) == 0);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
        QFile file(path);
        QVERIFY(OpenRegularFile(file).Ok());
        QCOMPARE(file.readAll(), QByteArray("bytes"));
    }
};

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
