/*
 * Holds the single catalogue and manager, which live exactly as long as one TLocalisation, and
 * routes text requests to the manager through SetTranslator. The manager keeps a reference to the
 * catalogue, so the catalogue is made first and freed last. The translator is set once both exist
 * and cleared before either goes.
 */
#include "i18n/localisation.h"

#include "i18n/carriedlocales.h"
#include "translate/translate.h"

namespace {

std::unique_ptr<TLanguageList>& Catalogue() {
    static std::unique_ptr<TLanguageList> catalogue;
    return catalogue;
}

std::unique_ptr<TLanguageManager>& Manager() {
    static std::unique_ptr<TLanguageManager> manager;
    return manager;
}

} // namespace

TLanguageList* LanguageList() {
    return Catalogue().get();
}

TLanguageManager* LanguageManager() {
    return Manager().get();
}

TLocalisation::TLocalisation() : TLocalisation(CarriedLocales, DesktopUserLanguage) {}

TLocalisation::TLocalisation(const TLocaleSource& locales, TUserLanguageSource userLanguage,
                             const QString& projectFolder) {
    // Two TLocalisation objects must not overlap, since the second would replace objects the first
    // still serves.
    Q_ASSERT(!Catalogue() && !Manager());
    Catalogue() = std::make_unique<TLanguageList>(locales);
    Manager() =
        std::make_unique<TLanguageManager>(*Catalogue(), std::move(userLanguage), projectFolder);
    SetTranslator([](const QString& text) {
        const TLanguageManager* manager = LanguageManager();
        return manager ? manager->Get(text) : text;
    });
}

TLocalisation::~TLocalisation() {
    SetTranslator({});
    Manager().reset();
    Catalogue().reset();
}
