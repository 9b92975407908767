#include "profiles/recentfiles.h"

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
