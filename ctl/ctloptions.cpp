/*
 * Turns the command line of veltrixctl into a TCtlOptions or a usage error, and prints the help
 * from the same two constant tables that the checks read. ParseCtlArguments drives the parse:
 * TOptionLine splits the line into options and words, the option values are checked and copied,
 * then CheckCommand looks up the first word in Commands, has CheckOperands fill in the operands
 * and refuses options that CommandOptions does not pair with the command. Its order matters, since
 * the later checks read fields that the earlier steps have set. CtlUsage and CtlCommandUsage build
 * the help texts, while WantsJson and CommandOnLine scan the raw arguments without a parse.
 */
#include "ctl/ctloptions.h"

#include "clocknames/clocknames.h"
#include "options/optionline.h"
#include "sim/simbus.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

// What a command takes besides its options.
enum class TOperand {
    None,
    File,     // exactly one file
    Names,    // any number of parameter names
    Settings, // one NAME=VALUE or more
    Naming,   // a serial number and a name, or the serial number and --clear
    Night,    // show, set SERIAL FROM-TO, clear SERIAL, apply
};

// One row ties the typed word, the enum value, the form of the operands and the help texts
// together. The parser finds a row by Name through CommandNamed, the help by Command through
// HelpOf.
struct TCommandHelp {
    const char* Name;
    TCtlCommand Command;
    TOperand Operand;
    // A summary of several lines carries its own indent of 21 blanks after each line break, to
    // match Column in OptionLine, which indents the first line only.
    const char* Summary; // its line in the general help
    // It may hold %PARAMETERS%, which CommandText replaces with the list of parameter names. The
    // text has to end in a line break, or in that marker, because CtlCommandUsage adds just one
    // more to get a blank line before "Options:".
    const char* Text;    // what its own help says it does
    const char* Exit;    // its exit status
};

// Shared by the commands that deal with the clock alone: get, set, time, set-time and
// load-factory.
constexpr const char* ClockExit =
    "Exit status: 0 success; 1 the clock failed (with --all: every clock); 2 usage\n"
    "error; 3 no clock attached, or none with serial number S; 4 with --all: some\n"
    "clocks failed, the others succeeded.\n";
// For save-profile and load-profile, where status 1 can also come from the file.
constexpr const char* FileExit =
    "Exit status: 0 success; 1 the clock or the file failed (with --all: for every\n"
    "clock); 2 usage error; 3 no clock attached, or none with serial number S; 4\n"
    "with --all: some clocks failed, the others succeeded.\n";

constexpr const char* NameExit =
    "Exit status: 0 success; 1 the file was not written (no consent, or it could\n"
    "not be written); 2 usage error, also a name the file's rules refuse; 3 and 4\n"
    "are not used: the clock need not be attached.\n";

constexpr const char* NightExit =
    "Exit status: 0 success (apply: also with no clock attached or none with a\n"
    "schedule); 1 apply: every clock failed, or the clock names file cannot be\n"
    "read; set and clear: the file was not written (no consent, or it could not\n"
    "be written); 2 usage error; 3 show --name NAME: the file names no clock, or\n"
    "several, so; 4 apply: some clocks failed, the others were done.\n";

// The row order is the order of the general help and of CtlCommandNames. The size has to follow
// the rows: with too few, the array ends in a zeroed row whose null name would match an empty word
// in CommandNamed. "help" has no row, as CheckHelpCommand handles it.
constexpr std::array<TCommandHelp, 12> Commands{{
    {"list", TCtlCommand::List, TOperand::None,
     "print every attached clock: serial number, name and version",
     "Prints every attached clock, one a line: its serial number, its name beside it\n"
     "when it has one, and its version.\n"
     "No clock attached prints nothing.\n",
     "Exit status: 0 success, also with no clock attached; 1 stdout could not be\n"
     "written; 2 usage error; 3 --serial S or --name NAME given and no such clock\n"
     "attached.\n"},
    {"name", TCtlCommand::Name, TOperand::Naming,
     "give the clock with serial number SERIAL a name, or\n"
     "                     remove it with --clear",
     "Gives the clock with serial number SERIAL the name NAME, which --name NAME then\n"
     "chooses and list, the journal and the window show. The clock need not be\n"
     "attached. A name is 1 to 40 characters without line breaks or other control\n"
     "characters, blanks at either end dropped, and no other clock's (letter case\n"
     "ignored); --clear removes the clock's name. The names are kept in the file\n"
     "/etc/veltrix/clocks.conf (VELTRIX_CLOCKS_FILE names another), written whole\n"
     "with its other clocks and comments kept. As root veltrixctl writes it itself;\n"
     "as another user it asks for the administrator's consent through pkexec.\n",
     NameExit},
    {"get", TCtlCommand::Get, TOperand::Names, "print the clock's parameters by name",
     "Prints the clock's parameters, one NAME=VALUE a line in the order of the\n"
     "window, or only the NAMEs given, in their order. The names:\n"
     "%PARAMETERS%",
     ClockExit},
    {"set", TCtlCommand::Set, TOperand::Settings,
     "write parameters by name to the clock's working copy",
     "Writes each NAME=VALUE to the clock's working copy in the order given; the\n"
     "clock shows it at once. Every value is checked first: a bad one is refused\n"
     "and nothing is written. A value the clock holds already is not written.\n"
     "Values: a colour as its code (0F) or a colour's name (red, azure, white;\n"
     "off for second, empty and marker colours); rotation -29 to 30; on or off;\n"
     "brightness in percent (0 to 100); minute-effect in seconds (0 to 10, 2.5).\n"
     "The names:\n"
     "%PARAMETERS%",
     ClockExit},
    {"time", TCtlCommand::Time, TOperand::None, "print the clock's time and date",
     "Prints the clock's time and date as the clock shows them, for example\n"
     "09:41:07 Tuesday, 13.01.2015. With --json, each clock's object holds:\n"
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
     "With --json, measuring the offset takes up to about a second a clock.\n",
     ClockExit},
    {"set-time", TCtlCommand::SetTime, TOperand::None,
     "set the clock from the PC at the edge of the next second",
     "Sets the clock's time and date from the PC. It waits for the edge of the next\n"
     "PC second, so that the clock starts that second together with the PC.\n",
     ClockExit},
    {"save-profile", TCtlCommand::SaveProfile, TOperand::File,
     "write the clock's parameters to a profile (.vlx)",
     "Writes the clock's parameters to the profile FILE, under exactly that name\n"
     "(no extension is added). Other sections and keys of an existing file stay.\n"
     "FILE - is stdout. {serial} in FILE stands for the clock's serial number; with\n"
     "--all, FILE must hold it: one file per clock.\n",
     FileExit},
    {"load-profile", TCtlCommand::LoadProfile, TOperand::File,
     "write a profile to the clock's working copy",
     "Writes the profile FILE to the clock's working copy; the clock shows it at once.\n"
     "FILE - is stdin. {serial} in FILE stands for the clock's serial number, so\n"
     "with --all each clock gets its own file; any other FILE goes to every clock.\n",
     FileExit},
    {"load-factory", TCtlCommand::LoadFactory, TOperand::None,
     "write the factory's parameters to the clock's working copy",
     "Writes the parameters a clock leaves the factory with to the clock's working\n"
     "copy; the clock shows them at once. Its time stays as it is.\n",
     ClockExit},
    {"sync", TCtlCommand::Sync, TOperand::None,
     "set every attached clock from the PC at the edge of the\n"
     "                     next second; no clock attached is no error",
     "Sets every attached clock from the PC, all at the edge of the same PC second.\n"
     "No clock attached is no error: nothing is printed. A clock that cannot be set\n"
     "gets one line on stderr, its serial number first; the others are set all the\n"
     "same.\n",
     "Exit status: 0 every clock set, or none attached; 1 no clock could be set;\n"
     "2 usage error; 3 --serial S given and no such clock attached; 4 some clocks\n"
     "could not be set, the others were.\n"},
    {"status", TCtlCommand::Status, TOperand::None,
     "print how right every attached clock is: offset, last set,\n"
     "                     drift",
     "Prints a line for every attached clock (with --serial S, that clock), its\n"
     "serial number first: how far it is off the PC, measured to the millisecond,\n"
     "when it was last set and by whom, and its drift where two settings have told\n"
     "it. With --json, each clock's object holds the keys of time --json. Measuring\n"
     "takes up to about a second a clock. No clock attached is no error.\n",
     "Exit status: 0 success, also with no clock attached; 1 no clock could be\n"
     "read; 2 usage error; 3 --serial S given and no such clock attached; 4 some\n"
     "clocks could not be read, the others were.\n"},
    {"night", TCtlCommand::Night, TOperand::Night,
     "show, set, clear or apply the clocks' night schedules",
     "night show       prints the night schedule that holds for each attached clock\n"
     "                 (--serial S, --name NAME: that clock, attached or not; --all:\n"
     "                 every attached clock and every clock the file names, and the\n"
     "                 schedule of every clock, shown as *) and its state now, for\n"
     "                 example \"night until 07:00\".\n"
     "night set SERIAL FROM-TO, night set --all-clocks FROM-TO\n"
     "                 gives the clock with serial number SERIAL, or every clock\n"
     "                 without a schedule of its own, a night from FROM to TO, local\n"
     "                 time in 24-hour HH:MM (22:00-07:00 spans midnight); FROM-TO\n"
     "                 off: no night for that clock, whatever every clock's says.\n"
     "                 --brightness P: the brightness during the night, 0 to 100\n"
     "                 percent; --sensor-off, --sensor-on: the light sensor off\n"
     "                 during the night or as by day. What is not given stays as the\n"
     "                 clock's own schedule had it, else 10 % with the sensor off.\n"
     "night clear SERIAL, night clear --all-clocks\n"
     "                 removes the clock's own schedule (it then follows every\n"
     "                 clock's), or every clock's.\n"
     "night apply      writes the night or the day brightness and light sensor into\n"
     "                 the working copy of every attached clock with a schedule, as\n"
     "                 the veltrix-clock-night service does at each switch, at boot\n"
     "                 and when a clock is plugged in; never into the clock's\n"
     "                 permanent memory. A clock whose brightness or sensor was\n"
     "                 changed by hand since the last switch is left as set until\n"
     "                 the next switch. No clock attached is no error.\n"
     "The schedules are kept in /etc/veltrix/clocks.conf with the clocks' names,\n"
     "written as the name command writes it: as root by veltrixctl itself, as\n"
     "another user after the administrator's consent through pkexec.\n",
     NightExit},
}};

// The options that go with some commands only, and what each does there:
// the help and the check of a command line both read this table.
struct TOptionHelp {
    const char* Name;    // without dashes
    const char* Value;   // the name of its value, or nullptr
    // An option that goes with several commands has one row for each of them, so its text can
    // differ: "all" means something else for night than for get.
    TCtlCommand Command; // the command it goes with
    const char* Text;
};

// The second line is indented by hand to the help's text column, as in the summaries above.
constexpr const char* JsonText = "print one JSON document, also for a failure\n"
                                 "                     (see the man page)";
constexpr const char* AllText = "every attached clock, each with its own outcome";
constexpr const char* SaveText = "then keep the parameters permanently, as \"Save to clock\" does";

// Refusals list the commands in row order, and a command's own help lists its options so. An
// option without a row here, such as --serial, --name or --simulate, is added to the help by hand
// in CtlCommandUsage. The rows for night cover the command as a whole; which of its actions takes
// which option is checked in CheckNightOperands.
constexpr std::array<TOptionHelp, 32> CommandOptions{{
    {"json", nullptr, TCtlCommand::List, JsonText},
    {"json", nullptr, TCtlCommand::Name, JsonText},
    {"clear", nullptr, TCtlCommand::Name, "remove the clock's name instead of giving one"},
    {"json", nullptr, TCtlCommand::Get, JsonText},
    {"all", nullptr, TCtlCommand::Get, AllText},
    {"json", nullptr, TCtlCommand::Set, JsonText},
    {"all", nullptr, TCtlCommand::Set, AllText},
    {"save", nullptr, TCtlCommand::Set, SaveText},
    {"json", nullptr, TCtlCommand::Time, JsonText},
    {"all", nullptr, TCtlCommand::Time, AllText},
    {"json", nullptr, TCtlCommand::SetTime, JsonText},
    {"all", nullptr, TCtlCommand::SetTime, AllText},
    {"json", nullptr, TCtlCommand::SaveProfile, JsonText},
    {"all", nullptr, TCtlCommand::SaveProfile, AllText},
    {"json", nullptr, TCtlCommand::LoadProfile, JsonText},
    {"all", nullptr, TCtlCommand::LoadProfile, AllText},
    {"save", nullptr, TCtlCommand::LoadProfile, SaveText},
    {"json", nullptr, TCtlCommand::LoadFactory, JsonText},
    {"all", nullptr, TCtlCommand::LoadFactory, AllText},
    {"save", nullptr, TCtlCommand::LoadFactory, SaveText},
    {"json", nullptr, TCtlCommand::Sync, JsonText},
    {"if-off", "SECONDS", TCtlCommand::Sync,
     "only set a clock off by more than SECONDS (0 to 86400,\n"
     "                     a fraction too: 0.05), as measured to the millisecond"},
    {"verbose", nullptr, TCtlCommand::Sync,
     "print one line per clock: the time it was set to, or\n"
     "                     how far off it was when it was left as it is"},
    {"json", nullptr, TCtlCommand::Status, JsonText},
    {"all", nullptr, TCtlCommand::Status, "every attached clock (as without --serial)"},
    {"json", nullptr, TCtlCommand::Night, JsonText},
    {"all", nullptr, TCtlCommand::Night,
     "show: every clock attached or named in the file, and\n"
     "                     every clock's schedule"},
    {"all-clocks", nullptr, TCtlCommand::Night,
     "set, clear: the schedule of every clock without one\n"
     "                     of its own, instead of SERIAL"},
    {"brightness", "P", TCtlCommand::Night, "set: the brightness during the night (0 to 100 %)"},
    {"sensor-off", nullptr, TCtlCommand::Night, "set: the light sensor off during the night"},
    {"sensor-on", nullptr, TCtlCommand::Night, "set: the light sensor as by day during the night"},
    {"verbose", nullptr, TCtlCommand::Night,
     "apply: print one line per clock written, or left as\n"
     "                     its user set it"},
}};

// A clock more than a day off is off whatever the limit; a larger one is
// more likely a typing mistake.
constexpr int MaxIfOffSeconds = 86400;

// The match is exact, letter case included. The pointer leads into the constant table, so callers
// may keep it and need not free it.
const TCommandHelp* CommandNamed(const QString& name) {
    for (const TCommandHelp& command : Commands)
        if (name == QLatin1String(command.Name)) return &command;
    // Callers give this their own meaning: CheckCommand makes it a usage error, HelpTopic falls
    // back to the general help. The word "help" ends here too, having no row.
    return nullptr;
}

// The way back from the enum value to its row, for the help texts and for messages that name a
// command.
const TCommandHelp& HelpOf(TCtlCommand command) {
    for (const TCommandHelp& help : Commands)
        if (help.Command == command) return help;
    // A reference has to refer to something, so a value without a row gets the first one, that of
    // list. A new TCtlCommand therefore needs its row in Commands, or its help and name come out
    // as list's.
    return Commands.front();
}

// Names are compared by content with qstrcmp, since two equal literals need not share one address.
bool GoesWith(const char* option, TCtlCommand command) {
    for (const TOptionHelp& help : CommandOptions)
        if (qstrcmp(help.Name, option) == 0 && help.Command == command) return true;
    return false;
}

// "--save goes with set, load-profile and load-factory only"
QString GoesWithOnly(const char* option) {
    QStringList names;
    // Collects the commands in table order; for "save" that gives set, load-profile, load-factory.
    for (const TOptionHelp& help : CommandOptions)
        if (qstrcmp(help.Name, option) == 0) names << QLatin1String(HelpOf(help.Command).Name);
    // The list must not be empty here, so the option needs at least one row in CommandOptions.
    // Each option that CheckCommand passes in has one.
    const QString last = names.takeLast();
    // With the last name taken off, "save" gives "set, load-profile" + " and " + "load-factory".
    // "clear" goes with one command, so nothing is left to join and the text is just "name".
    const QString list =
        names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return QStringLiteral("--%1 goes with %2 only").arg(QLatin1String(option), list);
}

// The pointer to the help is added here, once, so the messages passed in leave it out.
TError Usage(const QString& what) {
    return TError{what + QStringLiteral(" (see veltrixctl --help)")};
}

// One spelling for both uses: CtlOptions declares the options with these constants and the parse
// asks TOptionLine for them by the same ones. They have no dashes, as QCommandLineOption wants its
// names.
const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");
const QString JsonName = QStringLiteral("json");
const QString SaveName = QStringLiteral("save");
const QString SerialName = QStringLiteral("serial");
const QString NameName = QStringLiteral("name");
const QString ClearName = QStringLiteral("clear");
const QString IfOffName = QStringLiteral("if-off");
const QString VerboseName = QStringLiteral("verbose");
const QString AllName = QStringLiteral("all");
const QString AllClocksName = QStringLiteral("all-clocks");
const QString BrightnessName = QStringLiteral("brightness");
const QString SensorOffName = QStringLiteral("sensor-off");
const QString SensorOnName = QStringLiteral("sensor-on");
// This one has its dashes because SimulateNumberApart compares it with the raw arguments.
const QString SimulateName = QStringLiteral("--simulate");

// The third argument names a value and so makes the option take one; without it the option is a
// plain switch. The descriptions stay empty because the help is built from the tables above.
// --simulate is not declared here: TOptionLine is given the limit of clocks and answers for it
// through Simulated().
QList<QCommandLineOption> CtlOptions() {
    return {QCommandLineOption(QStringList{QStringLiteral("h"), HelpName}),
            QCommandLineOption(VersionName),
            QCommandLineOption(JsonName),
            QCommandLineOption(SaveName),
            QCommandLineOption(SerialName, QString(), QStringLiteral("S")),
            QCommandLineOption(NameName, QString(), QStringLiteral("NAME")),
            QCommandLineOption(ClearName),
            QCommandLineOption(IfOffName, QString(), QStringLiteral("SECONDS")),
            QCommandLineOption(VerboseName),
            QCommandLineOption(AllName),
            QCommandLineOption(AllClocksName),
            QCommandLineOption(BrightnessName, QString(), QStringLiteral("P")),
            QCommandLineOption(SensorOffName),
            QCommandLineOption(SensorOnName)};
}

// Serves both a missing value and one that is no number or out of range, so the user reads the
// same rule either way.
TError IfOffUsage() {
    return Usage(
        QStringLiteral("--if-off takes a number of seconds from 0 to %1").arg(MaxIfOffSeconds));
}

// Used for a missing value, for an empty one, and for a value that turns out to be the command.
TError SerialUsage() {
    return Usage(QStringLiteral("--serial needs a value"));
}

// Used when the value is missing and when it consists of blanks only.
TError NameUsage() {
    return Usage(QStringLiteral("--name needs a value"));
}

TError BrightnessUsage() {
    return Usage(QStringLiteral("--brightness takes a percentage from 0 to 100"));
}

// The first mistake on the line, as a usage error.
std::optional<TError> FirstMistake(const TOptionLine& line) {
    // Only the first mistake is reported, even when the line has several; no mistake gives nullopt
    // and the parse goes on.
    if (line.Mistakes().isEmpty()) return std::nullopt;
    const TOptionLine::Mistake& first = line.Mistakes().first();
    switch (first.Kind) {
    case TOptionLine::Mistake::TKind::UnknownOption:
        return Usage(QStringLiteral("unknown option %1").arg(first.Argument));
    case TOptionLine::Mistake::TKind::BadSimulate:
        return Usage(QStringLiteral("--simulate takes a number of clocks from 1 to %1")
                         .arg(MaxSimulatedClocks));
    // Leaves the switch so that the lines below can pick the message that belongs to the option.
    case TOptionLine::Mistake::TKind::MissingValue:
        break;
    }
    if (first.Option == SerialName) return SerialUsage();
    if (first.Option == NameName) return NameUsage();
    if (first.Option == IfOffName) return IfOffUsage();
    if (first.Option == BrightnessName) return BrightnessUsage();
    // The four options that take a value in CtlOptions are dealt with above; this general wording
    // serves one that has no message of its own.
    return Usage(QStringLiteral("%1 needs a value").arg(first.Argument));
}

// The command a help asks about: `COMMAND --help`, `--help COMMAND` or
// `help COMMAND`; nothing for the general help.
std::optional<TCtlCommand> HelpTopic(const QStringList& words) {
    // For "help sync" the topic is the second word. For "sync --help" and "--help sync" it is the
    // first, as --help is an option and not among the words.
    const qsizetype at = words.value(0) == HelpName ? 1 : 0;
    // value() gives an empty string past the end of the list, which matches no command, so a lone
    // --help needs no check of the length. An unknown word leads to the general help and not to an
    // error.
    if (const TCommandHelp* command = CommandNamed(words.value(at))) return command->Command;
    return std::nullopt;
}

// "--simulate 2 list": the number was meant for --simulate, which takes its
// value only after "=" (a bare --simulate is one clock).
bool SimulateNumberApart(const QStringList& args, const QString& word) {
    bool number = false;
    // Only the flag matters: the number itself is compared as text below, so that the message can
    // quote what was typed.
    word.toInt(&number);
    if (!number) return false;
    // Starts at 1 to skip the program's name and stops one short of the end because it looks at
    // the next argument. With "veltrixctl --simulate 2 list" and the word "2", i = 1 finds the
    // pair.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == SimulateName && args[i + 1] == word) return true;
    return false;
}

// night ACTION and its operands; the clock of set and clear is its operand,
// as name's is.
std::optional<TError> CheckNightOperands(TCtlOptions& options, const QStringList& operands) {
    using TAction = TCtlNightOptions::TAction;
    // A reference, so the action and the period go straight into the caller's options. After an
    // error they may be half filled in, but ParseCtlArguments then returns the error and not the
    // options.
    TCtlNightOptions& night = options.Night;
    // Without an action this is empty, falls through the comparisons and gets the message that
    // lists the four actions.
    const QString action = operands.value(0);
    if (action == QLatin1String("show")) {
        night.Action = TAction::Show;
    } else if (action == QLatin1String("set")) {
        night.Action = TAction::Set;
    } else if (action == QLatin1String("clear")) {
        night.Action = TAction::Clear;
    } else if (action == QLatin1String("apply")) {
        night.Action = TAction::Apply;
    } else {
        return Usage(action.isEmpty()
                         ? QStringLiteral("night needs show, set, clear or apply")
                         : QStringLiteral("unknown night command %1; night takes show, set, "
                                          "clear or apply")
                               .arg(action));
    }
    // Set and clear change a stored schedule, so they name their clock by an operand or
    // --all-clocks; show and apply take neither. The checks below turn on this difference.
    const bool changes = night.Action == TAction::Set || night.Action == TAction::Clear;
    // ParseCtlArguments assigns these two fields only when their options are on the line, so this
    // has to run after it has read them. The table check in CheckCommand cannot help here: it
    // knows the command night but not its action.
    if ((night.Brightness || night.SensorOff) && night.Action != TAction::Set)
        return Usage(QStringLiteral("--brightness, --sensor-off and --sensor-on go with night "
                                    "set only"));
    if (night.AllClocks && !changes)
        return Usage(QStringLiteral("--all-clocks goes with night set and night clear only"));
    // --all widens what is shown, while --all-clocks means the one schedule for clocks without
    // their own. Keeping them apart by action stops one from being taken for the other where a
    // schedule is changed.
    if (options.All && night.Action != TAction::Show)
        return Usage(QStringLiteral("--all goes with night show only; night set and clear "
                                    "take --all-clocks"));
    if (options.Verbose && night.Action != TAction::Apply)
        return Usage(QStringLiteral("--verbose goes with night apply only"));
    // Show and apply end here: the action itself is operands[0], so a second operand is already
    // one too many.
    if (!changes) {
        if (operands.size() > 1)
            return Usage(QStringLiteral("unexpected argument %1").arg(operands[1]));
        // Show may still be narrowed to one clock, so only apply refuses --serial and --name.
        if (night.Action == TAction::Apply &&
            (!options.Serial.isEmpty() || !options.ClockName.isEmpty()))
            return Usage(QStringLiteral("night apply takes every attached clock, not --serial or "
                                        "--name"));
        return std::nullopt;
    }
    // This has to come before the serial number is taken from the operands below. Once
    // options.Serial holds that, it no longer tells whether --serial was given.
    if (!options.Serial.isEmpty() || !options.ClockName.isEmpty())
        return Usage(QStringLiteral("night %1 takes the clock's serial number as its argument, "
                                    "not --serial or --name")
                         .arg(action));
    // What follows the action, taken off from the front piece by piece. "night set 123
    // 22:00-07:00" gives [123, 22:00-07:00]: first the serial number, then the period, and nothing
    // is left over. With --all-clocks the period comes first and options.Serial stays empty.
    QStringList rest = operands.mid(1);
    if (!night.AllClocks) {
        // An empty serial number, as from an unset shell variable in quotes, is refused like a
        // missing one.
        if (rest.isEmpty() || rest.first().isEmpty())
            return Usage(night.Action == TAction::Set
                             ? QStringLiteral("night set needs a serial number: night set SERIAL "
                                              "FROM-TO, or night set --all-clocks FROM-TO")
                             : QStringLiteral("night clear needs a serial number: night clear "
                                              "SERIAL, or night clear --all-clocks"));
        options.Serial = rest.takeFirst();
    }
    if (night.Action == TAction::Set) {
        if (rest.isEmpty())
            return Usage(QStringLiteral("night set needs the night as FROM-TO (22:00-07:00), or "
                                        "off"));
        // The period is kept as it was typed. The parse on the next line serves only to refuse a
        // bad one here, as a usage error, and its result is dropped.
        night.Period = rest.takeFirst();
        if (const TResult<TNightSchedule> period = ParseNightPeriod(night.Period); !period)
            return Usage(period.Message());
    }
    // Catches whatever was not used, for example the period in "night clear 123 22:00-07:00" or
    // the number in "night clear --all-clocks 123".
    if (!rest.isEmpty()) return Usage(QStringLiteral("unexpected argument %1").arg(rest.first()));
    return std::nullopt;
}

// Checks the words after the command against the form its row asks for and stores them in options.
// There must be at least one word, the command itself, because the messages quote words.first().
std::optional<TError> CheckOperands(TCtlOptions& options, const TCommandHelp& command,
                                    const QStringList& words) {
    const QStringList operands = words.mid(1);
    switch (command.Operand) {
    case TOperand::None:
        if (!operands.isEmpty())
            return Usage(QStringLiteral("unexpected argument %1").arg(operands.first()));
        return std::nullopt;
    case TOperand::File:
        // An empty file name counts as missing, so that later steps do not get one.
        if (operands.isEmpty() || operands.first().isEmpty())
            return Usage(QStringLiteral("%1 needs a profile file").arg(words.first()));
        if (operands.size() > 1)
            return Usage(QStringLiteral("unexpected argument %1").arg(operands[1]));
        options.File = operands.first();
        return std::nullopt;
    case TOperand::Names:
        // With no names the loop does not run and options.Names stays empty, which the help of get
        // describes as printing all the parameters. Names are kept in the order given, and one
        // given twice is stored twice.
        for (const QString& name : operands) {
            // The message lists the valid names, so a mistyped one can be put right without
            // looking up the help.
            if (!ParameterNamed(name))
                return Usage(QStringLiteral("unknown parameter %1; the names: %2")
                                 .arg(name, ParameterNames().join(QStringLiteral(", "))));
            options.Names << name;
        }
        return std::nullopt;
    case TOperand::Settings:
        if (operands.isEmpty()) return Usage(QStringLiteral("set needs NAME=VALUE"));
        // Each setting is parsed before the command line is accepted, so a mistake in the last one
        // refuses the whole line and no earlier setting is carried out.
        for (const QString& operand : operands) {
            const TResult<TParameterSetting> setting = ParseParameterSetting(operand);
            if (!setting) return Usage(setting.Message());
            options.Settings.push_back(setting.Value());
        }
        return std::nullopt;
    case TOperand::Naming:
        // An empty NAME would clear by a slip of quoting; --clear says it.
        if (operands.isEmpty() || operands.first().isEmpty())
            return Usage(QStringLiteral("name needs a serial number: name SERIAL NAME, or name "
                                        "SERIAL --clear"));
        // The serial number goes into the same field that --serial fills. CheckCommand has already
        // refused --serial and --name for this command, so nothing the user gave is overwritten.
        options.Serial = operands.first();
        // A name with a blank in it has to be quoted: "name 123 Living room" arrives as three
        // operands and "room" is refused here.
        if (operands.size() > 2)
            return Usage(QStringLiteral("unexpected argument %1").arg(operands[2]));
        // --clear and a NAME contradict each other, and together with the next check this leaves
        // exactly one operand with --clear and two without.
        if (options.Clear && operands.size() > 1)
            return Usage(QStringLiteral("name --clear takes no NAME"));
        if (!options.Clear && operands.size() < 2)
            return Usage(QStringLiteral("name needs a NAME, or --clear to remove the name"));
        // Refuses a NAME that CheckedName accepts but that comes out empty. One that CheckedName
        // itself refuses passes this condition without an error. With --clear there is no second
        // operand, value(1) is empty, and the result is ignored.
        if (const TResult<QString> kept = CheckedName(operands.value(1));
            !options.Clear && kept && kept.Value().isEmpty())
            return Usage(QStringLiteral("a clock's name cannot be empty; name SERIAL --clear "
                                        "removes it"));
        // Stores the operand as typed, not the form that CheckedName returned; with --clear it is
        // empty.
        options.NewName = operands.value(1);
        return std::nullopt;
    case TOperand::Night:
        return CheckNightOperands(options, operands);
    }
    // Each case above returns, so this line only gives the function an end for a value outside the
    // enum.
    return std::nullopt;
}

// Goes from the general to the particular: is there a command, is it known, are its operands
// right, do the options go with it, and do they go with each other. The first check that fails
// gives the message. The raw args serve only the hint about --simulate.
std::optional<TError> CheckCommand(TCtlOptions& options, const QStringList& args,
                                   const QStringList& words, const TOptionLine& line) {
    if (words.isEmpty()) {
        // "--serial list": the command was taken as the serial number.
        if (line.IsSet(SerialName) && CommandNamed(options.Serial)) return SerialUsage();
        return Usage(QStringLiteral("no command given"));
    }
    const TCommandHelp* command = CommandNamed(words.first());
    // An unknown word that is a number right after --simulate gets a hint on how to write it, as
    // "unknown command 2" would not tell the user what went wrong.
    if (!command) {
        if (SimulateNumberApart(args, words.first()))
            return Usage(QStringLiteral("--simulate takes its number after =, as in "
                                        "--simulate=%1")
                             .arg(words.first()));
        return Usage(QStringLiteral("unknown command %1").arg(words.first()));
    }
    // Set before the operands are checked, once the command is known.
    options.Command = command->Command;
    // The name command's serial number is its operand.
    if (command->Command == TCtlCommand::Name && (line.IsSet(SerialName) || line.IsSet(NameName)))
        return Usage(QStringLiteral("name takes the clock's serial number as its first argument, "
                                    "not --serial or --name"));
    // Comes before the option checks because it fills in options.File, which the save-profile
    // checks below read. A wrong operand is therefore reported ahead of an option that does not
    // belong to the command.
    if (auto error = CheckOperands(options, *command, words)) return error;
    // The options tied to certain commands, listed by hand. A new one needs its place here as well
    // as its rows in CommandOptions: without the first it is not refused elsewhere, and without
    // the second GoesWithOnly has no command to name.
    for (const char* option : {"json", "save", "if-off", "verbose", "all", "clear", "all-clocks",
                               "brightness", "sensor-off", "sensor-on"})
        if (line.IsSet(QLatin1String(option)) && !GoesWith(option, command->Command))
            return Usage(GoesWithOnly(option));
    // These checks ask the line and not options.Serial, which may hold a serial number taken from
    // an operand by now.
    if (options.All && line.IsSet(SerialName))
        return Usage(QStringLiteral("--all and --serial exclude each other"));
    if (options.All && line.IsSet(NameName))
        return Usage(QStringLiteral("--all and --name exclude each other"));
    if (line.IsSet(SerialName) && line.IsSet(NameName))
        return Usage(QStringLiteral("--serial and --name exclude each other: choose the clock by "
                                    "one of them"));
    // Only save-profile writes to "-"; for load-profile it is stdin, which leaves stdout free for
    // --json.
    const bool toStdout = options.File == u'-' && command->Command == TCtlCommand::SaveProfile;
    if (toStdout && options.Json)
        return Usage(QStringLiteral("save-profile - writes the profile to stdout, where --json "
                                    "would write too"));
    // Without the placeholder the profiles of several clocks would go to one file name. This also
    // refuses "-" together with --all. load-profile needs no such rule, as one file may go to many
    // clocks.
    if (options.All && command->Command == TCtlCommand::SaveProfile &&
        !options.File.contains(QLatin1String(SerialPlaceholder)))
        return Usage(QStringLiteral("save-profile --all needs a file name holding %1, one file "
                                    "per clock")
                         .arg(QLatin1String(SerialPlaceholder)));
    return std::nullopt;
}

// `help`, `help COMMAND`: a command of its own, so its mistakes are usage
// errors as any other command's.
std::optional<TError> CheckHelpCommand(TCtlOptions& options, const QStringList& words) {
    // words[0] is "help" itself, so a topic is words[1] and a third word is too many.
    if (words.size() > 2) return Usage(QStringLiteral("unexpected argument %1").arg(words[2]));
    options.Help = true;
    // A lone "help" leaves HelpOn unset, which stands for the general help.
    if (words.size() == 1) return std::nullopt;
    const TCommandHelp* command = CommandNamed(words[1]);
    // Stricter than --help, which answers an unknown topic with the general help.
    if (!command) return Usage(QStringLiteral("unknown command %1").arg(words[1]));
    options.HelpOn = command->Command;
    return std::nullopt;
}

// Formats one entry of a help list: two blanks, the option or command, and its text starting after
// 21 characters. Further lines inside the text must bring their own indent.
QString OptionLine(const QString& option, const QString& text) {
    constexpr int Column = 21;
    QString line = QStringLiteral("  ") + option;
    // Up to 19 characters fit, which leaves at least two blanks before the text. "  set
    // NAME=VALUE..." has 19 and is padded to 21; "  name SERIAL [NAME]" has 20, so its text moves
    // to the next line, behind 21 blanks.
    if (line.size() < Column - 1)
        line = line.leftJustified(Column, u' ');
    else
        line += QStringLiteral("\n") + QString(Column, u' ');
    return line + text + u'\n';
}

} // namespace

// Returns the options only when the whole line is right; otherwise the first usage error found.
// For help and version the fields beyond those two and the help topic keep their defaults.
TResult<TCtlOptions> ParseCtlArguments(const QStringList& args,
                                       const QList<QByteArray>& undecodable) {
    TOptionLine line(CtlOptions(), MaxSimulatedClocks);
    line.Parse(args);
    TCtlOptions options;
    options.Help = line.IsSet(HelpName);
    options.Version = line.IsSet(VersionName);
    if (options.Help) options.HelpOn = HelpTopic(line.Words());
    // Comes before the checks for mistakes, so --help and --version work even on a line that is
    // wrong elsewhere. Both may be set at once; the choice between them is left to the caller.
    if (options.Help || options.Version) return options;
    // Acting on a changed name would read or replace another file.
    if (!undecodable.isEmpty())
        return Usage(QStringLiteral("cannot take the argument %1: it is not valid UTF-8")
                         .arg(EscapedBytes(undecodable.first())));
    // Has to come before the values are read, since an option whose value is missing would
    // otherwise look like one with an empty value.
    if (auto error = FirstMistake(line)) return *error;
    options.Simulated = line.Simulated();
    options.Json = line.IsSet(JsonName);
    options.SaveToClock = line.IsSet(SaveName);
    options.Serial = line.Value(SerialName);
    // IsSet tells --serial "" from no --serial at all: both leave the field empty, but only the
    // first is a mistake.
    if (line.IsSet(SerialName) && options.Serial.isEmpty()) return SerialUsage();
    options.ClockName = line.Value(NameName);
    // The blanks are dropped for this test only; options.ClockName keeps the name as it was given.
    if (line.IsSet(NameName) && options.ClockName.trimmed().isEmpty()) return NameUsage();
    options.Clear = line.IsSet(ClearName);
    options.Verbose = line.IsSet(VerboseName);
    options.All = line.IsSet(AllName);
    options.Night.AllClocks = line.IsSet(AllClocksName);
    if (line.IsSet(SensorOffName) && line.IsSet(SensorOnName))
        return Usage(QStringLiteral("--sensor-off and --sensor-on exclude each other"));
    // One field holds both options: true for --sensor-off, false for --sensor-on. With neither it
    // is left alone, so that "not given" stays apart from "on".
    if (line.IsSet(SensorOffName) || line.IsSet(SensorOnName))
        options.Night.SensorOff = line.IsSet(SensorOffName);
    if (line.IsSet(BrightnessName)) {
        bool ok = false;
        // Takes whole numbers only, so "12.5" and "50%" fail; 0 and 100 are both allowed.
        const int percent = line.Value(BrightnessName).toInt(&ok);
        if (!ok || percent < 0 || percent > 100) return BrightnessUsage();
        options.Night.Brightness = percent;
    }
    if (line.IsSet(IfOffName)) {
        bool ok = false;
        // In the C locale's way of writing, as a script has it: 0.05.
        const double seconds = QLocale::c().toDouble(line.Value(IfOffName), &ok);
        // Both ends are allowed, so 0 and 86400 pass. isfinite is needed for a NaN, which would
        // slip through the two range checks because each comparison with it is false.
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > MaxIfOffSeconds)
            return IfOffUsage();
        options.IfOff = seconds;
    }
    const QStringList words = line.Words();
    // Here "help" is a command and not the option, so mistakes elsewhere on the line have already
    // been reported. It must be caught before CheckCommand, whose table does not know the word.
    if (words.value(0) == HelpName) {
        if (auto error = CheckHelpCommand(options, words)) return *error;
        return options;
    }
    // Runs last because it relies on the option values copied above: the serial number, --all,
    // --json and the settings for the night.
    if (auto error = CheckCommand(options, args, words, line)) return *error;
    return options;
}

// The names in table order. "help" is not among them, as it has no row in Commands.
QStringList CtlCommandNames() {
    QStringList names;
    for (const TCommandHelp& command : Commands)
        names << QLatin1String(command.Name);
    return names;
}

// Gives the options with their dashes but without the names of their values. Those that are not in
// the table, such as --serial, --name, --simulate and --help, are left out.
QStringList CtlCommandOptions(TCtlCommand command) {
    QStringList options;
    for (const TOptionHelp& help : CommandOptions)
        if (help.Command == command) options << QStringLiteral("--") + QLatin1String(help.Name);
    return options;
}

namespace {

// The operands as the help shows them; empty for a command that takes none, which callers test so
// as not to add a stray blank.
QString OperandText(TOperand operand) {
    switch (operand) {
    case TOperand::None:
        break;
    case TOperand::File:
        return QStringLiteral("FILE");
    case TOperand::Names:
        return QStringLiteral("[NAME...]");
    case TOperand::Settings:
        return QStringLiteral("NAME=VALUE...");
    case TOperand::Naming:
        // NAME is in brackets because with --clear there is none.
        return QStringLiteral("SERIAL [NAME]");
    case TOperand::Night:
        return QStringLiteral("show|set|clear|apply");
    }
    return {};
}

// The command's text with the parameters' names put in, a few a line.
QString CommandText(const TCommandHelp& help) {
    QString names;
    // The line starts with one blank and each name brings another before it, so the list is
    // indented by two.
    QString line = QStringLiteral(" ");
    for (const QString& name : ParameterNames()) {
        // Keeps each line to 78 characters, the blank before the name counted. On a line of 70, a
        // name of 7 still fits (78), while one of 8 (79) starts a new line.
        if (line.size() + name.size() + 1 > 78) {
            names += line + u'\n';
            line = QStringLiteral(" ");
        }
        line += u' ' + name;
    }
    // Writes out the last line, which the loop leaves unfinished. Its line break also ends the
    // text, as nothing follows %PARAMETERS% in the table.
    names += line + u'\n';
    // A text without the marker comes back unchanged.
    return QString::fromLatin1(help.Text).replace(QLatin1String("%PARAMETERS%"), names);
}

} // namespace

QString CtlCommandName(TCtlCommand command) {
    return QLatin1String(HelpOf(command).Name);
}

// The command list comes from the table, but the options and exit statuses are written out here by
// hand, so a change to CommandOptions or to a command's exit text may have to be made here too.
QString CtlUsage() {
    QString commands;
    for (const TCommandHelp& command : Commands) {
        const QString operand = OperandText(command.Operand);
        const QString name =
            QLatin1String(command.Name) + (operand.isEmpty() ? QString() : u' ' + operand);
        commands += OptionLine(name, QLatin1String(command.Summary));
    }
    // arg() fills the lowest numbered marker that is left, so the calls at the end must keep their
    // order: first the number of clocks for %1, then the commands for %2. The command list goes in
    // last, so its own text is not searched for markers.
    return QStringLiteral(
               "Usage: veltrixctl [options] COMMAND [ARGUMENTS]\n"
               "Talks to a VELTRIX LED wall clock attached over USB.\n"
               "\n"
               "Commands:\n"
               "%2"
               "  help [COMMAND]     print this help, or the command's\n"
               "\n"
               "Options:\n"
               "  --serial S         the clock with serial number S (letter case ignored);\n"
               "                     list, sync and status: only the clocks with that number\n"
               "  --name NAME        the clock named NAME (letter case ignored), wherever\n"
               "                     --serial goes; names are given with the name command\n"
               "  --all              every attached clock, each with its own outcome (get,\n"
               "                     set, time, set-time, the profiles, load-factory,\n"
               "                     status); night show: every clock attached or in the\n"
               "                     file\n"
               "  --all-clocks       night set and clear: the night of every clock\n"
               "  --brightness P     night set: the brightness during the night (0 to 100)\n"
               "  --sensor-off, --sensor-on\n"
               "                     night set: the light sensor off during the night, or\n"
               "                     as by day\n"
               "  --json             print one JSON document, also for a failure\n"
               "  --save             set, load-profile and load-factory: then keep the\n"
               "                     parameters permanently\n"
               "  --if-off SECONDS   sync: only set a clock off by more than SECONDS\n"
               "  --verbose          sync, night apply: print one line per clock\n"
               "  --simulate[=N]     run against N simulated clocks (1 to %1, default 1)\n"
               "  -h, --help         print this help; with a command, the command's\n"
               "  --version          print the version\n"
               "\n"
               "Exit status:\n"
               "  0  success (sync and status: also with no clock attached)\n"
               "  1  the clock or a file failed (with --all: for every clock), or stdout\n"
               "     could not be written\n"
               "  2  usage error, also several clocks attached and none chosen\n"
               "  3  no clock attached, or none with the serial number or name given\n"
               "  4  some clocks failed, the others succeeded (--all, sync, status)\n")
        .arg(MaxSimulatedClocks)
        .arg(commands);
}

// Builds the synopsis line and the option list side by side, then joins them with the command's
// text and its exit statuses.
QString CtlCommandUsage(TCtlCommand command) {
    const TCommandHelp& help = HelpOf(command);
    // The name command's clock is its operand, attached or not.
    const bool chooses = command != TCtlCommand::Name;
    QString synopsis =
        QStringLiteral("Usage: veltrixctl ") +
        (chooses ? QStringLiteral("[--serial S | --name NAME] [--simulate[=N]] ") : QString()) +
        QLatin1String(help.Name);
    if (const QString operand = OperandText(help.Operand); !operand.isEmpty())
        synopsis += u' ' + operand;
    QString options;
    // One pass over the table feeds both parts, so they cannot disagree. For sync the synopsis
    // gains " [--json] [--if-off SECONDS] [--verbose]", and each of the three gets its entry in
    // the list below.
    for (const TOptionHelp& option : CommandOptions) {
        if (option.Command != command) continue;
        QString typed = QStringLiteral("--") + QLatin1String(option.Name);
        if (option.Value) typed += u' ' + QLatin1String(option.Value);
        synopsis += QStringLiteral(" [") + typed + u']';
        options += OptionLine(typed, QLatin1String(option.Text));
    }
    // These three deal with every attached clock unless told otherwise, so --serial and --name
    // narrow them down. For the other commands they pick the clock to use, and the wording below
    // differs accordingly.
    const bool filters = command == TCtlCommand::List || command == TCtlCommand::Sync ||
                         command == TCtlCommand::Status;
    if (chooses) {
        options += OptionLine(QStringLiteral("--serial S"),
                              filters ? QStringLiteral("only the clocks with serial number S "
                                                       "(letter case ignored)")
                                      : QStringLiteral("the clock with serial number S (letter "
                                                       "case ignored);\n                     "
                                                       "needed when several clocks are attached"));
        options += OptionLine(QStringLiteral("--name NAME"),
                              filters ? QStringLiteral("only the clock named NAME (letter case "
                                                       "ignored)")
                                      : QStringLiteral("the clock named NAME (letter case "
                                                       "ignored), instead of --serial"));
        // Left out for the name command together with --serial and --name, as in the synopsis
        // above.
        options += OptionLine(QStringLiteral("--simulate[=N]"),
                              QStringLiteral("run against N simulated clocks (1 to %1, default 1)")
                                  .arg(MaxSimulatedClocks));
    }
    options += OptionLine(QStringLiteral("-h, --help"), QStringLiteral("print this help"));
    // The command's text ends in a line break, so the one before "Options:" gives a blank line;
    // the same holds for the one between the options and the exit statuses.
    return synopsis + QStringLiteral("\n\n") + CommandText(help) + QStringLiteral("\nOptions:\n") +
           options + u'\n' + QLatin1String(help.Exit);
}

// Looks at the raw arguments, so it can answer even when ParseCtlArguments has returned an error,
// which carries no options. A usage error can then still be printed as JSON.
bool WantsJson(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        // After "--" the arguments are operands, so a later "--json" there is not the option.
        if (args[i] == QLatin1String("--")) return false;
        if (args[i] == QLatin1String("--json")) return true;
    }
    return false;
}

// Finds the command without a full parse, so it also works on a line with mistakes: it takes the
// first argument that is neither an option nor an option's value.
std::optional<TCtlCommand> CommandOnLine(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // The options that take the next argument as their value; the list must match those with a
        // value in CtlOptions. In "--serial list sync" this skips "list" and finds sync.
        // --simulate is not here, as it takes its number only after "=".
        if (arg == QLatin1String("--serial") || arg == QLatin1String("--name") ||
            arg == QLatin1String("--if-off") || arg == QLatin1String("--brightness")) {
            ++i; // its value
            continue;
        }
        // This also passes over the "--serial=S" form, which holds its value in the same argument.
        if (arg.startsWith(u'-')) continue;
        if (const TCommandHelp* command = CommandNamed(arg)) return command->Command;
        // The first word decides. In "help list" that is "help", which has no row, so the answer
        // is nothing and "list" is not tried.
        return std::nullopt;
    }
    return std::nullopt;
}
