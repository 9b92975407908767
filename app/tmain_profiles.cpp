// Profile files and the recent-profile list. The checks, keys and list rules
// live in the profile core (profiles/) and the session loads into the clock;
// the window runs the dialogs, shows the outcome, and after a load shows the
// block.

#include "app/tmain.h"

#include "app/widgets.h"
#include "dialogs/debugwindow.h"
#include "dialogs/dialogresult.h"
#include "dialogs/msgbox.h"
#include "profiles/profile.h"
#include "translate/translate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The dialogs' texts, translated when a dialog opens.
const QString SaveTitle = QStringLiteral("Save VELTRIX configuration");
const QString OpenTitle = QStringLiteral("Open VELTRIX configuration");
const QString ProfileFilter = QStringLiteral("VELTRIX Files (*.vlx)");
const QString ProfileSuffix = QStringLiteral("vlx");

// The picture the program carries. Asking the desktop theme instead made
// Qt parse the whole icon theme index before the window could first show,
// the largest single cost of starting the program.
// The folder part of a path shown in the list; empty for no path.
QString FolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString RunFileDialog(QWidget* parent, const TMain::FileDialogRequest& request,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, request.Title, request.Folder, request.Filter);
    dialog.setAcceptMode(mode);
    // The save dialog asks before it overwrites a file (QFileDialog's own question).
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
    if (dialog.exec() != mrOk) return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

void TMain::ConnectProfileRow() {
    connect(cbFiles, &TDropDownComboBox::droppedDown, this, &TMain::cbFilesDropDown);
    // activated: the user's pick only, not the list being refilled.
    connect(cbFiles, &QComboBox::activated, this, &TMain::cbFilesChange);
    connect(butLoadProfile, &QPushButton::clicked, this, &TMain::butLoadProfileClick);
    connect(butSaveProfile, &QPushButton::clicked, this, &TMain::butSaveProfileClick);

    if (!Env.AskOpenFile)
        Env.AskOpenFile = [](QWidget* parent, const FileDialogRequest& request) {
            return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
        };
    if (!Env.AskSaveFile)
        Env.AskSaveFile = [](QWidget* parent, const FileDialogRequest& request) {
            return RunFileDialog(parent, request, QFileDialog::AcceptSave);
        };
}

void TMain::butSaveProfileClick() {
    const QString shown = cbFiles->currentText();
    const QString path = Env.AskSaveFile(this, {TranslateText(SaveTitle), FolderOf(shown), shown,
                                                TranslateText(ProfileFilter), ProfileSuffix});
    if (path.isEmpty()) return;
    DebugWindow().S(path);
    Session->SaveProfile(path);
}

void TMain::butLoadProfileClick() {
    const QString shown = cbFiles->currentText();
    const QString path = Env.AskOpenFile(this, {TranslateText(OpenTitle),
                                                FolderOf(shown),
                                                {},
                                                TranslateText(ProfileFilter),
                                                ProfileSuffix});
    if (path.isEmpty() || !Session->HasClock()) return;
    Session->LoadProfile(path);
}

void TMain::cbFilesDropDown() {
    OldDrop = cbFiles->currentText();
}

void TMain::cbFilesChange() {
    const QString picked = cbFiles->currentText();
    // The entry already shown, picked again.
    if (picked == OldDrop || !Session->HasClock()) return;
    Session->LoadRecentProfile(cbFiles->currentIndex());
}

void TMain::ShowProfileDone(const TProfileOutcome& outcome) {
    using A = TProfileOutcome::TAction;
    switch (outcome.Action) {
    case A::Saved:
        // A file that was not written is reported and does not enter the
        // list: the list only offers files that hold a profile.
        if (outcome.Error) {
            ShowError(outcome.Error->Message);
            return;
        }
        ShowRecentFiles(Session->RecentProfiles().IndexOf(outcome.Path));
        return;
    case A::LoadedChosen:
        if (ShowLoaded(outcome.Error))
            ShowRecentFiles(Session->RecentProfiles().IndexOf(outcome.Path));
        return;
    case A::LoadedPicked:
        if (ShowLoaded(outcome.Error)) {
            OldDrop = outcome.Path; // the entry stays where it is
            return;
        }
        // The picked entry has left the list (unless its file could not be
        // read): show the entry that was shown before the pick, if it is left.
        ShowRecentFiles(Session->RecentProfiles().IndexOf(OldDrop));
        return;
    }
}

bool TMain::ShowLoaded(const std::optional<TError>& failed) {
    if (failed) {
        // A profile that does not fit gets the default beep before the box;
        // a file that cannot be read is reported as any other error.
        if (failed->Kind != TError::TKind::FileAccess) MsgBox->Beep();
        ShowError(failed->Message);
        return false;
    }
    // The session has set the changed mark: "Save to clock" keeps the profile.
    ShowParameters();
    return true;
}

void TMain::ShowRecentFiles(qsizetype selected) {
    const QSignalBlocker detach(cbFiles);
    cbFiles->clear();
    cbFiles->addItems(Session->RecentProfiles().Entries());
    cbFiles->setCurrentIndex(static_cast<int>(selected));
}
