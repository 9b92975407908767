/*
 * Opens a file for reading only if it is a regular one, checking by name before the open and by
 * descriptor after it. A name that leads nowhere is reported as Missing, apart from failures.
 */
#include "storage/regularfile.h"

#include "translate/translate.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileOpen Failed(QString why) {
    return {TFileOpen::TOutcome::Failed, std::move(why)};
}

// Reads errno, so it must come straight after the failed call.
TFileOpen FailedWithErrno() {
    if (errno == ENOENT) return {TFileOpen::TOutcome::Missing, {}};
    return Failed(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

TFileOpen OpenRegularFile(QFile& file) {
    const QByteArray native = QFile::encodeName(file.fileName());
    struct stat st {};
    // Checked before opening: opening a device node alone can act on it.
    if (::stat(native.constData(), &st) != 0) return FailedWithErrno();
    if (!S_ISREG(st.st_mode)) return Failed(TranslateText(QString::fromLatin1(NotRegularFile)));
    // O_NONBLOCK keeps a FIFO swapped in since the check from holding up the open; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return FailedWithErrno();
    if (::fstat(fd, &st) != 0) {
        // Built before close(), which may change errno.
        const TFileOpen failed = Failed(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(TranslateText(QString::fromLatin1(NotRegularFile)));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = file.errorString();
        ::close(fd);
        return Failed(why);
    }
    return {TFileOpen::TOutcome::Opened, {}};
}

// A path that stat() cannot reach also gives null, so null does not prove that a file exists.
QString NonRegularTarget(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return TranslateText(QString::fromLatin1(NotRegularFile));
}
