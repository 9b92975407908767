#include "ctl/ctloptions.h"

#include "sim/simbus.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, TCtlCommand>, 6> Commands{{
    {"list", TCtlCommand::List},
    {"time", TCtlCommand::Time},
    {"set-time", TCtlCommand::SetTime},
    {"save-profile", TCtlCommand::SaveProfile},
    {"load-profile", TCtlCommand::LoadProfile},
    {"sync", TCtlCommand::Sync},
}};

// A clock more than a day off is off whatever the limit; a larger one is
// more likely a typing mistake.
constexpr int MaxIfOffSeconds = 86400;

std::optional<TCtlCommand> CommandNamed(const QString& name) {
    for (const auto& [text, command] : Commands)
        if (name == QLatin1String(text)) return command;
    return std::nullopt;
}

bool TakesFile(TCtlCommand command) {
    return command == TCtlCommand::SaveProfile || command == TCtlCommand::LoadProfile;
}

TError Usage(const QString& what) {
    return TError{what + QStringLiteral(" (see veltrixctl --help)")};
}

// Collects the line; the checks that need all of it come afterwards.
class TArgumentScan {
public:
    explicit TArgumentScan(const QStringList& args) : Args(args) {}

    std::optional<TError> Run() {
        bool optionsEnd = false;
        for (Next = 1; Next < Args.size(); ++Next) {
            const QString& arg = Args[Next];
            if (!optionsEnd && arg == QLatin1String("--")) {
                optionsEnd = true;
            } else if (!optionsEnd && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
                if (auto error = Option(arg)) Remember(std::move(*error));
            } else {
                Words << arg;
            }
        }
        return FirstError;
    }

    TCtlOptions Options;
    QStringList Words;

private:
    std::optional<TError> Option(const QString& arg) {
        const QString simulatePrefix = QStringLiteral("--simulate=");
        const QString serialPrefix = QStringLiteral("--serial=");
        const QString ifOffPrefix = QStringLiteral("--if-off=");
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            Options.Help = true;
        } else if (arg == QLatin1String("--version")) {
            Options.Version = true;
        } else if (arg == QLatin1String("--json")) {
            Options.Json = true;
        } else if (arg == QLatin1String("--save")) {
            Options.SaveToClock = true;
        } else if (arg == QLatin1String("--verbose")) {
            Options.Verbose = true;
        } else if (arg == QLatin1String("--if-off") || arg.startsWith(ifOffPrefix)) {
            QString value;
            if (arg.startsWith(ifOffPrefix))
                value = arg.mid(ifOffPrefix.size());
            else if (Next + 1 < Args.size())
                value = Args[++Next];
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 0 || seconds > MaxIfOffSeconds)
                return Usage(QStringLiteral("--if-off takes a number of seconds from 0 to %1")
                                 .arg(MaxIfOffSeconds));
            Options.IfOff = seconds;
        } else if (arg == QLatin1String("--simulate")) {
            Options.Simulated = 1;
        } else if (arg.startsWith(simulatePrefix)) {
            bool ok = false;
            const int n = arg.mid(simulatePrefix.size()).toInt(&ok);
            if (!ok || n < 1 || n > MaxSimulatedClocks)
                return Usage(QStringLiteral("--simulate takes a number of clocks from 1 to %1")
                                 .arg(MaxSimulatedClocks));
            Options.Simulated = n;
        } else if (arg == QLatin1String("--serial")) {
            if (Next + 1 >= Args.size())
                return Usage(QStringLiteral("--serial needs a serial number"));
            Options.Serial = Args[++Next];
        } else if (arg.startsWith(serialPrefix)) {
            Options.Serial = arg.mid(serialPrefix.size());
        } else {
            return Usage(QStringLiteral("unknown option %1").arg(arg));
        }
        if (Options.Serial.isEmpty() && arg.startsWith(QLatin1String("--serial")))
            return Usage(QStringLiteral("--serial needs a serial number"));
        return std::nullopt;
    }

    void Remember(TError error) {
        if (!FirstError) FirstError = std::move(error);
    }

    const QStringList& Args;
    qsizetype Next = 1;
    std::optional<TError> FirstError;
};

std::optional<TError> CheckCommand(TCtlOptions& options, const QStringList& words) {
    if (words.isEmpty()) return Usage(QStringLiteral("no command given"));
    const auto command = CommandNamed(words.first());
    if (!command) return Usage(QStringLiteral("unknown command %1").arg(words.first()));
    options.Command = *command;
    const qsizetype wanted = TakesFile(*command) ? 2 : 1;
    if (words.size() < wanted)
        return Usage(QStringLiteral("%1 needs a profile file").arg(words.first()));
    if (words.size() > wanted)
        return Usage(QStringLiteral("unexpected argument %1").arg(words[wanted]));
    if (wanted == 2) options.File = words[1];
    if (options.File.isEmpty() && wanted == 2)
        return Usage(QStringLiteral("%1 needs a profile file").arg(words.first()));
    if (options.Json && *command != TCtlCommand::List)
        return Usage(QStringLiteral("--json goes with list only"));
    if (options.SaveToClock && *command != TCtlCommand::LoadProfile)
        return Usage(QStringLiteral("--save goes with load-profile only"));
    if (options.IfOff && *command != TCtlCommand::Sync)
        return Usage(QStringLiteral("--if-off goes with sync only"));
    if (options.Verbose && *command != TCtlCommand::Sync)
        return Usage(QStringLiteral("--verbose goes with sync only"));
    return std::nullopt;
}

} // namespace

TResult<TCtlOptions> ParseCtlArguments(const QStringList& args) {
    TArgumentScan scan(args);
    const std::optional<TError> optionError = scan.Run();
    TCtlOptions& options = scan.Options;
    if (options.Help || options.Version) return options;
    if (optionError) return *optionError;
    if (auto error = CheckCommand(options, scan.Words)) return *error;
    return options;
}

QString CtlUsage() {
    return QStringLiteral(
               "Usage: veltrixctl [options] COMMAND [FILE]\n"
               "Talks to a VELTRIX LED wall clock attached over USB.\n"
               "\n"
               "Commands:\n"
               "  list               print every attached clock: serial number and version\n"
               "  time               print the clock's time and date\n"
               "  set-time           set the clock from the PC at the edge of the next second\n"
               "  save-profile FILE  write the clock's parameters to a profile (.vlx)\n"
               "  load-profile FILE  write a profile to the clock's working copy\n"
               "  sync               set every attached clock from the PC at the edge of the\n"
               "                     next second; no clock attached is no error\n"
               "\n"
               "Options:\n"
               "  --serial S         the clock with serial number S (letter case ignored);\n"
               "                     list and sync: only the clocks with that number\n"
               "  --json             list: print a JSON array\n"
               "  --save             load-profile: then keep the parameters permanently\n"
               "  --if-off SECONDS   sync: only set a clock off by more than SECONDS\n"
               "  --verbose          sync: print one line per clock\n"
               "  --simulate[=N]     run against N simulated clocks (1 to %1, default 1)\n"
               "  -h, --help         print this help\n"
               "  --version          print the version\n"
               "\n"
               "Exit status: 0 success, 1 clock or file failure, 2 usage error.\n")
        .arg(MaxSimulatedClocks);
}
