#include "app/commandline.h"

#include "app/devcopy.h"
#include "session/optionline.h"

TCommandLine ParseCommandLine(const QStringList& args) {
    TCommandLine out;
    // The developer copy mode's code is handled by the main window.
    if (DevCopyRequested(args)) return out;
    const QString debug = QStringLiteral("debug");
    TOptionLine line({QCommandLineOption(debug)}, MaxSimulatedClocks);
    line.Parse(args);
    out.Simulated = line.Simulated();
    out.Debug = line.IsSet(debug);
    // The program takes no words: they are ignored with the options it does
    // not understand, in the order they stand on the line.
    QStringList mistakes;
    for (const TOptionLine::Mistake& mistake : line.Mistakes())
        mistakes << mistake.Argument;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        const bool option = !optionsEnd && arg.size() > 1 && arg.startsWith(u'-');
        if (!option || mistakes.contains(arg)) out.Ignored << arg;
    }
    return out;
}
