#pragma once
// Every text the program builds at run time for the user passes through
// TranslateText. Until a language is chosen it gives the text back unchanged.

#include <QString>
#include <functional>

// `text` in the current language; `text` itself when there is no translator,
// no entry for it, or only an empty translation.
QString TranslateText(const QString& text);

// TLocalisation (i18n/localisation.h) installs the language manager here for
// its lifetime; tests of other windows may install a stand-in. An empty
// function removes it.
void SetTranslator(std::function<QString(const QString&)> translator);
