#pragma once
// What the program keeps between runs in its settings file, besides the
// window's place: the clock used last, the language and the recent profiles,
// under the keys other copies of the program read.

#include "profiles/kvstore.h"

#include <QString>
#include <QStringList>

struct TAppSettings {
    // The serial number of the clock used last; empty for none.
    QString Device;
    // The two-letter identifier of the chosen language; empty when none is
    // stored yet (a first start), so the desktop's language stands.
    QString Language;
    // The recent profiles, top entry first.
    QStringList Files;
};

// Reads what `store` holds; a key that is missing or unreadable gives its
// default. Sets the store's default section.
TAppSettings ReadAppSettings(TKvStore& store);
// Writes all three into `store`, in one write of the file; the settings file
// stays silent when it cannot be written, so nothing is returned.
void WriteAppSettings(TKvStore& store, const TAppSettings& settings);
