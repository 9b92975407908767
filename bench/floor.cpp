// The floor of the start-up benchmark: the main window's controls, fonts,
// style sheet and icons in one window without any logic (bench/floorwindow.cpp).
// Run by bench_startup; on its own it shows the window until closed.
//
//   bench_floor --poll   the same window, and the time poll's bare rhythm:
//                        a 200 ms timer, re-armed after each tick, whose tick
//                        pauses 2 ms as an exchange does and handles the
//                        messages waiting. The reference for idle CPU: what
//                        polling at the program's cadence costs before any
//                        clock is read or anything is drawn.

#include "app/firstpaint.h"
#include "bench/floorwindow.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>

namespace {

// As the link pauses between sending a command and reading its answer.
void PauseAsAnExchangeDoes() {
    using namespace std::chrono;
    static const bool exactSleep = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)exactSleep;
    const auto end = steady_clock::now() + microseconds(2000);
    const auto ns = duration_cast<nanoseconds>(end.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::unique_ptr<QWidget> window = MakeFloorWindow();
    ReportFirstPaintIfAsked(*window);
    window->show();
    QTimer poll;
    if (argc == 2 && std::strcmp(argv[1], "--poll") == 0) {
        poll.setInterval(200);
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            poll.stop();
            PauseAsAnExchangeDoes();
            QCoreApplication::processEvents();
            poll.start();
        });
        poll.start();
    }
    return QApplication::exec();
}
