#pragma once
// The catalogue of every language the system knows, by two-letter ISO 639 code.
// Translation projects, the manager and the settings name languages by `ID`;
// only the catalogue owns language objects, every other list refers to them.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One installed locale as the catalogue needs it.
struct TLocaleInfo {
    quint32 LCID = 0;    // the full locale identifier, sort bits included
    QString Iso639;      // the language code as the locale gives it (any case, any length)
    QString EnglishName; // the English name of the locale's language
};

// Gives the installed locales in a stable order. Injectable so that a
// catalogue can be built from a fixed list.
using TLocaleSource = std::function<std::vector<TLocaleInfo>()>;

class TLanguage {
public:
    // From a locale: the 16-bit language identifier, the lower-case code when
    // it has at most two letters (empty otherwise), the English name.
    explicit TLanguage(const TLocaleInfo& locale);
    TLanguage(QString id, QString name, quint32 lcid);

    const QString& ID() const { return FID; }
    const QString& Name() const { return FName; }
    quint32 LCID() const { return FLCID; }
    bool Available() const { return FAvailable; }
    void SetAvailable(bool available) { FAvailable = available; }

private:
    QString FID;
    QString FName;
    quint32 FLCID = 0;
    bool FAvailable = false;
};

class TLanguageList {
public:
    // An empty list that only refers to languages.
    TLanguageList() = default;
    // The populated catalogue; it owns its languages. Any failure of the
    // source leaves a shorter catalogue, never an error.
    explicit TLanguageList(const TLocaleSource& source);

    TLanguageList(const TLanguageList&) = delete;
    TLanguageList& operator=(const TLanguageList&) = delete;

    bool Populated() const { return FPopulated; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TLanguage* operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    bool Contains(const TLanguage* language) const;

    // Referring lists only: the language stays owned by the catalogue.
    void Append(TLanguage* language) { FItems.push_back(language); }
    void Remove(const TLanguage* language);

    // First language whose ID equals `id` ignoring ASCII case.
    TLanguage* FindLanguage(const QString& id) const;
    // This list's language with exactly the other language's ID: maps a
    // language of another list to this list's object.
    TLanguage* FindLanguage(const TLanguage& language) const;

private:
    void Populate(const TLocaleSource& source);

    std::vector<TLanguage*> FItems;
    std::vector<std::unique_ptr<TLanguage>> FOwned;
    bool FPopulated = false;
};

// Equality of texts ignoring the case of the ASCII letters only, as every
// case-insensitive comparison of the localisation does.
bool SameTextAscii(QStringView a, QStringView b);
bool StartsWithAscii(QStringView text, QStringView prefix);
