#pragma once
// TProfileFiles: the profile side of the main window without its windows:
// the profile store and the recent list, and the rules that tie saving and
// loading to the list. The window runs the dialogs, shows the outcome and,
// after a load, shows the block and sets its changed mark.

#include "link/clockblock.h"
#include "profiles/kvstore.h"
#include "profiles/recentfiles.h"
#include "storage/result.h"

#include <functional>

class TProfileFiles {
public:
    // Writes a loaded profile's block to the clock; the failure says why.
    using TClockWrite = std::function<TStatus(const TClockBlock&)>;

    TProfileFiles() = default;

    TKvStore& Store() { return iniConfig; }
    TRecentFiles& Recent() { return Files; }
    const TRecentFiles& Recent() const { return Files; }

    // Saves `block` to `path`; the path goes to the top of the list only
    // once the file is written.
    TStatus Save(const QString& path, const TClockBlock& block);
    // Loads the profile chosen in the open dialog over `block` and writes it
    // with `write`; the path goes to the top of the list only when the load
    // succeeded. `block` takes the new values only then, so a failed load
    // leaves it as the clock and the controls still show it.
    TStatus LoadChosen(const QString& path, TClockBlock& block, const TClockWrite& write);
    // Loads the list's entry `index`, as LoadChosen; the entry stays where it
    // is. When the profile does not load, that entry leaves the list, unless
    // the file exists but could not be read: then the list stays as it is.
    TStatus LoadPicked(qsizetype index, TClockBlock& block, const TClockWrite& write);

private:
    TStatus Load(const QString& path, TClockBlock& block, const TClockWrite& write);

    TKvStore iniConfig{TKvStore::TPolicy::Profile};
    TRecentFiles Files;
};
