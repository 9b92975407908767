#include "profiles/profile.h"

#include "link/clockparams.h"

#include <cstddef>
#include <cstring>

namespace {

struct TField {
    const char* Key;
    std::size_t Offset;
    std::size_t Width;
};

// In the order they are written.
constexpr TField ConfigFields[] = {
    {"FLAGS", offsetof(Teep, clk_flags), 4},       {"COL_FILL", offsetof(Teep, fill_col), 2},
    {"COL_HOUR", offsetof(Teep, hour_col), 2},     {"COL_MIN", offsetof(Teep, min_col), 2},
    {"COL_SEC", offsetof(Teep, sec_col), 2},       {"COL_05MIN", offsetof(Teep, disp_05_col), 2},
    {"COL_15MIN", offsetof(Teep, disp_15_col), 2}, {"MIN_EFFECT", offsetof(Teep, minute_time), 2},
    {"ROTATE", offsetof(Teep, led_offset), 1},     {"BRIGHT", offsetof(Teep, normal_level), 1},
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

} // namespace

namespace Profile {

TStatus Write(TKvStore& store, const Teep& eep) {
    store.DefaultSection = QStringLiteral("GLOBAL");
    for (const TStatus& s : {
             store.WriteInteger("ID", static_cast<int32_t>(eep.SysId)),
             store.WriteInteger("VERSION", eep.eep_version),
             store.WriteInteger("SIZE", eep.eep_size),
         })
        if (!s) return s;
    store.DefaultSection = QStringLiteral("CONFIG");
    for (const TField& f : ConfigFields) {
        // A 32-bit field with bit 31 set is written as the negative number of the same bits.
        const TStatus s = store.WriteInteger(f.Key, static_cast<int32_t>(FieldValue(eep, f)));
        if (!s) return s;
    }
    return {};
}

TStatus Save(TKvStore& store, const QString& path, const Teep& eep) {
    // Start from the file as it is on disk now, so keys and sections that
    // another program added since it was last read stay. A file that exists
    // but cannot be read is not overwritten: its other keys would be lost.
    if (const TStatus s = store.ReadFrom(path); !s) return s;
    if (const TStatus s = Write(store, eep); !s) return s;
    return store.Flush();
}

TResult<Teep> Read(TKvStore& store, const Teep& current) {
    Teep eep = current;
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
        const auto v = store.ReadInteger(f.Key, static_cast<int32_t>(FieldValue(eep, f)));
        if (!v) return v.Error();
        SetField(eep, f, static_cast<uint32_t>(v.Value()));
    }
    return eep;
}

TStatus WriteParameters(TComHid& hid, const Teep& eep) {
    TAnswer answer{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&eep);
    const uint16_t status =
        Clock::EepWriteBytes(hid, EepAddr::EditableFirst, bytes + EepAddr::EditableFirst,
                             EepAddr::EditableCount, answer);
    if (!WriteOk(status)) return TError{WriteError(status)};
    return {};
}

TStatus LoadIntoClock(TKvStore& store, const QString& path, Teep& eep, TComHid& hid) {
    if (const TStatus read = store.ReadFrom(path); !read) return read;
    const auto loaded = Read(store, eep);
    if (!loaded) return loaded.Status();
    if (const TStatus s = WriteParameters(hid, loaded.Value()); !s) return s;
    eep = loaded.Value();
    return {};
}

} // namespace Profile
