#include "ctl/ctlrunner.h"

#include "ctl/clockchoice.h"
#include "link/clockparams.h"
#include "profiles/kvstore.h"
#include "profiles/profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstring>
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

bool SameSerial(const TComHid::Entry& entry, const QString& serial) {
    return QString::fromStdString(entry.Text).compare(serial, Qt::CaseInsensitive) == 0;
}

QString VersionText(const THidDevice* device) {
    return QStringLiteral("0x%1").arg(device ? device->VersionNumber() : 0, 4, 16, QChar(u'0'));
}

} // namespace

TCtlRunner::TCtlRunner(TCtlEnvironment env) : Env(std::move(env)) {
    if (!Env.Sleep) Env.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

TCtlOutcome TCtlRunner::Run(const TCtlOptions& options) {
    TComHid hid(Env.MakeController);
    // The first scan fills the list before this returns; nothing here waits
    // for later device changes.
    hid.SetOnEnum({});
    if (options.Command == TCtlCommand::List) return List(hid, options.Json, options.Serial);
    return OnClock(hid, options);
}

TCtlOutcome TCtlRunner::List(const TComHid& hid, bool json, const QString& serial) const {
    std::vector<TComHid::Entry> shown;
    for (const TComHid::Entry& entry : hid.DevList())
        if (serial.isEmpty() || SameSerial(entry, serial)) shown.push_back(entry);
    // "Is clock S attached?" is what a script asks with --serial S list.
    if (!serial.isEmpty() && shown.empty())
        return Failure(ChooseClock(hid.DevList(), serial).Message());
    QString out;
    if (json) {
        QJsonArray clocks;
        for (const TComHid::Entry& entry : shown)
            clocks.append(QJsonObject{{"serial", QString::fromStdString(entry.Text)},
                                      {"version", VersionText(entry.Device)}});
        out = QString::fromUtf8(QJsonDocument(clocks).toJson(QJsonDocument::Compact)) + u'\n';
    } else {
        for (const TComHid::Entry& entry : shown)
            out += Printable(QString::fromStdString(entry.Text)) + u' ' +
                   VersionText(entry.Device) + u'\n';
    }
    return Success(out);
}

TCtlOutcome TCtlRunner::OnClock(TComHid& hid, const TCtlOptions& options) {
    // hidapi lists a clock whose node this user may not open, so an empty
    // list and a list of such clocks both mean: nothing to talk to.
    const QStringList closed = Env.InaccessibleNodes();
    if (!closed.isEmpty() && closed.size() >= static_cast<qsizetype>(hid.DevList().size()))
        return Failure(NoAccessMessage(closed));
    if (hid.DevList().empty()) return Failure(NoClockMessage());
    const TResult<int> chosen = ChooseClock(hid.DevList(), options.Serial);
    if (!chosen) return Failure(chosen.Message());
    hid.SetDevice(chosen.Value());

    switch (options.Command) {
    case TCtlCommand::Time:
        return Time(hid);
    case TCtlCommand::SetTime:
        return SetTime(hid);
    case TCtlCommand::SaveProfile:
        return SaveProfile(hid, options.File);
    case TCtlCommand::LoadProfile:
        return LoadProfile(hid, options.File, options.SaveToClock);
    case TCtlCommand::List:
        break;
    }
    return List(hid, options.Json, options.Serial);
}

TCtlOutcome TCtlRunner::Time(TComHid& hid) {
    TAnswer answer{};
    if (!DataOk(Clock::TimeRead(hid, answer))) return Failure(QString::fromLatin1(TimeReadError));
    TDt dt;
    std::memcpy(&dt, answer.data(), sizeof dt);
    const QString time = QString::asprintf("%02d:%02d:%02d", dt.hour, dt.min, dt.sec);
    return Success(time + u' ' + DateLine(dt, QString::fromLatin1(WeekdayName(dt.dow))) + u'\n');
}

TCtlOutcome TCtlRunner::SetTime(TComHid& hid) {
    // As "Set clock" does: the clock starts the new second together with
    // the PC.
    TSecondEdgeWait wait;
    wait.Now = Env.Now;
    wait.Sleep = Env.Sleep;
    const QDateTime edge = WaitForNextSecond(Env.Now().time().second(), wait);
    TAnswer answer{};
    const uint16_t status = Clock::TimeSet(hid, ClockTimeAt(edge), answer);
    if (!WriteOk(status)) return Failure(TimeSetError(status));
    return Success();
}

TCtlOutcome TCtlRunner::SaveProfile(TComHid& hid, const QString& file) {
    Teep eep{};
    TAnswer answer{};
    const TBlockRead read = ReadParameterBlock(hid, eep, answer);
    if (!read.Ok()) return Failure(read.Message);
    TKvStore store(TKvStore::TPolicy::Profile);
    if (const TStatus saved = Profile::Save(store, file, eep, read.Sent); !saved)
        return Failure(saved.Message());
    return Success();
}

TCtlOutcome TCtlRunner::LoadProfile(TComHid& hid, const QString& file, bool save) {
    Teep eep{};
    TAnswer answer{};
    const TBlockRead read = ReadParameterBlock(hid, eep, answer);
    if (!read.Ok()) return Failure(read.Message);
    TKvStore store(TKvStore::TPolicy::Profile);
    if (const TStatus loaded = Profile::LoadIntoClock(store, file, eep, hid, read.Sent); !loaded)
        return Failure(loaded.Message());
    if (save) {
        const uint16_t status = Clock::EepSave(hid, answer);
        if (!WriteOk(status)) return Failure(WriteError(status));
    }
    return Success();
}

TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor) {
    const TResult<TCtlOptions> parsed = ParseCtlArguments(args);
    if (!parsed) return {CtlExit::Usage, {}, Printable(parsed.Message()) + u'\n'};
    const TCtlOptions& options = parsed.Value();
    if (options.Help) return Success(CtlUsage());
    if (options.Version) return Success(QStringLiteral("veltrixctl " VELTRIX_VERSION "\n"));
    return TCtlRunner(environmentFor(options)).Run(options);
}
