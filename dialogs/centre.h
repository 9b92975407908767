#pragma once
// Where the program's windows appear: a dialog centred over the main window,
// or over its screen while the main window is not shown; and every window
// wholly on the screen it opens on; and a widget's place as the settings
// file keeps it.

#include "settings/windowplacement.h"

#include <QRect>
#include <QSize>

#include <vector>

class QPoint;
class QWidget;

// Moves `dialog` so its frame is centred over `mainWindow` (may be null),
// and keeps it stacked above the main window on window managers that stack
// parentless tool windows freely. The dialog stays wholly on its screen.
void CentreOverMainWindow(QWidget& dialog, QWidget* mainWindow);

// Puts the frame of `window` at `topLeft`, also before the window manager
// has framed it (on X11 until it is first shown).
void MoveFrameTo(QWidget& window, QPoint topLeft);

// Puts the frame of `window` at `topLeft`, or as near as keeps it wholly on
// the screen there. A window not yet framed is taken to get the frame that
// `framed` has (the main window: the same window manager draws both). With
// `mayShrink` a window larger than the screen is made smaller to fit.
void PlaceOnScreen(QWidget& window, QPoint topLeft, const QWidget* framed = nullptr,
                   bool mayShrink = false);

// Puts `window` beside the shown windows of `others` (the main window first)
// on the main window's screen, so that it covers none of them while a side
// has room (see BesideWindows). With a valid `least` the window may be made
// smaller, down to that inner size, to find room.
void PlaceBeside(QWidget& window, const std::vector<const QWidget*>& others, QSize least = {});

// The outer rectangle of `widget` in its normal state, frame included.
QRect NormalOuterGeometry(const QWidget& widget);

// A top-level widget as the placement keys see it. A window manager that
// does not let programs place their windows (Wayland) gets only the state.
class TWidgetPlacement : public TPlacementTarget {
public:
    explicit TWidgetPlacement(QWidget& widget) : Widget(widget) {}
    QRect NormalGeometry() const override;
    Qt::WindowStates States() const override;
    void MoveTo(QPoint topLeft) override;
    void SetStates(Qt::WindowStates states) override;

private:
    QWidget& Widget;
};
