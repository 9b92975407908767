#include "settings/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Folders that hold installed programs. Root may write into them, but a
// settings file there would be shared by every user and left behind by the
// package manager.
bool IsInstalledProgramDir(const QString& dir) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(dir) : canonical;
    for (const QString& root :
         {QStringLiteral(VELTRIX_INSTALL_PREFIX), QStringLiteral("/usr"), QStringLiteral("/opt")}) {
        const QString cleanRoot = QDir::cleanPath(root);
        if (cleanRoot == QLatin1String("/")) continue;
        if (path == cleanRoot || path.startsWith(cleanRoot + u'/')) return true;
    }
    return false;
}

// Whether the folder's permission bits let this user write into it. Root is
// let write anywhere, so access() alone would put root's settings into any
// folder, mode 555 ones included.
bool PermissionsLetWrite(const QString& dir) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(dir);
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid()) {
        bit = S_IWUSR;
    } else if (st.st_gid == ::getegid()) {
        bit = S_IWGRP;
    } else {
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? count : 0);
        if (count > 0 && ::getgroups(count, groups.data()) == count)
            for (gid_t g : groups)
                if (g == st.st_gid) bit = S_IWGRP;
    }
    // access() adds what the bits do not tell: a read-only mount, an ACL.
    return (st.st_mode & bit) && ::access(native.constData(), W_OK) == 0;
}

} // namespace

QString SettingsFilePath(const QString& programDir, const std::optional<QString>& configHome) {
    const QString name = QString::fromLatin1(SettingsFileName);
    if (!IsInstalledProgramDir(programDir) && PermissionsLetWrite(programDir))
        return QDir(programDir).filePath(name);
    if (!configHome) return {};
    return QDir(*configHome).filePath(QStringLiteral("veltrix/") + name);
}
