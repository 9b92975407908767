// The language list in the bottom bar and the switch of every window's
// texts to the chosen language.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/about.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/languageicons.h"
#include "i18n/localisation.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

void TMain::BuildLanguageBox() {
    cbLang = new QComboBox(JvFooter1);
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->setGeometry(47, 7, 102, 22);
    cbLang->setIconSize(QSize(16, 16));
    connect(cbLang, &QComboBox::currentIndexChanged, this, &TMain::cbLangChange);
}

void TMain::FillLanguages() {
    TLanguageList* catalogue = LanguageList();
    if (!catalogue) return; // no localisation in this run: the texts stay English
    LanguageIcons = std::make_unique<TLanguageIcons>(*catalogue);
    int selected = -1;
    {
        // Filling the list is no choice of the user's.
        const QSignalBlocker detach(cbLang);
        cbLang->clear();
        for (const TLanguageChoice& choice :
             LanguageChoices(*catalogue, *LanguageIcons, StoredLanguage, selected)) {
            cbLang->addItem(LanguageIcons->Icon(choice.IconIndex), choice.Name,
                            QVariant::fromValue(static_cast<void*>(choice.Language)));
        }
        cbLang->setCurrentIndex(selected);
    }
    cbLangChange();
}

void TMain::cbLangChange() {
    // With no item selected (a stored language that no project has), the
    // windows keep the language they have.
    auto* language = static_cast<TLanguage*>(cbLang->currentData().value<void*>());
    if (language && LanguageManager())
        LanguageManager()->SwitchLanguage(language, TranslatedWindows());
    // Labels sized to their caption follow the translated one.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->property(AutoSizeProperty).toBool()) label->adjustSize();
    ButExit->setFocus();
}

QList<QObject*> TMain::TranslatedWindows() {
    return {this, AboutWindow(), MsgBox.get(), SetColor.get()};
}

QObject* TMain::AboutWindow() const {
    return About.get();
}

QString TMain::CurrentLanguageId() const {
    const TLanguageManager* manager = LanguageManager();
    const TLanguage* current = manager ? manager->CurrentLanguage() : nullptr;
    return current ? current->ID() : StoredLanguage;
}
