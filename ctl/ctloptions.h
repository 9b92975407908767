#pragma once
// The command line of veltrixctl (options/optionline.h): one command, its
// file, and the options that choose the clock and the output. Options may
// stand anywhere.

#include "storage/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class TCtlCommand { List, Time, SetTime, SaveProfile, LoadProfile, LoadFactory, Sync, Status };

struct TCtlOptions {
    TCtlCommand Command = TCtlCommand::List;
    QString File;                 // save-profile and load-profile
    QString Serial;               // empty: the only attached clock
    std::optional<int> Simulated; // simulated clocks, or nothing for real ones
    bool Json = false;            // list and time as JSON
    bool SaveToClock = false;     // load-profile and load-factory --save
    std::optional<double> IfOff;  // sync: set only a clock off by more seconds than this
    bool All = false;             // status: every clock (as without --serial)
    bool Verbose = false;         // sync: one line per clock
    bool Help = false;
    std::optional<TCtlCommand> HelpOn; // with Help: that command's help
    bool Version = false;
};

// `args` with the program name first; `undecodable`: the arguments whose
// bytes no text holds (TArguments). A usage error says what is wrong in one
// line; --help and --version win over any other mistake on the line.
TResult<TCtlOptions> ParseCtlArguments(const QStringList& args,
                                       const QList<QByteArray>& undecodable = {});

// The text --help prints.
QString CtlUsage();
// The text `veltrixctl help COMMAND` and `veltrixctl COMMAND --help` print.
QString CtlCommandUsage(TCtlCommand command);
// The commands' names, in the order the help lists them.
QStringList CtlCommandNames();
// The options that go with `command`, as typed ("--json"), besides those
// every command takes.
QStringList CtlCommandOptions(TCtlCommand command);
