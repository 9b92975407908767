#include "storage/wholefile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

TFileWrite WriteWholeFile(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    const auto oldPermissions =
        QFile::exists(path) ? std::optional(QFile::permissions(path)) : std::nullopt;
    const auto failed = [&file] {
        TFileWrite outcome{file.errorString()};
        if (outcome.Error.isNull()) outcome.Error = QStringLiteral("Unknown error");
        file.cancelWriting();
        return outcome;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    if (oldPermissions && !file.setPermissions(*oldPermissions)) return failed();
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) return failed();
    // Push Qt's buffer to the system now, where a full disk shows, instead
    // of inside commit(), which would rename a short file over the old one.
    if (!file.flush() || file.error() != QFileDevice::NoError) return failed();
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        const TFileWrite outcome{QString::fromLocal8Bit(std::strerror(errno))};
        file.cancelWriting();
        return outcome;
    }
    if (!file.commit()) return TFileWrite{file.errorString()};
    return {};
}
