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
    return FId.isEmpty() ? QLocale() : QLocale(FId);
}

void TToolkitLanguage::Apply(const QString& id) {
    FId = id;
    QLocale::setDefault(QLocale(id));
    Remove();
    // Only "qtbase": the program uses no other Qt module with texts of its own.
    if (FQtBase.load(QLocale(id), QStringLiteral("qtbase"), QStringLiteral("_"), FFolder) &&
        QCoreApplication::instance())
        FInstalled = QCoreApplication::installTranslator(&FQtBase);
}

void TToolkitLanguage::Remove() {
    if (FInstalled) QCoreApplication::removeTranslator(&FQtBase);
    FInstalled = false;
}
