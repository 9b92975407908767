/*
 * Texts pass through one replaceable, process-wide function, falling back to the original text.
 */
#include "translate/translate.h"

namespace {
std::function<QString(const QString&)>& Translator() {
    // Built on first use, so it is ready even during static initialisation.
    static std::function<QString(const QString&)> translator;
    return translator;
}
} // namespace

QString TranslateText(const QString& text) {
    if (!Translator()) return text;
    const QString translated = Translator()(text);
    return translated.isEmpty() ? text : translated;
}

void SetTranslator(std::function<QString(const QString&)> translator) {
    Translator() = std::move(translator);
}
