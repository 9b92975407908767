#include "storage/wholefile.h"

#include "translate/translate.h"

#include "storage/linkwalk.h"
#include "storage/regularfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString SystemError(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ModeText(mode_t mode) {
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Gives the new file the old one's owner and group, so a save by root does
// not take a user's file away from them. Only root may give a file away; a
// user may still hand it to another of their groups, which is tried and
// otherwise left, as other editors do.
QString KeepOwner(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return SystemError();
    if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return {};
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return {};
    if (::geteuid() == 0) return SystemError();
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return {};
}

// The names of a list as listxattr() gives it; nullopt with errno set.
std::optional<std::vector<QByteArray>> Names(const std::function<ssize_t(char*, size_t)>& list) {
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> buffer(std::size_t(size) + 1);
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue; // grew meanwhile
        if (got < 0) return std::nullopt;
        std::vector<QByteArray> names;
        for (const QByteArray& name : QByteArray(buffer.data(), got).split('\0'))
            if (!name.isEmpty()) names.push_back(name);
        return names;
    }
}

std::optional<QByteArray> Value(const std::function<ssize_t(void*, size_t)>& get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return std::nullopt;
        QByteArray value(size, '\0');
        const ssize_t got = get(value.data(), std::size_t(value.size()));
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.truncate(got);
        return value;
    }
}

constexpr char AccessAcl[] = "system.posix_acl_access";

// Gives the new file the old one's extended attributes, its access ACL
// among them (system.posix_acl_access), and takes away what the new one got
// by itself and the old one lacks (an ACL inherited from the folder), so a
// save neither widens nor narrows who may use the file.
QString KeepAttributes(const QByteArray& oldPath, int fd) {
    const auto theirs = Names([&oldPath](char* list, size_t size) {
        return ::llistxattr(oldPath.constData(), list, size);
    });
    if (!theirs && errno != ENOTSUP) return SystemError();
    const std::vector<QByteArray> wanted = theirs.value_or(std::vector<QByteArray>{});
    const auto cannotKeep = [](const QByteArray& name, int error) {
        return TranslateText(QStringLiteral("cannot keep the extended attribute %1: %2"))
            .arg(QString::fromLatin1(name), SystemError(error));
    };
    for (const QByteArray& name : wanted) {
        const auto value = Value([&](void* v, size_t size) {
            return ::lgetxattr(oldPath.constData(), name.constData(), v, size);
        });
        if (!value) {
            if (errno == ENODATA) continue; // removed meanwhile
            return cannotKeep(name, errno);
        }
        const auto held =
            Value([&](void* v, size_t size) { return ::fgetxattr(fd, name.constData(), v, size); });
        if (held && *held == *value) continue;
        if (::fsetxattr(fd, name.constData(), value->constData(), std::size_t(value->size()), 0) !=
            0)
            return cannotKeep(name, errno);
    }
    const auto mine = Names([fd](char* list, size_t size) { return ::flistxattr(fd, list, size); });
    for (const QByteArray& name : mine.value_or(std::vector<QByteArray>{})) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
        // Labels a security module puts on every new file are not ours to take.
        if (::fremovexattr(fd, name.constData()) != 0 && name == AccessAcl)
            return cannotKeep(name, errno);
    }
    return {};
}

// The old file's whole mode, set-group-id included; changing the owner or
// the ACL may have cleared it. A file system that keeps no modes (vfat over
// FUSE answers ENOSYS or EPERM) has nothing to keep.
QString KeepMode(int fd, const struct stat& old) {
    const mode_t wanted = old.st_mode & 07777;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return SystemError();
    if ((now.st_mode & 07777) == wanted) return {};
    if (::fchmod(fd, wanted) != 0) {
        if (errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP) return {};
        return SystemError();
    }
    if (::fstat(fd, &now) != 0) return SystemError();
    if ((now.st_mode & 07777) != wanted)
        return TranslateText(QStringLiteral("cannot keep the file's mode %1 (the system gave %2)"))
            .arg(ModeText(wanted), ModeText(now.st_mode));
    return {};
}

// A file descriptor closed when the scope ends.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return Fd; }
    // Closes it now, for the error only close() may report.
    int Close() { return ::close(std::exchange(Fd, -1)); }

private:
    int Fd;
};

// The new file beside the old one, under a name of its own.
int MakeTemporary(int folder, const QByteArray& name, mode_t mode, QByteArray& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::openat(folder, made.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

TFileWrite WriteWholeFile(const QString& path, QByteArrayView bytes) {
    // The kernel's own view first: a link such as /proc/self/fd/1 leads to a
    // pipe that no walk of names reaches.
    if (const QString refused = NonRegularTarget(path); !refused.isNull()) return {refused};
    // The path is walked in the system's bytes, so a link to a name that is
    // not UTF-8 leads to that file, and as root a link another user planted
    // is not followed (storage/linkwalk.h).
    const TResult<TWalkedPath> walked = WalkToFile(QFile::encodeName(path));
    if (!walked) return {walked.Message()};
    const TWalkedPath& target = walked.Value();
    const struct stat& old = target.Stat;
    if (target.Exists) {
        // A device node, FIFO or socket is never replaced by a file.
        if (!S_ISREG(old.st_mode)) return {QString::fromLatin1(NotRegularFile)};
        // A new file would leave the other names with the old content.
        if (old.st_nlink > 1)
            return {TranslateText(QString::fromLatin1(HardLinksKept)).arg(old.st_nlink)};
    }
    const TFd folder(::open(target.Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return {SystemError()};
    struct stat opened {};
    if (::fstat(folder.Get(), &opened) != 0) return {SystemError()};
    // A folder swapped for another between the walk and now is not written.
    if (opened.st_dev != target.FolderStat.st_dev || opened.st_ino != target.FolderStat.st_ino)
        return {SystemError(ESTALE)};

    QByteArray temporary;
    // Only the owner may read the new file until it has the old one's access.
    TFd file(MakeTemporary(folder.Get(), target.Name, target.Exists ? 0600 : 0666, temporary));
    if (file.Get() < 0) return {SystemError()};
    const auto failed = [&](const QString& why) {
        const int fd = file.Get();
        if (fd >= 0) (void)file.Close();
        ::unlinkat(folder.Get(), temporary.constData(), 0);
        return TFileWrite{why};
    };
    if (target.Exists) {
        // The owner first: changing it clears the set-id bits the mode then restores.
        if (const QString why = KeepOwner(file.Get(), old); !why.isNull()) return failed(why);
        if (const QString why = KeepAttributes(target.Path(), file.Get()); !why.isNull())
            return failed(why);
        if (const QString why = KeepMode(file.Get(), old); !why.isNull()) return failed(why);
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.Get(), data, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        // A full disk gives ENOSPC, a file size limit EFBIG.
        if (n < 0) return failed(SystemError());
        if (n == 0) return failed(SystemError(EIO));
        data += n;
        left -= n;
    }
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(file.Get()) != 0 && errno != EINVAL) return failed(SystemError());
    // A network file system may report its failure only here.
    if (file.Close() != 0) return failed(SystemError());
    if (::renameat(folder.Get(), temporary.constData(), folder.Get(), target.Name.constData()) != 0)
        return failed(SystemError());
    // The rename itself reaches the disk with the folder.
    (void)::fsync(folder.Get());
    return {};
}
