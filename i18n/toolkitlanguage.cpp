/*
 * Switches Qt's default locale and its installed translator together; a catalogue is loaded on a
 * language's first use and kept, so later switches only exchange the installed one.
 */
#include "i18n/toolkitlanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

TToolkitLanguage::TToolkitLanguage(QString translationsFolder)
    : FFolder(std::move(translationsFolder)) {}

TToolkitLanguage::~TToolkitLanguage() {
    Remove();
    QLocale::setDefault(QLocale::system());
}

QString TToolkitLanguage::DefaultFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QLocale TToolkitLanguage::Locale() const {
    // Before the first Apply the id is empty, and QLocale() gives the current default.
    return FId.isEmpty() ? QLocale() : QLocale(FId);
}

void TToolkitLanguage::Apply(const QString& id) {
    FId = id;
    QLocale::setDefault(QLocale(id));
    // Taken out first, so a language without a catalogue leaves FInstalled null instead of the
    // previous language's texts in place.
    Remove();
    std::unique_ptr<QTranslator>& catalogue = FCatalogues[id];
    if (!catalogue) {
        catalogue = std::make_unique<QTranslator>();
        // Only "qtbase": the program uses no other Qt module with texts of its own.
        (void)catalogue->load(QLocale(id), QStringLiteral("qtbase"), QStringLiteral("_"), FFolder);
    }
    if (!catalogue->isEmpty() && QCoreApplication::instance() &&
        QCoreApplication::installTranslator(catalogue.get()))
        FInstalled = catalogue.get();
}

void TToolkitLanguage::Remove() {
    if (FInstalled) QCoreApplication::removeTranslator(FInstalled);
    FInstalled = nullptr;
}
