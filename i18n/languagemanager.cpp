/*
 * Loads translation projects, picks the current language and answers text lookups. Each load
 * parses the files into projects, lets DetermineLanguage choose from them, then has BuildLookup
 * flatten their entries into hash arrays that Get scans. Those arrays hold raw pointers into the
 * projects, so both must be replaced together. FSync guards the arrays and the language switch
 * against lookups from other threads.
 */
#include "i18n/languagemanager.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QObject>

#include <exception>

// Outside any namespace: the resources of a static library are only linked
// when something names their initialiser.
void InitLocalisationResources() {
    Q_INIT_RESOURCE(i18n);
}

QString DesktopUserLanguage() {
    for (const QString& name : QLocale::system().uiLanguages()) {
        // Cuts region and script: "de-DE" and "pt_BR" give "de" and "pt". "C" or a three-letter
        // code fails the length test below, and the next preference is tried.
        const QString code = name.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (code.size() == 2 && code[0].isLetter() && code[1].isLetter()) return code;
    }
    return {};
}

TLanguageManager::TLanguageManager(TLanguageList& catalogue, TUserLanguageSource userLanguage,
                                   const QString& projectFolder)
    : FCatalogue(catalogue), FUserLanguage(std::move(userLanguage)) {
    InitLocalisationResources();
    try {
        QStringList names;
        QDirIterator it(projectFolder, QDir::Files);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().startsWith(QLatin1String(kProjectPrefix)))
                names.append(it.filePath());
        }
        // Resources have no order of their own; the name gives a stable one.
        names.sort();
        for (const QString& name : names) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) throw TLanguageError("Cannot open a translation");
            LoadProject(file.readAll());
        }
        DetermineLanguage();
    } catch (const std::exception&) {
        // One unreadable or malformed file discards the projects loaded before it too, so the
        // manager holds either all of them or none.
        FProjects.clear();
    }
    BuildLookup();
}

TLanguageManager::~TLanguageManager() = default;

void TLanguageManager::LoadProject(const QByteArray& text) {
    FProjects.push_back(TProject::Read(text, FCatalogue));
}

// Later choices override earlier ones: the first language of the first project that has any, then
// English if a project offers it, then the user's language if available. With projects in German
// and English, a French user gets English as current language, while FCurrentUserLanguage still
// becomes French if the catalogue knows it.
void TLanguageManager::DetermineLanguage() {
    if (FProjects.empty()) throw TLanguageError("No translations could be found");
    for (const auto& project : FProjects)
        for (TLanguage* language : project->Languages())
            if (TLanguage* known = FCatalogue.FindLanguage(language->ID()))
                known->SetAvailable(true);
    for (const auto& project : FProjects) {
        if (project->Languages().Count() > 0) {
            FCurrentLanguage = FCatalogue.FindLanguage(project->Languages()[0]->ID());
            break;
        }
    }
    for (const auto& project : FProjects)
        for (TLanguage* language : project->Languages())
            if (language->ID() == u"en")
                FCurrentLanguage = FCatalogue.FindLanguage(QStringLiteral("en"));
    // Calling an empty std::function would throw, so a missing source counts as no preference.
    const QString user = FUserLanguage ? FUserLanguage() : QString();
    if (user.size() == 2) {
        if (TLanguage* language = FCatalogue.FindLanguage(user.toLower())) {
            FCurrentUserLanguage = language;
            if (language->Available()) FCurrentLanguage = language;
        }
    }
    if (!FCurrentLanguage) throw TLanguageError("No Language could be determined");
}

std::vector<const TProject*> TLanguageManager::Projects() const {
    std::vector<const TProject*> projects;
    projects.reserve(FProjects.size());
    for (const auto& project : FProjects)
        projects.push_back(project.get());
    return projects;
}

void TLanguageManager::SetLanguage(const QString& id) {
    if (TLanguage* language = FCatalogue.FindLanguage(id)) SetCurrentLanguage(language);
}

void TLanguageManager::SetCurrentLanguage(TLanguage* language) {
    // The clock's session words its causes on a thread of its own while the
    // window switches the language.
    std::lock_guard lock(FSync);
    FCurrentLanguage = language;
}

void TLanguageManager::LoadFromFile(const QString& languageFile) {
    {
        // The lookup goes before the projects its pointers refer to. The lock ends with this block
        // because BuildLookup takes the same non-recursive mutex again.
        std::lock_guard lock(FSync);
        FLookup.clear();
    }
    FProjects.clear();
    try {
        QFile file(languageFile);
        if (!file.open(QIODevice::ReadOnly)) throw TLanguageError("Cannot open the file");
        LoadProject(file.readAll());
        DetermineLanguage();
    } catch (const std::exception&) {
        FProjects.clear();
        BuildLookup();
        throw TLanguageError("Error loading languagefile");
    }
    BuildLookup();
}

void TLanguageManager::BuildLookup() {
    std::lock_guard lock(FSync);
    FLookup.clear();
    for (const auto& project : FProjects) {
        TLookup& lookup = FLookup.emplace_back();
        for (const auto& entry : project->Entries()) {
            // Hashes and Entries stay parallel: index i in both means the same entry.
            lookup.Hashes.push_back(entry->Hash());
            lookup.Entries.push_back(entry.get());
        }
    }
}

QString TLanguageManager::Get(const QString& s) const {
    const quint32 hash = TextHash(s);
    std::lock_guard lock(FSync);
    QString result;
    if (const TLanguage* current = FCurrentLanguage) {
        for (const TLookup& lookup : FLookup) {
            // The hash picks candidates cheaply; the name decides, since
            // different texts can share a hash.
            for (size_t i = 0; i < lookup.Hashes.size(); ++i) {
                if (lookup.Hashes[i] != hash || lookup.Entries[i]->Name() != s) continue;
                for (const auto& translation : lookup.Entries[i]->Translations()) {
                    if (translation->Language()->ID() == current->ID()) {
                        // The scan goes on to the next project, so a later project's translation
                        // replaces an earlier one.
                        result = translation->Translation();
                        break;
                    }
                }
                break;
            }
        }
    }
    // No current language, no matching entry and an empty translation all end here with the source
    // text.
    return result.isEmpty() ? s : result;
}

void TLanguageManager::SwitchLanguage(TLanguage* language, const QList<QObject*>& windows) {
    // Must precede the walks, since they fetch their texts through Get, which reads the current
    // language.
    SetCurrentLanguage(language);
    for (QObject* window : windows)
        Translate(window);
}
