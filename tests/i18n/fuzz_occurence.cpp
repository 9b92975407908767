// The occurrence parser takes any text: it gives an occurrence or fails with
// a TLanguageError.

#include "i18n/project.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool PlainName(const QString& name) {
    for (QChar c : name)
        if (c.unicode() <= 0x20 || c == u':' || c == u'"') return false;
    return !name.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const QString text = QString::fromStdU16String(units);
    try {
        const TOccurence occurence(text);
        // A plain file name and line come back unchanged through the text form.
        if (PlainName(occurence.Filename()) && occurence.Component().isEmpty()) {
            try {
                const TOccurence again(occurence.GetString());
                if (again.Filename() != occurence.Filename() || again.Line() != occurence.Line())
                    std::abort();
            } catch (const TLanguageError&) {
                std::abort();
            }
        }
    } catch (const TLanguageError&) {
        // A line field that is no number: the reader drops such lines.
    }
    return 0;
}
