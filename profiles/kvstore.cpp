#include "profiles/kvstore.h"
#include "translate/translate.h"

#include "storage/regularfile.h"
#include "storage/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

bool HoldsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

// Signed decimal only: the form every copy of this program writes.
std::optional<int32_t> ParseInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

TResult<int32_t> IntegerOf(const QString& text) {
    if (text.isEmpty()) return 0;
    if (const auto v = ParseInteger(text)) return *v;
    return TError{KvIntegerError(text)};
}

// The index of an item key `itemName`<i>, or -1 when `key` is none. Only the
// canonical decimal form counts, as only that one is ever written.
qint64 ItemIndex(const QString& key, const QString& itemName) {
    if (!key.startsWith(itemName, Qt::CaseInsensitive)) return -1;
    const QStringView digits = QStringView(key).sliced(itemName.size());
    if (digits.isEmpty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == u'0'))
        return -1;
    qint64 index = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return -1;
        index = index * 10 + (c.unicode() - u'0');
    }
    return index;
}

// The bytes of one character in `encoding`, a line break's CR among them.
qsizetype UnitSize(TKvEncoding encoding) {
    return encoding == TKvEncoding::Utf16LE || encoding == TKvEncoding::Utf16BE ? 2 : 1;
}

QString WriteError(const QString& path, const QString& reason) {
    return QStringLiteral("FILE WRITE ERROR\r\n%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

qint64 TKvStore::MeasuredSize(const QByteArray& bytes, const QString& text, TKvEncoding encoding) {
    return bytes.size() - UnitSize(encoding) * text.count(QStringLiteral("\r\n"));
}

QString KvIntegerError(const QString& text) {
    return TranslateText(QStringLiteral("'%1' is not a valid integer value")).arg(text);
}

TKvStore::TKvStore(TPolicy policy) : Policy(policy) {}

TStatus TKvStore::SetFileName(const QString& path) {
    QString name = path;
    // Only the settings file takes the ".ini" rule; a profile is written
    // under the name the user gave.
    if (Policy == TPolicy::Settings && QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".ini");
    if (name == Path) return {};
    Path = name;
    return ReadFile();
}

TStatus TKvStore::Reload() {
    return ReadFile();
}

TStatus TKvStore::ReadFrom(const QString& path) {
    const QString held = Path;
    const TStatus named = SetFileName(path);
    if (Path != held) return named;
    return ReadFile();
}

TStatus TKvStore::ReadFile() {
    Doc = {};
    Enc = TKvEncoding::Ansi;
    SeenOnDisk.reset();
    ReadFailure.reset();
    Dirty = false;
    if (Path.isEmpty()) return {};
    QFile file(Path);
    const TFileOpen opened = OpenRegularFile(file);
    if (opened.Outcome == TFileOpen::TOutcome::Missing) return {};
    const QString shown = QDir::toNativeSeparators(Path);
    const auto refuse = [this](TError error) {
        ReadFailure = error;
        return error;
    };
    if (!opened.Ok())
        return refuse(
            {TranslateText(QStringLiteral("Cannot open file %1: %2")).arg(shown, opened.Error),
             TError::TKind::FileAccess});
    // Read one byte past the most a file within the limit can take: a file
    // growing while it is read is caught too.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    const auto tooLarge = [&] {
        return refuse(
            {TranslateText(QStringLiteral("File %1 is too large (more than 1 MiB)")).arg(shown)});
    };
    if (bytes.size() > MaxFileBytes) return tooLarge();
    if (file.error() != QFileDevice::NoError)
        return refuse({TranslateText(QStringLiteral("Cannot read file %1: %2"))
                           .arg(shown, file.errorString()),
                       TError::TKind::FileAccess});
    const TKvEncoding encoding = KvEncodingOfMark(bytes).value_or(TKvEncoding::Ansi);
    if (MeasuredSize(bytes, KvDecode(bytes, encoding), encoding) > MaxFileSize) return tooLarge();
    LoadBytes(bytes);
    SeenOnDisk = bytes;
    return {};
}

void TKvStore::LoadBytes(const QByteArray& bytes) {
    Enc = KvEncodingOfMark(bytes).value_or(TKvEncoding::Ansi);
    Doc = TKvDocument::Parse(KvDecode(bytes, Enc));
}

std::optional<QByteArray> TKvStore::SaveBytes() {
    const QString text = Doc.ToText();
    auto bytes = KvEncode(text, Encoding());
    // Text kept above the first section may start with the bytes of a mark
    // ("ï»¿" or "ÿþ" in Windows-1252): the file would read back as another
    // encoding. UTF-8 with its mark keeps the text as it is.
    const bool readsAsMarked =
        bytes && Encoding() == TKvEncoding::Ansi && KvEncodingOfMark(*bytes).has_value();
    if (bytes && !readsAsMarked) return bytes;
    // A character Windows-1252 has no byte for would turn into a substitute
    // and the file would silently hold something else. The store switches to
    // UTF-8 with a mark instead: every copy of this program reads that back
    // unchanged.
    if (Encoding() != TKvEncoding::Ansi) return std::nullopt;
    Enc = TKvEncoding::Utf8;
    return KvEncode(text, Enc);
}

void TKvStore::Refresh() {
    if (Policy != TPolicy::Settings || UpdateDepth > 0 || Path.isEmpty()) return;
    QFile file(Path);
    const TFileOpen opened = OpenRegularFile(file);
    bool changed;
    if (opened.Outcome == TFileOpen::TOutcome::Missing) {
        // Only a file that went away since it was read is a change; a file
        // that never existed must not wipe what was written to the store.
        changed = SeenOnDisk.has_value();
    } else if (!opened.Ok() || !SeenOnDisk || file.size() != SeenOnDisk->size()) {
        changed = true;
    } else {
        changed = file.readAll() != *SeenOnDisk;
    }
    if (changed) (void)ReadFile(); // the settings store reports nothing
}

bool TKvStore::FileIsReadOnly() const {
    if (Path.isEmpty()) return false;
    const QFileInfo info(Path);
    // The owner's write bit stands for the read-only attribute; being able to
    // write anyway (as root) does not make the file meant for writing.
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

TStatus TKvStore::Flush() {
    const bool report = Policy == TPolicy::Profile;
    if (Path.isEmpty()) return report ? TStatus(TError{"No file name"}) : TStatus();
    // The content held is not the file's: writing it would lose the file. A
    // settings file that could not be read was told of at start.
    if (ReadFailure) return report ? TStatus(*ReadFailure) : TStatus();
    // The owner's choice; a settings file so marked stays as it is, silently.
    if (FileIsReadOnly())
        return report ? TStatus(TError{WriteError(Path, "the file is read-only")}) : TStatus();
    const TStatus written = WriteOut();
    if (report) return written;
    LastWrite = written;
    return {};
}

TStatus TKvStore::WriteOut() {
    const auto bytes = SaveBytes();
    if (!bytes) return TError{WriteError(Path, "the text cannot be encoded")};
    // A file this store would refuse to read must not be written either. The
    // limit measures what is written as the reader measures it, so a file
    // that was read can be written back though its lines now end in CR LF.
    if (MeasuredSize(*bytes, Doc.ToText(), Enc) > MaxFileSize)
        return TError{WriteError(Path, "it would be larger than 1 MiB")};
    if (const TFileWrite written = WriteWholeFile(Path, *bytes); !written)
        return TError{WriteError(Path, written.Error)};
    SeenOnDisk = *bytes;
    Dirty = false;
    return {};
}

TResult<TKvStore::TKey> TKvStore::Split(const QString& path) const {
    const QString p = path.startsWith(u'\\') ? path.sliced(1) : path;
    const qsizetype cut = p.lastIndexOf(u'\\');
    if (cut >= 0) return TKey{p.first(cut), p.sliced(cut + 1)};
    if (DefaultSection.isEmpty())
        return TError{TranslateText(QStringLiteral("No section for the key \"%1\"")).arg(p)};
    return TKey{DefaultSection, p};
}

TStatus TKvStore::Set(const QString& path, const QString& value) {
    const auto key = Split(path);
    if (!key) return key.Status();
    if (HoldsLineBreak(value) || HoldsLineBreak(key.Value().Key) ||
        HoldsLineBreak(key.Value().Section) || key.Value().Key.contains(u'='))
        return TError{
            TranslateText(QStringLiteral("The entry \"%1\" cannot be stored in a file")).arg(path)};
    // A single write of the settings is a group of one: read, change and
    // write under the lock.
    std::optional<TKvGroupedWrite> single;
    if (Policy == TPolicy::Settings && UpdateDepth == 0) single.emplace(*this);
    Refresh();
    if (ReadFailure || FileIsReadOnly()) return {};
    Doc.Set(key.Value().Section, key.Value().Key, value);
    Dirty = true;
    return {};
}

void TKvStore::BeginUpdate() {
    if (UpdateDepth == 0 && Policy == TPolicy::Settings && !Path.isEmpty()) {
        // Another program's write between this read and this write would
        // be lost: the lock spans both.
        Lock = std::make_unique<TFileLock>(Path);
        LastWrite = {};
    }
    Refresh();
    ++UpdateDepth;
}

void TKvStore::EndUpdate() {
    Q_ASSERT(UpdateDepth > 0);
    if (--UpdateDepth > 0) return;
    if (Dirty && Policy == TPolicy::Settings) (void)Flush();
    Lock.reset();
}

bool TKvStore::Contains(const QString& path) {
    const auto key = Split(path);
    if (!key) return false;
    Refresh();
    return Doc.Find(key.Value().Section, key.Value().Key) != nullptr;
}

TResult<QString> TKvStore::ReadString(const QString& path, const QString& def) {
    const auto key = Split(path);
    if (!key) return key.Error();
    Refresh();
    const QString* value = Doc.Find(key.Value().Section, key.Value().Key);
    return value ? *value : def;
}

TStatus TKvStore::WriteString(const QString& path, const QString& value) {
    return Set(path, value);
}

TResult<int32_t> TKvStore::ReadInteger(const QString& path, int32_t def) {
    const auto key = Split(path);
    if (!key) return key.Error();
    Refresh();
    const QString* value = Doc.Find(key.Value().Section, key.Value().Key);
    return value ? IntegerOf(*value) : TResult<int32_t>(def);
}

TStatus TKvStore::WriteInteger(const QString& path, int32_t value) {
    return Set(path, QString::number(value));
}

TResult<int> TKvStore::ReadStringList(const QString& path, QStringList& list,
                                      const QString& itemName, bool clearFirst) {
    if (clearFirst) list.clear();
    Refresh();
    const QString section = path.startsWith(u'\\') ? path.sliced(1) : path;
    if (const QString* countText = Doc.Find(section, u"Count")) {
        const auto count = IntegerOf(*countText);
        if (!count) return count.Error();
        const int n = std::clamp<int32_t>(count.Value(), 0, MaxListItems);
        list.reserve(list.size() + n);
        for (int i = 0; i < n; ++i) {
            const QString* item = Doc.Find(section, itemName + QString::number(i));
            list.append(item ? *item : QString());
        }
        return n;
    }
    const auto key = Split(path);
    if (key) {
        if (const QString* value = Doc.Find(key.Value().Section, key.Value().Key))
            if (!value->isEmpty()) list.append(value->split(u'\n'));
    }
    return int(list.size());
}

TStatus TKvStore::WriteStringList(const QString& path, const QStringList& list,
                                  const QString& itemName) {
    const QString section = path.startsWith(u'\\') ? path.sliced(1) : path;
    for (const QString& item : list)
        if (HoldsLineBreak(item))
            return TError{TranslateText(QStringLiteral("A list item of \"%1\" holds a line break"))
                              .arg(path)};
    TKvGroupedWrite group(*this);
    if (ReadFailure || FileIsReadOnly()) return {};
    const QString* oldText = Doc.Find(section, u"Count");
    const auto old = oldText ? IntegerOf(*oldText) : TResult<int32_t>(0);
    const qint64 oldCount = old ? old.Value() : 0;
    const QString sectionPath = u'\\' + section + u'\\';
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TStatus s = Set(sectionPath + itemName + QString::number(i), list[i]);
        if (!s) return s;
    }
    // Walk the section's own keys rather than count up to the old "Count":
    // a forged count of two thousand million costs nothing.
    const qint64 newCount = list.size();
    if (newCount < oldCount) {
        if (const auto* held = Doc.FindSection(section)) {
            QStringList stale;
            for (const auto& line : held->Lines) {
                const qint64 index = line.IsEntry ? ItemIndex(line.Key, itemName) : -1;
                if (index >= newCount && index < oldCount) stale.append(line.Key);
            }
            for (const QString& key : stale)
                Doc.Remove(section, key);
        }
    }
    return Set(sectionPath + QStringLiteral("Count"), QString::number(newCount));
}
