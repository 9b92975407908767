#pragma once
// Where the settings file lives: beside the program when that folder can be
// written (a copy run from its own folder, a build tree), else in the
// user's configuration folder (a program installed under /usr).

#include <QString>

constexpr const char* SettingsFileName = "VELTRIX_Setup.ini";

// `programDir` is the program file's folder; `configHome` the user's
// configuration folder ($XDG_CONFIG_HOME, normally ~/.config).
QString SettingsFilePath(const QString& programDir, const QString& configHome);
