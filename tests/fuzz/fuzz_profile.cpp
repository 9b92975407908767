// Profile::Read over any profile file and any clock block. A profile that
// loads never puts a value the window could not give into a field, never
// touches a byte outside the fields the clock sent or outside the profile's
// keys, gives each field the value a plain decimal reading of its key gives,
// and what a save of the result writes reads back to the same block.
//
// Input: one byte for how much of the block the clock sent (8 to 40), the
// clock's 40-byte block (its signature and version forced, so the fuzzer
// need not find them), then the profile file's bytes.

#include "link/clockblock.h"
#include "profiles/kvstore.h"
#include "profiles/profile.h"
#include "support/bytes.h"
#include "support/require.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

namespace {

struct TKey {
    const char* Name;
    int Offset;
    int Width;
};
constexpr TKey Keys[] = {
    {"FLAGS", 8, 4},    {"COL_FILL", 12, 2},  {"COL_HOUR", 14, 2},  {"COL_MIN", 16, 2},
    {"COL_SEC", 18, 2}, {"COL_05MIN", 20, 2}, {"COL_15MIN", 22, 2}, {"MIN_EFFECT", 30, 2},
    {"ROTATE", 25, 1},  {"BRIGHT", 37, 1},
};

uint32_t Field(const Teep& eep, const TKey& k) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(&eep) + k.Offset, std::size_t(k.Width));
    return v;
}

// The plain reading: optional sign and decimal digits, within int32.
std::optional<int32_t> PlainDecimal(const QString& text) {
    const std::string s = text.toStdString();
    if (s.empty()) return std::nullopt;
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    if (begin == s.data() + s.size()) return std::nullopt;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 41 || size - 41 > size_t(TKvStore::MaxFileSize)) return 0;
    const int sent = 8 + data[0] % 33;
    Teep current;
    std::memcpy(&current, data + 1, sizeof current);
    current.SysId = EepSignature;
    current.eep_version = EepVersion;
    // What the block read leaves beyond the bytes sent.
    std::memset(reinterpret_cast<char*>(&current) + sent, 0, sizeof current - std::size_t(sent));
    const QByteArray file(reinterpret_cast<const char*>(data + 41), qsizetype(size - 41));

    TKvStore store(TKvStore::TPolicy::Profile);
    store.LoadBytes(file);
    const TResult<TClockBlock> read = Profile::Read(store, {current, sent});
    if (!read) {
        Require(!read.Message().isEmpty(), "a refusal says why");
        return 0;
    }
    const Teep& eep = read.Value().Eep;

    QByteArray untouched = BlockBytes(current);
    const QByteArray got = BlockBytes(eep);
    for (const TKey& k : Keys) {
        const bool wasSent = k.Offset + k.Width <= sent;
        const uint32_t before = Field(current, k);
        const uint32_t after = Field(eep, k);
        std::memset(untouched.data() + k.Offset, 0, std::size_t(k.Width));
        if (!wasSent) {
            Require(after == before, "a field the clock did not send keeps its bytes");
            continue;
        }
        store.DefaultSection = QStringLiteral("CONFIG");
        if (!store.Contains(QStringLiteral("CONFIG\\") + k.Name)) {
            Require(after == before, "a missing key keeps the clock's value");
            continue;
        }
        const QString text = store.ReadString(QString::fromLatin1(k.Name), {}).Value();
        const uint32_t mask = k.Width == 4 ? 0xFFFFFFFFu : (1u << (8 * k.Width)) - 1;
        if (text.isEmpty())
            Require(after == 0, "an empty value reads 0");
        else if (const auto plain = PlainDecimal(text))
            Require(after == (uint32_t(*plain) & mask), "the value is the decimal, cut to width");
        // Nothing the window could not have given the field reaches it.
        if (after != before) {
            if (k.Offset == 8) Require(((after ^ before) & ~0x7Eu) == 0, "only option bits change");
            if (k.Offset == 25) Require(after <= 59, "ROTATE within 0..59");
            if (k.Offset == 37) Require(after <= 100, "BRIGHT within 0..100");
            if (k.Offset == 30) Require(after <= 1000, "MIN_EFFECT within 0..1000");
        }
    }
    QByteArray rest = got;
    for (const TKey& k : Keys)
        std::memset(rest.data() + k.Offset, 0, std::size_t(k.Width));
    Require(rest == untouched, "bytes outside the profile's fields stay");

    // Read what was written: the block saved to a new file loads back as it is.
    TKvStore saved(TKvStore::TPolicy::Profile);
    Require(Profile::Write(saved, {eep, sent}).Ok(), "the block can be written");
    const auto bytes = saved.SaveBytes();
    Require(bytes.has_value(), "the profile has bytes");
    TKvStore again(TKvStore::TPolicy::Profile);
    again.LoadBytes(*bytes);
    const TResult<TClockBlock> back = Profile::Read(again, {current, sent});
    Require(back.Ok(), "a saved profile loads");
    Require(BlockBytes(back.Value().Eep) == got, "a saved profile loads to the same block");
    return 0;
}
