#pragma once
// The command line of veltrixctl (options/optionline.h): one command, its
// operands, and the options that choose the clocks and the output. Options
// may stand anywhere.

#include "model/parameters.h"
#include "storage/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class TCtlCommand {
    List,
    Name,
    Get,
    Set,
    Time,
    SetTime,
    SaveProfile,
    LoadProfile,
    LoadFactory,
    Sync,
    Status,
    Night
};

// What `night` does, and the schedule `night set` gives (ctl/ctlnight.h).
struct TCtlNightOptions {
    enum class TAction { Show, Set, Clear, Apply };
    TAction Action = TAction::Show;
    QString Period;                // set: FROM-TO or off
    std::optional<int> Brightness; // set --brightness
    std::optional<bool> SensorOff; // set --sensor-off, --sensor-on
    bool AllClocks = false;        // set and clear --all-clocks: the night of every clock
};

struct TCtlOptions {
    TCtlCommand Command = TCtlCommand::List;
    QString File;                            // save-profile and load-profile; "-": stdout, stdin
    QStringList Names;                       // get: the parameters asked for; empty: all
    std::vector<TParameterSetting> Settings; // set, in the order given
    QString Serial;                          // empty: the only attached clock; name: its operand
    QString ClockName;                       // --name: the clock with this name instead
    QString NewName;                         // name: the name to give
    bool Clear = false;                      // name --clear: remove the clock's name
    bool All = false;                        // every attached clock
    std::optional<int> Simulated;            // simulated clocks, or nothing for real ones
    bool Json = false;                       // the outcome as one JSON document
    bool SaveToClock = false;                // set, load-profile and load-factory --save
    std::optional<double> IfOff;             // sync: set only a clock off by more seconds than this
    bool Verbose = false;                    // sync, night apply: one line per clock
    TCtlNightOptions Night;                  // night
    bool Help = false;
    std::optional<TCtlCommand> HelpOn; // with Help: that command's help
    bool Version = false;
};

// Exit statuses a script can tell apart; --help, `help COMMAND` and the
// man page list them.
namespace CtlExit {
constexpr int Ok = 0;
constexpr int Failure = 1;    // the clock or a file failed (every clock, with --all)
constexpr int Usage = 2;      // the command line is wrong
constexpr int NoClock = 3;    // no clock attached, or none with the serial number given
constexpr int SomeFailed = 4; // of several clocks some failed, the others did it
} // namespace CtlExit

// save-profile --all names a file per clock: this in the name stands for the
// clock's serial number.
inline constexpr char SerialPlaceholder[] = "{serial}";

// `args` with the program name first; `undecodable`: the arguments whose
// bytes no text holds (TArguments). A usage error says what is wrong in one
// line; --help and --version win over any other mistake on the line.
TResult<TCtlOptions> ParseCtlArguments(const QStringList& args,
                                       const QList<QByteArray>& undecodable = {});

// Whether --json was on the line, whatever else was wrong with it: a
// usage error is then answered in JSON too.
bool WantsJson(const QStringList& args);

// The command a line names, whatever else is wrong with it: the first word
// that is no option or option's value, when it is a command.
std::optional<TCtlCommand> CommandOnLine(const QStringList& args);

// The text --help prints.
QString CtlUsage();
// The text `veltrixctl help COMMAND` and `veltrixctl COMMAND --help` print.
QString CtlCommandUsage(TCtlCommand command);
// The commands' names, in the order the help lists them.
QStringList CtlCommandNames();
// The command's name as typed.
QString CtlCommandName(TCtlCommand command);
// The options that go with `command`, as typed ("--json"), besides those
// every command takes.
QStringList CtlCommandOptions(TCtlCommand command);
