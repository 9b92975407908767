/*
 * Turns the outcome of a run into what the process gives back: an exit status, a JSON document, or
 * plain lines for stdout and stderr. The command fills a TCtlReport first; the functions here only
 * read it and keep no state between calls. ClockTimeObject and ClockSettingObject build the keys a
 * command puts in a clock's Fields, and ReportJson later merges those with the keys common to
 * every clock. The text side joins each clock's own lines and passes failure messages through
 * OneLine, which relies on Printable.
 */
#include "ctl/ctlreport.h"

#include "session/clocklink.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// A code not named here gives 1, so a new code needs a line of its own only when scripts must tell
// it apart by status. Several clocks with none chosen counts as a wrong command line.
int CtlExitOf(const QString& code) {
    if (code == CtlErrorCode::Usage || code == CtlErrorCode::ChooseClock) return CtlExit::Usage;
    if (code == CtlErrorCode::NoClock || code == CtlErrorCode::NoSuchClock) return CtlExit::NoClock;
    return CtlExit::Failure;
}

TCtlError ClockError(const TClockFailure& failure) {
    return {failure.Kind == TClockFailure::TKind::Gone           ? CtlErrorCode::ClockGone
            : failure.Kind == TClockFailure::TKind::AccessDenied ? CtlErrorCode::NoAccess
                                                                 : CtlErrorCode::ClockFailed,
            failure.OneLine()};
}

QString ClockCalled(const TClockOutcome& clock) {
    return clock.Name.isEmpty() ? clock.Serial
                                : clock.Name + QStringLiteral(" (") + clock.Serial + u')';
}

int TCtlReport::ExitCode() const {
    // An error of the whole command decides alone, even when some clocks succeeded.
    if (Error) return CtlExitOf(Error->Code);
    std::size_t failed = 0;
    for (const TClockOutcome& clock : Clocks)
        if (clock.Error) ++failed;
    if (failed == 0) return CtlExit::Ok;
    // One failed clock of three gives 4. A single clock that fails gives 1, since 1 of 1 is all of
    // them. A run with no clocks and no error has already returned 0.
    return failed == Clocks.size() ? CtlExit::Failure : CtlExit::SomeFailed;
}

namespace {

// Printed from the bare fields, not through QDateTime, so an impossible date such as February 30
// still appears as the clock holds it. No offset is added, as the clock's fields carry none.
QString IsoDateTime(const TDt& dt) {
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
                             dt.min, dt.sec);
}

QJsonObject ErrorObject(const TCtlError& error) {
    return {{"code", error.Code}, {"message", error.Message}};
}

QJsonObject ClockObject(const TClockOutcome& clock) {
    // The command's own keys go in first: insert replaces an existing key, so the common keys
    // below win over a field of the same name.
    QJsonObject object = clock.Fields;
    object.insert("serial", clock.Serial);
    object.insert("name", clock.Name.isEmpty() ? QJsonValue() : QJsonValue(clock.Name));
    object.insert("ok", !clock.Error);
    object.insert("done", clock.Done.isEmpty() ? QJsonValue() : QJsonValue(clock.Done));
    object.insert("changed", clock.Changed);
    // The key is left out when no save was tried; false means that one was tried and did not
    // succeed.
    if (clock.Saved) object.insert("saved", *clock.Saved);
    if (clock.Error) object.insert("error", ErrorObject(*clock.Error));
    return object;
}

// ISO 8601 with milliseconds and the time's offset from UTC.
QString IsoWithOffset(const QDateTime& at) {
    // Qt writes no offset for a plain local time; converting to a fixed offset from UTC makes
    // toString append it, as in +02:00.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Rounded to `decimals`, as far as the figure is good for.
double Rounded(double value, int decimals) {
    // With one decimal the scale is 10: -437.24 becomes -4372.4, rounds to -4372 and comes back as
    // -437.2.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Milliseconds to a tenth: a measurement is good for no more.
QJsonValue MsJson(const std::optional<double>& ms) {
    return ms ? QJsonValue(Rounded(*ms, 1)) : QJsonValue();
}

void Insert(QJsonObject& into, const QJsonObject& from) {
    for (auto it = from.begin(); it != from.end(); ++it)
        into.insert(it.key(), it.value());
}

// Both keys are present even without a drift, then as null, so a script need not test for them.
QJsonObject DriftObject(const std::optional<TDrift>& drift) {
    return {{"drift_ppm", drift ? QJsonValue(Rounded(drift->Ppm, 2)) : QJsonValue()},
            {"drift_seconds_per_day",
             drift ? QJsonValue(Rounded(drift->SecondsPerDay(), 3)) : QJsonValue()}};
}

QByteArray Document(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QJsonObject MeasuredOffsetObject(const std::optional<TClockOffset>& measured) {
    return {{"offset_ms", MsJson(measured ? std::optional(measured->Ms) : std::nullopt)},
            {"offset_uncertainty_ms",
             MsJson(measured ? std::optional(measured->UncertaintyMs) : std::nullopt)}};
}

QJsonObject ClockTimeObject(const TDt& shown, const QDateTime& pc,
                            const std::optional<TClockOffset>& measured,
                            const TClockTimeRecords& records) {
    const std::optional<qint64> offset = ClockOffsetSeconds(shown, pc);
    const TTimeSetRecord* last = records.Last();
    QJsonObject object{
        {"clock", IsoDateTime(shown)},
        {"pc", IsoWithOffset(pc)},
        {"offset", offset ? QJsonValue(double(*offset)) : QJsonValue()},
        // The records keep UTC; the PC's local time zone reads it.
        {"last_set", last ? QJsonValue(IsoWithOffset(last->At.toLocalTime())) : QJsonValue()},
        {"last_set_by", last ? QJsonValue(SetByWord(last->By)) : QJsonValue()}};
    Insert(object, MeasuredOffsetObject(measured));
    Insert(object, DriftObject(DriftOf(records.Sets)));
    return object;
}

QJsonObject ClockSettingObject(const TClockSetOutcome& setting) {
    QJsonObject object = MeasuredOffsetObject(setting.Before);
    // Left out when the setting failed, as the clock then took no new time.
    if (setting.Status) object.insert("set_to", setting.At.toString(Qt::ISODate));
    object.insert("offset_after_ms",
                  MsJson(setting.After ? std::optional(setting.After->Ms) : std::nullopt));
    Insert(object, DriftObject(setting.Drift));
    return object;
}

QByteArray ReportJson(const TCtlReport& report) {
    QJsonArray clocks;
    for (const TClockOutcome& clock : report.Clocks)
        clocks.append(ClockObject(clock));
    QJsonObject object{{"json_version", CtlJsonVersion},
                       {"command", CtlCommandName(report.Command)},
                       {"ok", report.ExitCode() == CtlExit::Ok},
                       {"clocks", clocks}};
    if (report.Error) object.insert("error", ErrorObject(*report.Error));
    return Document(object);
}

QByteArray FailureJson(const std::optional<TCtlCommand>& command, const TCtlError& error) {
    return Document({{"json_version", CtlJsonVersion},
                     {"command", command ? QJsonValue(CtlCommandName(*command)) : QJsonValue()},
                     {"ok", false},
                     {"clocks", QJsonArray()},
                     {"error", ErrorObject(error)}});
}

QString ReportText(const TCtlReport& report) {
    QString out;
    for (const TClockOutcome& clock : report.Clocks) {
        if (!report.All) {
            out += clock.Text;
            continue;
        }
        // The final line break would leave an empty last part, and so a line with nothing but a
        // serial number; skipping empty parts prevents that. "a=1\nb=2\n" from SIM0001 becomes
        // "SIM0001 a=1" and "SIM0001 b=2".
        const QStringList lines = clock.Text.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            out += Printable(clock.Serial) + u' ' + line + u'\n';
    }
    return out + report.Out;
}

// Sync puts its clocks' failures into Err itself, so RunCtl's output does not go through here for
// it; each would be told twice.
QString ReportErrors(const TCtlReport& report) {
    QString err;
    for (const TClockOutcome& clock : report.Clocks)
        if (clock.Error)
            err += (report.All ? Printable(clock.Serial) + QStringLiteral(": ") : QString()) +
                   OneLine(clock.Error->Message) + u'\n';
    err += report.Err;
    if (report.Error) err += OneLine(report.Error->Message) + u'\n';
    return err;
}

QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the control characters below the blank, DEL, and the range 0x80 to 0x9F, which
        // some terminals also act on. Escape (0x1B) comes out as \x1B; only the digits are put in
        // upper case, the x stays small.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x") +
                   QStringLiteral("%1").arg(unsigned(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString OneLine(QString message) {
    // The window's texts may hold line breaks (a version mismatch, a file
    // that cannot be written); a script reads one line.
    message.replace(QLatin1String("\r\n"), QLatin1String(" "));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Comes last, since Printable would turn the line breaks into \x0A before they could become
    // blanks.
    return Printable(message);
}
