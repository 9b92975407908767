/*
 * Turns the raw argument list into one TCommandLine and supplies the texts that go with it. Once
 * the toolkit's options are out, TOptionLine finds the options and mistakes, and a separate loop
 * then gathers the plain words. The first outcome that applies wins, in the order copy code, help,
 * version, mistake, run, and an early return leaves the later fields at their defaults. Nothing
 * here prints or exits; main acts on the Action.
 */
#include "app/commandline.h"

#include "app/devcopy.h"
#include "app/version.h"
#include "options/optionline.h"

#include <array>

namespace {

// Options QGuiApplication, QApplication and the xcb platform take from the
// command line (with one dash or two); the first group takes the next word
// as its value. The application object removes them, after this parse.
constexpr std::array<const char*, 16> ToolkitValueOptions{"platform",
                                                          "platformpluginpath",
                                                          "platformtheme",
                                                          "plugin",
                                                          "qwindowgeometry",
                                                          "geometry",
                                                          "qwindowtitle",
                                                          "title",
                                                          "qwindowicon",
                                                          "icon",
                                                          "session",
                                                          "style",
                                                          "stylesheet",
                                                          "display",
                                                          "name",
                                                          "visual"};
constexpr std::array<const char*, 8> ToolkitFlags{
    "reverse", "testability", "widgetcount", "qdevel", "sync", "nograb", "dograb", "qmljsdebugger"};

// Compares the whole name, so platformtheme is not taken for platform, while -style=fusion matches
// style through the name= form. The argument must start with a dash, as its first character is
// dropped unchecked.
bool Named(const QString& arg, const char* name) {
    const QString bare = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.mid(1);
    return bare == QLatin1String(name) || bare.startsWith(QLatin1String(name) + u'=');
}

QStringList WithoutToolkitOptions(const QStringList& args) {
    // value(0) gives an empty string for an empty list, so the result has a first element in every
    // case.
    QStringList out{args.value(0)};
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            // The separator itself is kept, since the last loop of ParseCommandLine needs it to
            // tell words from options.
            out << args.mid(i);
            break;
        }
        bool toolkit = false;
        if (arg.size() > 1 && arg.startsWith(u'-')) {
            for (const char* name : ToolkitValueOptions)
                if (Named(arg, name)) {
                    toolkit = true;
                    // The names in the table differ, so at most one matches and i moves on once.
                    // With -style fusion both words go; with -style=fusion the next word stays.
                    if (!arg.contains(u'=')) ++i; // its value
                }
            for (const char* name : ToolkitFlags)
                toolkit = toolkit || Named(arg, name);
        }
        if (!toolkit) out << arg;
    }
    return out;
}

// Adds no line end: main appends it, whereas SetupUsage and SetupVersion bring their own.
QString Usage(const QString& what) {
    return what + QStringLiteral(" (see veltrix-setup --help)");
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& given) {
    TCommandLine out;
    // The developer copy mode's code is handled by the main window.
    if (DevCopyRequested(given)) return out;
    // TOptionLine is not told of the toolkit's options, so they must be gone before Parse sees the
    // list.
    const QStringList args = WithoutToolkitOptions(given);
    const QString debug = QStringLiteral("debug");
    const QString help = QStringLiteral("help");
    const QString version = QStringLiteral("version");
    TOptionLine line({QCommandLineOption(debug),
                      QCommandLineOption(QStringList{QStringLiteral("h"), help}),
                      QCommandLineOption(version)},
                     MaxSimulatedClocks);
    line.Parse(args);
    // As every command-line tool: help and version win over any mistake.
    if (line.IsSet(help)) {
        out.Action = TCommandLine::TAction::Help;
        return out;
    }
    if (line.IsSet(version)) {
        out.Action = TCommandLine::TAction::Version;
        return out;
    }
    if (!line.Mistakes().isEmpty()) {
        // Only the first mistake is reported; a kind other than BadSimulate is worded as an
        // unknown option.
        const TOptionLine::Mistake& first = line.Mistakes().first();
        out.Action = TCommandLine::TAction::Usage;
        out.UsageError =
            first.Kind == TOptionLine::Mistake::TKind::BadSimulate
                ? Usage(QStringLiteral("--simulate takes a number of clocks from 1 to %1")
                            .arg(MaxSimulatedClocks))
                : Usage(QStringLiteral("unknown option %1").arg(first.Argument));
        return out;
    }
    out.Simulated = line.Simulated();
    out.Debug = line.IsSet(debug);
    // The program takes no words; "--" and the words are ignored, in the
    // order they stand on the line (the code with a second word starts the
    // window as usual).
    bool optionsEnd = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        // A lone dash counts as a word, as does everything after the separator: a, --, -b puts a
        // and -b into Ignored.
        const bool option = !optionsEnd && arg.size() > 1 && arg.startsWith(u'-');
        if (!option) out.Ignored << arg;
    }
    return out;
}

// The placeholder takes the same limit that ParseCommandLine hands to TOptionLine, so help and
// check change together.
QString SetupUsage() {
    return QStringLiteral(
               "Usage: veltrix-setup [--simulate[=N]] [--debug]\n"
               "The setup tool of the VELTRIX LED wall clock: lists the clocks attached over\n"
               "USB, shows and sets their time and edits their colours and options.\n"
               "\n"
               "Options:\n"
               "  --simulate[=N]     run against N simulated clocks (1 to %1, default 1)\n"
               "  --debug            show the debug log beside the main window\n"
               "  -h, --help         print this help\n"
               "  --version          print the version\n"
               "\n"
               "The toolkit's own options (-platform, -style, ...) are taken as Qt takes them.\n"
               "Exit status: 0 when the window is closed, 1 when a clock's parameters cannot be\n"
               "read, 2 usage error.\n")
        .arg(MaxSimulatedClocks);
}

// VELTRIX_VERSION has to be a string literal, because it is joined to its neighbours at compile
// time.
QString SetupVersion() {
    return QStringLiteral("veltrix-setup " VELTRIX_VERSION "\n");
}
