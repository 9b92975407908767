#include "ctl/ctloptions.h"

#include "session/optionline.h"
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

const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");
const QString JsonName = QStringLiteral("json");
const QString SaveName = QStringLiteral("save");
const QString SerialName = QStringLiteral("serial");
const QString IfOffName = QStringLiteral("if-off");
const QString VerboseName = QStringLiteral("verbose");

QList<QCommandLineOption> CtlOptions() {
    return {QCommandLineOption(QStringList{QStringLiteral("h"), HelpName}),
            QCommandLineOption(VersionName),
            QCommandLineOption(JsonName),
            QCommandLineOption(SaveName),
            QCommandLineOption(SerialName, QString(), QStringLiteral("S")),
            QCommandLineOption(IfOffName, QString(), QStringLiteral("SECONDS")),
            QCommandLineOption(VerboseName)};
}

TError IfOffUsage() {
    return Usage(
        QStringLiteral("--if-off takes a number of seconds from 0 to %1").arg(MaxIfOffSeconds));
}

// The first mistake on the line, as a usage error.
std::optional<TError> FirstMistake(const TOptionLine& line) {
    if (line.Mistakes().isEmpty()) return std::nullopt;
    const TOptionLine::Mistake& first = line.Mistakes().first();
    switch (first.Kind) {
    case TOptionLine::Mistake::TKind::UnknownOption:
        return Usage(QStringLiteral("unknown option %1").arg(first.Argument));
    case TOptionLine::Mistake::TKind::BadSimulate:
        return Usage(QStringLiteral("--simulate takes a number of clocks from 1 to %1")
                         .arg(MaxSimulatedClocks));
    case TOptionLine::Mistake::TKind::MissingValue:
        break;
    }
    if (first.Option == SerialName) return Usage(QStringLiteral("--serial needs a serial number"));
    if (first.Option == IfOffName) return IfOffUsage();
    return Usage(QStringLiteral("%1 needs a value").arg(first.Argument));
}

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
    TOptionLine line(CtlOptions(), MaxSimulatedClocks);
    line.Parse(args);
    TCtlOptions options;
    options.Help = line.IsSet(HelpName);
    options.Version = line.IsSet(VersionName);
    if (options.Help || options.Version) return options;
    if (auto error = FirstMistake(line)) return *error;
    options.Simulated = line.Simulated();
    options.Json = line.IsSet(JsonName);
    options.SaveToClock = line.IsSet(SaveName);
    options.Serial = line.Value(SerialName);
    if (line.IsSet(SerialName) && options.Serial.isEmpty())
        return Usage(QStringLiteral("--serial needs a serial number"));
    options.Verbose = line.IsSet(VerboseName);
    if (line.IsSet(IfOffName)) {
        bool ok = false;
        const int seconds = line.Value(IfOffName).toInt(&ok);
        if (!ok || seconds < 0 || seconds > MaxIfOffSeconds) return IfOffUsage();
        options.IfOff = seconds;
    }
    if (auto error = CheckCommand(options, line.Words())) return *error;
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
