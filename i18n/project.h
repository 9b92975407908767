#pragma once
// Translation projects: for every user-interface text, its translations into
// the project's languages. Read from and written as UTF-16LE text with CR LF
// line ends; the program carries one project as a resource.

#include "i18n/languages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Every failure of the localisation carries its message to the caller this way.
class TLanguageError : public std::runtime_error {
public:
    explicit TLanguageError(const char* message) : std::runtime_error(message) {}
};

enum TFileTypes { ftProject, ftExe, ftRes, ftUnknown };

// ELF hash over UTF-16 code units; entries are found by it.
quint32 TextHash(QStringView text);
QString EscapeText(QString text);
QString UnescapeText(QString text);

// Byte offset of `pattern` in `data` at or after `from`, or -1; any offset
// counts, odd ones included.
qsizetype StreamPos(const QByteArray& data, const QByteArray& pattern, qsizetype from);
// `count` bytes at `offset` as UTF-16LE, ending at the first U+0000.
QString ReadStreamText(const QByteArray& data, qsizetype offset, qsizetype count);
// `text` and CR LF as UTF-16LE, appended.
void WriteLine(const QString& text, QByteArray& stream);

class TOccurence {
public:
    TOccurence(QString filename, quint32 line, QString component);
    // Parses "file:line[:component]"; throws TLanguageError when the line
    // field is no integer. Any other number of fields gives an empty occurrence.
    explicit TOccurence(const QString& text);

    std::unique_ptr<TOccurence> Clone() const;
    QString GetString() const;

    const QString& Filename() const { return FFilename; }
    quint32 Line() const { return FLine; }
    const QString& Component() const { return FComponent; }

private:
    QString FFilename;
    quint32 FLine = 0;
    QString FComponent;
};

class TOccurenceList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TOccurence* operator[](int index) const { return FItems[static_cast<size_t>(index)].get(); }
    void Add(std::unique_ptr<TOccurence> occurence) { FItems.push_back(std::move(occurence)); }
    void Clear() { FItems.clear(); }
    // One "file:line[:component]" per line, trimmed at both ends.
    QString GetText() const;
    bool ContainsFile(const QString& filename) const;
    bool ContainsFileFrom(const QStringList& files) const;

private:
    std::vector<std::unique_ptr<TOccurence>> FItems;
};

class TTranslation {
public:
    TTranslation(TLanguage* language, QString translation)
        : FLanguage(language), FTranslation(std::move(translation)) {}
    TLanguage* Language() const { return FLanguage; }
    const QString& Translation() const { return FTranslation; }
    void SetTranslation(QString translation) { FTranslation = std::move(translation); }

private:
    TLanguage* FLanguage;
    QString FTranslation;
};

using TTranslationList = std::vector<std::unique_ptr<TTranslation>>;

class TProject;

class TEntry {
public:
    TEntry(QString name, TProject* project);
    // A copy with the other entry's occurrences and translations.
    TEntry(const TEntry& from, TProject* project);
    // The other entry's name and occurrences, an empty translation per language.
    TEntry(const TEntry& from, const TLanguageList& languages, TProject* project);
    TEntry(QString name, const QString& occurenceLine, TProject* project);

    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;

    void SetOccurences(const TEntry& from);
    // Takes the other entry's name and occurrences; the hash stays as made.
    void UpdateFrom(const TEntry& entry);
    bool IsFullyTranslated() const;

    TProject* Project() const { return FProject; }
    quint32 Hash() const { return FHash; }
    const QString& Name() const { return FName; }
    TOccurenceList& Occurences() { return FOccurences; }
    const TOccurenceList& Occurences() const { return FOccurences; }
    TTranslationList& Translations() { return FTranslations; }
    const TTranslationList& Translations() const { return FTranslations; }
    // The entry's first translation into exactly this language object.
    TTranslation* TranslationOf(const TLanguage* language) const;

private:
    TProject* FProject;
    TOccurenceList FOccurences;
    quint32 FHash;
    QString FName;
    TTranslationList FTranslations;
};

using TEntryList = std::vector<std::unique_ptr<TEntry>>;

class TProject {
public:
    // An empty project over the given languages (none without a list).
    explicit TProject(QString name, const TLanguageList* languages = nullptr);
    // Reads a project text; languages come from `catalogue`. Throws
    // TLanguageError; no partly read project remains.
    static std::unique_ptr<TProject> Read(const QByteArray& text, const TLanguageList& catalogue);

    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Appends the project text; meta data are the import options, the ignore
    // lists and the occurrences. Afterwards the project counts as not changed.
    void Save(QByteArray& stream, bool saveMeta);
    void AddLanguage(TLanguage* language);
    void RemoveLanguage(TLanguage* language);

    bool Changed() const { return FChanged; }
    // Any assignment marks the project changed and tells OnChanged.
    void SetChanged(bool changed);
    std::function<void(TProject&)> OnChanged;

    const QString& Name() const { return FName; }
    void SetName(QString name) { FName = std::move(name); }
    TFileTypes FileType() const { return FFileType; }
    void SetFileType(TFileTypes type) { FFileType = type; }
    TLanguageList& Languages() { return FLanguages; }
    const TLanguageList& Languages() const { return FLanguages; }
    TLanguage* PrimaryLanguage() const { return FPrimaryLanguage; }
    void SetPrimaryLanguage(TLanguage* language) { FPrimaryLanguage = language; }
    TEntryList& Entries() { return FEntries; }
    const TEntryList& Entries() const { return FEntries; }
    const QString& Filename() const { return FFilename; }
    void SetFilename(QString filename) { FFilename = std::move(filename); }
    QStringList& IgnoreStrings() { return FIgnoreStrings; }
    QStringList& IgnoreFiles() { return FIgnoreFiles; }
    const QString& ImportDir() const { return FImportDir; }
    void SetImportDir(QString dir) { FImportDir = std::move(dir); }
    qint32 ImportOpts() const { return FImportOpts; }
    void SetImportOpts(qint32 opts) { FImportOpts = opts; }

private:
    class TReader;

    QString FName;
    TFileTypes FFileType = ftUnknown;
    TLanguageList FLanguages;
    TLanguage* FPrimaryLanguage = nullptr;
    TEntryList FEntries;
    QString FFilename;
    bool FChanged = false;
    QStringList FIgnoreStrings;
    QStringList FIgnoreFiles;
    QString FImportDir;
    qint32 FImportOpts = 0;
};
