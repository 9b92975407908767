#pragma once
// The content of one key-value file held in memory: sections in file order,
// each with its lines in file order. Names are matched without regard to
// letter case; when a name occurs twice the first occurrence is the one found,
// the later ones are kept and written back unchanged.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TKvDocument {
public:
    struct Line {
        QString Key;   // for a line without "=": the whole (trimmed) line
        QString Value; // empty for a line without "="
        bool IsEntry = true;
        bool operator==(const Line&) const = default;
    };
    struct Section {
        QString Name;
        std::vector<Line> Lines;
    };

    // Parses a whole file's text. Never fails: text that is no entry, a
    // comment among them, is kept as a plain line, and so are the lines above
    // the first section; only empty lines are dropped.
    static TKvDocument Parse(QStringView text);
    // The file's text: CR LF after every line, an empty line after every section.
    QString ToText() const;

    // The value of the first entry `key` in the first section `section`.
    const QString* Find(QStringView section, QStringView key) const;
    const Section* FindSection(QStringView section) const;
    // Replaces the value in place, or appends the entry to its section, or
    // appends the section with the entry to the document.
    void Set(const QString& section, const QString& key, const QString& value);
    // Removes the first entry `key`; false when there was none.
    bool Remove(QStringView section, QStringView key);

    const std::vector<Section>& Sections() const { return Items; }
    // The lines above the first section, which no key can reach.
    const QStringList& Head() const { return HeadLines; }
    bool IsEmpty() const { return HeadLines.isEmpty() && Items.empty(); }
    bool operator==(const TKvDocument& other) const;

private:
    struct Index {
        QHash<QString, qsizetype> FirstEntry; // folded key -> line
    };
    static QString Fold(QStringView name);
    void IndexSection(qsizetype s);

    QStringList HeadLines;
    std::vector<Section> Items;
    std::vector<Index> Indexes;             // parallel to Items
    QHash<QString, qsizetype> FirstSection; // folded name -> section
};

// Trims blanks and control characters (every code up to U+0020) at both ends.
QStringView KvTrimmed(QStringView text);
