// Every test runs on the offscreen platform unless the caller asks for
// another (QT_QPA_PLATFORM=xcb to watch a window test), so a test started by
// hand works on a machine without a display, as under ctest.

#include <QByteArray>
#include <QtGlobal>

namespace {

void UseOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(UseOffscreenPlatform)
