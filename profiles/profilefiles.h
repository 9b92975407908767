#pragma once
// TProfileFiles: the profile side of the main window without its windows:
// the profile store and the recent list, and the rules that tie saving and
// loading to the list. The window runs the dialogs, shows the outcome and,
// after a load, shows the block and sets its changed mark.

#include "link/clockproto.h"
#include "profiles/kvstore.h"
#include "profiles/recentfiles.h"
#include "storage/result.h"

class TProfileFiles {
public:
    TProfileFiles() = default;

    TKvStore& Store() { return iniConfig; }
    TRecentFiles& Recent() { return Files; }
    const TRecentFiles& Recent() const { return Files; }

    // Saves `eep` to `path`; the path goes to the top of the list only once
    // the file is written.
    // `sent`: the bytes of the block the clock sent (Profile, TBlockRead::Sent).
    TStatus Save(const QString& path, const Teep& eep, int sent = sizeof(Teep));
    // Loads the profile chosen in the open dialog; the path goes to the top of
    // the list only when the load succeeded.
    TStatus LoadChosen(const QString& path, Teep& eep, TComHid& hid, int sent = sizeof(Teep));
    // Loads the list's entry `index`; the entry stays where it is. When the
    // profile does not load, that entry leaves the list, unless the file
    // exists but could not be read: then the list stays as it is.
    TStatus LoadPicked(qsizetype index, Teep& eep, TComHid& hid, int sent = sizeof(Teep));

private:
    TKvStore iniConfig{TKvStore::TPolicy::Profile};
    TRecentFiles Files;
};
