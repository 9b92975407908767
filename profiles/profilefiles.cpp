#include "profiles/profilefiles.h"

#include "profiles/profile.h"

TStatus TProfileFiles::Save(const QString& path, const Teep& eep, int sent) {
    const TStatus s = Profile::Save(iniConfig, path, eep, sent);
    if (s) Files.Add(path);
    return s;
}

TStatus TProfileFiles::LoadChosen(const QString& path, Teep& eep, TComHid& hid, int sent) {
    const TStatus s = Profile::LoadIntoClock(iniConfig, path, eep, hid, sent);
    if (s) Files.Add(path);
    return s;
}

TStatus TProfileFiles::LoadPicked(qsizetype index, Teep& eep, TComHid& hid, int sent) {
    if (index < 0 || index >= Files.Entries().size()) return TError{"No such list entry"};
    const TStatus s = Profile::LoadIntoClock(iniConfig, Files.Entries()[index], eep, hid, sent);
    if (!s && s.Error().Kind != TError::TKind::FileAccess) Files.RemoveAt(index);
    return s;
}
