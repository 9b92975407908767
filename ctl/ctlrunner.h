#pragma once
// What veltrixctl does, without the process around it: it parses the line,
// talks to the chosen clock through the clock link the window's session
// drives too, and gives the exit status and the text for stdout and stderr.
// Tests run it in-process against simulated clocks and a PC clock of their
// own.

#include "ctl/ctloptions.h"
#include "session/clocklink.h"
#include "session/clocksession.h"
#include "session/timerecords.h"
#include "session/timesync.h"

#include <QJsonObject>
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
    // The clocks, the PC's local time and a plain sleep (for the wait for
    // the next second), as the window's session takes them; without a
    // sleep, the thread sleeps.
    TClockSession::Environment Clock;
    // The hidraw nodes of clocks this user cannot open.
    std::function<QStringList()> InaccessibleNodes = [] { return QStringList(); };
    // Why there are no clocks to run against at all: the run ends with it.
    QString Refusal;
    // What the user is to know about the clocks before the command's
    // outcome (a simulated clock's file moved aside), a line each on stderr.
    QStringList Notices;
    // Who this run is in the clocks' records (Clock.Records): the service
    // when systemd runs it.
    TSetBy SetBy = TSetBy::Veltrixctl;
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
    TCtlOutcome List(const TClockLink& link, bool json, const QString& serial) const;
    TCtlOutcome OnClock(TClockLink& link, const TCtlOptions& options);
    TCtlOutcome Time(TClockLink& link, bool json);
    TCtlOutcome Status(TClockLink& link, const TCtlOptions& options);
    // What time --json and status --json say of a clock: its reading and
    // its measured offset, last setting and drift. Empty on a failed read.
    TResult<QJsonObject> TimeFacts(TClockLink& link, int index);
    TCtlOutcome SetTime(TClockLink& link);
    TCtlOutcome SaveProfile(TClockLink& link, const QString& file);
    TCtlOutcome LoadProfile(TClockLink& link, const QString& file, bool save);
    TCtlOutcome LoadFactory(TClockLink& link, bool save);
    // Writes `block` to the clock's working copy and, with `save`, keeps it.
    TCtlOutcome WriteBlock(TClockLink& link, const TClockBlock& block, bool save);
    TCtlOutcome Sync(TClockLink& link, const TCtlOptions& options);
    struct TSyncReport {
        QString Out, Err;
        bool Named = false; // a clock of --serial (or any clock) was listed
    };
    void SyncRound(TClockLink& link, const TCtlOptions& options, const std::vector<int>& listed,
                   TSyncReport& report);
    TSecondEdgeWait EdgeWait() const;

    TCtlEnvironment Env;
};

// The whole program: `args` with the program name first, `undecodable` the
// arguments whose bytes no text holds (options/optionline.h). `environmentFor`
// gives the clocks for the parsed options (real or simulated); it is not
// called for usage errors, --help and --version.
TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor,
                   const QList<QByteArray>& undecodable = {});
