#include "i18n/languages.h"

#include <QHash>

#include <algorithm>
#include <exception>

#include <unicode/uloc.h>

namespace {

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

bool SameTextAscii(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode())) return false;
    return true;
}

bool StartsWithAscii(QStringView text, QStringView prefix) {
    return text.size() >= prefix.size() && SameTextAscii(text.left(prefix.size()), prefix);
}

std::vector<TLocaleInfo> IcuLocales() {
    std::vector<TLocaleInfo> locales;
    const int32_t count = uloc_countAvailable();
    locales.reserve(static_cast<size_t>(count));
    QHash<QByteArray, QString> names;
    for (int32_t i = 0; i < count; ++i) {
        const char* locale = uloc_getAvailable(i);
        if (!locale) continue;
        TLocaleInfo info;
        info.LCID = uloc_getLCID(locale);
        char code[ULOC_LANG_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_getLanguage(locale, code, sizeof code, &status);
        if (U_SUCCESS(status)) info.Iso639 = QString::fromLatin1(code);
        // The English name depends on the language alone, and most languages
        // come in many regional locales: ask ICU once per language.
        const QByteArray key(code);
        auto known = names.constFind(key);
        if (known == names.constEnd()) {
            UChar name[256] = {};
            status = U_ZERO_ERROR;
            const int32_t length = uloc_getDisplayLanguage(locale, "en", name, 255, &status);
            known = names.insert(key, U_SUCCESS(status)
                                          ? QString::fromUtf16(name, std::min<int32_t>(length, 255))
                                          : QString());
        }
        info.EnglishName = *known;
        locales.push_back(std::move(info));
    }
    return locales;
}

TLanguage::TLanguage(const TLocaleInfo& locale) : FLCID(locale.LCID & 0xFFFF) {
    // Only two letters fit where the code is asked for: a three-letter code
    // leaves the language without ID, and the catalogue drops it.
    if (!locale.Iso639.isEmpty() && locale.Iso639.size() <= 2) {
        for (QChar c : locale.Iso639)
            FID += QChar(FoldAscii(c.unicode()));
    }
    FName = locale.EnglishName;
}

TLanguage::TLanguage(QString id, QString name, quint32 lcid)
    : FID(std::move(id)), FName(std::move(name)), FLCID(lcid) {}

TLanguageList::TLanguageList(const TLocaleSource& source) : FPopulated(true) {
    try {
        Populate(source);
    } catch (const std::exception&) {
        // A catalogue that could not be completed keeps what it has.
    }
}

void TLanguageList::Populate(const TLocaleSource& source) {
    if (!source) return;
    for (const TLocaleInfo& locale : source()) {
        FOwned.push_back(std::make_unique<TLanguage>(locale));
        FItems.push_back(FOwned.back().get());
    }
    for (TLanguage* language : FItems) {
        const qsizetype bracket = language->FName.indexOf(u'(');
        if (bracket >= 0) language->FName.truncate(bracket);
    }
    // Of several locales of one language the last one stays, at its place.
    for (size_t i = FItems.size() >= 2 ? FItems.size() - 1 : 0; i-- > 0;) {
        for (size_t j = FItems.size() - 1; j > i; --j) {
            if (FItems[j]->FID == FItems[i]->FID) {
                RemoveAt(i);
                break;
            }
        }
    }
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i]->FID.isEmpty()) RemoveAt(i);
}

void TLanguageList::RemoveAt(size_t index) {
    TLanguage* language = FItems[index];
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    std::erase_if(FOwned, [language](const auto& owned) { return owned.get() == language; });
}

bool TLanguageList::Contains(const TLanguage* language) const {
    return std::find(FItems.begin(), FItems.end(), language) != FItems.end();
}

void TLanguageList::Remove(const TLanguage* language) {
    std::erase(FItems, language);
}

TLanguage* TLanguageList::FindLanguage(const QString& id) const {
    for (TLanguage* language : FItems)
        if (SameTextAscii(language->FID, id)) return language;
    return nullptr;
}

TLanguage* TLanguageList::FindLanguage(const TLanguage& other) const {
    for (TLanguage* language : FItems)
        if (language->FID == other.FID) return language;
    return nullptr;
}
