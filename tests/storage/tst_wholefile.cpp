// Replacing a file whole: what it refuses to replace, what the new file
// keeps of the old one (link, mode, owner and group, ACL and extended
// attributes), the links root does not follow, and the lock beside a file.

#include "common/fullfolder.h"
#include "common/specialfiles.h"
#include "common/testfiles.h"
#include "storage/filelock.h"
#include "storage/linkwalk.h"
#include "storage/regularfile.h"
#include "storage/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The next fsync fails with EIO. A disk that fails only when the data
// reaches it (a network file system, a thin volume running out) cannot be
// made on demand; this stands in for it.
bool FailNextFsync = false;

// fchmod's answer, as a file system without modes (vfat over FUSE) gives it;
// 0 for the real call. Every call is counted.
int FchmodFails = 0;
int FchmodCalls = 0;

} // namespace

// fsetxattr's answer; 0 for the real call.
int FsetxattrFails = 0;

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (FsetxattrFails != 0) {
        errno = FsetxattrFails;
        return -1;
    }
    using TFsetxattr = int (*)(int, const char*, const void*, size_t, int);
    static const auto real = reinterpret_cast<TFsetxattr>(::dlsym(RTLD_NEXT, "fsetxattr"));
    return real(fd, name, value, size, flags);
}

extern "C" int fchmod(int fd, mode_t mode) {
    ++FchmodCalls;
    if (FchmodFails != 0) {
        errno = FchmodFails;
        return -1;
    }
    using TFchmod = int (*)(int, mode_t);
    static const auto real = reinterpret_cast<TFchmod>(::dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}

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

constexpr uid_t Nobody = 65534;
constexpr uid_t Daemon = 1;

// An access ACL as the kernel keeps it in system.posix_acl_access: the
// owner's, named users', the group's entries, the mask and the others'.
QByteArray AccessAcl(int owner, int group, int other, const std::map<uid_t, int>& users) {
    QByteArray acl;
    const auto add = [&acl](quint16 tag, quint16 perm, quint32 id) {
        for (const quint32 v : {quint32(tag) | quint32(perm) << 16, id})
            acl.append(reinterpret_cast<const char*>(&v), 4);
    };
    const quint32 version = 2, none = 0xFFFFFFFF;
    acl.append(reinterpret_cast<const char*>(&version), 4);
    add(0x01, quint16(owner), none);
    int mask = group;
    for (const auto& [uid, perm] : users) {
        add(0x02, quint16(perm), uid);
        mask |= perm;
    }
    add(0x04, quint16(group), none);
    if (!users.empty()) add(0x10, quint16(mask), none);
    add(0x20, quint16(other), none);
    return acl;
}

// What a save must not change about a file: its mode, owner, group and
// every extended attribute with its value.
struct TAccess {
    mode_t Mode = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::map<QByteArray, QByteArray> Attributes;
    bool operator==(const TAccess&) const = default;
};

TAccess AccessOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const struct stat st = StatOf(path);
    TAccess access{st.st_mode & 07777, st.st_uid, st.st_gid, {}};
    char names[4096];
    const ssize_t n = ::llistxattr(native.constData(), names, sizeof names);
    for (const QByteArray& name : QByteArray(names, n > 0 ? n : 0).split('\0')) {
        if (name.isEmpty()) continue;
        char value[4096];
        const ssize_t got = ::lgetxattr(native.constData(), name.constData(), value, sizeof value);
        access.Attributes[name] = QByteArray(value, got > 0 ? got : 0);
    }
    return access;
}

char* AccessText(const TAccess& a) {
    QByteArray text = "mode " + QByteArray::number(a.Mode, 8) + " uid " +
                      QByteArray::number(a.Uid) + " gid " + QByteArray::number(a.Gid);
    for (const auto& [name, value] : a.Attributes)
        text += ' ' + name + '=' + value.toHex();
    return qstrdup(text.constData());
}

bool SetAttribute(const QString& path, const char* name, const QByteArray& value) {
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                      std::size_t(value.size()), 0) == 0;
}

} // namespace

namespace QTest {
template <> inline char* toString(const TAccess& a) {
    return AccessText(a);
}
} // namespace QTest

namespace {} // namespace

class TstWholeFile : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

private slots:
    void init() { QVERIFY(Dir.isValid()); }
    void cleanup() {
        // By bytes: some names here are not UTF-8.
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(QFile::encodeName(Dir.path()).toStdString()))
            std::filesystem::remove_all(entry.path(), ignored);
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

    void modeAclAndAttributesKept_data() {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("acl");       // u:daemon:rw besides the mode
        QTest::addColumn<bool>("attribute"); // user.note
        QTest::addColumn<bool>("folderAcl"); // the folder gives new files an ACL
        QTest::addColumn<bool>("byOwner");   // saved by the file's owner, nobody, not root
        for (const bool byOwner : {false, true})
            for (const uint mode : {0640u, 02664u, 0600u})
                for (const bool acl : {false, true})
                    for (const bool attribute : {false, true})
                        QTest::addRow("mode %o%s%s, saved by %s", mode, acl ? ", ACL" : "",
                                      attribute ? ", user.note" : "", byOwner ? "nobody" : "root")
                            << mode << acl << attribute << false << byOwner;
        QTest::newRow("no ACL, in a folder with a default ACL")
            << 0640u << false << false << true << false;
        QTest::newRow("ACL, in a folder with a default ACL")
            << 0640u << true << true << true << false;
        QTest::newRow("ACL, in a folder with a default ACL, saved by nobody")
            << 0640u << true << true << true << true;
    }
    // Root's save gave the group rw-, lost the daemon entry and user.note,
    // and dropped set-group-id: only the permission bits were copied.
    void modeAclAndAttributesKept() {
        QFETCH(uint, mode);
        QFETCH(bool, acl);
        QFETCH(bool, attribute);
        QFETCH(bool, folderAcl);
        QFETCH(bool, byOwner);
        const bool root = ::geteuid() == 0;
        if (byOwner && !root) QSKIP("becoming nobody needs root");
        const QString folder = Dir.filePath("shared");
        QVERIFY(QDir().mkpath(folder));
        // nobody reaches and writes the folder when it saves.
        QVERIFY(!root || ::chmod(QFile::encodeName(Dir.path()).constData(), 0755) == 0);
        QVERIFY(!root || ::chown(QFile::encodeName(folder).constData(), Nobody, Nobody) == 0);
        if (folderAcl &&
            !SetAttribute(folder, "system.posix_acl_default", AccessAcl(7, 7, 5, {{Nobody, 7}})))
            QSKIP("this file system keeps no ACLs");
        const QString path = folder + "/p.vlx";
        QVERIFY(WriteAll(path, "old"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        // Root keeps root's group on nobody's file; nobody keeps its own.
        if (root)
            QVERIFY(::chown(QFile::encodeName(path).constData(), Nobody, byOwner ? Nobody : 0) ==
                    0);
        if (acl &&
            !SetAttribute(path, "system.posix_acl_access",
                          AccessAcl((mode >> 6) & 7, (mode >> 3) & 7, mode & 7, {{Daemon, 6}})))
            QSKIP("this file system keeps no ACLs");
        if (acl) QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        if (attribute && !SetAttribute(path, "user.note", "kept"))
            QSKIP("this file system keeps no extended attributes");
        if (!acl) ::removexattr(QFile::encodeName(path).constData(), "system.posix_acl_access");
        const TAccess before = AccessOf(path);
        const ino_t inode = StatOf(path).st_ino;

        if (byOwner) {
            // A child that is nobody and nothing else does the save.
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                const bool dropped =
                    ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
                ::_exit(dropped && WriteWholeFile(path, "new").Ok() ? 0 : 1);
            }
            int status = 0;
            QVERIFY(::waitpid(child, &status, 0) == child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            const TFileWrite written = WriteWholeFile(path, "new");
            QVERIFY2(written.Ok(), qPrintable(written.Error));
        }
        QCOMPARE(ReadAll(path), QByteArray("new"));
        QVERIFY(StatOf(path).st_ino != inode);
        QCOMPARE(AccessOf(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vlx"});
    }

    // What cannot be given to the new file fails the save, and the old file
    // stays with all it had.
    void attributeThatCannotBeKeptFailsTheSave() {
        const QString path = Dir.filePath("p.vlx");
        QVERIFY(WriteAll(path, "old"));
        if (!SetAttribute(path, "user.note", "kept"))
            QSKIP("this file system keeps no extended attributes");
        const TAccess before = AccessOf(path);
        FsetxattrFails = ENOSPC;
        const TFileWrite written = WriteWholeFile(path, "new");
        FsetxattrFails = 0;
        QCOMPARE(written.Error, "cannot keep the extended attribute user.note: " +
                                    QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(ReadAll(path), QByteArray("old"));
        QCOMPARE(AccessOf(path), before);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vlx"});
    }

    // A new file would leave the other name with the old content; writing in
    // place could leave both torn. The file is left and the caller told.
    void hardLinkedFileIsLeft() {
        const QString path = Dir.filePath("p.vlx"), other = Dir.filePath("other.vlx");
        QVERIFY(WriteAll(path, "old"));
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) ==
                0);
        const TFileWrite written = WriteWholeFile(path, "new");
        QCOMPARE(written.Error, QString::fromLatin1(HardLinksKept).arg(2));
        QCOMPARE(ReadAll(path), QByteArray("old"));
        QCOMPARE(StatOf(path).st_ino, StatOf(other).st_ino);
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void fullDiskNamesItsCause_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fill"); // else room for a part of the file
        QTest::addColumn<int>("error");
        QTest::newRow("full tmpfs") << int(TFullFolder::TKind::FullTmpfs) << true << ENOSPC;
        QTest::newRow("tmpfs full halfway")
            << int(TFullFolder::TKind::FullTmpfs) << false << ENOSPC;
        QTest::newRow("file size limit") << int(TFullFolder::TKind::SizeLimit) << true << EFBIG;
    }
    // "FILE WRITE ERROR big.vlx: Unknown error" where the system said ENOSPC.
    void fullDiskNamesItsCause() {
        QFETCH(int, kind);
        QFETCH(bool, fill);
        QFETCH(int, error);
        TFullFolder full(static_cast<TFullFolder::TKind>(kind));
        if (!full.Problem.isEmpty()) QSKIP(qPrintable(full.Problem));
        const QString path = full.FilePath("big.vlx");
        QVERIFY(WriteAll(path, "old"));
        if (fill) QVERIFY(full.Fill());
        const TFileWrite written = WriteWholeFile(path, QByteArray(300 * 1024, 'x'));
        QCOMPARE(written.Error, QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(ReadAll(path), QByteArray("old"));
    }

    void modesOnAFileSystemWithout_data() {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<int>("fails"); // fchmod's errno, 0 for none
        QTest::addColumn<int>("calls");
        QTest::newRow("mode as the new file has it") << 0600u << ENOSYS << 0;
        QTest::newRow("another mode, fchmod works") << 0644u << 0 << 1;
        QTest::newRow("ENOSYS (vfat over FUSE)") << 0644u << ENOSYS << 1;
        QTest::newRow("EPERM") << 0644u << EPERM << 1;
    }
    // An existing profile on vfat could never be saved over: "Function not
    // implemented". A mode that already matches needs no call at all.
    void modesOnAFileSystemWithout() {
        QFETCH(uint, mode);
        QFETCH(int, fails);
        QFETCH(int, calls);
        const QString path = Dir.filePath("p.vlx");
        QVERIFY(WriteAll(path, "old"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
        FchmodCalls = 0;
        FchmodFails = fails;
        const TFileWrite written = WriteWholeFile(path, "new");
        FchmodFails = 0;
        QVERIFY2(written.Ok(), qPrintable(written.Error));
        QCOMPARE(FchmodCalls, calls);
        QCOMPARE(ReadAll(path), QByteArray("new"));
    }

    // Qt followed link.vlx to "caf\uFFFD.vlx" and wrote a third file; a
    // working folder of such a name lost every relative path.
    void namesBeyondLinksAndWorkingFolderAreBytes() {
        const QByteArray folder = QFile::encodeName(Dir.path());
        const QByteArray real = folder + "/caf\xe9.vlx";
        QVERIFY(WriteAll(QFile::decodeName(real), "old"));
        QVERIFY(::symlink("caf\xe9.vlx", (folder + "/link.vlx").constData()) == 0);
        QVERIFY(WriteWholeFile(Dir.filePath("link.vlx"), "through the link").Ok());
        QFile file(QFile::decodeName(folder + "/link.vlx"));
        QVERIFY(OpenRegularFile(file).Ok());
        QCOMPARE(file.readAll(), QByteArray("through the link"));
        QCOMPARE(QDir(Dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);

        const QByteArray working = folder + "/d\xe9p\xf4t";
        QVERIFY(::mkdir(working.constData(), 0755) == 0);
        char before[4096];
        QVERIFY(::getcwd(before, sizeof before));
        QVERIFY(::chdir(working.constData()) == 0);
        const TFileWrite relative = WriteWholeFile("p.vlx", "relative");
        QVERIFY(::chdir(before) == 0);
        QVERIFY2(relative.Ok(), qPrintable(relative.Error));
        struct stat st {};
        QVERIFY(::stat((working + "/p.vlx").constData(), &st) == 0);
        QCOMPARE(qint64(st.st_size), qint64(8));
    }

    void rootFollowsOnlyLinksOfTheTargetsOwner_data() {
        QTest::addColumn<uint>("linkOwner");
        QTest::addColumn<bool>("sharedFolder"); // the link in a root's folder of mode 1777
        QTest::addColumn<QString>("target");    // "file" or "nothing"
        QTest::addColumn<uint>("targetOwner");  // of the file, or of the folder it would be in
        QTest::addColumn<bool>("follows");
        for (const uint linkOwner : {0u, uint(Nobody)})
            for (const bool shared : {false, true})
                for (const QString target : {"file", "nothing"})
                    for (const uint targetOwner : {0u, uint(Nobody)}) {
                        const bool follows =
                            linkOwner == 0 || (!shared && targetOwner == linkOwner);
                        QTest::addRow("%s's link in %s to %s of %s", linkOwner ? "nobody" : "root",
                                      shared ? "a folder of mode 1777" : "its owner's folder",
                                      target == "file" ? "a file" : "nothing, in a folder",
                                      targetOwner ? "nobody" : "root")
                            << linkOwner << shared << target << targetOwner << follows;
                    }
    }
    // A link planted by nobody in ~nobody/.config led root's save into a
    // file under /etc. The kernel's protected links stop that only in sticky
    // folders open to all.
    void rootFollowsOnlyLinksOfTheTargetsOwner() {
        if (::geteuid() != 0) QSKIP("the rule is root's");
        QFETCH(uint, linkOwner);
        QFETCH(bool, sharedFolder);
        QFETCH(QString, target);
        QFETCH(uint, targetOwner);
        QFETCH(bool, follows);
        const QString links = Dir.filePath("links"), targets = Dir.filePath("targets");
        QVERIFY(QDir().mkpath(links) && QDir().mkpath(targets));
        const auto own = [](const QString& path, uid_t uid, mode_t mode) {
            const QByteArray native = QFile::encodeName(path);
            return ::lchown(native.constData(), uid, uid) == 0 &&
                   (S_ISLNK(TSpecialFile::TypeAt(path)) || ::chmod(native.constData(), mode) == 0);
        };
        QVERIFY(own(links, sharedFolder ? 0 : linkOwner, sharedFolder ? 01777 : 0755));
        QVERIFY(own(targets, targetOwner, 0755));
        const QString file = targets + "/settings.ini", link = links + "/VELTRIX_Setup.ini";
        if (target == "file") {
            QVERIFY(WriteAll(file, "kept"));
            QVERIFY(own(file, targetOwner, 0644));
        }
        QVERIFY(QFile::link(file, link));
        QVERIFY(own(link, linkOwner, 0));

        const TFileWrite written = WriteWholeFile(link, "[Main]\r\n");
        QCOMPARE(written.Ok(), follows);
        QCOMPARE(int(TSpecialFile::TypeAt(link)), int(S_IFLNK));
        if (follows) {
            QCOMPARE(ReadAll(file), QByteArray("[Main]\r\n"));
        } else {
            QCOMPARE(written.Error, QString::fromLatin1(LinkNotFollowed).arg(link));
            QCOMPARE(QFile::exists(file), target == "file");
            if (target == "file") QCOMPARE(ReadAll(file), QByteArray("kept"));
        }
        QCOMPARE(QDir(links).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot),
                 QStringList{"VELTRIX_Setup.ini"});
    }

    // A link of root's own, or of a user's own to their file, still works.
    void linksInTheFolderWalk() {
        const QString real = Dir.filePath("real");
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, Dir.filePath("via")));
        QVERIFY(WriteWholeFile(Dir.filePath("via/../via/p.vlx"), "one").Ok());
        QCOMPARE(ReadAll(real + "/p.vlx"), QByteArray("one"));
        QVERIFY(QFile::link("loop", Dir.filePath("loop")));
        QCOMPARE(WriteWholeFile(Dir.filePath("loop"), "x").Error,
                 QString::fromLocal8Bit(std::strerror(ELOOP)));
        QCOMPARE(WriteWholeFile(Dir.filePath("missing/p.vlx"), "x").Error,
                 QString::fromLocal8Bit(std::strerror(ENOENT)));
    }

    // One holder at a time, also within one program, for every file of a
    // folder; a folder that is not there gives no lock and says why.
    void lockOfTheFilesFolder() {
        {
            const TFileLock first(Dir.filePath("settings.ini"));
            QVERIFY2(first.Held(), qPrintable(first.Error()));
            const TFileLock second(Dir.filePath("SIM0001.eep"), std::chrono::milliseconds(0));
            QVERIFY(!second.Held());
            QVERIFY(!second.Error().isEmpty());
        }
        const TFileLock again(Dir.filePath("settings.ini"), std::chrono::milliseconds(0));
        QVERIFY(again.Held());
        QCOMPARE(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        const TFileLock missing(Dir.filePath("none/settings.ini"), std::chrono::milliseconds(0));
        QVERIFY(!missing.Held());
        QCOMPARE(missing.Error(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
};

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
