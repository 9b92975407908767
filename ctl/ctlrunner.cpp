#include "ctl/ctlrunner.h"

#include "ctl/ctlnight.h"
#include "ctl/ctlstreams.h"
#include "link/clockparams.h"
#include "link/factoryblock.h"
#include "model/clockview.h"
#include "model/parameters.h"
#include "options/optionline.h"
#include "profiles/kvstore.h"
#include "profiles/profile.h"
#include "session/clockchoice.h"
#include "session/offsetmeasure.h"
#include "session/timesync.h"
#include "session/timewords.h"
#include "storage/regularfile.h"
#include "translate/translate.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QThread>

#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

QString VersionText(uint16_t version) {
    return QStringLiteral("0x%1").arg(version, 4, 16, QChar(u'0'));
}

TCtlError FileError(const QString& message) {
    return {CtlErrorCode::FileFailed, message};
}

// The status word's words come first in the debug log; a line of sync
// names them too.
QString FailureInWords(const TClockFailure& failure) {
    return FailureWords(failure.Status, failure.Cause);
}

// "-437.2 ms, 437 ms behind the PC", "+1.2 ms, right to the millisecond",
// in the C locale a script reads.
QString OffsetForLine(double ms) {
    const QLocale c = QLocale::c();
    if (std::abs(ms) < RightWithinMs)
        return QStringLiteral("%1 ms, right to the millisecond").arg(SignedFigure(ms, 1, c));
    return QStringLiteral("%1 ms, %2").arg(SignedFigure(ms, 1, c), OffsetInWords(ms, c));
}

// A status line: "437 ms behind the PC (-437.2 ms, within 3.1 ms); Last set
// ... by veltrixctl; drift +2.10 ppm (+0.181 s a day)".
QString StatusLine(const std::optional<TClockOffset>& measured, const TClockTimeRecords& records) {
    const QLocale c = QLocale::c();
    QString line = QStringLiteral("offset unknown");
    if (measured)
        line =
            OffsetInWords(measured->Ms, c) +
            QStringLiteral(" (%1 ms, within %2 ms)")
                .arg(SignedFigure(measured->Ms, 1, c), c.toString(measured->UncertaintyMs, 'f', 1));
    line += QStringLiteral("; ") + LastSetInWords(records.Last(), c);
    if (const std::optional<TDrift> drift = DriftOf(records.Sets))
        line += QStringLiteral("; ") + DriftInWords(*drift, c);
    return line + u'\n';
}

// "Is clock S attached?" is what a script asks with --serial S list (or
// status): no clock at all, or none with that number.
TCtlError NotAttached(const QStringList& clocks, const QString& serial) {
    return clocks.isEmpty()
               ? TCtlError{CtlErrorCode::NoClock, NoClockMessage()}
               : TCtlError{CtlErrorCode::NoSuchClock, ChooseClock(clocks, serial).Message()};
}

TClockOutcome Failed(TClockOutcome outcome, TCtlError error) {
    outcome.Error = std::move(error);
    return outcome;
}

// A parameter's value in JSON: numbers as numbers, the rest as `get` prints it.
QJsonValue ParameterJson(const TParameter& parameter, const Teep& eep) {
    const QString text = ParameterText(parameter, eep);
    switch (parameter.Kind) {
    case TParameter::TKind::Rotation:
    case TParameter::TKind::Brightness:
    case TParameter::TKind::MinuteEffect:
        return text.toDouble();
    case TParameter::TKind::Color:
    case TParameter::TKind::Option:
        break;
    }
    return text;
}

bool SameEditableRange(const Teep& a, const Teep& b) {
    return std::memcmp(reinterpret_cast<const char*>(&a) + EepAddr::EditableFirst,
                       reinterpret_cast<const char*>(&b) + EepAddr::EditableFirst,
                       EepAddr::EditableCount) == 0;
}

// A file's bytes as they are now; nothing when there is no regular file.
std::optional<QByteArray> BytesOnDisk(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file).Ok()) return std::nullopt;
    return file.read(TKvStore::MaxFileSize + 1);
}

// A serial number as part of a file name: only what cannot lead elsewhere.
bool SafeInFileName(const QString& serial) {
    if (serial.isEmpty() || serial == u'.' || serial == QLatin1String("..")) return false;
    for (const QChar c : serial)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-' && c != u'_' && c != u'.')
            return false;
    return true;
}

} // namespace

TClockOutcome TCtlRunner::OutcomeOf(const TClockLink& link, int index) const {
    TClockOutcome outcome;
    outcome.Serial = link.Clocks().value(index);
    outcome.Name = Names.Name(outcome.Serial);
    return outcome;
}

TCtlRunner::TCtlRunner(TCtlEnvironment env) : Env(std::move(env)) {
    if (!Env.WritesNamesItself) Env.WritesNamesItself = [] { return ::geteuid() == 0; };
    if (!Env.MakeNamesWriter) {
        // Another file than the system-wide one is the user's own, which
        // the writer writes without pkexec.
        const QString own = Env.NamesFile == DefaultClockNamesFile() ? QString() : Env.NamesFile;
        Env.MakeNamesWriter = [own] {
            return std::make_unique<TPkexecNamesWriter>(NamesWriterProgram(),
                                                        QStringLiteral("pkexec"), own);
        };
    }
    if (!Env.Clock.Sleep)
        Env.Clock.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    if (!Env.ReadDescriptor)
        Env.ReadDescriptor = [](int fd) { return ReadDescriptor(fd, TKvStore::MaxFileSize); };
}

TSecondEdgeWait TCtlRunner::EdgeWait() const {
    TSecondEdgeWait wait;
    wait.Now = Env.Clock.Now;
    wait.Sleep = Env.Clock.Sleep;
    return wait;
}

TCtlReport TCtlRunner::Run(const TCtlOptions& options) {
    Names = TClockNames::Read(Env.NamesFile);
    TCtlReport report = RunCommand(options);
    // The name command and night's set, clear and apply fail on it instead.
    const bool failsOnIt = options.Command == TCtlCommand::Name ||
                           (options.Command == TCtlCommand::Night &&
                            options.Night.Action != TCtlNightOptions::TAction::Show);
    if (Names.ReadFailure() && !failsOnIt)
        report.Err.prepend(OneLine(Names.ReadFailure()->Message) + u'\n');
    return report;
}

TCtlReport TCtlRunner::RunCommand(const TCtlOptions& given) {
    // A name is given before its clock is plugged in: no link to open.
    if (given.Command == TCtlCommand::Name) return Name(given);
    if (given.Command == TCtlCommand::Night)
        return TNightCommand(Env, Names,
                             [this](const TClockNames& names) { return WriteNames(names); })
            .Run(given);
    TClockLink link(Env.Clock.MakeController, Env.Clock.PollClock);
    // A script's run lists the clocks once; sync asks again itself.
    link.Open(false);
    TCtlReport report;
    report.Command = given.Command;
    report.All = given.All;
    TCtlOptions options = given;
    if (auto error = SerialOfName(link, options)) {
        report.Error = std::move(error);
        return report;
    }
    if (options.Command == TCtlCommand::List) return List(link, options);
    if (options.Command == TCtlCommand::Sync) return Sync(link, options);
    if (options.Command == TCtlCommand::Status) return Status(link, options);

    std::vector<int> indexes;
    if (auto error = Targets(link, options, indexes)) {
        report.Error = std::move(error);
        return report;
    }
    if (options.Command == TCtlCommand::SetTime) {
        SetTime(link, indexes, report);
        return report;
    }
    for (const int index : indexes) {
        link.Choose(index);
        switch (options.Command) {
        case TCtlCommand::Get:
            report.Clocks.push_back(Get(link, options));
            break;
        case TCtlCommand::Set:
            report.Clocks.push_back(Set(link, options));
            break;
        case TCtlCommand::Time:
            report.Clocks.push_back(Time(link, options));
            break;
        case TCtlCommand::SaveProfile:
            report.Clocks.push_back(SaveProfile(link, options));
            break;
        case TCtlCommand::LoadProfile:
            report.Clocks.push_back(LoadProfile(link, options));
            break;
        case TCtlCommand::LoadFactory:
            report.Clocks.push_back(LoadFactory(link, options));
            break;
        case TCtlCommand::List:
        case TCtlCommand::Name:
        case TCtlCommand::SetTime:
        case TCtlCommand::Sync:
        case TCtlCommand::Status:
        case TCtlCommand::Night:
            break;
        }
    }
    return report;
}

std::optional<TCtlError> TCtlRunner::Targets(TClockLink& link, const TCtlOptions& options,
                                             std::vector<int>& indexes) const {
    const QStringList& clocks = link.Clocks();
    // The listing (from sysfs) includes a clock whose node this user may not
    // open, so an empty list and a list of such clocks both mean: nothing to
    // talk to.
    const QStringList closed = Env.InaccessibleNodes();
    if (!closed.isEmpty() && closed.size() >= clocks.size())
        return TCtlError{CtlErrorCode::NoAccess, NoAccessMessage(closed)};
    if (clocks.isEmpty()) return TCtlError{CtlErrorCode::NoClock, NoClockMessage()};
    if (options.All) {
        indexes.resize(std::size_t(clocks.size()));
        std::iota(indexes.begin(), indexes.end(), 0);
        return std::nullopt;
    }
    const TResult<int> chosen = ChooseClock(clocks, options.Serial);
    if (!chosen)
        return TCtlError{options.Serial.isEmpty() ? CtlErrorCode::ChooseClock
                                                  : CtlErrorCode::NoSuchClock,
                         chosen.Message()};
    indexes = {chosen.Value()};
    return std::nullopt;
}

std::optional<TCtlError> TCtlRunner::SerialOfName(const TClockLink& link,
                                                  TCtlOptions& options) const {
    if (options.ClockName.isEmpty()) return std::nullopt;
    const QStringList& clocks = link.Clocks();
    if (clocks.isEmpty()) return TCtlError{CtlErrorCode::NoClock, NoClockMessage()};
    // A name the file does not know, or gives to two clocks, is no such
    // clock, as a serial number two clocks share is.
    const TResult<int> chosen = ChooseClockByName(clocks, Names, options.ClockName);
    if (!chosen) return TCtlError{CtlErrorCode::NoSuchClock, chosen.Message()};
    options.Serial = clocks[chosen.Value()];
    return std::nullopt;
}

TCtlReport TCtlRunner::Name(const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Name;
    // A file that cannot be read would be replaced by one without its
    // other clocks.
    if (const std::optional<TError>& unread = Names.ReadFailure()) {
        report.Error = FileError(unread->Message);
        return report;
    }
    TClockNames names = Names;
    if (const TStatus set =
            names.SetName(options.Serial, options.Clear ? QString() : options.NewName);
        !set) {
        report.Error = TCtlError{CtlErrorCode::Usage, set.Message()};
        return report;
    }
    TClockOutcome outcome;
    outcome.Serial = options.Serial;
    outcome.Name = names.Name(options.Serial);
    // No change asks for no consent.
    const bool changed = outcome.Name != Names.Name(options.Serial);
    if (changed)
        if (auto error = WriteNames(names)) {
            report.Clocks.push_back(Failed(outcome, *error));
            return report;
        }
    outcome.Changed = changed;
    outcome.Done = options.Clear ? QStringLiteral("name-cleared") : QStringLiteral("named");
    report.Clocks.push_back(outcome);
    return report;
}

std::optional<TCtlError> TCtlRunner::WriteNames(const TClockNames& names) {
    if (Env.WritesNamesItself()) {
        if (const TStatus written = names.Write(Env.NamesFile); !written)
            return FileError(written.Message());
        return std::nullopt;
    }
    // The window's writer and its outcomes, waited for: a command line has
    // no window to keep painting.
    const std::unique_ptr<TNamesWriter> writer = Env.MakeNamesWriter();
    std::optional<TNamesWriteOutcome> outcome;
    QEventLoop loop;
    QObject::connect(writer.get(), &TNamesWriter::Finished, &loop,
                     [&](const TNamesWriteOutcome& ended) {
                         outcome = ended;
                         loop.quit();
                     });
    writer->Write(names.ToBytes());
    if (!outcome) loop.exec();
    if (outcome->Ok()) return std::nullopt;
    return TCtlError{outcome->Kind == TNamesWriteOutcome::TKind::NoConsent
                         ? CtlErrorCode::NoConsent
                         : CtlErrorCode::FileFailed,
                     outcome->Message};
}

TCtlReport TCtlRunner::List(const TClockLink& link, const TCtlOptions& options) const {
    TCtlReport report;
    report.Command = TCtlCommand::List;
    const QStringList& clocks = link.Clocks();
    for (int i = 0; i < clocks.size(); ++i) {
        if (!options.Serial.isEmpty() && !SameSerial(clocks[i], options.Serial)) continue;
        TClockOutcome clock = OutcomeOf(link, i);
        clock.Done = QStringLiteral("listed");
        clock.Fields.insert("version", VersionText(link.ClockVersion(i)));
        clock.Text = Printable(SerialWithName(clock.Serial, clock.Name)) + u' ' +
                     VersionText(link.ClockVersion(i)) + u'\n';
        report.Clocks.push_back(clock);
    }
    if (!options.Serial.isEmpty() && report.Clocks.empty())
        report.Error = NotAttached(clocks, options.Serial);
    return report;
}

TClockOutcome TCtlRunner::Get(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read)
        return Failed(outcome, ClockError(read.Failure()));
    std::vector<const TParameter*> asked;
    for (const QString& name : options.Names)
        asked.push_back(ParameterNamed(name));
    if (asked.empty())
        for (const TParameter& parameter : Parameters)
            if (ParameterSent(parameter, block)) asked.push_back(&parameter);
    QJsonObject values;
    for (const TParameter* parameter : asked) {
        if (!ParameterSent(*parameter, block))
            return Failed(outcome,
                          {CtlErrorCode::ClockFailed, Tr("The clock's parameter block holds no %1")
                                                          .arg(QLatin1String(parameter->Name))});
        outcome.Text +=
            QLatin1String(parameter->Name) + u'=' + ParameterText(*parameter, block.Eep) + u'\n';
        values.insert(QLatin1String(parameter->Name), ParameterJson(*parameter, block.Eep));
    }
    outcome.Done = QStringLiteral("read");
    outcome.Fields.insert("parameters", values);
    return outcome;
}

TClockOutcome TCtlRunner::Set(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read)
        return Failed(outcome, ClockError(read.Failure()));
    // Every write is known before the first goes out: a setting this clock
    // has no field for writes nothing at all.
    struct TWrite {
        const TParameter* Parameter;
        uint32_t Value;
    };
    std::vector<TWrite> writes;
    Teep eep = block.Eep;
    for (const TParameterSetting& setting : options.Settings) {
        const TParameter& parameter = *setting.Parameter;
        if (!ParameterSent(parameter, block))
            return Failed(
                outcome,
                {CtlErrorCode::ClockFailed,
                 Tr("The clock's parameter block holds no %1").arg(QLatin1String(parameter.Name))});
        const uint32_t value = SettingField(setting, eep);
        if (value == ParameterField(parameter, eep)) continue;
        SetParameterField(parameter, eep, value);
        writes.push_back({&parameter, value});
    }
    QJsonArray written;
    for (const TWrite& write : writes) {
        const TClockStatus done =
            link.WriteField(write.Parameter->Address, write.Parameter->Width, write.Value);
        if (!done) {
            outcome.Fields.insert("written", written);
            return Failed(outcome, ClockError(done.Failure()));
        }
        outcome.Changed = true;
        written.append(QLatin1String(write.Parameter->Name));
    }
    QJsonObject values;
    for (const TParameterSetting& setting : options.Settings)
        values.insert(QLatin1String(setting.Parameter->Name),
                      ParameterJson(*setting.Parameter, eep));
    outcome.Fields.insert("parameters", values);
    outcome.Fields.insert("written", written);
    if (options.SaveToClock) {
        // The clock cannot tell whether its permanent copy differs from its
        // working copy, so a save goes out whether or not this run wrote.
        outcome.Saved = false;
        // A clock the night's switch dimmed keeps its day values to power
        // up with, unless this run set them.
        TClockBlock working{eep, block.Sent};
        const std::optional<TLightValues> day = DayValuesToKeep(
            Names, outcome.Serial, LightValuesOf(eep), Env.NightRecordFiles, Env.Clock.Now());
        if (const TClockStatus saved = link.SaveKeeping(working, day); !saved)
            return Failed(outcome, ClockError(saved.Failure()));
        outcome.Saved = true;
    }
    outcome.Done = QStringLiteral("set");
    return outcome;
}

TClockOutcome TCtlRunner::Time(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    const TClockResult<TDt> read = link.ReadTime();
    if (!read) return Failed(outcome, ClockError(read.Failure()));
    const TDt& dt = read.Value();
    // The PC's reading right after the clock's, as the whole seconds compare.
    const QDateTime pc = Env.Clock.Now();
    const bool status = options.Command == TCtlCommand::Status;
    // Measuring takes up to a second: only where its figures are shown.
    std::optional<TClockOffset> measured;
    if (Env.Clock.MeasureOffsets && (options.Json || status))
        if (const TClockResult<TClockOffset> offset =
                link.MeasureOffset(link.ChosenIndex(), EdgeWait()))
            measured = offset.Value();
    const TClockTimeRecords records = Env.Clock.Records.Of(outcome.Serial);
    outcome.Fields = ClockTimeObject(dt, pc, measured, records);
    outcome.Done = QStringLiteral("read");
    outcome.Text = status ? StatusLine(measured, records)
                          : QString::asprintf("%02d:%02d:%02d", dt.hour, dt.min, dt.sec) + u' ' +
                                DateLine(dt, QString::fromLatin1(WeekdayName(dt.dow))) + u'\n';
    return outcome;
}

// Every clock, or those of --serial, a line each named by its clock; a
// clock that cannot be read says so on stderr while the others are shown.
TCtlReport TCtlRunner::Status(TClockLink& link, const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Status;
    report.All = true;
    const QStringList clocks = link.Clocks();
    const QStringList closed = Env.InaccessibleNodes();
    if (!closed.isEmpty() && closed.size() >= clocks.size()) {
        report.Error = TCtlError{CtlErrorCode::NoAccess, NoAccessMessage(closed)};
        return report;
    }
    for (int i = 0; i < clocks.size(); ++i) {
        if (!options.Serial.isEmpty() && !SameSerial(clocks[i], options.Serial)) continue;
        link.Choose(i);
        report.Clocks.push_back(Time(link, options));
    }
    if (!options.Serial.isEmpty() && report.Clocks.empty())
        report.Error = NotAttached(clocks, options.Serial);
    return report;
}

void TCtlRunner::SetTime(TClockLink& link, const std::vector<int>& indexes, TCtlReport& report) {
    // As "Set clock" does: the clock starts the new second together with
    // the PC; with --all every clock starts it together.
    const std::vector<TClockSetOutcome> round = SetClocksLanding(
        link, Env.Clock.Records, Env.SetBy, indexes, EdgeWait(), {}, Env.Clock.MeasureOffsets);
    for (std::size_t k = 0; k < round.size(); ++k) {
        TClockOutcome outcome = OutcomeOf(link, indexes[k]);
        outcome.Fields = ClockSettingObject(round[k]);
        if (const TClockStatus& set = round[k].Status; !set) {
            report.Clocks.push_back(Failed(outcome, ClockError(set.Failure())));
            continue;
        }
        if (!round[k].RecordError.isEmpty())
            report.Err += Printable(outcome.Serial) + QStringLiteral(": ") +
                          OneLine(round[k].RecordError) + u'\n';
        outcome.Done = QStringLiteral("time-set");
        outcome.Changed = true;
        report.Clocks.push_back(outcome);
    }
}

TClockOutcome TCtlRunner::SaveProfile(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    QString file = options.File;
    if (file.contains(QLatin1String(SerialPlaceholder))) {
        if (!SafeInFileName(outcome.Serial))
            return Failed(outcome, FileError(Tr("The serial number %1 cannot be part of a file "
                                                "name")
                                                 .arg(outcome.Serial)));
        file.replace(QLatin1String(SerialPlaceholder), outcome.Serial);
    }
    outcome.Fields.insert("file", file);
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read)
        return Failed(outcome, ClockError(read.Failure()));
    // A script's profile does not enter the window's recent list.
    TKvStore store(TKvStore::TPolicy::Profile);
    if (const std::optional<int> fd = NamedDescriptor(file, true)) {
        // No file to keep keys of, or to replace whole: a profile of its own.
        if (const TStatus made = Profile::Write(store, block); !made)
            return Failed(outcome, FileError(made.Message()));
        const std::optional<QByteArray> bytes = store.SaveBytes();
        if (!bytes) return Failed(outcome, FileError(Tr("Cannot encode the profile")));
        if (*fd == STDOUT_FILENO) {
            Output += *bytes;
        } else if (const TStatus put = WriteDescriptor(*fd, *bytes); !put) {
            return Failed(outcome, FileError(Tr("Cannot write %1: %2").arg(file, put.Message())));
        }
        outcome.Changed = true;
        outcome.Done = QStringLiteral("profile-saved");
        return outcome;
    }
    const std::optional<QByteArray> before = BytesOnDisk(file);
    if (const TStatus saved = Profile::Save(store, file, block); !saved)
        return Failed(outcome, FileError(saved.Message()));
    outcome.Changed = BytesOnDisk(file) != before;
    outcome.Done = QStringLiteral("profile-saved");
    return outcome;
}

TClockOutcome TCtlRunner::LoadProfile(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    QString file = options.File;
    if (file.contains(QLatin1String(SerialPlaceholder))) {
        if (!SafeInFileName(outcome.Serial))
            return Failed(outcome, FileError(Tr("The serial number %1 cannot be part of a file "
                                                "name")
                                                 .arg(outcome.Serial)));
        file.replace(QLatin1String(SerialPlaceholder), outcome.Serial);
    }
    outcome.Fields.insert("file", file);
    TKvStore store(TKvStore::TPolicy::Profile);
    const std::optional<int> fd = NamedDescriptor(file, false);
    if (fd) {
        // A pipe gives its bytes once: every clock of --all takes the same.
        if (!StreamedProfile) StreamedProfile = Env.ReadDescriptor(*fd);
        if (!*StreamedProfile)
            return Failed(outcome,
                          FileError(file + QStringLiteral(": ") + StreamedProfile->Message()));
        store.LoadBytes(StreamedProfile->Value());
    } else {
        if (const TStatus read = store.ReadFrom(file); !read)
            return Failed(outcome, FileError(read.Message()));
        // The store reads a missing file as an empty one, which would only
        // say that the ID is unknown.
        if (!store.OnDisk())
            return Failed(outcome,
                          FileError(Tr(Profile::FileMissing).arg(QDir::toNativeSeparators(file))));
    }
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read)
        return Failed(outcome, ClockError(read.Failure()));
    const TResult<TClockBlock> loaded = Profile::Read(store, block);
    // "File ID unknown" alone does not say which file, with several on a line
    // or in a script's loop.
    if (!loaded)
        return Failed(outcome, FileError((fd ? file : QDir::toNativeSeparators(file)) +
                                         QStringLiteral(": ") + loaded.Message()));
    WriteBlock(link, block, loaded.Value(), options.SaveToClock, outcome);
    if (!outcome.Error) outcome.Done = QStringLiteral("profile-loaded");
    return outcome;
}

TClockOutcome TCtlRunner::LoadFactory(TClockLink& link, const TCtlOptions& options) {
    TClockOutcome outcome = OutcomeOf(link, link.ChosenIndex());
    // The clock's own header and the length it sends stay; only the range a
    // user edits goes back to the factory's.
    TClockBlock block{{}, 0};
    if (const TClockStatus read = link.ReadBlock(block); !read)
        return Failed(outcome, ClockError(read.Failure()));
    TClockBlock factory = block;
    factory.Eep = WithFactoryValues(block.Eep);
    WriteBlock(link, block, factory, options.SaveToClock, outcome);
    if (!outcome.Error) outcome.Done = QStringLiteral("factory-loaded");
    return outcome;
}

void TCtlRunner::WriteBlock(TClockLink& link, const TClockBlock& before, const TClockBlock& block,
                            bool save, TClockOutcome& outcome) {
    if (const TClockStatus written = link.WriteParameters(block); !written) {
        outcome.Error = ClockError(written.Failure());
        return;
    }
    outcome.Changed = !SameEditableRange(before.Eep, block.Eep);
    if (!save) return;
    outcome.Saved = false;
    if (const TClockStatus saved = link.Save(); !saved) {
        outcome.Error = ClockError(saved.Failure());
        return;
    }
    outcome.Saved = true;
}

// Runs from a timer and from udev when a clock is plugged in: no clock is
// nothing to do, and a clock that cannot be set is reported on a line of
// its own while the others are still set. systemd folds the start a clock's
// plug-in asks for into a run already under way, so the run lists the
// clocks again after each round and sets those it had not seen: a clock
// plugged in during the run is set by it, not an hour later by the timer.
TCtlReport TCtlRunner::Sync(TClockLink& link, const TCtlOptions& options) {
    TCtlReport report;
    report.Command = TCtlCommand::Sync;
    const QStringList closed = Env.InaccessibleNodes();
    if (!closed.isEmpty() && closed.size() >= link.Clocks().size()) {
        report.Error = TCtlError{CtlErrorCode::NoAccess, NoAccessMessage(closed)};
        return report;
    }

    // A device that keeps coming and going must not keep the run alive.
    constexpr int MostListings = 16;
    std::vector<int> listed(std::size_t(link.Clocks().size()));
    std::iota(listed.begin(), listed.end(), 0);
    TSyncReport sync;
    for (int listing = 0; !listed.empty() && listing < MostListings; ++listing) {
        SyncRound(link, options, listed, sync);
        listed = link.ListAgain();
    }
    report.Out = sync.Out;
    report.Err = sync.Err;
    report.Clocks = std::move(sync.Clocks);
    // A clock named and not there is told, whatever --verbose says: a
    // script that names one clock wants to know it was not set.
    if (!options.Serial.isEmpty() && !sync.Named)
        report.Error =
            TCtlError{CtlErrorCode::NoSuchClock,
                      link.Clocks().isEmpty()
                          ? Tr("No clock with serial number %1 attached").arg(options.Serial)
                          : ChooseClock(link.Clocks(), options.Serial).Message()};
    return report;
}

// One round over the clocks of these list entries: measure those whose
// offset counts, then set the ones to set at one second edge.
void TCtlRunner::SyncRound(TClockLink& link, const TCtlOptions& options,
                           const std::vector<int>& listed, TSyncReport& report) {
    const QStringList& clocks = link.Clocks();
    std::vector<int> toSet;
    std::vector<QString> before; // how far each clock to set was off, for its line
    std::vector<QJsonValue> offsets;
    std::vector<std::optional<TClockOffset>> measuredOffsets; // for the records
    const bool measure = Env.Clock.MeasureOffsets;
    for (const int i : listed) {
        if (!options.Serial.isEmpty() && !SameSerial(clocks[i], options.Serial)) continue;
        report.Named = true;
        QString was;
        QJsonValue offsetSeen;
        std::optional<qint64> wholeSeconds;
        if (options.Json || (!measure && (options.IfOff || options.Verbose))) {
            // The whole seconds of one reading. A clock whose time cannot be
            // read is set all the same: what goes to it is the PC's time,
            // never a wrong one.
            const TClockResult<std::optional<qint64>> offset = link.ClockOffset(i, Env.Clock.Now);
            if (!offset) {
                was = QStringLiteral("its time could not be read: ") +
                      FailureInWords(offset.Failure());
            } else if (!offset.Value()) {
                was = QStringLiteral("it showed no valid date");
            } else {
                const qint64 off = *offset.Value();
                wholeSeconds = off;
                offsetSeen = double(off);
                was = QStringLiteral("was %1 s off").arg(off);
            }
        }
        std::optional<TClockOffset> measured;
        if (measure) {
            // Every clock is measured before it is set: its record keeps how
            // far it was off, which the next setting's drift is told from.
            const TClockResult<TClockOffset> offset = link.MeasureOffset(i, EdgeWait());
            if (!offset) {
                const TClockFailure& failure = offset.Failure();
                was = QStringLiteral("its offset could not be measured: ") +
                      (failure.Status == HidStatus::BadData ? failure.Cause
                                                            : FailureInWords(failure));
            } else {
                measured = offset.Value();
                was = QStringLiteral("was ") + OffsetForLine(measured->Ms);
            }
        }
        // How far off the clock is, as --if-off compares it: measured when
        // it is measured at all.
        const bool known = measure ? measured.has_value() : wholeSeconds.has_value();
        const double offMs = measured ? measured->Ms : double(wholeSeconds.value_or(0)) * 1000;
        if (options.IfOff && known && std::abs(offMs) <= *options.IfOff * 1000) {
            TClockOutcome left = OutcomeOf(link, i);
            if (options.Verbose)
                report.Out += Printable(ClockCalled(left)) + QStringLiteral(" is ") +
                              (measured ? OffsetForLine(offMs)
                                        : QStringLiteral("%1 s").arg(wholeSeconds.value_or(0))) +
                              QStringLiteral(" off, left as it is\n");
            left.Done = QStringLiteral("left");
            left.Fields = MeasuredOffsetObject(measured);
            left.Fields.insert("offset", offsetSeen);
            report.Clocks.push_back(left);
            continue;
        }
        toSet.push_back(i);
        before.push_back(was);
        offsets.push_back(offsetSeen);
        measuredOffsets.push_back(measured);
    }

    const std::vector<TClockSetOutcome> round = SetClocksLanding(
        link, Env.Clock.Records, Env.SetBy, toSet, EdgeWait(), measuredOffsets, measure);
    const QLocale c = QLocale::c();
    for (std::size_t k = 0; k < round.size(); ++k) {
        TClockOutcome outcome = OutcomeOf(link, toSet[k]);
        const QString serial = Printable(ClockCalled(outcome));
        outcome.Fields = ClockSettingObject(round[k]);
        outcome.Fields.insert("offset", offsets[k]);
        if (const TClockStatus& set = round[k].Status; !set) {
            // The status word's text first, as the window shows it, then why.
            const TClockFailure& failure = set.Failure();
            QString line = failure.Message;
            if (const QString words = FailureInWords(failure);
                failure.Kind != TClockFailure::TKind::NoClock && !words.isEmpty())
                line += QStringLiteral(": ") + words;
            report.Err += serial + QStringLiteral(": ") + Printable(line) + u'\n';
            TCtlError error = ClockError(failure);
            error.Message = line;
            report.Clocks.push_back(Failed(outcome, error));
            continue;
        }
        if (!round[k].RecordError.isEmpty())
            report.Err += serial + QStringLiteral(": ") + OneLine(round[k].RecordError) + u'\n';
        outcome.Done = QStringLiteral("time-set");
        outcome.Changed = true;
        report.Clocks.push_back(outcome);
        if (!options.Verbose) continue;
        // The journal's line of the setting: how far off it was, where it
        // landed, and its drift once two settings tell it.
        QString line = serial + QStringLiteral(" set to ") +
                       round[k].At.toString(u"HH:mm:ss dddd, dd.MM.yyyy");
        QStringList figures;
        if (!before[k].isEmpty()) figures << Printable(before[k]);
        if (const std::optional<TClockOffset>& after = round[k].After)
            figures << QStringLiteral("now %1 ms").arg(SignedFigure(after->Ms, 1, c));
        if (const std::optional<TDrift>& drift = round[k].Drift)
            figures << QStringLiteral("drift %1 ppm, %2 s a day")
                           .arg(SignedFigure(drift->Ppm, 2, c),
                                SignedFigure(drift->SecondsPerDay(), 3, c));
        if (!figures.isEmpty())
            line += QStringLiteral(" (") + figures.join(QStringLiteral("; ")) + u')';
        report.Out += line + u'\n';
    }
}

namespace {

// What the report says, in the form asked for.
TCtlOutcome Told(const TCtlReport& report, bool json, QByteArray data) {
    TCtlOutcome outcome;
    outcome.ExitCode = report.ExitCode();
    outcome.Data = std::move(data);
    if (json) {
        outcome.Out = QString::fromUtf8(ReportJson(report));
    } else {
        outcome.Out = ReportText(report);
    }
    outcome.Err =
        report.Command == TCtlCommand::Sync
            ? report.Err + (report.Error ? OneLine(report.Error->Message) + u'\n' : QString())
            : ReportErrors(report);
    return outcome;
}

} // namespace

TCtlOutcome RunCtl(const QStringList& args,
                   const std::function<TCtlEnvironment(const TCtlOptions&)>& environmentFor,
                   const QList<QByteArray>& undecodable) {
    const TResult<TCtlOptions> parsed = ParseCtlArguments(args, undecodable);
    if (!parsed) {
        TCtlOutcome outcome{CtlExit::Usage, {}, Printable(parsed.Message()) + u'\n', {}};
        if (WantsJson(args))
            outcome.Out = QString::fromUtf8(FailureJson(
                CommandOnLine(args), {CtlErrorCode::Usage, Printable(parsed.Message())}));
        return outcome;
    }
    const TCtlOptions& options = parsed.Value();
    if (options.Help)
        return {
            CtlExit::Ok, options.HelpOn ? CtlCommandUsage(*options.HelpOn) : CtlUsage(), {}, {}};
    if (options.Version)
        return {CtlExit::Ok, QStringLiteral("veltrixctl " VELTRIX_VERSION "\n"), {}, {}};
    TCtlEnvironment env = environmentFor(options);
    if (!env.Refusal.isEmpty()) {
        TCtlReport refused;
        refused.Command = options.Command;
        refused.Error = TCtlError{CtlErrorCode::Refused, env.Refusal};
        return Told(refused, options.Json, {});
    }
    QString notices;
    for (const QString& notice : env.Notices)
        notices += Printable(notice) + u'\n';
    TCtlRunner runner(std::move(env));
    const TCtlReport report = runner.Run(options);
    TCtlOutcome outcome = Told(report, options.Json, runner.Data());
    outcome.Err.prepend(notices);
    return outcome;
}
