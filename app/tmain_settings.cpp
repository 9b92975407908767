// The settings that survive a restart: the clock used last, the language,
// the recent profiles and the window's place, read when the window is first
// shown and written when it closes. Also the developer copy mode.

#include "app/tmain.h"

#include "app/devcopy.h"
#include "app/logging.h"
#include "app/widgets.h"
#include "dialogs/debugwindow.h"
#include "profiles/settingsfile.h"
#include "profiles/windowplacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace {

constexpr char ConfigSection[] = "CONFIG";
constexpr char FilesSection[] = "FILES";
constexpr char FileItem[] = "File";

// The main window as the placement keys see it. A window manager that does
// not let programs place their windows (Wayland) gets only the state.
class TWidgetPlacement : public TPlacementTarget {
public:
    explicit TWidgetPlacement(QWidget& widget) : Widget(widget) {}
    QRect NormalGeometry() const override {
        // The outer rectangle in the normal state, frame included.
        const QRect normal =
            Widget.normalGeometry().isValid() ? Widget.normalGeometry() : Widget.geometry();
        const QRect frame = Widget.frameGeometry();
        const QRect inner = Widget.geometry();
        return normal.adjusted(frame.left() - inner.left(), frame.top() - inner.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    Qt::WindowStates States() const override { return Widget.windowState(); }
    void MoveTo(QPoint topLeft) override {
        if (QGuiApplication::platformName() == QLatin1String("wayland")) return;
        Widget.move(topLeft);
    }
    void SetStates(Qt::WindowStates states) override { Widget.setWindowState(states); }

private:
    QWidget& Widget;
};

QString StringOr(const TResult<QString>& read, const QString& def) {
    return read.Ok() ? read.Value() : def;
}

} // namespace

void TMain::FormCreate() {
    ProgPath = QCoreApplication::applicationDirPath() + QDir::separator();
    const QString path = Env.SettingsFile.isEmpty() ? DefaultSettingsFile() : Env.SettingsFile;
    QDir().mkpath(QFileInfo(path).path());
    // A file that cannot be read gives the defaults for this run and is left
    // as it is (the store will not write it); the window shows nothing.
    if (const TStatus read = IniFile.SetFileName(path); !read)
        qCWarning(lcApp, "%s; it is left as it is and this run's settings are not kept",
                  qPrintable(read.Message()));
}

QString TMain::DefaultSettingsFile() const {
    return SettingsFilePath(
        ProgPath, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void TMain::ReadSettings() {
    if (DevCopyRequested(Env.Arguments) && Env.DevEnvironmentRunning &&
        Env.DevEnvironmentRunning()) {
        const QString program = QCoreApplication::applicationFilePath();
        const QString name = DevCopyName(program, VersionMajor, VersionMinor);
        Debug->S(name);
        (void)CopyForDistribution(program, name, QDir::currentPath());
        Debug->show();
    }

    IniFile.DefaultSection = QString::fromLatin1(ConfigSection);
    SaveSnr = StringOr(IniFile.ReadString(QStringLiteral("DEVICE"), QString()), QString());
    LastChosenSnr = SaveSnr;
    const QString english = QStringLiteral("en");
    StoredLanguage = StringOr(IniFile.ReadString(QStringLiteral("LANGUAGE"), english), english);
    QStringList files;
    (void)IniFile.ReadStringList(QString::fromLatin1(FilesSection), files,
                                 QString::fromLatin1(FileItem));
    // Items a damaged "Count" promises but the file does not hold are no paths.
    files.removeAll(QString());
    SetRecentFiles(files);

    FormStorage = std::make_unique<TWindowPlacement>(IniFile, QStringLiteral("Main"));
    TWidgetPlacement window(*this);
    FormStorage->Restore(window, TPlacementScreens::Current());
}

void TMain::SavePlacement() {
    if (!FormStorage) return;
    const TWidgetPlacement window(*this);
    (void)FormStorage->Save(window, TPlacementScreens::Current());
}

void TMain::WriteSettings() {
    // The settings file stays silent when it cannot be written.
    IniFile.DefaultSection = QString::fromLatin1(ConfigSection);
    const QString shown = cbHid->currentText();
    (void)IniFile.WriteString(QStringLiteral("DEVICE"), shown.isEmpty() ? LastChosenSnr : shown);
    (void)IniFile.WriteString(QStringLiteral("LANGUAGE"), CurrentLanguageId());
    (void)IniFile.WriteStringList(QString::fromLatin1(FilesSection), RecentFiles(),
                                  QString::fromLatin1(FileItem));
}
