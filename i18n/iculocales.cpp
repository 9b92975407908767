#include "i18n/iculocales.h"

#include <QSet>

#include <algorithm>

#include <unicode/uloc.h>

QByteArray LanguageOfLocaleId(const char* locale) {
    // ICU's available locale IDs are canonical: the language comes first,
    // then "_" and the script, region or variant.
    const char* end = locale;
    while (*end && *end != '_' && *end != '-' && *end != '@')
        ++end;
    return QByteArray(locale, end - locale);
}

std::vector<TLocaleInfo> IcuLocales() {
    // The catalogue keeps, of the locales of one language, the last one, at
    // its place; only those are asked for their identifier and name.
    const int32_t count = uloc_countAvailable();
    std::vector<const char*> last;
    QSet<QByteArray> seen;
    for (int32_t i = count; i-- > 0;) {
        const char* locale = uloc_getAvailable(i);
        if (!locale) continue;
        const QByteArray language = LanguageOfLocaleId(locale);
        if (seen.contains(language)) continue;
        seen.insert(language);
        last.push_back(locale);
    }
    std::vector<TLocaleInfo> locales;
    locales.reserve(last.size());
    for (auto it = last.rbegin(); it != last.rend(); ++it) {
        TLocaleInfo info;
        info.LCID = uloc_getLCID(*it);
        info.Iso639 = QString::fromLatin1(LanguageOfLocaleId(*it));
        UChar name[256] = {};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayLanguage(*it, "en", name, 255, &status);
        if (U_SUCCESS(status)) info.EnglishName = QString::fromUtf16(name, std::min(length, 255));
        locales.push_back(std::move(info));
    }
    return locales;
}
