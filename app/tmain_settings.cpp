// The settings that survive a restart: the clock used last, the language,
// the recent profiles and the window's place, read when the window is first
// shown and written when it closes. Also the developer copy mode.

#include "app/tmain.h"

#include "app/devcopy.h"
#include "app/logging.h"
#include "app/version.h"
#include "app/widgets.h"
#include "dialogs/centre.h"
#include "dialogs/debugwindow.h"
#include "session/clocksession.h"
#include "settings/appsettings.h"
#include "settings/settingsfile.h"
#include "settings/windowplacement.h"
#include "storage/userfolders.h"
#include "translate/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// The close could not write the settings file: the write's failure.
constexpr char SettingsNotKept[] = "The settings of this run cannot be kept:\r\n%1";

// A place taken earlier, for the save.
class TTakenPlacement : public TPlacementTarget {
public:
    TTakenPlacement(QRect normal, Qt::WindowStates states) : Normal(normal), Shown(states) {}
    QRect NormalGeometry() const override { return Normal; }
    Qt::WindowStates States() const override { return Shown; }
    void MoveTo(QPoint) override {}
    void SetStates(Qt::WindowStates) override {}

private:
    QRect Normal;
    Qt::WindowStates Shown;
};

} // namespace

void TMain::FormCreate() {
    ProgPath = QCoreApplication::applicationDirPath() + QDir::separator();
    const QString path = Env.SettingsFile.isEmpty() ? DefaultSettingsFile() : Env.SettingsFile;
    // Without a home the file would land under "/" or the working folder;
    // the run goes on with the defaults and the close tells what is lost.
    if (path.isEmpty()) {
        NoSettingsFile = QString::fromLatin1(NoHomeForSettings);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    // A file that cannot be read gives the defaults for this run and is left
    // as it is (the store will not write it); the window shows nothing.
    if (const TStatus read = IniFile.SetFileName(path); !read)
        qCWarning(lcApp, "%s; it is left as it is and this run's settings are not kept",
                  qPrintable(read.Message()));
}

QString TMain::DefaultSettingsFile() const {
    return SettingsFilePath(Env.ProgramDir.isEmpty() ? ProgPath : Env.ProgramDir, UserConfigHome());
}

void TMain::ReadSettings() {
    if (DevCopyRequested(Env.Arguments) && Env.DevEnvironmentRunning &&
        Env.DevEnvironmentRunning()) {
        const QString program = QCoreApplication::applicationFilePath();
        const QString name = DevCopyName(program, VersionMajor, VersionMinor);
        DebugWindow().S(name);
        (void)CopyForDistribution(program, name, QDir::currentPath());
        DebugWindow().show();
    }

    const TAppSettings settings = ReadAppSettings(IniFile);
    Session->SetPreferredClock(settings.Device);
    StoredLanguage = settings.Language;
    Session->SetRecentProfiles(settings.Files);
    ShowRecentFiles(-1);

    FormStorage = std::make_unique<TWindowPlacement>(IniFile, QStringLiteral("Main"));
    TWidgetPlacement window(*this);
    FormStorage->Restore(window, TPlacementScreens::Current());
}

TMain::TShownPlace TMain::ShownPlace() const {
    return {NormalOuterGeometry(*this), windowState()};
}

void TMain::SavePlacement(const TShownPlace& place) {
    if (!FormStorage) return;
    const TTakenPlacement window(place.Normal, place.States);
    (void)FormStorage->Save(window, TPlacementScreens::Current());
}

void TMain::WriteSettings() {
    const QString shown = ChosenSerial();
    TRecentFiles recent = Session->RecentProfiles();
    TKvGroupedWrite once(IniFile); // the file as another window may have left it
    // Another window closing meanwhile keeps the profiles it used.
    recent.MergeStored(ReadAppSettings(IniFile).Files);
    Session->SetRecentProfiles(recent.Entries());
    WriteAppSettings(IniFile, {shown.isEmpty() ? Session->PreferredClock() : shown,
                               CurrentLanguageId(), recent.Entries()});
    ShowRecentFiles(recent.IndexOf(cbFiles->currentText()));
}

TStatus TMain::KeepSettings(const TShownPlace& place) {
    if (!NoSettingsFile.isEmpty()) return TError{TranslateText(NoSettingsFile)};
    {
        // One write: a close wrote the file five times, and a program killed
        // between two of them left old and new values mixed.
        TKvGroupedWrite once(IniFile);
        SavePlacement(place);
        WriteSettings();
    }
    if (const TStatus& written = IniFile.LastWriteStatus(); !written)
        return TError{TranslateText(SettingsNotKept).arg(written.Message())};
    return {};
}

void TMain::TellSettingsNotKept(const QString& message) {
    // A close the user aborts and repeats fails the same way; once is enough.
    if (message == SettingsLossTold) return;
    SettingsLossTold = message;
    qCWarning(lcApp, "%s",
              qPrintable(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    ShowError(message);
}
