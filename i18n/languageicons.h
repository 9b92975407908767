#pragma once
// The flag pictures of the languages, 16 x 16, for the language list.

#include "i18n/languages.h"

#include <QIcon>
#include <QList>
#include <QString>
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

    // The pictures, 16 x 16 each, in the order of the indexes.
    const QList<QIcon>& List() const { return FList; }
    // Position of the picture of exactly this ID (catalogue IDs are lower
    // case, so "DE" has none), or -1.
    int GetIconIndex(const QString& id) const;
    // A copy of that picture for the caller, or null.
    std::unique_ptr<QIcon> CreateIcon(const QString& id) const;

private:
    QList<QIcon> FList;
    std::vector<TLanguageIcon> FLanguageIcons;
};

// One line of the main window's language list.
struct TLanguageChoice {
    TLanguage* Language = nullptr;
    QString Name;
    int IconIndex = -1; // into TLanguageIcons::List(), -1 without a flag
};

// The available languages of `catalogue` in its order, and the position of
// the one whose ID is exactly `storedId` in `selected` (-1 when none is).
std::vector<TLanguageChoice> LanguageChoices(const TLanguageList& catalogue,
                                             const TLanguageIcons& icons, const QString& storedId,
                                             int& selected);
