// The project reader takes any bytes: it either reads a project or fails with
// a TLanguageError, and what it read can be written again.

#include "i18n/i18nsupport.h"
#include "i18n/project.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TLanguageList catalogue(TestLocales);
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<TProject> project;
    try {
        project = TProject::Read(text, catalogue);
    } catch (const TLanguageError&) {
        return 0;
    }
    // Completion promises a translation per language for every entry.
    for (const auto& entry : project->Entries())
        for (TLanguage* language : project->Languages())
            if (!entry->TranslationOf(language)) std::abort();
    QByteArray saved;
    project->Save(saved, true);
    if (!saved.startsWith(ProjectText({QStringLiteral("[settings]")}))) std::abort();
    return 0;
}
