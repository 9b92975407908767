#include "i18n/languages.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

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

namespace {

// The name up to a bracket: "Chinese (Simplified)" is Chinese.
void CutAtBracket(QString& name) {
    const qsizetype bracket = name.indexOf(u'(');
    if (bracket >= 0) name.truncate(bracket);
}

} // namespace

TLanguage::TLanguage(const TLocaleInfo& locale) : FLCID(locale.LCID & 0xFFFF) {
    // Only two letters fit where the code is asked for: a three-letter code
    // leaves the language without ID, and the catalogue drops it.
    if (!locale.Iso639.isEmpty() && locale.Iso639.size() <= 2) {
        for (QChar c : locale.Iso639)
            FID += QChar(FoldAscii(c.unicode()));
    }
    FName = locale.EnglishName;
    CutAtBracket(FName);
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
    // Of several locales of one language the last one stays, at its place;
    // a language without ID goes.
    QSet<QString> later;
    std::vector<bool> keep(FItems.size());
    for (size_t i = FItems.size(); i-- > 0;) {
        const QString& id = FItems[i]->ID();
        keep[i] = !id.isEmpty() && !later.contains(id);
        later.insert(id);
    }
    std::vector<TLanguage*> kept;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (keep[i]) kept.push_back(FItems[i]);
    FItems = std::move(kept);
    std::erase_if(FOwned, [this](const auto& owned) { return !Contains(owned.get()); });
}

bool TLanguageList::Contains(const TLanguage* language) const {
    return std::find(FItems.begin(), FItems.end(), language) != FItems.end();
}

void TLanguageList::Remove(const TLanguage* language) {
    std::erase(FItems, language);
}

TLanguage* TLanguageList::FindLanguage(const QString& id) const {
    for (TLanguage* language : FItems)
        if (SameTextAscii(language->ID(), id)) return language;
    return nullptr;
}

TLanguage* TLanguageList::FindLanguage(const TLanguage& other) const {
    for (TLanguage* language : FItems)
        if (language->ID() == other.ID()) return language;
    return nullptr;
}
