#pragma once
// What veltrixctl does, without the process around it: it parses the line,
// talks to the chosen clocks through the clock link the window's session
// drives too, and gives the exit status and the bytes for stdout and the text
// for stderr. Tests run it in-process against simulated clocks and a PC clock
// of their own.

#include "clocknames/clocknames.h"
#include "clocknames/nameswriter.h"
#include "clocknames/nightstate.h"
#include "ctl/ctloptions.h"
#include "ctl/ctlreport.h"
#include "session/clocklink.h"
#include "session/clocksession.h"
#include "session/timerecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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
    // The whole input of a descriptor a profile's name stands for
    // (ctl/ctlstreams.h); the real one when empty.
    std::function<TResult<QByteArray>(int fd)> ReadDescriptor;
    // The clock names file (clocknames/clocknames.h), read once a run.
    QString NamesFile = ClockNamesFile();
    // Whether this process writes the names file itself (root); any other
    // user has it written by the privileged writer.
    std::function<bool()> WritesNamesItself;
    // The privileged writer, through pkexec as the window runs it; the
    // installed one when empty.
    std::function<std::unique_ptr<TNamesWriter>()> MakeNamesWriter;
    // Who this run is in the clocks' records (Clock.Records): the service
    // when systemd runs it.
    TSetBy SetBy = TSetBy::Veltrixctl;
    // night apply's state (clocknames/nightstate.h) and the boot it is
    // checked against.
    QString NightStateFile = ::NightStateFile();
    // Where a save looks up the switch that dimmed a clock for the night.
    QStringList NightRecordFiles = ::NightRecordFiles();
    std::function<QString()> BootId = [] { return CurrentBootId(); };
};

struct TCtlOutcome {
    int ExitCode = CtlExit::Ok;
    QString Out;     // whole lines
    QString Err;     // one line a failure, or empty
    QByteArray Data; // written to stdout before Out: a profile saved to "-"
};

// Runs one command against the clocks of `env`.
class TCtlRunner {
public:
    explicit TCtlRunner(TCtlEnvironment env);
    // A names file that cannot be read costs the names, not the command:
    // its cause goes to stderr.
    TCtlReport Run(const TCtlOptions& options);
    // A profile saved to stdout.
    const QByteArray& Data() const { return Output; }

private:
    TCtlReport RunCommand(const TCtlOptions& options);
    // A clock's part of the run, with its serial number and name, before
    // the command adds its own.
    TClockOutcome OutcomeOf(const TClockLink& link, int index) const;
    // --name as the serial number of the attached clock it names.
    std::optional<TCtlError> SerialOfName(const TClockLink& link, TCtlOptions& options) const;
    TCtlReport Name(const TCtlOptions& options);
    // The names file replaced by `names`: by this process as root, else by
    // the privileged writer, waited for.
    std::optional<TCtlError> WriteNames(const TClockNames& names);
    // Every attached clock, or those with the serial number `serial`.
    TCtlReport List(const TClockLink& link, const TCtlOptions& options) const;
    // The clocks the command talks to: the chosen one, or every one with
    // --all; nothing and the failure when there is none to talk to.
    std::optional<TCtlError> Targets(TClockLink& link, const TCtlOptions& options,
                                     std::vector<int>& indexes) const;
    TClockOutcome Get(TClockLink& link, const TCtlOptions& options);
    TClockOutcome Set(TClockLink& link, const TCtlOptions& options);
    // time and status: the clock's reading, and (with --json, and for
    // status) its offset measured to the millisecond.
    TClockOutcome Time(TClockLink& link, const TCtlOptions& options);
    // Every attached clock (or those of --serial), each with its offset,
    // last setting and drift; no clock attached is no failure.
    TCtlReport Status(TClockLink& link, const TCtlOptions& options);
    void SetTime(TClockLink& link, const std::vector<int>& indexes, TCtlReport& report);
    TClockOutcome SaveProfile(TClockLink& link, const TCtlOptions& options);
    TClockOutcome LoadProfile(TClockLink& link, const TCtlOptions& options);
    TClockOutcome LoadFactory(TClockLink& link, const TCtlOptions& options);
    // Writes `block` to the clock's working copy and, with --save, keeps it.
    void WriteBlock(TClockLink& link, const TClockBlock& before, const TClockBlock& block,
                    bool save, TClockOutcome& outcome);
    // The profile of a load that comes from a descriptor, read once for
    // every clock.
    std::optional<TResult<QByteArray>> StreamedProfile;
    TCtlReport Sync(TClockLink& link, const TCtlOptions& options);
    struct TSyncReport {
        QString Out, Err;
        bool Named = false; // a clock of --serial (or any clock) was listed
        std::vector<TClockOutcome> Clocks;
    };
    void SyncRound(TClockLink& link, const TCtlOptions& options, const std::vector<int>& listed,
                   TSyncReport& report);
    TSecondEdgeWait EdgeWait() const;

    TCtlEnvironment Env;
    TClockNames Names;
    QByteArray Output;
};

// The whole program: `args` with the program name first, `undecodable` the
// arguments whose bytes no text holds (options/optionline.h). `environmentFor`
// gives the clocks for the parsed options (real or simulated); it is not
// called for usage errors, --help and --version.
TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor,
                   const QList<QByteArray>& undecodable = {});
