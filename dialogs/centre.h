#pragma once
// Where the program's dialogs appear: centred over the main window, or over
// its screen while the main window is not shown.

class QWidget;

// Moves `dialog` so its frame is centred over `mainWindow` (may be null),
// and keeps it stacked above the main window on window managers that stack
// parentless tool windows freely.
void CentreOverMainWindow(QWidget& dialog, QWidget* mainWindow);
