#pragma once
// The fonts the windows were designed with, at their designed pixel sizes.

#include <QFont>
#include <QString>

// `family` at `pixels` pixels (8 pt at 96 DPI is 11 px). Pixel sizes keep
// the fixed layout together at any screen DPI. A family this system lacks
// (Tahoma, Verdana, MS Sans Serif, Courier New on most Linux desktops) is
// replaced once by the desktop's general or fixed-width font, so the font
// system does not search for a stand-in for every control.
QFont DesignFont(const QString& family, int pixels = 11, bool bold = false);
