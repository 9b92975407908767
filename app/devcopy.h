#pragma once
// The developer copy mode: started from a development session with the
// code as its only argument, the program copies its own file into "dist/"
// under a name that carries the version. Every failure is silent.

#include <QString>
#include <QStringList>

#include <functional>

constexpr const char* DevCopyCode = "4630217";

// Whether the command line asks for the copy: exactly one argument, equal
// to the code character for character.
bool DevCopyRequested(const QStringList& args);

// Whether a Qt Creator of this user runs on this desktop: a process whose
// name is "qtcreator" under `procRoot` (normally /proc).
bool DevEnvironmentRunning(const QString& procRoot = QStringLiteral("/proc"));

// The copy's file name: the program's file name with its extension (dot
// included) replaced by the version digits and the same extension, or the
// digits appended when it has none ("veltrix-setup" gives
// "veltrix-setup135", "VELTRIX_Setup.exe" gives "VELTRIX_Setup135.exe").
QString DevCopyName(const QString& programFile, int major, int minor);

// Copies `programFile` to "dist/<name>" below `workingDir`, replacing an
// existing file; when that names a folder, into it under the program's own
// name. Gives whether a copy was made; callers ignore it.
bool CopyForDistribution(const QString& programFile, const QString& name,
                         const QString& workingDir);
