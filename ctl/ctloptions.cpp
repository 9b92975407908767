#include "ctl/ctloptions.h"

#include "options/optionline.h"
#include "sim/simbus.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

struct TCommandHelp {
    const char* Name;
    TCtlCommand Command;
    const char* Operand; // the file a command takes, or nullptr
    const char* Summary; // its line in the general help
    const char* Text;    // what its own help says it does
    const char* Exit;    // its exit status
};

constexpr const char* ClockExit = "Exit status: 0 success, 1 the clock failed, 2 usage error.\n";
constexpr const char* FileExit =
    "Exit status: 0 success, 1 the clock or the file failed, 2 usage error.\n";

constexpr std::array<TCommandHelp, 8> Commands{{
    {"list", TCtlCommand::List, nullptr, "print every attached clock: serial number and version",
     "Prints every attached clock, one a line: its serial number and its version.\n"
     "No clock attached prints nothing (with --json: []).\n",
     "Exit status: 0 success, also with no clock attached; 1 --serial S given and no\n"
     "such clock attached; 2 usage error.\n"},
    {"time", TCtlCommand::Time, nullptr, "print the clock's time and date",
     "Prints the clock's time and date as the clock shows them, for example\n"
     "09:41:07 Tuesday, 13.01.2015. With --json, one JSON object:\n"
     "  \"serial\"  the clock's serial number\n"
     "  \"clock\"   the clock's time in ISO 8601, as the clock shows it (no time zone)\n"
     "  \"pc\"      the PC's time at the same reading, ISO 8601 with the UTC offset\n"
     "  \"offset\"  how many whole seconds the clock is ahead of the PC (negative:\n"
     "            behind), from one reading; null when the clock shows an\n"
     "            impossible date or a weekday that does not fit its date\n"
     "  \"offset_ms\"  how many milliseconds the clock is ahead of the PC (negative:\n"
     "            behind), measured at the edge of the clock's second, as sync --if-off\n"
     "            compares it; null when it could not be measured\n"
     "  \"offset_uncertainty_ms\"  the measurement is right within this either side\n"
     "  \"last_set\"  when the clock was last set (ISO 8601), or null\n"
     "  \"last_set_by\"  who set it: \"window\", \"veltrixctl\" or \"service\", or null\n"
     "  \"drift_ppm\", \"drift_seconds_per_day\"  how fast the clock runs (positive:\n"
     "            it gains), from its last two settings; null until known\n"
     "Measuring the offset takes up to about a second.\n",
     ClockExit},
    {"set-time", TCtlCommand::SetTime, nullptr,
     "set the clock from the PC at the edge of the next second",
     "Sets the clock's time and date from the PC. It waits for the edge of the next\n"
     "PC second, so that the clock starts that second together with the PC.\n",
     ClockExit},
    {"save-profile", TCtlCommand::SaveProfile, "FILE",
     "write the clock's parameters to a profile (.vlx)",
     "Writes the clock's parameters to the profile FILE, under exactly that name\n"
     "(no extension is added). Other sections and keys of an existing file stay.\n",
     FileExit},
    {"load-profile", TCtlCommand::LoadProfile, "FILE",
     "write a profile to the clock's working copy",
     "Writes the profile FILE to the clock's working copy; the clock shows it at once.\n",
     FileExit},
    {"load-factory", TCtlCommand::LoadFactory, nullptr,
     "write the factory's parameters to the clock's working copy",
     "Writes the parameters a clock leaves the factory with to the clock's working\n"
     "copy; the clock shows them at once. Its time stays as it is.\n",
     ClockExit},
    {"sync", TCtlCommand::Sync, nullptr,
     "set every attached clock from the PC at the edge of the\n"
     "                     next second; no clock attached is no error",
     "Sets every attached clock from the PC, all at the edge of the same PC second.\n"
     "No clock attached is no error: nothing is printed. A clock that cannot be set\n"
     "gets one line on stderr, its serial number first; the others are set all the\n"
     "same.\n",
     "Exit status: 0 every clock set, or none attached; 1 a clock could not be set;\n"
     "2 usage error.\n"},
    {"status", TCtlCommand::Status, nullptr,
     "print how right every attached clock is: offset, last set,\n"
     "                     drift",
     "Prints a line for every attached clock (with --serial S, that clock): how far\n"
     "it is off the PC, measured to the millisecond, when it was last set and by\n"
     "whom, and its drift where two settings have told it. With --json, an array\n"
     "of the objects time --json prints. Measuring takes up to about a second a\n"
     "clock.\n",
     "Exit status: 0 success, also with no clock attached; 1 a clock could not be\n"
     "read; 2 usage error.\n"},
}};

// The options that go with some commands only, and what each does there:
// the help and the check of a command line both read this table.
struct TOptionHelp {
    const char* Name;    // without dashes
    const char* Value;   // the name of its value, or nullptr
    TCtlCommand Command; // the command it goes with
    const char* Text;
};

constexpr std::array<TOptionHelp, 8> CommandOptions{{
    {"json", nullptr, TCtlCommand::List, "print a JSON array of objects with serial and version"},
    {"json", nullptr, TCtlCommand::Time,
     "print a JSON object: serial, clock, pc, offset, offset_ms,\n"
     "                     offset_uncertainty_ms, last_set, last_set_by, drift_ppm,\n"
     "                     drift_seconds_per_day"},
    {"json", nullptr, TCtlCommand::Status, "print a JSON array of the objects time --json prints"},
    {"all", nullptr, TCtlCommand::Status, "every attached clock (also without it)"},
    {"save", nullptr, TCtlCommand::LoadProfile,
     "then keep the parameters permanently, as \"Save to clock\" does"},
    {"save", nullptr, TCtlCommand::LoadFactory,
     "then keep the parameters permanently, as \"Save to clock\" does"},
    {"if-off", "SECONDS", TCtlCommand::Sync,
     "only set a clock off by more than SECONDS (0 to 86400,\n"
     "                     a fraction too: 0.05), as measured to the millisecond"},
    {"verbose", nullptr, TCtlCommand::Sync,
     "print one line per clock: the time it was set to, or\n"
     "                     how far off it was when it was left as it is"},
}};

// A clock more than a day off is off whatever the limit; a larger one is
// more likely a typing mistake.
constexpr int MaxIfOffSeconds = 86400;

const TCommandHelp* CommandNamed(const QString& name) {
    for (const TCommandHelp& command : Commands)
        if (name == QLatin1String(command.Name)) return &command;
    return nullptr;
}

const TCommandHelp& HelpOf(TCtlCommand command) {
    for (const TCommandHelp& help : Commands)
        if (help.Command == command) return help;
    return Commands.front();
}

bool GoesWith(const char* option, TCtlCommand command) {
    for (const TOptionHelp& help : CommandOptions)
        if (qstrcmp(help.Name, option) == 0 && help.Command == command) return true;
    return false;
}

// "--json goes with list and time only"
QString GoesWithOnly(const char* option) {
    QStringList names;
    for (const TOptionHelp& help : CommandOptions)
        if (qstrcmp(help.Name, option) == 0) names << QLatin1String(HelpOf(help.Command).Name);
    // "list and time", "list, time and status"
    const QString last = names.takeLast();
    const QString commands =
        names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return QStringLiteral("--%1 goes with %2 only").arg(QLatin1String(option), commands);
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
const QString AllName = QStringLiteral("all");

QList<QCommandLineOption> CtlOptions() {
    return {QCommandLineOption(QStringList{QStringLiteral("h"), HelpName}),
            QCommandLineOption(VersionName),
            QCommandLineOption(JsonName),
            QCommandLineOption(SaveName),
            QCommandLineOption(SerialName, QString(), QStringLiteral("S")),
            QCommandLineOption(IfOffName, QString(), QStringLiteral("SECONDS")),
            QCommandLineOption(VerboseName),
            QCommandLineOption(AllName)};
}

TError IfOffUsage() {
    return Usage(
        QStringLiteral("--if-off takes a number of seconds from 0 to %1").arg(MaxIfOffSeconds));
}

TError SerialUsage() {
    return Usage(QStringLiteral("--serial needs a value"));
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
    if (first.Option == SerialName) return SerialUsage();
    if (first.Option == IfOffName) return IfOffUsage();
    return Usage(QStringLiteral("%1 needs a value").arg(first.Argument));
}

// The command a help asks about: `COMMAND --help`, `--help COMMAND` or
// `help COMMAND`; nothing for the general help.
std::optional<TCtlCommand> HelpTopic(const QStringList& words) {
    const qsizetype at = words.value(0) == HelpName ? 1 : 0;
    if (const TCommandHelp* command = CommandNamed(words.value(at))) return command->Command;
    return std::nullopt;
}

std::optional<TError> CheckCommand(TCtlOptions& options, const QStringList& words,
                                   const TOptionLine& line) {
    if (words.isEmpty()) {
        // "--serial list": the command was taken as the serial number.
        if (line.IsSet(SerialName) && CommandNamed(options.Serial)) return SerialUsage();
        return Usage(QStringLiteral("no command given"));
    }
    const TCommandHelp* command = CommandNamed(words.first());
    if (!command) return Usage(QStringLiteral("unknown command %1").arg(words.first()));
    options.Command = command->Command;
    const qsizetype wanted = command->Operand ? 2 : 1;
    if (words.size() < wanted)
        return Usage(QStringLiteral("%1 needs a profile file").arg(words.first()));
    if (words.size() > wanted)
        return Usage(QStringLiteral("unexpected argument %1").arg(words[wanted]));
    if (wanted == 2) options.File = words[1];
    if (options.File.isEmpty() && wanted == 2)
        return Usage(QStringLiteral("%1 needs a profile file").arg(words.first()));
    for (const char* option : {"json", "save", "if-off", "verbose", "all"})
        if (line.IsSet(QLatin1String(option)) && !GoesWith(option, command->Command))
            return Usage(GoesWithOnly(option));
    return std::nullopt;
}

// `help`, `help COMMAND`: a command of its own, so its mistakes are usage
// errors as any other command's.
std::optional<TError> CheckHelpCommand(TCtlOptions& options, const QStringList& words) {
    if (words.size() > 2) return Usage(QStringLiteral("unexpected argument %1").arg(words[2]));
    options.Help = true;
    if (words.size() == 1) return std::nullopt;
    const TCommandHelp* command = CommandNamed(words[1]);
    if (!command) return Usage(QStringLiteral("unknown command %1").arg(words[1]));
    options.HelpOn = command->Command;
    return std::nullopt;
}

QString OptionLine(const QString& option, const QString& text) {
    constexpr int Column = 21;
    QString line = QStringLiteral("  ") + option;
    if (line.size() < Column - 1)
        line = line.leftJustified(Column, u' ');
    else
        line += QStringLiteral("\n") + QString(Column, u' ');
    return line + text + u'\n';
}

} // namespace

TResult<TCtlOptions> ParseCtlArguments(const QStringList& args,
                                       const QList<QByteArray>& undecodable) {
    TOptionLine line(CtlOptions(), MaxSimulatedClocks);
    line.Parse(args);
    TCtlOptions options;
    options.Help = line.IsSet(HelpName);
    options.Version = line.IsSet(VersionName);
    if (options.Help) options.HelpOn = HelpTopic(line.Words());
    if (options.Help || options.Version) return options;
    // Acting on a changed name would read or replace another file.
    if (!undecodable.isEmpty())
        return Usage(QStringLiteral("cannot take the argument %1: it is not valid UTF-8")
                         .arg(EscapedBytes(undecodable.first())));
    if (auto error = FirstMistake(line)) return *error;
    options.Simulated = line.Simulated();
    options.Json = line.IsSet(JsonName);
    options.SaveToClock = line.IsSet(SaveName);
    options.Serial = line.Value(SerialName);
    if (line.IsSet(SerialName) && options.Serial.isEmpty()) return SerialUsage();
    options.Verbose = line.IsSet(VerboseName);
    options.All = line.IsSet(AllName);
    if (line.IsSet(IfOffName)) {
        bool ok = false;
        // In the C locale's way of writing, as a script has it: 0.05.
        const double seconds = QLocale::c().toDouble(line.Value(IfOffName), &ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > MaxIfOffSeconds)
            return IfOffUsage();
        options.IfOff = seconds;
    }
    const QStringList words = line.Words();
    if (words.value(0) == HelpName) {
        if (auto error = CheckHelpCommand(options, words)) return *error;
        return options;
    }
    if (auto error = CheckCommand(options, words, line)) return *error;
    return options;
}

QStringList CtlCommandNames() {
    QStringList names;
    for (const TCommandHelp& command : Commands)
        names << QLatin1String(command.Name);
    return names;
}

QStringList CtlCommandOptions(TCtlCommand command) {
    QStringList options;
    for (const TOptionHelp& help : CommandOptions)
        if (help.Command == command) options << QStringLiteral("--") + QLatin1String(help.Name);
    return options;
}

QString CtlUsage() {
    QString commands;
    for (const TCommandHelp& command : Commands) {
        const QString name = QLatin1String(command.Name) +
                             (command.Operand ? u' ' + QLatin1String(command.Operand) : QString());
        commands += OptionLine(name, QLatin1String(command.Summary));
    }
    return QStringLiteral(
               "Usage: veltrixctl [options] COMMAND [FILE]\n"
               "Talks to a VELTRIX LED wall clock attached over USB.\n"
               "\n"
               "Commands:\n"
               "%2"
               "  help [COMMAND]     print this help, or the command's\n"
               "\n"
               "Options:\n"
               "  --serial S         the clock with serial number S (letter case ignored);\n"
               "                     list and sync: only the clocks with that number\n"
               "  --json             list, time and status: print JSON\n"
               "  --save             load-profile and load-factory: then keep the\n"
               "                     parameters permanently\n"
               "  --if-off SECONDS   sync: only set a clock off by more than SECONDS\n"
               "  --verbose          sync: print one line per clock\n"
               "  --all              status: every attached clock\n"
               "  --simulate[=N]     run against N simulated clocks (1 to %1, default 1)\n"
               "  -h, --help         print this help; with a command, the command's\n"
               "  --version          print the version\n"
               "\n"
               "Exit status: 0 success, 1 clock or file failure, 2 usage error.\n")
        .arg(MaxSimulatedClocks)
        .arg(commands);
}

QString CtlCommandUsage(TCtlCommand command) {
    const TCommandHelp& help = HelpOf(command);
    QString synopsis = QStringLiteral("Usage: veltrixctl [--serial S] [--simulate[=N]] ") +
                       QLatin1String(help.Name);
    if (help.Operand) synopsis += u' ' + QLatin1String(help.Operand);
    QString options;
    for (const TOptionHelp& option : CommandOptions) {
        if (option.Command != command) continue;
        QString typed = QStringLiteral("--") + QLatin1String(option.Name);
        if (option.Value) typed += u' ' + QLatin1String(option.Value);
        synopsis += QStringLiteral(" [") + typed + u']';
        options += OptionLine(typed, QLatin1String(option.Text));
    }
    const bool filters = command == TCtlCommand::List || command == TCtlCommand::Sync ||
                         command == TCtlCommand::Status;
    options += OptionLine(QStringLiteral("--serial S"),
                          filters ? QStringLiteral("only the clocks with serial number S "
                                                   "(letter case ignored)")
                                  : QStringLiteral("the clock with serial number S (letter case "
                                                   "ignored);\n                     needed when "
                                                   "several clocks are attached"));
    options += OptionLine(QStringLiteral("--simulate[=N]"),
                          QStringLiteral("run against N simulated clocks (1 to %1, default 1)")
                              .arg(MaxSimulatedClocks));
    options += OptionLine(QStringLiteral("-h, --help"), QStringLiteral("print this help"));
    return synopsis + QStringLiteral("\n\n") + QLatin1String(help.Text) +
           QStringLiteral("\nOptions:\n") + options + u'\n' + QLatin1String(help.Exit);
}
