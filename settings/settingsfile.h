#pragma once
// Where the settings file lives: beside the program when it runs from a
// folder of its own that this user may write (a copy run from its own
// folder, a build tree), else in the user's configuration folder (a program
// installed under /usr, /opt or the install prefix, or any folder that is not
// this user's to write).

#include <QString>

constexpr const char* SettingsFileName = "VELTRIX_Setup.ini";

// `programDir` is the program file's folder; `configHome` the user's
// configuration folder ($XDG_CONFIG_HOME, normally ~/.config).
QString SettingsFilePath(const QString& programDir, const QString& configHome);
