/*
 * Finds the user's base folders from the environment: a usable XDG variable wins, else a fixed
 * folder under HOME, else nullopt. Nothing is created or checked on disk.
 */
#include "storage/userfolders.h"

#include <QDir>

namespace {

// "/" itself counts as no home: HOME=/ is what a user without one gets.
bool UsableRoot(const QString& folder) {
    // Cleaned before comparing, so that "//" is refused like "/".
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) &&
           QDir::cleanPath(folder) != QLatin1String("/");
}

std::optional<QString> XdgFolder(const char* variable, const char* underHome) {
    const QString set = qEnvironmentVariable(variable);
    if (UsableRoot(set)) return QDir::cleanPath(set);
    const QString home = qEnvironmentVariable("HOME");
    if (!UsableRoot(home)) return std::nullopt;
    // HOME=/home/u/ with .config gives /home/u/.config, the doubled slash cleaned away.
    return QDir::cleanPath(home + u'/' + QString::fromLatin1(underHome));
}

} // namespace

std::optional<QString> UserConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<QString> UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<QString> UserStateHome() {
    return XdgFolder("XDG_STATE_HOME", ".local/state");
}
