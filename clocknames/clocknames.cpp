/*
 * Reads, checks, changes and writes a text file that gives clocks a name and a night schedule, one
 * section per serial number, with a further section, AllClocks, for the night shared by all. Bytes
 * are decoded and parsed into Doc, the one state that the queries read and the setters change;
 * nothing reaches the disk until Write. The queries pass over values they cannot parse, while
 * Problems puts the same values into words, so a faulty file still serves for its good entries.
 * The setters check with the same functions as the queries, before they touch Doc.
 */
#include "clocknames/clocknames.h"

#include "profiles/kvtext.h"
#include "storage/regularfile.h"
#include "storage/wholefile.h"
#include "translate/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>

namespace {

const QString NameKey = QStringLiteral("Name");
const QString NightKey = QStringLiteral("Night");
const QString BrightnessKey = QStringLiteral("NightBrightness");
const QString SensorKey = QStringLiteral("NightSensorOff");
const QString Off = QStringLiteral("off");

// In percent; OwnNight uses it when a night has no NightBrightness, or one that ParseBrightness
// refuses.
constexpr int DefaultBrightness = 10;

// Besides the C0 and C1 controls and DEL this covers U+2028 and U+2029, Unicode's line and
// paragraph separators, which also break a line.
bool IsControl(QChar c) {
    const auto code = c.unicode();
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029;
}

bool HoldsControl(const QString& text) {
    for (QChar c : text)
        if (IsControl(c)) return true;
    return false;
}

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Problems skips entries with such a key, which would otherwise be reported as unknown keys.
bool IsComment(const QString& key) {
    return key.startsWith(u'#') || key.startsWith(u';');
}

// Minutes since midnight: 22:30 gives 22 * 60 + 30 = 1350.
TResult<int> ParseMinute(QStringView text) {
    const QTime time = QTime::fromString(text.toString(), QStringLiteral("H:mm"));
    // The shortest full form, 7:05, has four characters; the length test refuses 7:5 whatever
    // QTime makes of it.
    if (!time.isValid() || text.size() < 4)
        return TError{
            TranslateText(QStringLiteral("'%1' is no time of day (HH:MM)")).arg(text.toString())};
    return time.hour() * 60 + time.minute();
}

// SetNight sends its number through here as text too, so that reading and writing keep to one
// range.
TResult<int> ParseBrightness(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 100)
        return TError{
            TranslateText(QStringLiteral("'%1' is no brightness from 0 to 100")).arg(text)};
    return value;
}

TResult<bool> ParseYesNo(const QString& text) {
    if (SameText(text, QStringLiteral("yes"))) return true;
    if (SameText(text, QStringLiteral("no"))) return false;
    return TError{TranslateText(QStringLiteral("'%1' is neither yes nor no")).arg(text)};
}

// The text of a file's bytes: its mark's encoding, else UTF-8, else what
// an old editor writes.
QString DecodeText(QByteArrayView bytes) {
    if (const auto marked = KvEncodingOfMark(bytes)) return KvDecode(bytes, *marked);
    // Stateless makes a sequence cut off at the end of the bytes an error at once, instead of
    // being held back for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only returns a proxy; the conversion to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return KvDecode(bytes, TKvEncoding::Ansi);
}

// A mark is no text: one written twice, or after a blank, would start the
// file written from it, whose next reading takes it for the encoding's mark.
// Within a name it would be an invisible difference.
// A UTF-16 file may hold half a character (a surrogate without its other
// half), which no UTF-8 file can: it reads as the replacement character, so
// that the file written from it reads the same again.
QString DecodeFile(QByteArrayView bytes) {
    QString text = DecodeText(bytes).remove(QChar(0xFEFF));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete pair is stepped over as a whole, else its low half would be taken for a lone
        // surrogate on the next turn.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QString DefaultClockNamesFile() {
    return QStringLiteral(VELTRIX_CLOCKS_FILE);
}

// The environment variable takes precedence; set but empty, it counts as not set.
QString ClockNamesFile() {
    const QString set = qEnvironmentVariable(ClockNamesFileVariable);
    return set.isEmpty() ? DefaultClockNamesFile() : set;
}

// Controls are looked for before trimming, so a tab at the end is refused and not silently cut
// off. The length counts after trimming, in UTF-16 units. An empty name passes: SetName takes it
// as the wish to remove the name.
TResult<QString> CheckedName(const QString& name) {
    if (HoldsControl(name))
        return TError{
            TranslateText(QStringLiteral("A clock's name may hold no line break or tab"))};
    const QString kept = name.trimmed();
    if (kept.size() > MaxNameLength)
        return TError{TranslateText(QStringLiteral("A clock's name may be at most %1 characters"))
                          .arg(MaxNameLength)};
    return kept;
}

// The serial becomes a section's name, so it must not be the shared section's, nor begin like a
// section header or a comment, nor have blanks at its ends. In the message a line feed is shown as
// a backslash and an n.
TStatus CheckSerial(const QString& serial) {
    if (serial.isEmpty() || serial == TClockNames::AllClocks || HoldsControl(serial) ||
        serial.trimmed() != serial || serial.startsWith(u'[') || serial.startsWith(u';') ||
        serial.startsWith(u'#'))
        return TError{
            TranslateText(QStringLiteral("The serial number '%1' cannot be kept in the clock "
                                         "names file"))
                .arg(QString(serial).replace(u'\n', QStringLiteral("\\n")))};
    return {};
}

QString MinuteText(int minutes) {
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

QString NightText(const TNightSchedule& schedule) {
    if (!schedule.HasNight()) return Off;
    return MinuteText(schedule.From) + u'-' + MinuteText(schedule.To);
}

// Fills in From and To only; OwnNight adds brightness and sensor. 22:00-07:00 gives 1320 and 420:
// an end before the beginning is accepted, as a night runs past midnight. Blanks around the dash
// are allowed.
TResult<TNightSchedule> ParseNightPeriod(const QString& text) {
    TNightSchedule schedule;
    if (SameText(text, Off)) {
        schedule.From = schedule.To = 0;
        return schedule;
    }
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return TError{
            TranslateText(QStringLiteral("'%1' is no night (FROM-TO, such as 22:00-07:00, or off)"))
                .arg(text)};
    const TResult<int> from = ParseMinute(QStringView(text).first(dash).trimmed());
    if (!from) return from.Error();
    const TResult<int> to = ParseMinute(QStringView(text).sliced(dash + 1).trimmed());
    if (!to) return to.Error();
    schedule.From = from.Value();
    schedule.To = to.Value();
    return schedule;
}

// A missing file is no failure: the result is simply empty, with the path kept. Any other trouble
// sets Failure and leaves Doc empty, so the caller must look at Failure to tell an unreadable file
// from one without entries.
TClockNames TClockNames::Read(const QString& path) {
    TClockNames names;
    names.Path = path;
    QFile file(path);
    const TFileOpen opened = OpenRegularFile(file);
    if (opened.Outcome == TFileOpen::TOutcome::Missing) return names;
    const auto refuse = [&](const QString& why) {
        names.Failure = TError{TranslateText(QStringLiteral("Cannot read the clock names file "
                                                            "%1: %2"))
                                   .arg(QDir::toNativeSeparators(path), why),
                               TError::TKind::FileAccess};
        return names;
    };
    if (!opened.Ok()) return refuse(opened.Error);
    if (file.size() > MaxFileSize)
        return refuse(TranslateText(QStringLiteral("larger than %1 KiB")).arg(MaxFileSize / 1024));
    // The size asked for above may be out of date by now, or not tell the true length. One byte
    // more than allowed is read, so that a longer file shows itself without being read whole.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) return refuse(file.errorString());
    if (bytes.size() > MaxFileSize)
        return refuse(TranslateText(QStringLiteral("larger than %1 KiB")).arg(MaxFileSize / 1024));
    names.Doc = TKvDocument::Parse(DecodeFile(bytes));
    return names;
}

TClockNames TClockNames::FromBytes(QByteArrayView bytes) {
    TClockNames names;
    names.Doc = TKvDocument::Parse(DecodeFile(bytes));
    return names;
}

QStringList TClockNames::Problems() const {
    QStringList problems;
    const auto add = [&problems](const QString& section, const QString& why) {
        problems << QStringLiteral("[%1] %2").arg(section, why);
    };
    for (const auto& section : Doc.Sections()) {
        // A repeated section is never read; its entries are not checked.
        if (Doc.FindSection(section.Name) != &section) continue;
        // The shared section is exempt from CheckSerial, which refuses its name on purpose.
        const bool all = section.Name == AllClocks;
        if (!all)
            if (const TStatus serial = CheckSerial(section.Name); !serial.Ok())
                add(section.Name, serial.Message());
        for (const auto& line : section.Lines) {
            if (!line.IsEntry || IsComment(line.Key)) continue;
            // Compares addresses: Find points at the entry the queries use, so an entry elsewhere
            // is a repeat. The loops must therefore take sections and lines by reference; a copy
            // would never match.
            if (Doc.Find(section.Name, line.Key) != &line.Value) continue; // a repeat
            TStatus status;
            // In the shared section a Name falls through to the unknown keys, since a name belongs
            // to one clock.
            if (SameText(line.Key, NameKey) && !all) {
                const TResult<QString> name = CheckedName(line.Value);
                status = name.Status();
                // SerialsNamed finds this clock too, hence more than one. Two clocks sharing a
                // name give two problems, one under each section.
                if (name && !name.Value().isEmpty() && SerialsNamed(name.Value()).size() > 1)
                    status =
                        TError{TranslateText(QStringLiteral("the name %1 is given to "
                                                            "several clocks: %2"))
                                   .arg(name.Value(),
                                        SerialsNamed(name.Value()).join(QStringLiteral(", ")))};
            } else if (SameText(line.Key, NightKey)) {
                status = ParseNightPeriod(line.Value).Status();
            } else if (SameText(line.Key, BrightnessKey)) {
                status = ParseBrightness(line.Value).Status();
            } else if (SameText(line.Key, SensorKey)) {
                status = ParseYesNo(line.Value).Status();
            } else {
                status = TError{TranslateText(QStringLiteral("unknown key %1")).arg(line.Key)};
            }
            if (!status.Ok()) add(section.Name, status.Message());
        }
    }
    return problems;
}

// Empty for a clock without a name and for one whose name CheckedName refuses; callers cannot tell
// the two apart, but Problems reports the second.
QString TClockNames::Name(const QString& serial) const {
    if (serial == AllClocks) return {};
    const QString* value = Doc.Find(serial, NameKey);
    if (!value) return {};
    const TResult<QString> name = CheckedName(*value);
    return name ? name.Value() : QString();
}

// In the file's order, each section name once. The serials are not checked here, and clocks
// without a name are included.
QStringList TClockNames::Serials() const {
    QStringList serials;
    for (const auto& section : Doc.Sections())
        if (section.Name != AllClocks && Doc.FindSection(section.Name) == &section)
            serials << section.Name;
    return serials;
}

// Ignores case and outer blanks. An empty name must match nothing, or it would find every clock
// without a name.
QStringList TClockNames::SerialsNamed(const QString& name) const {
    QStringList serials;
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return serials;
    for (const QString& serial : Serials())
        if (SameText(Name(serial), wanted)) serials << serial;
    return serials;
}

// The Night entry decides: without a readable one there is no schedule, even if brightness or
// sensor are set. An unreadable brightness or sensor value only falls back to its default.
std::optional<TNightSchedule> TClockNames::OwnNight(const QString& serial) const {
    const QString* period = Doc.Find(serial, NightKey);
    if (!period) return std::nullopt;
    const TResult<TNightSchedule> parsed = ParseNightPeriod(*period);
    if (!parsed) return std::nullopt;
    TNightSchedule night = parsed.Value();
    night.Brightness = DefaultBrightness;
    if (const QString* value = Doc.Find(serial, BrightnessKey))
        if (const TResult<int> brightness = ParseBrightness(*value))
            night.Brightness = brightness.Value();
    if (const QString* value = Doc.Find(serial, SensorKey))
        if (const TResult<bool> off = ParseYesNo(*value)) night.SensorOff = off.Value();
    return night;
}

// Schedules are taken whole, never mixed: a clock with its own Night but no NightBrightness gets
// 10, not the shared brightness. A clock's own "off" is a schedule as well and so overrides the
// shared night, whereas an unreadable Night lets the shared one through.
std::optional<TNightSchedule> TClockNames::Night(const QString& serial) const {
    if (auto own = OwnNight(serial)) return own;
    return OwnNight(AllClocks);
}

TStatus TClockNames::SetName(const QString& serial, const QString& name) {
    if (const TStatus status = CheckSerial(serial); !status.Ok()) return status;
    const TResult<QString> kept = CheckedName(name);
    if (!kept) return kept.Status();
    if (kept.Value().isEmpty()) {
        Doc.Remove(serial, NameKey);
        return {};
    }
    // The clock itself is left out, so that it can be given its present name again or in different
    // case.
    for (const QString& other : SerialsNamed(kept.Value()))
        if (!SameText(other, serial))
            return TError{TranslateText(QStringLiteral("The clock %1 is named %2 already"))
                              .arg(other, Name(other))};
    Doc.Set(serial, NameKey, kept.Value());
    return {};
}

// No value and a value without a night differ: the first removes the entries, so that Night falls
// back to the shared schedule; the second writes "off", which keeps the shared one away. AllClocks
// is allowed here, unlike in SetName.
TStatus TClockNames::SetNight(const QString& serial, const std::optional<TNightSchedule>& night) {
    if (serial != AllClocks)
        if (const TStatus status = CheckSerial(serial); !status.Ok()) return status;
    if (night) {
        const TNightSchedule& n = *night;
        // MinutesPerDay itself is refused: midnight is 0.
        if (n.From < 0 || n.From >= TNightSchedule::MinutesPerDay || n.To < 0 ||
            n.To >= TNightSchedule::MinutesPerDay)
            return TError{
                TranslateText(QStringLiteral("A night begins and ends at a time of day"))};
        // Checked even when the schedule has no night and the brightness will not be written.
        if (const TResult<int> b = ParseBrightness(QString::number(n.Brightness)); !b)
            return b.Status();
    }
    // Without a night these two keys would be left over from an earlier schedule.
    if (!night || !night->HasNight()) {
        Doc.Remove(serial, BrightnessKey);
        Doc.Remove(serial, SensorKey);
    }
    if (!night) {
        Doc.Remove(serial, NightKey);
        return {};
    }
    Doc.Set(serial, NightKey, NightText(*night));
    if (night->HasNight()) {
        Doc.Set(serial, BrightnessKey, QString::number(night->Brightness));
        Doc.Set(serial, SensorKey, night->SensorOff ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return {};
}

// Plain line feeds and UTF-8 without a mark, whatever encoding the file was read in.
QByteArray TClockNames::ToBytes() const {
    return Doc.ToText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

TStatus TClockNames::Write(const QString& path) const {
    const auto failed = [&path](const QString& why) {
        return TError{TranslateText(QStringLiteral("Cannot write the clock names file %1: %2"))
                          .arg(QDir::toNativeSeparators(path), why),
                      TError::TKind::FileAccess};
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return failed(TranslateText(QStringLiteral("cannot make the folder %1")).arg(folder));
        // Only a folder just made gets these rights (0755); an existing one keeps its own.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    }
    // The rights are set after the content, so an error from that later step leaves the new
    // content in place.
    if (const TFileWrite written = WriteWholeFile(path, ToBytes()); !written)
        return failed(written.Error);
    // Every user and the sync service read it, whatever the umask was.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return failed(TranslateText(QStringLiteral("cannot make it readable for every user")));
    return {};
}

QString SerialWithName(const QString& serial, const QString& name) {
    return name.isEmpty() ? serial : serial + QStringLiteral(" \u2013 ") + name;
}
