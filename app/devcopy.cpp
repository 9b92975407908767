/*
 * Recognises the copy code, searches the process folders for qtcreator, builds a versioned file
 * name and copies the program under it. The functions share no state and do not call each other,
 * so the caller passes the name from DevCopyName on to CopyForDistribution.
 */
#include "app/devcopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool DevCopyRequested(const QStringList& args) {
    return args.size() == 2 && args[1] == QLatin1String(DevCopyCode);
}

bool DevEnvironmentRunning(const QString& procRoot) {
    // Linux has no window classes to look for; a running Qt Creator of this
    // user stands for the development environment.
    const QString self = QFileInfo(procRoot + QStringLiteral("/self")).canonicalFilePath();
    const uint me = QFileInfo(self).ownerId();
    QDirIterator it(procRoot, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo dir(it.next());
        bool isPid = false;
        dir.fileName().toUInt(&isPid);
        if (!isPid) continue;
        // Without a "self" entry under procRoot there is no owner to compare with, so processes of
        // every user count.
        if (!self.isEmpty() && dir.ownerId() != me) continue;
        QFile comm(dir.filePath() + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        // The kernel ends the name with a newline, which trimmed() removes before the comparison.
        if (comm.read(64).trimmed() == "qtcreator") return true;
    }
    return false;
}

QString DevCopyName(const QString& programFile, int major, int minor) {
    const QString name = QFileInfo(programFile).fileName();
    const QString digits = QStringLiteral("%1%2").arg(major).arg(minor);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot only (0): ".setup" becomes ".setup135", not
    // "135.setup".
    if (dot <= 0) return name + digits;
    return name.left(dot) + digits + name.mid(dot);
}

bool CopyForDistribution(const QString& programFile, const QString& name,
                         const QString& workingDir) {
    QString target = QDir(workingDir).filePath(QStringLiteral("dist/") + name);
    if (QFileInfo(target).isDir())
        target = QDir(target).filePath(QFileInfo(programFile).fileName());
    if (!QFileInfo(QFileInfo(target).path()).isDir()) return false; // no "dist" folder
    // QFile::copy refuses to overwrite, so an existing file has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) return false;
    return QFile::copy(programFile, target);
}
