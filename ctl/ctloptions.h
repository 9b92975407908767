#pragma once
// The command line of veltrixctl (session/optionline.h): one command, its
// file, and the options that choose the clock and the output. Options may
// stand anywhere.

#include "storage/result.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class TCtlCommand { List, Time, SetTime, SaveProfile, LoadProfile, Sync };

struct TCtlOptions {
    TCtlCommand Command = TCtlCommand::List;
    QString File;                 // save-profile and load-profile
    QString Serial;               // empty: the only attached clock
    std::optional<int> Simulated; // simulated clocks, or nothing for real ones
    bool Json = false;            // list as a JSON array
    bool SaveToClock = false;     // load-profile --save
    std::optional<int> IfOff;     // sync: set only a clock off by more seconds than this
    bool Verbose = false;         // sync: one line per clock
    bool Help = false;
    bool Version = false;
};

// `args` with the program name first. A usage error says what is wrong in
// one line; --help and --version win over any other mistake on the line.
TResult<TCtlOptions> ParseCtlArguments(const QStringList& args);

// The text --help prints.
QString CtlUsage();
