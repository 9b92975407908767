/*
 * Converts a constant table compiled into the program to TLocaleInfo entries, in table order, anew
 * on each call.
 */
#include "i18n/carriedlocales.h"

#include <iterator>

namespace {

// Plain pointers let the table be constexpr, which QString members would prevent.
struct TCarriedLocale {
    quint32 LCID;
    const char* Iso639;
    const char16_t* EnglishName;
};

constexpr TCarriedLocale Carried[] = {
#include "carriedlocales.inc"
};

} // namespace

std::vector<TLocaleInfo> CarriedLocales() {
    std::vector<TLocaleInfo> locales;
    locales.reserve(std::size(Carried));
    for (const TCarriedLocale& locale : Carried)
        locales.push_back({locale.LCID, QString::fromLatin1(locale.Iso639),
                           QString::fromUtf16(locale.EnglishName)});
    return locales;
}
