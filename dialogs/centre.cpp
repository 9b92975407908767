#include "dialogs/centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void CentreOverMainWindow(QWidget& dialog, QWidget* mainWindow) {
    QWidget* main = mainWindow ? mainWindow->window() : nullptr;
    QRect area;
    if (main && main->isVisible()) {
        area = main->frameGeometry();
    } else {
        const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    const QSize frame = dialog.frameGeometry().size();
    dialog.move(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);

    if (main && dialog.windowHandle() && main->windowHandle())
        dialog.windowHandle()->setTransientParent(main->windowHandle());
}
