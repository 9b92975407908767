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
    void SetEntries(QStringList entries) { Items = std::move(entries); }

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
};
