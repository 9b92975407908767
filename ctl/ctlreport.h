#pragma once
// What one run of veltrixctl did, clock by clock, and how it is told: as
// lines for a person or as one JSON document for a script. Every command
// gives the same shape, so a script reads each clock's serial number, what
// was done, whether anything changed, and why a clock or the whole command
// failed, from the same keys; the man page documents it (JSON FORMAT).

#include "ctl/ctloptions.h"
#include "link/clockproto.h"
#include "session/offsetmeasure.h"
#include "session/timerecords.h"
#include "session/timesync.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// The version of the JSON document's shape; it goes up when a key changes
// its meaning or goes away, not when one is added.
inline constexpr int CtlJsonVersion = 1;

// Why a clock, or the whole command, failed: a stable code for scripts and
// the message a person reads.
struct TCtlError {
    QString Code; // "usage", "no-clock", "clock-failed", ... (CtlErrorCode)
    QString Message;
};

namespace CtlErrorCode {
inline const QString Usage = QStringLiteral("usage");
inline const QString ChooseClock = QStringLiteral("choose-clock");
inline const QString NoClock = QStringLiteral("no-clock");
inline const QString NoSuchClock = QStringLiteral("no-such-clock");
inline const QString NoAccess = QStringLiteral("no-access");
inline const QString Refused = QStringLiteral("refused");
inline const QString ClockFailed = QStringLiteral("clock-failed");
inline const QString ClockGone = QStringLiteral("clock-gone");
inline const QString FileFailed = QStringLiteral("file-failed");
inline const QString NoConsent = QStringLiteral("no-consent");
} // namespace CtlErrorCode

// The exit status of a failure of the whole command with this code.
int CtlExitOf(const QString& code);

struct TClockFailure;
// The window's text of a failure, then why its exchange failed, as the
// debug log has it.
TCtlError ClockError(const TClockFailure& failure);

// One clock's part of a run.
struct TClockOutcome {
    QString Serial;
    QString Name;              // its name in the clock names file; empty: none (null)
    QString Done;              // what was done ("read", "set", "time-set", ...)
    bool Changed = false;      // the clock, or the file written, holds something new
    std::optional<bool> Saved; // --save: the working copy was made permanent
    QJsonObject Fields;        // the command's own keys (parameters, time, file)
    QString Text;              // the lines a person reads on stdout
    std::optional<TCtlError> Error;
};

struct TCtlReport {
    TCtlCommand Command = TCtlCommand::List;
    bool All = false; // lines name their clock
    std::vector<TClockOutcome> Clocks;
    std::optional<TCtlError> Error; // the command failed before or besides any clock
    // Lines for stdout and stderr that the command gives besides its clocks'
    // (sync's per clock lines).
    QString Out, Err;

    // 0 when nothing failed; the failure's status; 1 when every clock
    // failed, 4 when some did.
    int ExitCode() const;
};

// A clock's time as `time` and `status` report it: its date and time as it
// shows them, the PC's reading right after, how far ahead the clock is in
// whole seconds (null for an impossible date) and to the millisecond
// (`measured`, null when it could not be measured), and from its records
// when it was last set, by whom, and its drift.
QJsonObject ClockTimeObject(const TDt& shown, const QDateTime& pc,
                            const std::optional<TClockOffset>& measured,
                            const TClockTimeRecords& records);
// What a setting adds to its clock (set-time, sync): the time it was given,
// the offset measured before it and after it, and the drift it told.
QJsonObject ClockSettingObject(const TClockSetOutcome& setting);
// A measured offset's keys: offset_ms and offset_uncertainty_ms, null when
// there is none.
QJsonObject MeasuredOffsetObject(const std::optional<TClockOffset>& measured);

// The whole document:
// {"json_version":1,"command":"set","ok":true,"clocks":[{"serial":"SIM0001",
//  "ok":true,"done":"set","changed":true,...}],"error":{"code":..,"message":..}}
QByteArray ReportJson(const TCtlReport& report);
// The document of a run whose line was not understood (a usage error): no
// clocks, the command when the line named one.
QByteArray FailureJson(const std::optional<TCtlCommand>& command, const TCtlError& error);

// How a journal line names a clock: "Kitchen (4781A01)", or its serial
// number alone.
QString ClockCalled(const TClockOutcome& clock);

// The report as a person reads it: each clock's lines (named by their clock
// with --all), then the command's own; on stderr one line per failure, the
// clock's serial number first with --all.
QString ReportText(const TCtlReport& report);
QString ReportErrors(const TCtlReport& report);

// Text from outside (a serial number typed or reported by a device, a value
// from a profile) on its way to a terminal: control characters as \xHH, line
// breaks as blanks, so it is one line and no escape sequence acts.
QString Printable(const QString& text);
QString OneLine(QString message);
