/*
 * Turns text into sections and lines, edits them by name and writes them out again. A lookup takes
 * two steps: FirstSection leads from the folded section name to a position in Items, and the index
 * at that same position in Indexes leads from the folded key to its line. Code that adds or
 * removes sections or lines must therefore update these indexes in the same step, or Find, Set and
 * Remove reach the wrong line.
 */
#include "profiles/kvdocument.h"

namespace {

// Keeps the first position a name was seen at.
void InsertFirst(QHash<QString, qsizetype>& index, const QString& folded, qsizetype at) {
    if (!index.contains(folded)) index.insert(folded, at);
}

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

// Splits at CR LF, CR and LF alike: files edited on other systems read the same.
template <typename F> void ForEachLine(QStringView text, F&& onLine) {
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        onLine(text.sliced(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise end an extra empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Hands over a last line that has no line break; text ending in a break yields no empty line
    // after it.
    if (start < n) onLine(text.sliced(start));
}

} // namespace

// The result is a view into `text`, so it must not outlive the characters behind it. Text of
// blanks alone gives an empty view.
QStringView KvTrimmed(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlankOrControl(text[b]))
        ++b;
    while (e > b && IsBlankOrControl(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

QString TKvDocument::Fold(QStringView name) {
    return name.toString().toCaseFolded();
}

void TKvDocument::IndexSection(qsizetype s) {
    auto& index = Indexes[s].FirstEntry;
    index.clear();
    const auto& lines = Items[s].Lines;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
        if (lines[i].IsEntry) InsertFirst(index, Fold(lines[i].Key), i);
}

TKvDocument TKvDocument::Parse(QStringView text) {
    TKvDocument doc;
    ForEachLine(text, [&doc](QStringView raw) {
        const QStringView line = KvTrimmed(raw);
        if (line.isEmpty()) return;
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = KvTrimmed(line.sliced(1, line.size() - 2)).toString();
            // The size before the push is the position the new section will get.
            InsertFirst(doc.FirstSection, Fold(name), qsizetype(doc.Items.size()));
            doc.Items.push_back({name, {}});
            doc.Indexes.emplace_back();
            return;
        }
        // Comments and text above the first section are somebody's notes:
        // kept where they stand, never read as entries.
        if (doc.Items.empty()) {
            doc.HeadLines.append(line.toString());
            return;
        }
        Line entry;
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". A line starting
        // with ";" stays a plain line even if it holds "=".
        const qsizetype eq = line.startsWith(u';') ? -1 : line.indexOf(u'=');
        if (eq < 0) {
            entry = {line.toString(), {}, false};
        } else {
            entry = {KvTrimmed(line.first(eq)).toString(),
                     KvTrimmed(line.sliced(eq + 1)).toString(), true};
            InsertFirst(doc.Indexes.back().FirstEntry, Fold(entry.Key),
                        qsizetype(doc.Items.back().Lines.size()));
        }
        doc.Items.back().Lines.push_back(std::move(entry));
    });
    return doc;
}

QString TKvDocument::ToText() const {
    QString out;
    for (const QString& line : HeadLines)
        out += line + QStringLiteral("\r\n");
    for (const auto& section : Items) {
        out += u'[' + section.Name + QStringLiteral("]\r\n");
        for (const auto& line : section.Lines) {
            out += line.Key;
            // IsEntry decides, not the value: an entry with an empty value keeps its "=", and a
            // plain line gains none.
            if (line.IsEntry) out += u'=' + line.Value;
            out += QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

const TKvDocument::Section* TKvDocument::FindSection(QStringView section) const {
    const auto it = FirstSection.constFind(Fold(section));
    return it == FirstSection.cend() ? nullptr : &Items[*it];
}

// The pointer leads into the document's own lines, so a later Set or Remove can invalidate it.
// Null means the section or key is absent, while an empty value gives a pointer to an empty
// string.
const QString* TKvDocument::Find(QStringView section, QStringView key) const {
    const auto s = FirstSection.constFind(Fold(section));
    if (s == FirstSection.cend()) return nullptr;
    const auto& index = Indexes[*s].FirstEntry;
    const auto k = index.constFind(Fold(key));
    return k == index.cend() ? nullptr : &Items[*s].Lines[*k].Value;
}

void TKvDocument::Set(const QString& section, const QString& key, const QString& value) {
    auto s = FirstSection.constFind(Fold(section));
    if (s == FirstSection.cend()) {
        s = FirstSection.insert(Fold(section), qsizetype(Items.size()));
        Items.push_back({section, {}});
        Indexes.emplace_back();
    }
    auto& lines = Items[*s].Lines;
    auto& index = Indexes[*s].FirstEntry;
    const auto k = index.constFind(Fold(key));
    if (k != index.cend()) {
        // The key keeps the spelling it already has, even if `key` differs in case.
        lines[*k].Value = value;
        return;
    }
    index.insert(Fold(key), qsizetype(lines.size()));
    lines.push_back({key, value, true});
}

// A later duplicate of the key becomes the one found afterwards. The section stays, even with no
// lines left.
bool TKvDocument::Remove(QStringView section, QStringView key) {
    const auto s = FirstSection.constFind(Fold(section));
    if (s == FirstSection.cend()) return false;
    const auto& index = Indexes[*s].FirstEntry;
    const auto k = index.constFind(Fold(key));
    if (k == index.cend()) return false;
    auto& lines = Items[*s].Lines;
    lines.erase(lines.begin() + *k);
    IndexSection(*s); // later lines moved up
    return true;
}

// Compares names and keys with their letter case and order; the indexes are left out, as they
// follow from the content.
bool TKvDocument::operator==(const TKvDocument& other) const {
    if (HeadLines != other.HeadLines || Items.size() != other.Items.size()) return false;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Name != other.Items[i].Name || Items[i].Lines != other.Items[i].Lines)
            return false;
    return true;
}
