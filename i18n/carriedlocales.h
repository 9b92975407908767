#pragma once
// The language catalogue the program carries: ICU's languages, taken from
// ICU when the program was built (i18n/makecatalogue.cpp). The same list as
// IcuLocales() gives at run time, without loading ICU's locale data at every
// start for the two languages the window shows.

#include "i18n/languages.h"

#include <vector>

std::vector<TLocaleInfo> CarriedLocales();
