// The window-placement keys of a settings file, whatever they hold, on any
// window size: a place that is applied lies wholly on the monitors (checked
// in 64 bits, apart from the code under test), the state is one the window
// can take, and a window saved where it was put reads back to the same place
// and state. Built with UBSan, an overflow in the arithmetic aborts.
//
// Input: two bytes each for the window's width and height (1 to 65536), then
// the bytes of the settings file.

#include "profiles/kvstore.h"
#include "settings/windowplacement.h"
#include "support/fakeplacement.h"
#include "support/require.h"

namespace {

bool OnMonitor(const QList<QRect>& monitors, qint64 x, qint64 y) {
    for (const QRect& m : monitors)
        if (x >= m.x() && x < qint64(m.x()) + m.width() && y >= m.y() &&
            y < qint64(m.y()) + m.height())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size - 4 > size_t(TKvStore::MaxFileSize)) return 0;
    const int width = 1 + (data[0] | data[1] << 8);
    const int height = 1 + (data[2] | data[3] << 8);
    TPlacementScreens screens;
    screens.Desktop = QSize(3840, 1080);
    screens.PixelsPerInch = 96;
    screens.Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};

    TKvStore store(TKvStore::TPolicy::Profile);
    store.LoadBytes(QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)));
    const QRect current(10, 20, width, height);
    const TRestoredPlace place =
        TWindowPlacement(store, QStringLiteral("Main")).Read(screens, current, Qt::WindowActive);

    const Qt::WindowStates known[] = {Qt::WindowActive, Qt::WindowNoState, Qt::WindowMinimized,
                                      Qt::WindowMaximized};
    bool knownState = false;
    for (Qt::WindowStates s : known)
        knownState = knownState || place.States == s;
    Require(knownState, "the state is one the window can take");
    if (place.TopLeft) {
        const qint64 left = place.TopLeft->x();
        const qint64 top = place.TopLeft->y();
        Require(OnMonitor(screens.Monitors, left, top), "the top-left corner is on a monitor");
        Require(OnMonitor(screens.Monitors, left + width - 1, top + height - 1),
                "the bottom-right corner is on a monitor");
    }

    // Read what was written: the window, put there, saved and read again.
    TFakeWindow window;
    window.Geometry = current;
    if (place.TopLeft) window.Geometry.moveTopLeft(*place.TopLeft);
    window.WindowStates = place.States & ~Qt::WindowActive;
    TKvStore saved(TKvStore::TPolicy::Profile);
    Require(TWindowPlacement(saved, QStringLiteral("Main")).Save(window, screens).Ok(),
            "the place can be saved");
    const TRestoredPlace back = TWindowPlacement(saved, QStringLiteral("Main"))
                                    .Read(screens, QRect(10, 20, width, height), Qt::WindowActive);
    Require(back.States == window.WindowStates, "the state reads back");
    if (place.TopLeft) Require(back.TopLeft == place.TopLeft, "an applied place reads back");
    return 0;
}
