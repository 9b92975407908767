#include "ctl/ctlrunner.h"

#include "link/clockparams.h"
#include "link/factoryblock.h"
#include "model/clockview.h"
#include "options/optionline.h"
#include "profiles/kvstore.h"
#include "profiles/profile.h"
#include "session/clockchoice.h"
#include "session/offsetmeasure.h"
#include "session/timewords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

TCtlOutcome Success(QString out = {}) {
    return {CtlExit::Ok, std::move(out), {}};
}

// Text from outside (a serial number typed or reported by a device, a value
// from a profile) reaches the terminal: an escape sequence in it would act on
// the terminal, a NUL would cut the line. Control characters show as \xHH.
QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x") +
                   QStringLiteral("%1").arg(unsigned(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// The window's texts may hold line breaks (a version mismatch, a file that
// cannot be written); a script reads one line.
TCtlOutcome Failure(QString message) {
    message.replace(QLatin1String("\r\n"), QLatin1String(" "));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return {CtlExit::Failure, {}, Printable(message) + QLatin1Char('\n')};
}

QString VersionText(uint16_t version) {
    return QStringLiteral("0x%1").arg(version, 4, 16, QChar(u'0'));
}

QString IsoDateTime(const TDt& dt) {
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
                             dt.min, dt.sec);
}

// The listing (from sysfs) includes a clock whose node this user may not
// open (`closed`), so an empty list and a list of such clocks both mean: nothing to talk to.
std::optional<TCtlOutcome> NoAccess(const QStringList& closed, const TClockLink& link) {
    if (closed.isEmpty() || closed.size() < link.Clocks().size()) return std::nullopt;
    return Failure(NoAccessMessage(closed));
}

// The window's text of a failure, then why its exchange failed, as the
// debug log has it.
TCtlOutcome ClockFailure(const TClockFailure& failure) {
    return Failure(failure.OneLine());
}

// The status word's words come first in the debug log; a line of sync
// names them too.
QString FailureInWords(const TClockFailure& failure) {
    return FailureWords(failure.Status, failure.Cause);
}

QJsonValue OrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// Milliseconds to a tenth, as the measurement is good for no more.
double Tenths(double ms) {
    return std::round(ms * 10) / 10;
}

// "was 437.2 ms behind", "was 1.2 s ahead", "was right to the millisecond",
// in the C locale a script reads.
QString OffsetForLine(double ms) {
    const QLocale c = QLocale::c();
    if (std::abs(ms) < RightWithinMs)
        return QStringLiteral("%1 ms, right to the millisecond").arg(SignedFigure(ms, 1, c));
    return QStringLiteral("%1 ms, %2").arg(SignedFigure(ms, 1, c), OffsetInWords(ms, c));
}

} // namespace

TCtlRunner::TCtlRunner(TCtlEnvironment env) : Env(std::move(env)) {
    if (!Env.Clock.Sleep)
        Env.Clock.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

TSecondEdgeWait TCtlRunner::EdgeWait() const {
    TSecondEdgeWait wait;
    wait.Now = Env.Clock.Now;
    wait.Sleep = Env.Clock.Sleep;
    return wait;
}

TCtlOutcome TCtlRunner::Run(const TCtlOptions& options) {
    TClockLink link(Env.Clock.MakeController, Env.Clock.PollClock);
    // A script's run lists the clocks once; sync asks again itself.
    link.Open(false);
    if (options.Command == TCtlCommand::List) return List(link, options.Json, options.Serial);
    if (options.Command == TCtlCommand::Sync) return Sync(link, options);
    if (options.Command == TCtlCommand::Status) return Status(link, options);
    return OnClock(link, options);
}

TCtlOutcome TCtlRunner::List(const TClockLink& link, bool json, const QString& serial) const {
    const QStringList& clocks = link.Clocks();
    std::vector<int> shown;
    for (int i = 0; i < clocks.size(); ++i)
        if (serial.isEmpty() || SameSerial(clocks[i], serial)) shown.push_back(i);
    // "Is clock S attached?" is what a script asks with --serial S list.
    if (!serial.isEmpty() && shown.empty()) return Failure(ChooseClock(clocks, serial).Message());
    QString out;
    if (json) {
        QJsonArray array;
        for (const int i : shown)
            array.append(
                QJsonObject{{"serial", clocks[i]}, {"version", VersionText(link.ClockVersion(i))}});
        out = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n';
    } else {
        for (const int i : shown)
            out += Printable(clocks[i]) + u' ' + VersionText(link.ClockVersion(i)) + u'\n';
    }
    return Success(out);
}

TCtlOutcome TCtlRunner::OnClock(TClockLink& link, const TCtlOptions& options) {
    if (auto refused = NoAccess(Env.InaccessibleNodes(), link)) return *std::move(refused);
    if (const TStatus chosen = link.Select(options.Serial); !chosen)
        return Failure(chosen.Message());

    switch (options.Command) {
    case TCtlCommand::Time:
        return Time(link, options.Json);
    case TCtlCommand::SetTime:
        return SetTime(link);
    case TCtlCommand::SaveProfile:
        return SaveProfile(link, options.File);
    case TCtlCommand::LoadProfile:
        return LoadProfile(link, options.File, options.SaveToClock);
    case TCtlCommand::LoadFactory:
        return LoadFactory(link, options.SaveToClock);
    case TCtlCommand::List:
    case TCtlCommand::Sync:
    case TCtlCommand::Status:
        break;
    }
    return List(link, options.Json, options.Serial);
}

TResult<QJsonObject> TCtlRunner::TimeFacts(TClockLink& link, int index) {
    link.Choose(index);
    const TClockResult<TDt> read = link.ReadTime();
    if (!read) return TError{read.Failure().OneLine()};
    const TDt& dt = read.Value();
    // The PC's reading right after the clock's, as the whole seconds compare.
    const QDateTime pc = Env.Clock.Now();
    const std::optional<qint64> offset = ClockOffsetSeconds(dt, pc);
    const TClockResult<TClockOffset> measured = Env.Clock.MeasureOffsets
                                                    ? link.MeasureOffset(index, EdgeWait())
                                                    : TClockResult<TClockOffset>(TClockFailure{});
    const QString serial = link.Clocks().value(index);
    const TClockTimeRecords records = Env.Clock.Records.Of(serial);
    const TTimeSetRecord* last = records.Last();
    const std::optional<TDrift> drift = DriftOf(records.Sets);
    QJsonObject object{
        {"serial", serial},
        {"clock", IsoDateTime(dt)},
        {"pc", pc.toOffsetFromUtc(pc.offsetFromUtc()).toString(Qt::ISODateWithMs)},
        {"offset", offset ? QJsonValue(double(*offset)) : QJsonValue()},
        {"offset_ms", measured ? QJsonValue(Tenths(measured.Value().Ms)) : QJsonValue()},
        {"offset_uncertainty_ms",
         measured ? QJsonValue(Tenths(measured.Value().UncertaintyMs)) : QJsonValue()},
        {"last_set", last ? QJsonValue(last->At.toLocalTime()
                                           .toOffsetFromUtc(last->At.toLocalTime().offsetFromUtc())
                                           .toString(Qt::ISODateWithMs))
                          : QJsonValue()},
        {"last_set_by", last ? QJsonValue(SetByWord(last->By)) : QJsonValue()},
        {"drift_ppm", drift ? QJsonValue(std::round(drift->Ppm * 100) / 100) : QJsonValue()},
        {"drift_seconds_per_day",
         drift ? QJsonValue(std::round(drift->SecondsPerDay() * 1000) / 1000) : QJsonValue()}};
    return object;
}

TCtlOutcome TCtlRunner::Time(TClockLink& link, bool json) {
    if (json) {
        const TResult<QJsonObject> facts = TimeFacts(link, link.ChosenIndex());
        if (!facts) return Failure(facts.Message());
        return Success(
            QString::fromUtf8(QJsonDocument(facts.Value()).toJson(QJsonDocument::Compact)) + u'\n');
    }
    const TClockResult<TDt> read = link.ReadTime();
    if (!read) return ClockFailure(read.Failure());
    const TDt& dt = read.Value();
    const QString time = QString::asprintf("%02d:%02d:%02d", dt.hour, dt.min, dt.sec);
    return Success(time + u' ' + DateLine(dt, QString::fromLatin1(WeekdayName(dt.dow))) + u'\n');
}

// Every clock (or those of --serial), a line or a JSON object each; a clock
// that cannot be read says so on stderr while the others are shown.
TCtlOutcome TCtlRunner::Status(TClockLink& link, const TCtlOptions& options) {
    if (auto refused = NoAccess(Env.InaccessibleNodes(), link)) return *std::move(refused);
    const QStringList clocks = link.Clocks();
    if (!options.Serial.isEmpty() &&
        !std::any_of(clocks.begin(), clocks.end(),
                     [&](const QString& c) { return SameSerial(c, options.Serial); }))
        return Failure(ChooseClock(clocks, options.Serial).Message());
    QJsonArray array;
    QString out, err;
    const QLocale c = QLocale::c();
    for (int i = 0; i < clocks.size(); ++i) {
        if (!options.Serial.isEmpty() && !SameSerial(clocks[i], options.Serial)) continue;
        const TResult<QJsonObject> facts = TimeFacts(link, i);
        if (!facts) {
            err += Printable(clocks[i]) + QStringLiteral(": ") + Printable(facts.Message()) + u'\n';
            continue;
        }
        const QJsonObject& o = facts.Value();
        array.append(o);
        QString line = Printable(clocks[i]) + u' ';
        if (o["offset_ms"].isNull())
            line += QStringLiteral("offset unknown");
        else
            line += OffsetInWords(o["offset_ms"].toDouble(), c) +
                    QStringLiteral(" (%1 ms, within %2 ms)")
                        .arg(SignedFigure(o["offset_ms"].toDouble(), 1, c),
                             c.toString(o["offset_uncertainty_ms"].toDouble(), 'f', 1));
        const TClockTimeRecords records = Env.Clock.Records.Of(clocks[i]);
        line += QStringLiteral("; ") + LastSetInWords(records.Last(), c);
        if (const std::optional<TDrift> drift = DriftOf(records.Sets))
            line += QStringLiteral("; ") + DriftInWords(*drift, c);
        out += line + u'\n';
    }
    if (options.Json)
        out = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)) + u'\n';
    return {err.isEmpty() ? CtlExit::Ok : CtlExit::Failure, out, err};
}

TCtlOutcome TCtlRunner::SetTime(TClockLink& link) {
    // As "Set clock" does: the clock starts the new second together with
    // the PC.
    const std::vector<TClockSetOutcome> round =
        SetClocksLanding(link, Env.Clock.Records, Env.SetBy, {link.ChosenIndex()}, EdgeWait(), {},
                         Env.Clock.MeasureOffsets);
    if (const TClockStatus& set = round.front().Status; !set) return ClockFailure(set.Failure());
    return Success();
}

TCtlOutcome TCtlRunner::SaveProfile(TClockLink& link, const QString& file) {
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read) return ClockFailure(read.Failure());
    // A script's profile does not enter the window's recent list.
    TKvStore store(TKvStore::TPolicy::Profile);
    if (const TStatus saved = Profile::Save(store, file, block); !saved)
        return Failure(saved.Message());
    return Success();
}

TCtlOutcome TCtlRunner::LoadProfile(TClockLink& link, const QString& file, bool save) {
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read) return ClockFailure(read.Failure());
    TKvStore store(TKvStore::TPolicy::Profile);
    const TResult<TClockBlock> loaded = Profile::ReadFile(store, file, block);
    if (!loaded) return Failure(loaded.Message());
    return WriteBlock(link, loaded.Value(), save);
}

TCtlOutcome TCtlRunner::LoadFactory(TClockLink& link, bool save) {
    // The clock's own header and the length it sends stay; only the range a
    // user edits goes back to the factory's.
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read) return ClockFailure(read.Failure());
    block.Eep = WithFactoryValues(block.Eep);
    return WriteBlock(link, block, save);
}

TCtlOutcome TCtlRunner::WriteBlock(TClockLink& link, const TClockBlock& block, bool save) {
    if (const TClockStatus written = link.WriteParameters(block); !written)
        return ClockFailure(written.Failure());
    if (save)
        if (const TClockStatus saved = link.Save(); !saved) return ClockFailure(saved.Failure());
    return Success();
}

// Runs from a timer and from udev when a clock is plugged in: no clock is
// nothing to do, and a clock that cannot be set is reported on a line of
// its own while the others are still set. systemd folds the start a clock's
// plug-in asks for into a run already under way, so the run lists the
// clocks again after each round and sets those it had not seen: a clock
// plugged in during the run is set by it, not an hour later by the timer.
TCtlOutcome TCtlRunner::Sync(TClockLink& link, const TCtlOptions& options) {
    if (auto refused = NoAccess(Env.InaccessibleNodes(), link)) return *std::move(refused);

    // A device that keeps coming and going must not keep the run alive.
    constexpr int MostListings = 16;
    std::vector<int> listed(std::size_t(link.Clocks().size()));
    std::iota(listed.begin(), listed.end(), 0);
    TSyncReport report;
    for (int listing = 0; !listed.empty() && listing < MostListings; ++listing) {
        SyncRound(link, options, listed, report);
        listed = link.ListAgain();
    }
    if (options.Verbose && !options.Serial.isEmpty() && !report.Named)
        report.Out += QStringLiteral("no clock with serial number %1 attached\n")
                          .arg(Printable(options.Serial));
    return {report.Err.isEmpty() ? CtlExit::Ok : CtlExit::Failure, report.Out, report.Err};
}

// One round over the clocks of these list entries: read those whose offset
// counts, then set the ones to set at one second edge.
void TCtlRunner::SyncRound(TClockLink& link, const TCtlOptions& options,
                           const std::vector<int>& listed, TSyncReport& report) {
    const QStringList& clocks = link.Clocks();
    std::vector<int> toSet;
    std::vector<std::optional<TClockOffset>> offsets; // measured before, for the records
    std::vector<QString> before; // how far each clock to set was off, for its line
    for (const int i : listed) {
        if (!options.Serial.isEmpty() && !SameSerial(clocks[i], options.Serial)) continue;
        report.Named = true;
        QString was;
        std::optional<TClockOffset> measured;
        if (Env.Clock.MeasureOffsets) {
            // Every clock is measured before it is set: its record keeps how
            // far it was off, which the next setting's drift is told from. A
            // clock whose time cannot be measured is set all the same: what
            // goes to it is the PC's time, never a wrong one.
            const TClockResult<TClockOffset> offset = link.MeasureOffset(i, EdgeWait());
            if (!offset) {
                const TClockFailure& failure = offset.Failure();
                was = QStringLiteral("its offset could not be measured: ") +
                      (failure.Status == HidStatus::BadData ? failure.Cause
                                                            : FailureInWords(failure));
            } else {
                measured = offset.Value();
                const double off = offset.Value().Ms;
                if (options.IfOff && std::abs(off) <= *options.IfOff * 1000) {
                    if (options.Verbose)
                        report.Out +=
                            Printable(clocks[i]) +
                            QStringLiteral(" is %1 off, left as it is\n").arg(OffsetForLine(off));
                    continue;
                }
                was = QStringLiteral("was ") + OffsetForLine(off);
            }
        } else if (options.IfOff || options.Verbose) {
            // Without measuring, the whole seconds of one reading.
            const TClockResult<std::optional<qint64>> offset = link.ClockOffset(i, Env.Clock.Now);
            if (!offset) {
                was = QStringLiteral("its time could not be read: ") +
                      FailureInWords(offset.Failure());
            } else if (!offset.Value()) {
                was = QStringLiteral("it showed no valid date");
            } else {
                const qint64 off = *offset.Value();
                if (options.IfOff && double(std::abs(off)) <= *options.IfOff) {
                    if (options.Verbose)
                        report.Out += Printable(clocks[i]) +
                                      QStringLiteral(" is %1 s off, left as it is\n").arg(off);
                    continue;
                }
                was = QStringLiteral("was %1 s off").arg(off);
            }
        }
        toSet.push_back(i);
        offsets.push_back(measured);
        before.push_back(was);
    }

    const std::vector<TClockSetOutcome> round = SetClocksLanding(
        link, Env.Clock.Records, Env.SetBy, toSet, EdgeWait(), offsets, Env.Clock.MeasureOffsets);
    const QLocale c = QLocale::c();
    for (std::size_t k = 0; k < round.size(); ++k) {
        const QString serial = Printable(clocks[toSet[k]]);
        if (const TClockStatus& set = round[k].Status; !set) {
            // The status word's text first, as the window shows it, then why.
            const TClockFailure& failure = set.Failure();
            QString line = failure.Message;
            if (const QString words = FailureInWords(failure);
                failure.Kind != TClockFailure::TKind::NoClock && !words.isEmpty())
                line += QStringLiteral(": ") + words;
            report.Err += serial + QStringLiteral(": ") + Printable(line) + u'\n';
            continue;
        }
        if (!round[k].RecordError.isEmpty())
            report.Err += serial + QStringLiteral(": ") + Printable(round[k].RecordError) + u'\n';
        if (!options.Verbose) continue;
        // The journal's line of the setting: how far off it was, where it
        // landed, and its drift once two settings tell it.
        QString line = serial + QStringLiteral(" set to ") +
                       round[k].At.toString(u"HH:mm:ss dddd, dd.MM.yyyy");
        QStringList figures;
        if (!before[k].isEmpty()) figures << Printable(before[k]);
        if (const auto& after = round[k].After)
            figures << QStringLiteral("now %1 ms").arg(SignedFigure(after->Ms, 1, c));
        if (const auto& drift = round[k].Drift)
            figures << QStringLiteral("drift %1 ppm, %2 s a day")
                           .arg(SignedFigure(drift->Ppm, 2, c),
                                SignedFigure(drift->SecondsPerDay(), 3, c));
        if (!figures.isEmpty())
            line += QStringLiteral(" (") + figures.join(QStringLiteral("; ")) + u')';
        report.Out += line + u'\n';
    }
}

TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor,
                   const QList<QByteArray>& undecodable) {
    const TResult<TCtlOptions> parsed = ParseCtlArguments(args, undecodable);
    if (!parsed) return {CtlExit::Usage, {}, Printable(parsed.Message()) + u'\n'};
    const TCtlOptions& options = parsed.Value();
    if (options.Help)
        return Success(options.HelpOn ? CtlCommandUsage(*options.HelpOn) : CtlUsage());
    if (options.Version) return Success(QStringLiteral("veltrixctl " VELTRIX_VERSION "\n"));
    TCtlEnvironment env = environmentFor(options);
    if (!env.Refusal.isEmpty()) return {CtlExit::Failure, {}, Printable(env.Refusal) + u'\n'};
    QString notices;
    for (const QString& notice : env.Notices)
        notices += Printable(notice) + u'\n';
    TCtlOutcome outcome = TCtlRunner(std::move(env)).Run(options);
    outcome.Err.prepend(notices);
    return outcome;
}
