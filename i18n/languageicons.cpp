#include "i18n/languageicons.h"

#include "i18n/languagemanager.h"

#include <QResource>
#include <QSet>

namespace {

const QString FlagFolder = QStringLiteral(":/flags");

// The names in a folder of the resources, straight from the resource tree.
class TResourceFolder : private QResource {
public:
    explicit TResourceFolder(const QString& path) : QResource(path) {}
    QStringList Names() const { return isDir() ? children() : QStringList(); }
};

QString FlagName(const QString& id) {
    // The flags are named in capitals; a language ID finds its flag whatever
    // its case.
    return id.toUpper() + QStringLiteral(".png");
}

} // namespace

TLanguageIcons::TLanguageIcons(const TLanguageList& catalogue) {
    InitLocalisationResources();
    // One listing of the carried flags rather than a look-up in the
    // resources for each of some two hundred languages.
    const QStringList names = TResourceFolder(FlagFolder).Names();
    const QSet<QString> carried(names.begin(), names.end());
    for (const TLanguage* language : catalogue) {
        if (language->ID().isEmpty()) continue;
        const QString name = FlagName(language->ID());
        if (!carried.contains(name)) continue;
        FPaths.append(FlagFolder + u'/' + name);
        FLanguageIcons.emplace_back(language->ID(), static_cast<int>(FPaths.size() - 1));
    }
}

QIcon TLanguageIcons::Icon(int index) const {
    return index >= 0 && index < FPaths.size() ? QIcon(FPaths[index]) : QIcon();
}

int TLanguageIcons::GetIconIndex(const QString& id) const {
    for (const TLanguageIcon& icon : FLanguageIcons)
        if (icon.ID() == id) return icon.Index();
    return -1;
}

std::unique_ptr<QIcon> TLanguageIcons::CreateIcon(const QString& id) const {
    const int index = GetIconIndex(id);
    if (index < 0) return nullptr;
    return std::make_unique<QIcon>(Icon(index));
}

std::vector<TLanguageChoice> LanguageChoices(const TLanguageList& catalogue,
                                             const TLanguageIcons& icons, const QString& storedId,
                                             int& selected) {
    std::vector<TLanguageChoice> choices;
    selected = -1;
    for (TLanguage* language : catalogue) {
        if (!language->Available()) continue;
        if (language->ID() == storedId) selected = static_cast<int>(choices.size());
        choices.push_back({language, language->Name(), icons.GetIconIndex(language->ID())});
    }
    return choices;
}
