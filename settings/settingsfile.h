#pragma once
// Where the settings file lives: beside the program when it runs from a
// folder of its own that this user may write (a copy run from its own
// folder, a build tree), else in the user's configuration folder (a program
// installed under /usr, /opt or the install prefix, or any folder that is not
// this user's to write).

#include <QString>

#include <optional>

constexpr const char* SettingsFileName = "VELTRIX_Setup.ini";

// What the user is told when the settings have no place: no home folder.
inline constexpr char NoHomeForSettings[] =
    "There is no home folder (HOME is not set), so the settings of this run are not kept";

// `programDir` is the program file's folder; `configHome` the user's
// configuration folder (UserConfigHome(), storage/userfolders.h), none
// without a home. Empty when the file has no place: no folder of the
// program's own and no home, where a file under "/" would be the only one.
QString SettingsFilePath(const QString& programDir, const std::optional<QString>& configHome);
