#pragma once
// The languages as ICU knows them on this system, asked at run time. The
// program itself uses the copy made from these when it was built
// (i18n/carriedlocales.h); the build and the tests use these.

#include "i18n/languages.h"

#include <QByteArray>
#include <vector>

// The locales that ICU knows, in ICU's order, the last one of each language
// only (the one the catalogue keeps), with its identifier and English name.
// Independent of the glibc locales installed, so English and German are
// there on a minimal system.
std::vector<TLocaleInfo> IcuLocales();
// The language part of an ICU locale ID ("de" of "de_AT").
QByteArray LanguageOfLocaleId(const char* locale);
