// Program start: the main window against real clocks (hidraw), or against
// simulated ones with --simulate[=N].

#include "app/commandline.h"
#include "app/desktopidentity.h"
#include "app/devcopy.h"
#include "app/firstpaint.h"
#include "app/logging.h"
#include "app/simpanel.h"
#include "app/tmain.h"
#include "dialogs/centre.h"
#include "dialogs/debugwindow.h"
#include "i18n/localisation.h"
#include "link/hidrawbackend.h"
#include "options/optionline.h"
#include "session/timerecords.h"
#include "sim/simbus.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char** argv) {
    // Help, version and usage errors are decided before the application
    // object: it needs a display, and a terminal without one must get them.
    const TCommandLine commandLine = ParseCommandLine(DecodeArguments(argc, argv).Args);
    switch (commandLine.Action) {
    case TCommandLine::TAction::Help:
        Print(stdout, SetupUsage());
        return 0;
    case TCommandLine::TAction::Version:
        Print(stdout, SetupVersion());
        return 0;
    case TCommandLine::TAction::Usage:
        Print(stderr, commandLine.UsageError + u'\n');
        return 2;
    case TCommandLine::TAction::Run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName("veltrix");
    QApplication::setApplicationName(QString::fromLatin1(ApplicationName));
    SetDesktopIdentity();
    // Hidden windows (debug log, dialogs) must not keep the program alive,
    // and the main window decides itself when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    // The catalogue and the manager come before the first window, so every
    // text a window builds is translated from the start.
    const TLocalisation localisation;

    for (const QString& arg : commandLine.Ignored)
        qCWarning(lcApp, "ignoring the argument %s (options: --simulate[=1..%d], --debug)",
                  qPrintable(arg), MaxSimulatedClocks);
    const std::optional<int> simulated = commandLine.Simulated;
    TSimBus bus;
    std::vector<std::shared_ptr<TSimClock>> clocks;
    TMain::Environment env;
    env.Arguments = QApplication::arguments();
    // The window measures how right the clock is, keeps its own settings'
    // records and reads the sync service's.
    env.Clock.MeasureOffsets = true;
    env.Clock.Records = TTimeRecords(UserTimeRecordFolder(), {ServiceTimeRecordFolder()});
    env.DevEnvironmentRunning = [] { return DevEnvironmentRunning(); };
    if (simulated) {
        const TResult<QString> folder = SimulatedClockFolder();
        if (!folder) {
            qCCritical(lcApp, "%s", qPrintable(folder.Message()));
            return 1;
        }
        QStringList notices;
        clocks = AttachSimulatedClocks(bus, *simulated, folder.Value(), &notices);
        for (const QString& notice : notices)
            qCWarning(lcApp, "%s", qPrintable(notice));
        env.Clock.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    } else {
        env.Clock.MakeController = [] { return std::make_unique<THidrawController>(); };
    }

    TMain main(env);
    QObject::connect(&main, &TMain::ProgramEnd, &app, &QCoreApplication::exit);
    QObject::connect(&main, &TMain::Closed, &app, &QCoreApplication::quit);
    // Only for the start-up benchmark; see app/firstpaint.h.
    ReportFirstPaintIfAsked(main);
    main.show();
    if (commandLine.Debug) {
        // Beside the main window, so a user sees why a clock does not answer
        // and can still reach every control of the window.
        TDebug& debug = main.DebugWindow();
        PlaceBeside(debug, {&main}, TDebug::LeastSize());
        debug.show();
    }

    std::unique_ptr<TSimPanel> panel;
    if (simulated) {
        panel = std::make_unique<TSimPanel>(bus, clocks);
        panel->adjustSize();
        const QWidget* debug = commandLine.Debug ? &main.DebugWindow() : nullptr;
        PlaceBeside(*panel, {&main, debug});
        panel->show();
    }
    return QApplication::exec();
}
