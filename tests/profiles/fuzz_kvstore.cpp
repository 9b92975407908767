// Fuzz target of the key-value reader. Whatever it reads, it writes back, and
// that file reads to the same content in the same encoding and writes to the
// same bytes again.

#include "profiles/kvstore.h"
#include "support/require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(TKvStore::MaxFileSize)) return 0; // the store refuses these unread
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    TKvStore first(TKvStore::TPolicy::Profile);
    first.LoadBytes(bytes);
    // Lists read from untrusted sections stay bounded.
    for (const auto& section : first.Content().Sections()) {
        QStringList list;
        const auto n = first.ReadStringList('\\' + section.Name, list, "File");
        Require(!n.Ok() || list.size() <= TKvStore::MaxListItems, "list within its cap");
        break;
    }
    const auto written = first.SaveBytes();
    Require(written.has_value(), "what was read can be written");

    TKvStore second(TKvStore::TPolicy::Profile);
    second.LoadBytes(*written);
    Require(second.Content() == first.Content(), "written file reads to the same content");
    Require(second.Encoding() == first.Encoding(), "written file keeps the encoding");
    const auto again = second.SaveBytes();
    Require(again && *again == *written, "second write gives the same bytes");
    return 0;
}
