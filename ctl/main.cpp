// veltrixctl: real clocks over hidraw, or simulated ones with --simulate.
// Everything else is the library's (ctl/ctlrunner.h).

#include "ctl/ctlrunner.h"
#include "ctl/ctlstreams.h"
#include "link/hidrawbackend.h"
#include "options/optionline.h"
#include "sim/simbus.h"
#include "translate/translate.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    // A reader that went away is told on stderr and in the exit status, not
    // by a silent death from SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("veltrixctl");
    // The link's warnings repeat what the one line on stderr says; scripts
    // read that line. QT_LOGGING_RULES still brings them back for a look.
    QLoggingCategory::setFilterRules(QStringLiteral("veltrix.*=false"));

    // From argv itself: QCoreApplication::arguments() has turned a byte that
    // is no UTF-8 into U+FFFD, which would name another file.
    const TArguments arguments = DecodeArguments(argc, argv);
    TSimBus bus;
    const TCtlOutcome outcome = RunCtl(
        arguments.Args,
        [&bus](const TCtlOptions& options) {
            TCtlEnvironment env;
            // Every clock's offset is measured to the millisecond. systemd
            // gives the service its state folder: it keeps its records
            // there; a user's run keeps its own and reads the service's too.
            env.Clock.MeasureOffsets = true;
            if (qEnvironmentVariableIsSet("STATE_DIRECTORY")) {
                env.Clock.Records = TTimeRecords(ServiceTimeRecordFolder(), {});
                env.SetBy = TSetBy::Service;
            } else {
                env.Clock.Records =
                    TTimeRecords(UserTimeRecordFolder(), {ServiceTimeRecordFolder()});
            }
            if (options.Simulated) {
                const TResult<QString> folder = SimulatedClockFolder();
                if (!folder) {
                    env.Refusal = folder.Message();
                    return env;
                }
                AttachSimulatedClocks(bus, *options.Simulated, folder.Value(), &env.Notices);
                env.Clock.MakeController = [&bus] {
                    return std::make_unique<TSimHidController>(bus);
                };
            } else {
                env.Clock.MakeController = [] { return std::make_unique<THidrawController>(); };
                env.InaccessibleNodes = [] { return InaccessibleClockNodes(); };
            }
            return env;
        },
        arguments.Undecodable);
    // Written by length: a text is never cut short at a byte 0. Output that
    // did not arrive (a full disk, a reader that went away) is a failure: a
    // script must not take a profile or a listing it never got for done.
    const QByteArray err = outcome.Err.toLocal8Bit();
    const TStatus written =
        WriteDescriptor(STDOUT_FILENO, outcome.Data + outcome.Out.toLocal8Bit());
    (void)WriteDescriptor(STDERR_FILENO, err);
    if (!written) {
        const QByteArray why =
            TranslateText(QStringLiteral("veltrixctl: cannot write to stdout: %1"))
                .arg(written.Message())
                .toLocal8Bit() +
            '\n';
        (void)WriteDescriptor(STDERR_FILENO, why);
        return CtlExit::Failure;
    }
    return outcome.ExitCode;
}
