#include "profiles/profile.h"

#include "translate/translate.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstring>

namespace {

struct TField {
    const char* Key;
    std::size_t Offset;
    std::size_t Width;
    // The largest value the window can give the field (after the cut to its
    // width); a profile beyond it would reach the clock's permanent memory
    // with a value the clock was never meant to hold. Colour fields take any
    // 16-bit value. FLAGS is checked bit by bit instead.
    uint32_t Max;
};

// In the order they are written.
constexpr TField ConfigFields[] = {
    {"FLAGS", offsetof(Teep, clk_flags), 4, 0xFFFFFFFF},
    {"COL_FILL", offsetof(Teep, fill_col), 2, 0xFFFF},
    {"COL_HOUR", offsetof(Teep, hour_col), 2, 0xFFFF},
    {"COL_MIN", offsetof(Teep, min_col), 2, 0xFFFF},
    {"COL_SEC", offsetof(Teep, sec_col), 2, 0xFFFF},
    {"COL_05MIN", offsetof(Teep, disp_05_col), 2, 0xFFFF},
    {"COL_15MIN", offsetof(Teep, disp_15_col), 2, 0xFFFF},
    {"MIN_EFFECT", offsetof(Teep, minute_time), 2, EepMax::minute_time},
    {"ROTATE", offsetof(Teep, led_offset), 1, EepMax::led_offset},
    {"BRIGHT", offsetof(Teep, normal_level), 1, EepMax::normal_level},
};

// The field as an unsigned number of its own width.
uint32_t FieldValue(const Teep& eep, const TField& f) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(&eep) + f.Offset, f.Width);
    return v;
}

// Keeps the low bytes that fit the field.
void SetField(Teep& eep, const TField& f, uint32_t v) {
    std::memcpy(reinterpret_cast<char*>(&eep) + f.Offset, &v, f.Width);
}

bool Sent(const TField& f, const TClockBlock& block) {
    return block.HasField(int(f.Offset), int(f.Width));
}

QString Hex(uint32_t v) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// Whether `value` (read for `f`, already cut to its width) may go to a clock
// whose block is `current`; the refusal names the key and what it takes. A
// value the clock holds already changes nothing and passes, so a key that is
// missing, or saved from this clock, never refuses a load.
TStatus CheckRange(const TField& f, int32_t read, uint32_t value, const Teep& current) {
    if (value == FieldValue(current, f)) return {};
    if (f.Offset == offsetof(Teep, clk_flags)) {
        // The window changes only the option bits; every other bit goes back
        // to the clock as the clock reported it.
        if (((value ^ current.clk_flags) & ~ClkFlag::Editable) == 0) return {};
        return TError{TranslateText(QString::fromLatin1(Profile::FlagsOutOfRange))
                          .arg(QString::fromLatin1(f.Key))
                          .arg(read)
                          .arg(Hex(ClkFlag::Editable), Hex(current.clk_flags))};
    }
    if (value <= f.Max) return {};
    return TError{TranslateText(QString::fromLatin1(Profile::ValueOutOfRange))
                      .arg(QString::fromLatin1(f.Key))
                      .arg(read)
                      .arg(0)
                      .arg(f.Max)};
}

} // namespace

namespace Profile {

TStatus Write(TKvStore& store, const TClockBlock& block) {
    const Teep& eep = block.Eep;
    store.DefaultSection = QStringLiteral("GLOBAL");
    for (const TStatus& s : {
             store.WriteInteger("ID", static_cast<int32_t>(eep.SysId)),
             store.WriteInteger("VERSION", eep.eep_version),
             store.WriteInteger("SIZE", eep.eep_size),
         })
        if (!s) return s;
    store.DefaultSection = QStringLiteral("CONFIG");
    for (const TField& f : ConfigFields) {
        // A field the clock did not send holds nothing of the clock's.
        if (!Sent(f, block)) continue;
        // A 32-bit field with bit 31 set is written as the negative number of the same bits.
        const TStatus s = store.WriteInteger(f.Key, static_cast<int32_t>(FieldValue(eep, f)));
        if (!s) return s;
    }
    return {};
}

TStatus Save(TKvStore& store, const QString& path, const TClockBlock& block) {
    // Qt reads a name's bytes that are not UTF-8 as U+FFFD, so a file the
    // user picked in the file dialog as "caf\xE9.vlx" comes here as "caf\uFFFD.vlx";
    // writing that would make a new file beside the one meant and report
    // success. A file that really has U+FFFD in its name exists, and is kept.
    if (QFileInfo(path).fileName().contains(QChar::ReplacementCharacter) &&
        !QFileInfo::exists(path))
        return TError{
            TranslateText(QString::fromLatin1(NameNotUtf8)).arg(QDir::toNativeSeparators(path))};
    // Start from the file as it is on disk now, so keys and sections that
    // another program added since it was last read stay. A file that exists
    // but cannot be read is not overwritten: its other keys would be lost.
    if (const TStatus s = store.ReadFrom(path); !s) return s;
    if (const TStatus s = Write(store, block); !s) return s;
    return store.Flush();
}

TResult<TClockBlock> Read(TKvStore& store, const TClockBlock& current) {
    TClockBlock block = current;
    Teep& eep = block.Eep;
    store.DefaultSection = QStringLiteral("GLOBAL");
    const auto id = store.ReadInteger("ID", 0);
    if (!id) return id.Error();
    if (static_cast<uint32_t>(id.Value()) != eep.SysId) return TError{FileIdUnknown};
    const auto size = store.ReadInteger("SIZE", 0);
    if (!size) return size.Error();
    if (size.Value() != eep.eep_size) return TError{ConfigSizeWrong};
    // Read for its conversion check only: profiles of another layout version
    // are not told apart from version 13 ones.
    const auto version = store.ReadInteger("VERSION", 0);
    if (!version) return version.Error();

    store.DefaultSection = QStringLiteral("CONFIG");
    for (const TField& f : ConfigFields) {
        // The clock has no such field to take the key's value.
        if (!Sent(f, block)) continue;
        const auto v = store.ReadInteger(f.Key, static_cast<int32_t>(FieldValue(eep, f)));
        if (!v) return v.Error();
        SetField(eep, f, static_cast<uint32_t>(v.Value()));
        if (const TStatus s = CheckRange(f, v.Value(), FieldValue(eep, f), current.Eep); !s)
            return s.Error();
    }
    return block;
}

TResult<TClockBlock> ReadFile(TKvStore& store, const QString& path, const TClockBlock& current) {
    if (const TStatus read = store.ReadFrom(path); !read) return read.Error();
    // The store reads a missing file as an empty one, which would only say
    // that the ID is unknown.
    if (!store.OnDisk())
        return TError{
            TranslateText(QString::fromLatin1(FileMissing)).arg(QDir::toNativeSeparators(path))};
    return Read(store, current);
}

} // namespace Profile
