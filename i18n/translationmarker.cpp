/*
 * Searches an append-only list from the oldest record, so where two sources of a property share a
 * translation, the earlier is returned.
 */
#include "i18n/translationmarker.h"

#include <algorithm>

TTranslationMarker::TTranslationMarker(QObject* owner, QObject* obj) : QObject(owner), FObj(obj) {}

QString TTranslationMarker::FindText(const QString& prop, const QString& translatedText) const {
    for (const TTextMarker& marker : FProps)
        if (marker.Prop() == prop && marker.TranslatedText() == translatedText)
            return marker.OriginalText();
    return {};
}

void TTranslationMarker::AddText(const QString& prop, const QString& originalText,
                                 const QString& translatedText) {
    TTextMarker marker(prop, originalText, translatedText);
    // Equality takes in all three texts, so one source keeps a record per differing translation.
    if (std::find(FProps.begin(), FProps.end(), marker) == FProps.end())
        FProps.push_back(std::move(marker));
}
