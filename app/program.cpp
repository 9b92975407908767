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
#include "sim/simbus.h"

#include <QApplication>

#include <optional>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("veltrix");
    QApplication::setApplicationName("veltrix-setup");
    SetDesktopIdentity();
    // Hidden windows (debug log, dialogs) must not keep the program alive,
    // and the main window decides itself when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);

    // The catalogue and the manager come before the first window, so every
    // text a window builds is translated from the start.
    const TLocalisation localisation;

    const TCommandLine commandLine = ParseCommandLine(QApplication::arguments());
    for (const QString& arg : commandLine.Ignored)
        qCWarning(lcApp, "ignoring the argument %s (options: --simulate[=1..%d], --debug)",
                  qPrintable(arg), MaxSimulatedClocks);
    const std::optional<int> simulated = commandLine.Simulated;
    TSimBus bus;
    std::vector<std::shared_ptr<TSimClock>> clocks;
    TMain::Environment env;
    env.Arguments = QApplication::arguments();
    env.DevEnvironmentRunning = [] { return DevEnvironmentRunning(); };
    if (simulated) {
        clocks = AttachSimulatedClocks(bus, *simulated, SimulatedClockFolder());
        env.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    } else {
        env.MakeController = [] { return std::make_unique<THidrawController>(); };
    }

    TMain main(env);
    QObject::connect(&main, &TMain::ProgramEnd, &app, &QCoreApplication::exit);
    QObject::connect(&main, &TMain::Closed, &app, &QCoreApplication::quit);
    // Only for the start-up benchmark; see app/firstpaint.h.
    ReportFirstPaintIfAsked(main);
    main.show();
    if (commandLine.Debug) {
        // Beside the main window, so a user sees why a clock does not answer.
        TDebug& debug = main.DebugWindow();
        PlaceOnScreen(debug, main.frameGeometry().bottomLeft() + QPoint(0, 8), &main, true);
        debug.show();
    }

    std::unique_ptr<TSimPanel> panel;
    if (simulated) {
        panel = std::make_unique<TSimPanel>(bus, clocks);
        panel->adjustSize();
        PlaceOnScreen(*panel, main.frameGeometry().topRight() + QPoint(8, 0), &main);
        panel->show();
    }
    return QApplication::exec();
}
