#pragma once
// The command line: --simulate or --simulate=N (1..8) runs against simulated
// clocks; any other argument list starts with the real devices.

#include <QStringList>
#include <optional>

constexpr int MaxSimulatedClocks = 8;

// The number of simulated clocks asked for by `args` (program name first),
// or nothing for real devices.
std::optional<int> SimulatedClocks(const QStringList& args);
