/*
 * Reads and writes translation projects as sectioned UTF-16 text, low byte first, and keeps their
 * entries, occurrences and translations in memory. TProject::Read passes the bytes to a TReader,
 * which cuts them into lines, lets the current section decide what a line means and at the end
 * gives every entry a translation for every project language. Save writes the sections back
 * through WriteLine. Languages are held as plain pointers into the catalogue, so the catalogue
 * must outlive the projects.
 */
#include "i18n/project.h"

#include <algorithm>

namespace {

// Tabs, line ends and NUL count as blank along with the space; a no-break space (0xA0) does not.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// Trimming of spaces and control characters, as the format means it.
QStringView TrimBlank(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Splits an occurrence into fields: a colon or a run of blanks ends a field,
// a field in double quotes may hold both, and a colon at the very end adds
// an empty field.
QStringList SplitOccurence(QStringView text) {
    // A NUL ends the text, whatever follows it.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    QStringList fields;
    qsizetype p = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    // The line "my file.pas":12:Form1 gives the three fields my file.pas, 12 and Form1. Two colons
    // in a row give an empty field between them, because the unquoted branch then takes nothing
    // before it meets the second colon.
    while (p < n) {
        QString field;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    // A doubled quote inside quotes stands for one quote character, so "a""b"
                    // gives a"b. Without a closing quote the field runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == u'"') {
                        field += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && !IsBlank(text[p]) && text[p] != u':')
                ++p;
            field = text.mid(start, p - start).toString();
        }
        fields.append(field);
        skipBlanks();
        if (p < n && text[p] == u':') {
            // The loop ends after this colon and would not add the field itself: a.pas:12: gives
            // a.pas, 12 and an empty third field.
            if (p + 1 == n) fields.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return fields;
}

const QByteArray& LineEnd() {
    // CR and LF as two-byte units. The length is passed because the literal holds zero bytes, at
    // which a length taken from the string would stop.
    static const QByteArray crlf("\r\0\n\0", 4);
    return crlf;
}

} // namespace

// The ELF hash over UTF-16 units: the top four bits are folded into the lower ones and cleared
// after each character, so the result stays below 2^28. "ab" gives 0x61 * 16 + 0x62 = 0x672.
// TLanguageManager::Get compares its own result with the entries' stored hashes, so both sides
// must use this function; Save does not write the hash.
quint32 TextHash(QStringView text) {
    quint32 h = 0;
    for (QChar c : text) {
        h = (h << 4) + c.unicode();
        const quint32 g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Names and translations may hold line breaks, which would otherwise split their line in the saved
// text.
QString EscapeText(QString text) {
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

QString UnescapeText(QString text) {
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

qsizetype StreamPos(const QByteArray& data, const QByteArray& pattern, qsizetype from) {
    // A start equal to the size is allowed and simply finds nothing, as happens after the last
    // line.
    if (from < 0 || from > data.size()) return -1;
    return data.indexOf(pattern, from);
}

QString ReadStreamText(const QByteArray& data, qsizetype offset, qsizetype count) {
    if (offset < 0 || count <= 0 || offset >= data.size()) return {};
    // The count comes in bytes and becomes a number of units, cut to what the data holds. An odd
    // last byte is dropped: 5 bytes give 2 units.
    count = std::min(count, data.size() - offset) / 2;
    const char* bytes = data.constData() + offset;
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Where char is signed, a byte above 0x7F would be extended with ones and spoil the high
        // half; the casts to uchar prevent that. Putting the unit together by shifts makes the
        // result independent of the machine's byte order.
        const char16_t unit = static_cast<char16_t>(static_cast<uchar>(bytes[2 * i]) |
                                                    static_cast<uchar>(bytes[2 * i + 1]) << 8);
        if (unit == 0) break;
        text += QChar(unit);
    }
    return text;
}

void WriteLine(const QString& text, QByteArray& stream) {
    // Two bytes for each character and four for the line end: 5 characters need (5 + 2) * 2 = 14
    // bytes.
    stream.reserve(stream.size() + (text.size() + 2) * 2);
    for (QChar c : text) {
        stream.append(static_cast<char>(c.unicode() & 0xFF));
        stream.append(static_cast<char>(c.unicode() >> 8));
    }
    stream.append(LineEnd());
}

// ---------------------------------------------------------------------------

TOccurence::TOccurence(QString filename, quint32 line, QString component)
    : FFilename(std::move(filename)), FLine(line), FComponent(std::move(component)) {}

// With fewer than two or more than three fields the members keep their defaults and nothing is
// thrown. A line number that is not decimal or does not fit throws before any member is set;
// TReader catches that and drops the occurrence.
TOccurence::TOccurence(const QString& text) {
    const QStringList fields = SplitOccurence(text);
    if (fields.size() != 2 && fields.size() != 3) return;
    bool ok = false;
    const uint line = fields[1].toUInt(&ok, 10);
    if (!ok) throw TLanguageError("Invalid line number of an occurence");
    FFilename = fields[0];
    FLine = static_cast<quint32>(line);
    if (fields.size() == 3) FComponent = fields[2];
}

std::unique_ptr<TOccurence> TOccurence::Clone() const {
    return std::make_unique<TOccurence>(FFilename, FLine, FComponent);
}

QString TOccurence::GetString() const {
    QString text = FFilename + u':' + QString::number(FLine);
    // An empty component is left out together with its colon, giving a.pas:12.
    if (!FComponent.isEmpty()) text += u':' + FComponent;
    return text;
}

QString TOccurenceList::GetText() const {
    QString text;
    for (const auto& occurence : FItems)
        text += occurence->GetString() + QStringLiteral("\r\n");
    // Takes off the line break after the last occurrence.
    return TrimBlank(text).toString();
}

bool TOccurenceList::ContainsFile(const QString& filename) const {
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& occurence) {
        return SameTextAscii(occurence->Filename(), filename);
    });
}

bool TOccurenceList::ContainsFileFrom(const QStringList& files) const {
    return std::any_of(files.begin(), files.end(),
                       [this](const QString& file) { return ContainsFile(file); });
}

// ---------------------------------------------------------------------------

TEntry::TEntry(QString name, TProject* project)
    : FProject(project), FHash(TextHash(name)), FName(std::move(name)) {}

// Occurrences and translations are copied as new objects, while the languages stay shared. The
// copy belongs to the project passed in, which may differ from the source's.
TEntry::TEntry(const TEntry& from, TProject* project) : TEntry(from.FName, project) {
    SetOccurences(from);
    for (const auto& translation : from.FTranslations)
        FTranslations.push_back(
            std::make_unique<TTranslation>(translation->Language(), translation->Translation()));
}

// Takes over the name and occurrences but none of the texts: each language of the list starts with
// an empty translation.
TEntry::TEntry(const TEntry& from, const TLanguageList& languages, TProject* project)
    : TEntry(from.FName, project) {
    SetOccurences(from);
    for (TLanguage* language : languages)
        FTranslations.push_back(std::make_unique<TTranslation>(language, QString()));
}

TEntry::TEntry(QString name, const QString& occurenceLine, TProject* project)
    : TEntry(std::move(name), project) {
    FOccurences.Add(std::make_unique<TOccurence>(occurenceLine));
}

void TEntry::SetOccurences(const TEntry& from) {
    FOccurences.Clear();
    for (int i = 0; i < from.FOccurences.Count(); ++i)
        FOccurences.Add(from.FOccurences[i]->Clone());
}

void TEntry::UpdateFrom(const TEntry& entry) {
    FName = entry.FName;
    SetOccurences(entry);
}

// Compares addresses, not IDs. This works because projects take their languages from the
// catalogue, where a language is one object; a language object from elsewhere would not be found,
// even with the same ID.
TTranslation* TEntry::TranslationOf(const TLanguage* language) const {
    for (const auto& translation : FTranslations)
        if (translation->Language() == language) return translation.get();
    return nullptr;
}

// A translation counts when it is neither blank nor equal to the entry's name. The primary
// language is exempt, as its text may well be the name itself. An entry without a project is never
// complete; one with a project but no translations is.
bool TEntry::IsFullyTranslated() const {
    if (!FProject) return false;
    return std::all_of(FTranslations.begin(), FTranslations.end(), [this](const auto& t) {
        const bool translated = !TrimBlank(t->Translation()).isEmpty() && t->Translation() != FName;
        return translated || t->Language() == FProject->PrimaryLanguage();
    });
}

// ---------------------------------------------------------------------------

TProject::TProject(QString name, const TLanguageList* languages) : FName(std::move(name)) {
    if (languages)
        for (TLanguage* language : *languages)
            FLanguages.Append(language);
}

void TProject::SetChanged(bool) {
    FChanged = true;
    if (OnChanged) OnChanged(*this);
}

void TProject::AddLanguage(TLanguage* language) {
    if (!FLanguages.Contains(language)) {
        FLanguages.Append(language);
        // Existing entries get an empty translation, which keeps the rule set up by
        // TReader::Finish that each entry covers all project languages. A language already present
        // adds nothing, though the project still counts as changed.
        for (auto& entry : FEntries)
            entry->Translations().push_back(std::make_unique<TTranslation>(language, QString()));
    }
    FChanged = true;
}

// The texts in this language are lost with their translations; the language object itself
// survives, as the catalogue owns it.
void TProject::RemoveLanguage(TLanguage* language) {
    for (auto& entry : FEntries)
        std::erase_if(entry->Translations(),
                      [language](const auto& t) { return t->Language() == language; });
    FLanguages.Remove(language);
    FChanged = true;
}

// Without saveMeta the options, both ignore lists and the occurrences are left out, while names,
// languages and translations are written in either case.
void TProject::Save(QByteArray& stream, bool saveMeta) {
    // A project without primary language is written with an empty one; reading
    // it back then fails, as it should.
    WriteLine(QStringLiteral("[settings]"), stream);
    // TReader passes over this line without checking it.
    WriteLine(QStringLiteral("version=1"), stream);
    WriteLine(QStringLiteral("name=") + FName, stream);
    WriteLine(QStringLiteral("primarylanguage=") +
                  (FPrimaryLanguage ? FPrimaryLanguage->ID() : QString()),
              stream);
    WriteLine(QString(), stream);
    if (saveMeta) {
        WriteLine(QStringLiteral("[options]"), stream);
        if (!FImportDir.isEmpty()) WriteLine(QStringLiteral("importdir=") + FImportDir, stream);
        WriteLine(QStringLiteral("importopts=") + QString::number(FImportOpts), stream);
        WriteLine(QString(), stream);
        if (!FIgnoreStrings.isEmpty()) {
            WriteLine(QStringLiteral("[ignorestrings]"), stream);
            // Ignored texts can contain line breaks and are escaped, unlike the file names below;
            // the reader unescapes just the former.
            for (const QString& text : FIgnoreStrings)
                WriteLine(QStringLiteral("name=") + EscapeText(text), stream);
            WriteLine(QString(), stream);
        }
        if (!FIgnoreFiles.isEmpty()) {
            WriteLine(QStringLiteral("[ignorefiles]"), stream);
            for (const QString& file : FIgnoreFiles)
                WriteLine(QStringLiteral("name=") + file, stream);
            WriteLine(QString(), stream);
        }
    }
    // Stands before the entries so that a reader going once through the text knows the languages
    // and their order before the first translation.
    WriteLine(QStringLiteral("[languages]"), stream);
    for (TLanguage* language : FLanguages)
        WriteLine(QStringLiteral("id=") + language->ID(), stream);
    WriteLine(QString(), stream);
    WriteLine(QStringLiteral("[entries]"), stream);
    for (const auto& entry : FEntries) {
        WriteLine(QStringLiteral("text_id=") + EscapeText(entry->Name()), stream);
        if (saveMeta)
            for (int i = 0; i < entry->Occurences().Count(); ++i)
                WriteLine(QStringLiteral("occurence=") + entry->Occurences()[i]->GetString(),
                          stream);
        for (const auto& t : entry->Translations())
            WriteLine(QStringLiteral("text_") + t->Language()->ID() + u'=' +
                          EscapeText(t->Translation()),
                      stream);
        WriteLine(QString(), stream);
    }
    FChanged = false;
}

// ---------------------------------------------------------------------------

// One pass over the lines of a project text, section by section.
class TProject::TReader {
public:
    TReader(TProject& project, const TLanguageList& catalogue)
        : FProject(project), FCatalogue(catalogue) {}

    // A line counts only when its line end is found, so text after the last one is not read. Empty
    // lines are skipped and do not end a section or an entry.
    void Read(const QByteArray& text) {
        qsizetype pos = 0;
        for (;;) {
            const qsizetype end = StreamPos(text, LineEnd(), pos);
            if (end < 0) break;
            const QString line = ReadStreamText(text, pos, end - pos);
            // Steps over the four bytes of LineEnd.
            pos = end + 4;
            if (!line.isEmpty()) ReadLine(line);
        }
        Finish();
    }

private:
    enum class Section { None, Settings, Options, IgnoreStrings, IgnoreFiles, Languages, Entries };

    static QString Rest(const QString& line, QStringView key) { return line.mid(key.size()); }

    // Tried on each line before the section's own rules, so sections may come in any order. The
    // whole line must match: an unknown header such as "[extra]" leaves the current section in
    // force.
    bool ReadHeader(const QString& line) {
        static const std::pair<QStringView, Section> headers[] = {
            {u"[settings]", Section::Settings},           {u"[options]", Section::Options},
            {u"[ignorestrings]", Section::IgnoreStrings}, {u"[ignorefiles]", Section::IgnoreFiles},
            {u"[languages]", Section::Languages},         {u"[entries]", Section::Entries},
        };
        for (const auto& [header, section] : headers) {
            if (SameTextAscii(line, header)) {
                FSection = section;
                return true;
            }
        }
        return false;
    }

    void ReadLine(const QString& line) {
        if (ReadHeader(line)) return;
        switch (FSection) {
        case Section::None:
            break;
        // The key "primarylanguage=" has 16 characters, so the code starts at index 16. Only the
        // code is kept here, because the project's languages are usually read later; Finish looks
        // it up.
        case Section::Settings:
            if (StartsWithAscii(line, u"name="))
                FProject.FName = Rest(line, u"name=");
            else if (StartsWithAscii(line, u"primarylanguage="))
                FPrimary = line.mid(16, 2);
            break;
        case Section::Options:
            if (StartsWithAscii(line, u"importdir=")) {
                FProject.FImportDir = Rest(line, u"importdir=");
            } else if (StartsWithAscii(line, u"importopts=")) {
                // The key has 11 characters, so index 11 holds the value, a single digit:
                // "importopts=3" gives 3, and a missing or other character gives 0.
                const QChar digit = line.size() > 11 ? line[11] : QChar();
                FProject.FImportOpts = digit >= u'0' && digit <= u'9' ? digit.unicode() - u'0' : 0;
            }
            break;
        case Section::IgnoreStrings:
            // A blank name is skipped, but one that is kept is stored with its outer blanks.
            if (StartsWithAscii(line, u"name=") && !TrimBlank(Rest(line, u"name=")).isEmpty())
                FProject.FIgnoreStrings.append(UnescapeText(Rest(line, u"name=")));
            break;
        case Section::IgnoreFiles:
            if (StartsWithAscii(line, u"name=") && !TrimBlank(Rest(line, u"name=")).isEmpty())
                FProject.FIgnoreFiles.append(Rest(line, u"name="));
            break;
        case Section::Languages:
            if (StartsWithAscii(line, u"id=")) ReadLanguage(Rest(line, u"id="));
            break;
        case Section::Entries:
            ReadEntryLine(line);
            break;
        }
    }

    // The comparison is exact, so "DE" does not find "de". An ID the catalogue lacks is passed
    // over without error, and ReadTranslation drops its texts as well.
    void ReadLanguage(const QString& id) {
        if (id.size() != 2) return;
        for (TLanguage* language : FCatalogue) {
            if (language->ID() == id) {
                FProject.FLanguages.Append(language);
                return;
            }
        }
    }

    void ReadEntryLine(const QString& line) {
        // Has to be tested before "text_", whose prefix also fits this line; otherwise entry names
        // would be taken for translations.
        if (StartsWithAscii(line, u"text_id=")) {
            NewEntry(UnescapeText(Rest(line, u"text_id=")));
        } else if (StartsWithAscii(line, u"occurence=") || StartsWithAscii(line, u"occurance=")) {
            if (!FCurrent) return;
            try {
                // Both accepted spellings of the key are ten characters long, so one offset serves
                // them.
                FCurrent->Occurences().Add(std::make_unique<TOccurence>(line.mid(10)));
            } catch (const TLanguageError&) {
                // An occurrence that cannot be parsed is meta data only: dropped.
            }
        } else if (StartsWithAscii(line, u"text_")) {
            ReadTranslation(line);
        }
    }

    void NewEntry(QString name) {
        auto& entries = FProject.FEntries;
        // An entry that received no translation is discarded once the next one begins. FCurrent is
        // the last entry, so pop_back frees the right one; the pointer dangles until it is set
        // again below.
        if (FCurrent && FCurrent->Translations().empty()) entries.pop_back();
        entries.push_back(std::make_unique<TEntry>(std::move(name), &FProject));
        FCurrent = entries.back().get();
    }

    void ReadTranslation(const QString& line) {
        if (!FCurrent) return;
        // In "text_de=Hallo" the code stands at index 5 and the text begins at index 8, giving
        // "de" and "Hallo".
        const QString id = line.mid(5, 2);
        TLanguage* language = nullptr;
        for (TLanguage* candidate : FProject.FLanguages) {
            if (candidate->ID() == id) {
                language = candidate;
                break;
            }
        }
        // A language missing from the languages section joins the project at its first
        // translation. Entries read before that have no text for it until Finish adds an empty
        // one.
        if (!language) {
            for (TLanguage* candidate : FCatalogue) {
                if (candidate->ID() == id) {
                    language = candidate;
                    FProject.FLanguages.Append(language);
                    break;
                }
            }
        }
        if (!language) return;
        FCurrent->Translations().push_back(
            std::make_unique<TTranslation>(language, UnescapeText(line.mid(8))));
    }

    void Finish() {
        // The primary language must be one of the project's own languages; being in the catalogue
        // is not enough.
        if (FPrimary.size() == 2) {
            for (TLanguage* language : FProject.FLanguages) {
                if (language->ID() == FPrimary) {
                    FProject.FPrimaryLanguage = language;
                    break;
                }
            }
        }
        // Thrown out of TProject::Read, so the caller gets no project at all.
        if (!FProject.FPrimaryLanguage) throw TLanguageError("No primary language could be found");
        // Must run after all lines are read, because any entry may still have added a language.
        for (TLanguage* language : FProject.FLanguages)
            for (auto& entry : FProject.FEntries)
                if (!entry->TranslationOf(language))
                    entry->Translations().push_back(
                        std::make_unique<TTranslation>(language, QString()));
    }

    TProject& FProject;
    const TLanguageList& FCatalogue;
    Section FSection = Section::None;
    // The entry that occurrence and translation lines belong to, owned by the project. It is null
    // before the first "text_id=" line, and such lines are ignored until then.
    TEntry* FCurrent = nullptr;
    QString FPrimary;
};

std::unique_ptr<TProject> TProject::Read(const QByteArray& text, const TLanguageList& catalogue) {
    // If the reader throws, this pointer frees the partly filled project.
    auto project = std::make_unique<TProject>(QString());
    project->FFileType = ftProject;
    TReader(*project, catalogue).Read(text);
    return project;
}
