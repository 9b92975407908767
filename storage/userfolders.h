#pragma once
// The user's folders for settings and data, as the XDG base directory rules
// give them: $XDG_CONFIG_HOME (else ~/.config) and $XDG_DATA_HOME (else
// ~/.local/share). A relative value is invalid under those rules and is
// ignored, and so is "/". Without an absolute home there is no such folder at all: Qt
// would answer with a folder under "/" (or under the working folder), which
// as root puts the user's files at the file system's root.

#include <QString>

#include <optional>

std::optional<QString> UserConfigHome();
std::optional<QString> UserDataHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::optional<QString> UserStateHome();
