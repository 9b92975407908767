/*
 * Holds an exclusive flock() on the folder of a path from construction to destruction. The
 * constructor stores the descriptor in Fd only once the lock is taken; otherwise Fd stays -1 and
 * Why holds the reason.
 */
#include "storage/filelock.h"

#include "translate/translate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TFileLock::TFileLock(const QString& path, std::chrono::milliseconds wait) {
    if (path.isEmpty()) {
        Why = TranslateText(QStringLiteral("no file"));
        return;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Why = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // Tried without blocking, every 2 ms, so that the wait can end: a wait of 0 still makes one
    // attempt, and EINTR just means another try.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || waited.elapsed() >= wait.count()) {
            Why = error == EWOULDBLOCK
                      ? TranslateText(QStringLiteral("another program holds the lock"))
                      : QString::fromLocal8Bit(std::strerror(error));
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
