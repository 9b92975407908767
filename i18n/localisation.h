#pragma once
// The program's one language catalogue and one language manager. main() makes
// a TLocalisation before the first window and keeps it to the end; while it
// lives, TranslateText answers through the manager.

#include "i18n/languagemanager.h"

#include <memory>

// The catalogue and the manager, or null outside a TLocalisation's life.
TLanguageList* LanguageList();
TLanguageManager* LanguageManager();

class TLocalisation {
public:
    // The catalogue and the projects carried in the program, the desktop's
    // interface language.
    TLocalisation();
    // Injected sources, for tests and tools.
    TLocalisation(const TLocaleSource& locales, TUserLanguageSource userLanguage,
                  const QString& projectFolder = QString::fromLatin1(kProjectFolder));
    // Frees the manager first, then the catalogue its projects refer to.
    ~TLocalisation();

    TLocalisation(const TLocalisation&) = delete;
    TLocalisation& operator=(const TLocalisation&) = delete;
};
