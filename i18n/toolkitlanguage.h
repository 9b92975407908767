#pragma once
// Qt's own texts (its file dialogs, the edit menus of text fields) and the way
// numbers are written follow the language the user chose in the program, not
// the desktop's: one language on screen.

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <map>
#include <memory>

class TToolkitLanguage {
public:
    // Qt's catalogues (qtbase_<id>.qm) are looked for in `translationsFolder`;
    // by default in Qt's own translations folder.
    explicit TToolkitLanguage(QString translationsFolder = DefaultFolder());
    // Takes Qt's translation away again and gives numbers back to the desktop.
    ~TToolkitLanguage();

    TToolkitLanguage(const TToolkitLanguage&) = delete;
    TToolkitLanguage& operator=(const TToolkitLanguage&) = delete;

    // `id` is a two-letter language code ("en", "de"). Numbers follow it at
    // once in every locale made from now on; widgets that exist already
    // need QWidget::setLocale with Locale(). Without a Qt catalogue for the
    // language, Qt's texts stay English.
    void Apply(const QString& id);
    // The locale of the language applied last.
    QLocale Locale() const;

    static QString DefaultFolder();

private:
    void Remove();

    QString FFolder;
    // Qt's catalogue of each language applied so far (empty when Qt has
    // none), read once: switching back and forth reads no file again.
    std::map<QString, std::unique_ptr<QTranslator>> FCatalogues;
    QTranslator* FInstalled = nullptr;
    QString FId;
};
