#include "storage/wholefile.h"

#include "storage/regularfile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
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

} // namespace

TFileWrite WriteWholeFile(const QString& path, QByteArrayView bytes) {
    // A device node, FIFO or socket is never replaced by a file; a symbolic
    // link is followed (QSaveFile writes its target), so it stays a link.
    if (const QString refused = NonRegularTarget(path); !refused.isNull()) return {refused};
    struct stat old {};
    const bool existed = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    QSaveFile file(path);
    const auto oldPermissions = existed ? std::optional(QFile::permissions(path)) : std::nullopt;
    const auto failed = [&file] {
        TFileWrite outcome{file.errorString()};
        if (outcome.Error.isNull()) outcome.Error = QStringLiteral("Unknown error");
        file.cancelWriting();
        return outcome;
    };
    const auto failedWith = [&file](const QString& why) {
        file.cancelWriting();
        return TFileWrite{why};
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    // The owner first: changing it clears the set-id bits the mode then restores.
    if (existed)
        if (const QString why = KeepOwner(file.handle(), old); !why.isNull())
            return failedWith(why);
    if (oldPermissions && !file.setPermissions(*oldPermissions)) return failed();
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) return failed();
    // Push Qt's buffer to the system now, where a full disk shows, instead
    // of inside commit(), which would rename a short file over the old one.
    if (!file.flush() || file.error() != QFileDevice::NoError) return failed();
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) return failedWith(SystemError());
    if (!file.commit()) return TFileWrite{file.errorString()};
    return {};
}
