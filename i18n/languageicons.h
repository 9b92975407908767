#pragma once
// The flag pictures of the languages, 16 x 16, for the language list.

#include "i18n/languages.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TLanguageIcon {
public:
    TLanguageIcon(QString id, int index) : FID(std::move(id)), FIndex(index) {}
    const QString& ID() const { return FID; }
    int Index() const { return FIndex; }

private:
    QString FID;
    int FIndex;
};

class TLanguageIcons {
public:
    // One picture per language of `catalogue` that the program carries a flag
    // for, in catalogue order. Needs a QGuiApplication.
    explicit TLanguageIcons(const TLanguageList& catalogue);

    // The number of pictures, and the picture at an index, 16 x 16. A
    // picture is read from the program's resources only when it is asked
    // for: of the flags listed, only the few available languages are shown.
    int Count() const { return static_cast<int>(FPaths.size()); }
    QIcon Icon(int index) const;
    // Position of the picture of exactly this ID (catalogue IDs are lower
    // case, so "DE" has none), or -1.
    int GetIconIndex(const QString& id) const;
    // A copy of that picture for the caller, or null.
    std::unique_ptr<QIcon> CreateIcon(const QString& id) const;

private:
    QStringList FPaths;
    std::vector<TLanguageIcon> FLanguageIcons;
};

// One line of the main window's language list.
struct TLanguageChoice {
    TLanguage* Language = nullptr;
    QString Name;
    int IconIndex = -1; // for TLanguageIcons::Icon(), -1 without a flag
};

// The available languages of `catalogue` in its order, and the position of
// the one whose ID is exactly `storedId` in `selected` (-1 when none is).
std::vector<TLanguageChoice> LanguageChoices(const TLanguageList& catalogue,
                                             const TLanguageIcons& icons, const QString& storedId,
                                             int& selected);
