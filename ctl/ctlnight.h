#pragma once
// veltrixctl's night command: the clocks' night schedules shown, set and
// cleared in the clock names file, and applied to the attached clocks'
// working copies, as the night service does at each switch.

#include "clocknames/clocknames.h"
#include "clocknames/nightstate.h"
#include "ctl/ctloptions.h"
#include "ctl/ctlreport.h"

#include <functional>
#include <optional>

struct TCtlEnvironment;
class TClockLink;

class TNightCommand {
public:
    // `writeNames` replaces the names file as the name command does.
    using TWriteNames = std::function<std::optional<TCtlError>(const TClockNames&)>;
    TNightCommand(const TCtlEnvironment& env, const TClockNames& names, TWriteNames writeNames);

    TCtlReport Run(const TCtlOptions& options);

private:
    TCtlReport Change(const TCtlOptions& options);
    TCtlReport Show(const TCtlOptions& options);
    TCtlReport Apply(const TCtlOptions& options);
    // One clock's part of apply; the state's record updated when written.
    TClockOutcome ApplyTo(TClockLink& link, int index, const TNightSchedule& schedule,
                          bool attached, bool verbose, TNightState& state, QString& lines);
    TClockOutcome Outcome(const QString& serial) const;

    const TCtlEnvironment& Env;
    const TClockNames& Names;
    TWriteNames WriteNames;
};
