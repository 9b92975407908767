// The window is built by the one builder of the main window's controls
// (app/maincontrols.h), so the floor has every control the program has, with
// the same classes, places, fonts, style sheet, icons and design texts;
// bench_startup compares pictures of both windows before it measures.

#include "bench/floorwindow.h"

#include "app/maincontrols.h"

#include <QComboBox>
#include <QIcon>

// Outside any namespace, like the program's own resource initialisers.
static void InitFloorResources() {
    Q_INIT_RESOURCE(floor);
}

std::unique_ptr<QWidget> MakeFloorWindow() {
    InitFloorResources();
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("VELTRIX Setup Tool"));
    TMainControls controls;
    controls.Build(*window);
    // The program fills its language list as it shows; the floor shows the
    // one entry an English desktop sees, with its flag.
    controls.cbLang->addItem(QIcon(QStringLiteral(":/flags/EN.png")), QStringLiteral("English"));
    return window;
}
