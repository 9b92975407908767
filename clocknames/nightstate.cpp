/*
 * Turns the night state into JSON and back, and looks up in it what was last written to a clock.
 * Reading goes from the file through a size limit to ParseNightState, which checks each record
 * before it enters the state; writing goes the other way and replaces the file. The lookups by
 * serial number use the same reader but step over a file that fails, while ReadNightState hands
 * its caller the cause. Nothing is cached, so each lookup reads the files again.
 */
#include "clocknames/nightstate.h"

#include "storage/regularfile.h"
#include "storage/userfolders.h"
#include "storage/wholefile.h"
#include "translate/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 262144 bytes. ReadNightState asks for one byte more, which is how it tells a file of exactly
// this size from a larger one.
constexpr qint64 MaxStateSize = 256 * 1024;
const QString NightName = QStringLiteral("night");
const QString DayName = QStringLiteral("day");

QJsonObject ValuesJson(const TLightValues& values) {
    return {{"brightness", values.Brightness}, {"sensor_on", values.SensorOn}};
}

// A value that is no object becomes an empty one here, so it fails the same type check as a
// missing field.
std::optional<TLightValues> ValuesOf(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QJsonValue brightness = object.value("brightness");
    const QJsonValue sensor = object.value("sensor_on");
    if (!brightness.isDouble() || !sensor.isBool()) return std::nullopt;
    // toInt gives its default for a number that is not whole: 10.5 becomes -1 and is refused by
    // the range check, as 256 is.
    const int level = brightness.toInt(-1);
    if (level < 0 || level > 255) return std::nullopt;
    return TLightValues{level, sensor.toBool()};
}

std::optional<TSwitchRecord> RecordOf(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    // Missing or malformed text gives an invalid time, refused below with the rest: a record is
    // taken complete or not at all.
    const QDateTime at = QDateTime::fromString(object.value("at").toString(), Qt::ISODateWithMs);
    const QString period = object.value("period").toString();
    const std::optional<TLightValues> written = ValuesOf(object.value("written"));
    const std::optional<TLightValues> day = ValuesOf(object.value("day"));
    if (!at.isValid() || (period != NightName && period != DayName) || !written || !day)
        return std::nullopt;
    return TSwitchRecord{at, period == NightName ? TPeriod::Night : TPeriod::Day, *written, *day};
}

// The two-argument arg() fills both places in one pass, so a path that itself contains %2 stays as
// it is.
TError StateError(const QString& path, const QString& why) {
    return TError{TranslateText(QStringLiteral("Cannot read the night state %1: %2"))
                      .arg(QDir::toNativeSeparators(path), why),
                  TError::TKind::FileAccess};
}

} // namespace

bool TNightState::AttachedSince(const QString& serial, const QString& attachment,
                                const QString& boot) const {
    const auto seen = Seen.constFind(serial);
    // A fresh state has nothing in Seen, so each clock counts as attached since. Serial numbers
    // must match exactly here, letter case included.
    return boot != Boot || seen == Seen.constEnd() || *seen != attachment;
}

QString NightStateFile() {
    // systemd gives the service its folder; a user's run keeps its own.
    const QString service = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
    // STATE_DIRECTORY may list several folders split by colons; the first is used, so /a:/b gives
    // /a/night.json. Unset, it is empty, which is no absolute path, and the user's folder is
    // tried.
    if (QDir::isAbsolutePath(service)) return service + QStringLiteral("/night.json");
    if (const std::optional<QString> home = UserStateHome())
        return *home + QStringLiteral("/veltrix/night.json");
    return {};
}

QStringList NightRecordFiles() {
    QStringList files{QString::fromLatin1(ServiceNightStateFile)};
    // For the service both paths can be the same, and the file is then listed once. The order
    // matters: LastSwitchOf stops at the first record it finds.
    if (const QString own = NightStateFile(); !own.isEmpty() && own != files.first()) files << own;
    return files;
}

std::optional<TLightValues> DayValuesToKeep(const TClockNames& names, const QString& serial,
                                            const TLightValues& current,
                                            const QStringList& recordFiles, const QDateTime& now) {
    const std::optional<TNightSchedule> night = names.Night(serial);
    // Without a serial number or a night there is nothing to look up, and the record files are not
    // read.
    if (serial.isEmpty() || !night || !night->HasNight()) return std::nullopt;
    return DayValuesToSave(*night, LastSwitchOf(serial, recordFiles), current, now, now.timeZone());
}

QByteArray NightStateBytes(const TNightState& state) {
    QJsonObject clocks;
    // The time is written with its offset from UTC, so it still names the same moment if the PC's
    // time zone changes before it is read.
    for (auto it = state.Records.begin(); it != state.Records.end(); ++it)
        clocks.insert(
            it.key(),
            QJsonObject{
                {"at", it->At.toOffsetFromUtc(it->At.offsetFromUtc()).toString(Qt::ISODateWithMs)},
                {"period", it->Period == TPeriod::Night ? NightName : DayName},
                {"written", ValuesJson(it->Written)},
                {"day", ValuesJson(it->Day)}});
    QJsonObject seen;
    for (auto it = state.Seen.begin(); it != state.Seen.end(); ++it)
        seen.insert(it.key(), it.value());
    const QJsonObject root{{"boot", state.Boot}, {"seen", seen}, {"clocks", clocks}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TResult<TNightState> ParseNightState(QByteArrayView bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    // A valid JSON array parses without an error yet is no state, hence the second text.
    if (!doc.isObject())
        return TError{error.error != QJsonParseError::NoError
                          ? error.errorString()
                          : TranslateText(QStringLiteral("not a JSON object"))};
    const QJsonObject root = doc.object();
    TNightState state;
    state.Boot = root.value("boot").toString();
    const QJsonObject seen = root.value("seen").toObject();
    // An entry that is not text is dropped without failing the parse; its clock then counts as
    // newly attached.
    for (auto it = seen.begin(); it != seen.end(); ++it)
        if (it.value().isString()) state.Seen.insert(it.key(), it.value().toString());
    const QJsonObject clocks = root.value("clocks").toObject();
    for (auto it = clocks.begin(); it != clocks.end(); ++it) {
        const std::optional<TSwitchRecord> record = RecordOf(it.value());
        // One bad record fails the whole state, so the caller never gets a partial set of records.
        if (!record)
            return TError{
                TranslateText(QStringLiteral("the record of %1 is damaged")).arg(it.key())};
        state.Records.insert(it.key(), *record);
    }
    return state;
}

TResult<TNightState> ReadNightState(const QString& path) {
    QFile file(path);
    const TFileOpen opened = OpenRegularFile(file);
    if (opened.Outcome == TFileOpen::TOutcome::Missing) return TNightState{};
    if (!opened.Ok()) return StateError(path, opened.Error);
    const QByteArray bytes = file.read(MaxStateSize + 1);
    if (bytes.size() > MaxStateSize)
        return StateError(path, TranslateText(QStringLiteral("the file is too big")));
    const TResult<TNightState> parsed = ParseNightState(bytes);
    if (!parsed) return StateError(path, parsed.Message());
    return parsed;
}

TStatus WriteNightState(const QString& path, const TNightState& state) {
    const auto failed = [&path](const QString& why) {
        return TError{TranslateText(QStringLiteral("Cannot write the night state %1: %2"))
                          .arg(QDir::toNativeSeparators(path), why),
                      TError::TKind::FileAccess};
    };
    // NightStateFile gives an empty path when it finds no folder; that becomes an error here,
    // before a folder is made.
    if (path.isEmpty())
        return failed(TranslateText(QStringLiteral("there is no state folder (no HOME)")));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(TranslateText(QStringLiteral("cannot make the folder %1")).arg(folder));
    if (const TFileWrite written = WriteWholeFile(path, NightStateBytes(state)); !written)
        return failed(written.Error);
    // It holds brightness values and serial numbers only; the service's
    // umask would keep them from the window.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return failed(TranslateText(QStringLiteral("cannot make it readable for every user")));
    return {};
}

std::optional<TSwitchRecord> LastSwitchOf(const QString& serial, const QStringList& files) {
    for (const QString& file : files) {
        const TResult<TNightState> read = ReadNightState(file);
        // A file that fails hides only its own records. When two files hold the serial number, the
        // earlier file wins, whatever the times of the records.
        if (!read) continue;
        const QMap<QString, TSwitchRecord>& records = read.Value().Records;
        if (const auto found = records.constFind(serial); found != records.constEnd())
            return *found;
    }
    return std::nullopt;
}

QString CurrentBootId() {
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}
