#pragma once
// The recently used profiles, most recent first: the entries the main
// window's list shows and the settings file keeps.

#include <QString>
#include <QStringList>

class TRecentFiles {
public:
    // Rows the list shows when dropped down; adding a new path to a list of
    // exactly this many entries drops the oldest.
    static constexpr int DropDownCount = 10;

    const QStringList& Entries() const { return Items; }
    // Entries as the settings file holds them; not cut, not checked on disk.
    // They are also what MergeStored takes as the file's list when read.
    void SetEntries(QStringList entries) {
        Items = std::move(entries);
        Read = Items;
    }
    // Joins the list with the settings file's list as it is now, which
    // another copy of the program may have changed since this one read it.
    // The paths this list added or moved up since come first; then the
    // file's list in its order, less the paths this list dropped; a path
    // the other copy dropped stays dropped unless this list used it again.
    // The joined list is cut back to DropDownCount only where it grew past
    // it. It is then what the file holds.
    void MergeStored(const QStringList& stored);

    // Puts `path` at the top: an entry of the same text moves there,
    // otherwise the path is inserted. Letter case counts: on this system
    // living.vlx and Living.vlx are two files. Longer lists read from a
    // settings file are not cut, only a list of exactly DropDownCount.
    void Add(const QString& path);
    // The others keep their order.
    void RemoveAt(qsizetype index);
    qsizetype IndexOf(const QString& path) const;

private:
    QStringList Items;
    QStringList Read; // the file's list when last read or merged
};
