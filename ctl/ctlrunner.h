#pragma once
// What veltrixctl does, without the process around it: it parses the line,
// talks to the chosen clock through the clock session, as the window does,
// and gives the exit status and the text for stdout and stderr. Tests run it in-process against
// simulated clocks and a PC clock of their own.

#include "ctl/ctloptions.h"
#include "link/comhid.h"
#include "session/clocksession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace CtlExit {
constexpr int Ok = 0;
constexpr int Failure = 1; // the clock or a file failed
constexpr int Usage = 2;
} // namespace CtlExit

struct TCtlEnvironment {
    // Builds the HID controller: hidraw, or the simulated bus.
    TComHid::ControllerFactory MakeController;
    // The hidraw nodes of clocks this user cannot open.
    std::function<QStringList()> InaccessibleNodes = [] { return QStringList(); };
    // The PC's local time, and a plain sleep, for the wait for the next second.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    std::function<void(int ms)> Sleep;
};

struct TCtlOutcome {
    int ExitCode = CtlExit::Ok;
    QString Out; // whole lines
    QString Err; // one line (sync: one per clock that failed), or empty
};

// Runs one command against the clocks of `env`.
class TCtlRunner {
public:
    explicit TCtlRunner(TCtlEnvironment env);
    TCtlOutcome Run(const TCtlOptions& options);

private:
    // Every attached clock, or those with the serial number `serial`.
    TCtlOutcome List(const TClockSession& session, bool json, const QString& serial) const;
    TCtlOutcome OnClock(TClockSession& session, const TCtlOptions& options);
    TCtlOutcome Time(TClockSession& session);
    TCtlOutcome SaveProfile(TClockSession& session, const QString& file);
    TCtlOutcome LoadProfile(TClockSession& session, const QString& file, bool save);
    TCtlOutcome Sync(TClockSession& session, const TCtlOptions& options);
    struct TSyncReport {
        QString Out, Err;
        bool Named = false; // a clock of --serial (or any clock) was listed
    };
    void SyncRound(TClockSession& session, const TCtlOptions& options,
                   const std::vector<int>& listed, TSyncReport& report);

    TCtlEnvironment Env;
};

// The whole program: `args` with the program name first. `environmentFor`
// gives the clocks for the parsed options (real or simulated); it is not
// called for usage errors, --help and --version.
TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor);
