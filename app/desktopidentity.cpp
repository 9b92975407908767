#include "app/desktopidentity.h"

#include <QApplication>
#include <QIcon>

// Outside any namespace: the resources of a static library are only linked
// when something names their initialiser.
static void InitIdentityResources() {
    Q_INIT_RESOURCE(resources);
}

void SetDesktopIdentity() {
    InitIdentityResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/veltrix-setup-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
}
