// The floor of the start-up benchmark: the main window's controls, fonts,
// style sheet and icons in one window without any logic (bench/floorwindow.cpp).
// Run by bench_startup; on its own it shows the window until closed.

#include "app/firstpaint.h"
#include "bench/floorwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::unique_ptr<QWidget> window = MakeFloorWindow();
    ReportFirstPaintIfAsked(*window);
    window->show();
    return QApplication::exec();
}
