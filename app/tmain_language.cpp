// The language list in the bottom bar and the switch of every window's
// texts to the chosen language.

#include "app/tmain.h"

#include "app/widgets.h"
#include "clocknames/nameswriter.h"
#include "dialogs/about.h"
#include "dialogs/clocknamedialog.h"
#include "dialogs/msgbox.h"
#include "dialogs/setcolor.h"
#include "i18n/languageicons.h"
#include "i18n/localisation.h"
#include "i18n/toolkitlanguage.h"
#include "session/clocksession.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace {

// No stored language (a first start), or one that no project has (a
// hand-edited settings file): the list shows the language the manager chose
// for this desktop, so that the captions, the run-time texts and what
// closing stores are all that one.
int FallbackChoice(const std::vector<TLanguageChoice>& choices) {
    const TLanguageManager* manager = LanguageManager();
    // The desktop's language first, as the manager ranks them; its current
    // language may be one an earlier window of this process chose.
    const TLanguage* user = manager ? manager->CurrentUserLanguage() : nullptr;
    const TLanguage* current = user && user->Available() ? user
                               : manager                 ? manager->CurrentLanguage()
                                                         : nullptr;
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Language == current) return static_cast<int>(i);
    return choices.empty() ? -1 : 0;
}

} // namespace

void TMain::ConnectLanguageBox() {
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
        const std::vector<TLanguageChoice> choices =
            LanguageChoices(*catalogue, *LanguageIcons, StoredLanguage, selected);
        for (const TLanguageChoice& choice : choices) {
            cbLang->addItem(LanguageIcons->Icon(choice.IconIndex), choice.Name,
                            QVariant::fromValue(static_cast<void*>(choice.Language)));
        }
        if (selected < 0) selected = FallbackChoice(choices);
        cbLang->setCurrentIndex(selected);
    }
    cbLangChange();
    // At the start only: a switch the user makes leaves the focus where it
    // is, so the list can be stepped through with the arrow keys.
    ButExit->setFocus();
}

void TMain::cbLangChange() {
    // No item is selected only when no language is available at all; the
    // texts then stay as designed.
    auto* language = static_cast<TLanguage*>(cbLang->currentData().value<void*>());
    if (language && LanguageManager()) {
        LanguageManager()->SwitchLanguage(language, TranslatedWindows());
        if (!ToolkitLanguage) ToolkitLanguage = std::make_unique<TToolkitLanguage>();
        ToolkitLanguage->Apply(language->ID());
        // Number fields write their values the chosen language's way.
        for (QObject* window : TranslatedWindows())
            static_cast<QWidget*>(window)->setLocale(ToolkitLanguage->Locale());
    }
    // The date line is built at run time, so the walk cannot translate it;
    // a stopped poll would leave it in the old language for good.
    if (Session->Connected()) ShowDateLine();
    ShowNight();
    ShowTimeFacts();
    ShowHint();
    NameControls();
    // Labels sized to their caption follow the translated one.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->property(AutoSizeProperty).toBool()) label->adjustSize();
}

QList<QObject*> TMain::TranslatedWindows() {
    QList<QObject*> windows{this};
    if (About) windows << About.get();
    windows << MsgBox.get();
    if (SetColor) windows << SetColor.get();
    if (ClockName) windows << ClockName.get();
    return windows;
}

void TMain::PutIntoCurrentLanguage(QWidget* window) {
    // The same as a switch to the language in use would do to the window.
    TLanguageManager* manager = LanguageManager();
    if (manager && manager->CurrentLanguage()) manager->Translate(window);
    if (ToolkitLanguage) window->setLocale(ToolkitLanguage->Locale());
}

QString TMain::CurrentLanguageId() const {
    const TLanguageManager* manager = LanguageManager();
    const TLanguage* current = manager ? manager->CurrentLanguage() : nullptr;
    if (current) return current->ID();
    // No localisation in this run: the texts were English, and other copies
    // of the program read an empty key as no language at all.
    return StoredLanguage.isEmpty() ? QStringLiteral("en") : StoredLanguage;
}
