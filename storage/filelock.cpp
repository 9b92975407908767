#include "storage/filelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString TFileLock::LockPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

TFileLock::TFileLock(const QString& path, std::chrono::milliseconds wait) {
    const QByteArray native = QFile::encodeName(LockPath(path));
    // Never through a link: as root that would make or lock any file.
    // Readable by all, so that another user writing the same file (a shared
    // program folder) can take the same lock; flock() needs no write access.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(native.constData(), O_RDONLY | flags);
    if (fd < 0) {
        Why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Why = QStringLiteral("not a regular file");
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= wait.count()) {
            Why = errno == EWOULDBLOCK ? QStringLiteral("another program holds the lock")
                                       : QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return;
        }
        QThread::msleep(2);
    }
    Fd = fd;
}

TFileLock::~TFileLock() {
    if (Fd >= 0) ::close(Fd); // closing drops the lock
}
