#pragma once
// The window's command line (session/optionline.h): --simulate or
// --simulate=N (1..8) runs against simulated clocks; --debug shows the debug
// log beside the main window. The options may come in any order; anything
// else is warned about and ignored.

#include "sim/simbus.h"

#include <QStringList>
#include <optional>

struct TCommandLine {
    std::optional<int> Simulated; // simulated clocks, or nothing for real devices
    bool Debug = false;
    QStringList Ignored; // arguments that were not understood
};

// `args` with the program name first.
TCommandLine ParseCommandLine(const QStringList& args);
