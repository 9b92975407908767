/*
 * Ties saving and loading profiles to the recent list. Load reads the file into a separate block,
 * writes that to the clock and only then replaces the caller's block; LoadChosen and LoadPicked
 * decide from its status whether the path is added or removed.
 */
#include "profiles/profilefiles.h"

#include "profiles/profile.h"

TStatus TProfileFiles::Save(const QString& path, const TClockBlock& block) {
    const TStatus s = Profile::Save(iniConfig, path, block);
    if (s) Files.Add(path);
    return s;
}

TStatus TProfileFiles::Load(const QString& path, TClockBlock& block, const TClockWrite& write) {
    const TResult<TClockBlock> loaded = Profile::ReadFile(iniConfig, path, block);
    if (!loaded) return loaded.Status();
    if (const TStatus s = write(loaded.Value()); !s) return s;
    block = loaded.Value();
    return {};
}

TStatus TProfileFiles::LoadChosen(const QString& path, TClockBlock& block,
                                  const TClockWrite& write) {
    const TStatus s = Load(path, block, write);
    if (s) Files.Add(path);
    return s;
}

TStatus TProfileFiles::LoadPicked(qsizetype index, TClockBlock& block, const TClockWrite& write) {
    if (index < 0 || index >= Files.Entries().size()) return TError{"No such list entry"};
    const TStatus s = Load(Files.Entries()[index], block, write);
    // Removal waits until Load has returned, because its path refers to the string inside the
    // list.
    if (!s && s.Error().Kind != TError::TKind::FileAccess) Files.RemoveAt(index);
    return s;
}
