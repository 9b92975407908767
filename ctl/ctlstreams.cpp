/*
 * Maps a name to a descriptor number by its text alone, opening nothing, and moves bytes with read
 * and write loops. Both loops retry a call that a signal interrupted, and neither closes the
 * descriptor.
 */
#include "ctl/ctlstreams.h"

#include "translate/translate.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <unistd.h>

std::optional<int> NamedDescriptor(const QString& name, bool forWriting) {
    if (name == u'-') return forWriting ? STDOUT_FILENO : STDIN_FILENO;
    if (name == QLatin1String("/dev/stdin")) return STDIN_FILENO;
    if (name == QLatin1String("/dev/stdout")) return STDOUT_FILENO;
    if (name == QLatin1String("/dev/stderr")) return STDERR_FILENO;
    // Six digits at most keep toInt() within an int: "/dev/fd/63" gives 63, a seven-digit number
    // gives nullopt.
    static const QRegularExpression fdPath(QStringLiteral("^/(?:dev|proc/self)/fd/(\\d{1,6})$"));
    const QRegularExpressionMatch match = fdPath.match(name);
    if (match.hasMatch()) return match.captured(1).toInt();
    return std::nullopt;
}

TResult<QByteArray> ReadDescriptor(int fd, qint64 limit) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            return TError{QString::fromLocal8Bit(std::strerror(errno)), TError::TKind::FileAccess};
        }
        bytes.append(buffer, got);
        // Exactly `limit` bytes still pass; before a refusal `bytes` overshoots by one buffer at
        // most.
        if (bytes.size() > limit)
            return TError{
                TranslateText(QStringLiteral("The profile is bigger than %1 bytes")).arg(limit)};
    }
}

TStatus WriteDescriptor(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so EIO stands in; retrying it could loop forever.
        if (put <= 0) return TError{QString::fromLocal8Bit(std::strerror(put < 0 ? errno : EIO))};
        // After 60 of 100 bytes, the next call offers the remaining 40.
        done += put;
    }
    return {};
}
