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
#include "link/pollpause.h"

#include <QApplication>
#include <QTimer>

#include <cstring>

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
            PausePoll();
            QCoreApplication::processEvents();
            poll.start();
        });
        poll.start();
    }
    return QApplication::exec();
}
