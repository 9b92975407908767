#include "app/commandline.h"

#include <cstdio>

std::optional<int> SimulatedClocks(const QStringList& args) {
    if (args.size() != 2) return std::nullopt;
    const QString& arg = args[1];
    if (arg == "--simulate") return 1;
    const QString prefix = "--simulate=";
    if (!arg.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    const int n = arg.mid(prefix.size()).toInt(&ok);
    if (ok && n >= 1 && n <= MaxSimulatedClocks) return n;
    std::fprintf(stderr, "veltrix-setup: --simulate takes 1 to %d clocks; using real devices\n",
                 MaxSimulatedClocks);
    return std::nullopt;
}
