#pragma once
// The window's command line (options/optionline.h): --simulate or
// --simulate=N (1..8) runs against simulated clocks; --debug shows the debug
// log beside the main window; --help and --version print and end. The
// options may come in any order. An option the program does not know ends
// it as a usage error; other words are warned about and ignored. It is read
// before the application object exists, so help, version and usage errors
// need no display.

#include "sim/simbus.h"

#include <QStringList>
#include <optional>

struct TCommandLine {
    enum class TAction {
        Run,     // open the window
        Help,    // print SetupUsage() and end
        Version, // print SetupVersion() and end
        Usage,   // print UsageError on stderr and end with status 2
    };
    TAction Action = TAction::Run;
    QString UsageError;           // one line
    std::optional<int> Simulated; // simulated clocks, or nothing for real devices
    bool Debug = false;
    QStringList Ignored; // words that were not understood
};

// `args` with the program name first, as the process got them: the
// toolkit's own options (-platform, -style, ...) are left to it.
TCommandLine ParseCommandLine(const QStringList& args);

// The text --help prints.
QString SetupUsage();
// The line --version prints.
QString SetupVersion();
