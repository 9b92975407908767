#include "profiles/recentfiles.h"

#include <algorithm>

qsizetype TRecentFiles::IndexOf(const QString& path) const {
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (Items[i] == path) return i;
    return -1;
}

void TRecentFiles::Add(const QString& path) {
    if (const qsizetype i = IndexOf(path); i >= 0) {
        Items.move(i, 0);
        return;
    }
    if (Items.size() == DropDownCount) Items.removeLast();
    Items.prepend(path);
}

void TRecentFiles::RemoveAt(qsizetype index) {
    if (index >= 0 && index < Items.size()) Items.removeAt(index);
}

void TRecentFiles::MergeStored(const QStringList& stored) {
    // The entries since the last read are at the top, in the order of use;
    // below them the rest of the list read, in its order, less removals.
    // Find where that untouched part starts: the longest tail of this list
    // that keeps the order of the list read.
    qsizetype untouched = Items.size();
    for (qsizetype r = Read.size(); untouched > 0;) {
        const QString& item = Items[untouched - 1];
        qsizetype at = r - 1;
        while (at >= 0 && Read[at] != item)
            --at;
        if (at < 0) break;
        r = at;
        --untouched;
    }
    QStringList merged = Items.first(untouched);
    const QStringList kept = Items.sliced(untouched);
    // Below them the file's list in its order: the paths the other copy
    // added, and the untouched ones it still holds.
    for (const QString& path : stored)
        if (!merged.contains(path) && (!Read.contains(path) || kept.contains(path)))
            merged.append(path);
    const qsizetype limit = std::max<qsizetype>({DropDownCount, Items.size(), stored.size()});
    if (merged.size() > limit) merged.resize(limit);
    Items = merged;
    Read = merged;
}
