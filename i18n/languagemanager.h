#pragma once
// The one holder of the program's translation projects and of the current
// language; it answers every request for a text and translates windows.

#include "i18n/project.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QMetaObject;
class QObject;

// The user's interface language as a two-letter ISO 639 code, or empty.
using TUserLanguageSource = std::function<QString()>;
// The first usable code of QLocale::system().uiLanguages(); that follows
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
QString DesktopUserLanguage();

// Registers the projects and flags carried in the program; the language
// manager and the flags call it, anyone else reading them directly must too.
void InitLocalisationResources();

// The resource folder of the projects carried in the program.
inline constexpr char kProjectFolder[] = ":/i18n";
// The names of project resources begin with this, exactly.
inline constexpr char kProjectPrefix[] = "POLYTALANG";

class TLanguageManager {
public:
    // Reads every file named with the prefix in `projectFolder`, in name
    // order, and chooses the first language. Never fails: when anything goes
    // wrong the manager stays empty and every lookup gives its text back.
    explicit TLanguageManager(TLanguageList& catalogue,
                              TUserLanguageSource userLanguage = DesktopUserLanguage,
                              const QString& projectFolder = QString::fromLatin1(kProjectFolder));
    ~TLanguageManager();

    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;

    // `s` in the current language, or `s` itself. Safe from any thread.
    QString Get(const QString& s) const;

    TLanguage* CurrentLanguage() const { return FCurrentLanguage; }
    // Changes the language of later lookups; translates nothing by itself.
    void SetCurrentLanguage(TLanguage* language);
    // The catalogue's language of this ID (ASCII case ignored), available or
    // not; an unknown ID changes nothing.
    void SetLanguage(const QString& id);
    // Replaces every project by the one in the file. Throws TLanguageError
    // "Error loading languagefile"; the manager is then empty.
    void LoadFromFile(const QString& languageFile);

    TLanguage* CurrentUserLanguage() const { return FCurrentUserLanguage; }
    // The loaded projects, for reading only: lookups keep pointers to their
    // entries, so a project changed from outside would leave them dangling.
    std::vector<const TProject*> Projects() const;
    // Objects of these classes, or derived from them, keep their texts.
    QList<const QMetaObject*>& IgnoreClassList() { return FIgnoreClassList; }
    const QList<const QMetaObject*>& IgnoreClassList() const { return FIgnoreClassList; }

    // Puts `component` and everything below it into the current language.
    void Translate(QObject* component);
    // As Translate; `postTranslate` runs even when the others throw.
    void Translate(QObject* component, const std::function<void()>& preTranslate,
                   const std::function<void()>& postTranslate);
    // The main window's language switch: `language` becomes current, then the
    // windows are translated in the order given (null windows are skipped).
    void SwitchLanguage(TLanguage* language, const QList<QObject*>& windows);

private:
    void LoadProject(const QByteArray& text);
    void DetermineLanguage();
    void BuildLookup();

    // The entries' hashes of one project side by side, so that a lookup scans
    // one small array. Projects are only read once loaded, so it stays valid.
    struct TLookup {
        std::vector<quint32> Hashes;
        std::vector<const TEntry*> Entries;
    };

    TLanguageList& FCatalogue;
    TUserLanguageSource FUserLanguage;
    std::vector<std::unique_ptr<TProject>> FProjects;
    std::vector<TLookup> FLookup;
    TLanguage* FCurrentLanguage = nullptr;
    TLanguage* FCurrentUserLanguage = nullptr;
    QList<const QMetaObject*> FIgnoreClassList;
    mutable std::mutex FSync;
};
