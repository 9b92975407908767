#include "app/commandline.h"

#include "app/devcopy.h"

TCommandLine ParseCommandLine(const QStringList& args) {
    TCommandLine out;
    // The developer copy mode's code is handled by the main window.
    if (DevCopyRequested(args)) return out;
    const QString prefix = QStringLiteral("--simulate=");
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--debug")) {
            out.Debug = true;
        } else if (arg == QLatin1String("--simulate")) {
            out.Simulated = 1;
        } else if (arg.startsWith(prefix)) {
            bool ok = false;
            const int n = arg.mid(prefix.size()).toInt(&ok);
            if (ok && n >= 1 && n <= MaxSimulatedClocks)
                out.Simulated = n;
            else
                out.Ignored << arg;
        } else {
            out.Ignored << arg;
        }
    }
    return out;
}
