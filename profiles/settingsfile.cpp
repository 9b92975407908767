/*
 * Picks the settings file's path by testing whether the program's folder is writable at the moment
 * of the call.
 */
#include "profiles/settingsfile.h"

#include <QDir>
#include <QFileInfo>

QString SettingsFilePath(const QString& programDir, const QString& configHome) {
    const QString name = QString::fromLatin1(SettingsFileName);
    if (QFileInfo(programDir).isWritable()) return QDir(programDir).filePath(name);
    return QDir(configHome).filePath(QStringLiteral("veltrix/") + name);
}
