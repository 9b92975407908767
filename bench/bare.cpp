// The lower reference of the start-up benchmark: an empty QMainWindow of the
// main window's size. Run by bench_startup; on its own it shows the window
// until closed.

#include "app/firstpaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(438, 439);
    window.setWindowTitle(QStringLiteral("VELTRIX Setup Tool"));
    ReportFirstPaintIfAsked(window);
    window.show();
    return QApplication::exec();
}
