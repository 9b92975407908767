#pragma once
// A clock's timekeeping in words, as the window shows it and veltrixctl
// prints it: how far it is off, when it was last set and by whom, how fast
// it drifts. Numbers are written the way `locale` writes them (the window:
// the chosen language's; veltrixctl: the C locale, as a script reads it).

#include "session/timerecords.h"

#include <QLocale>
#include <QString>

// Within this the clock is right to the millisecond, as far as a
// measurement tells.
constexpr double RightWithinMs = 5;

// "right to the millisecond", "437 ms behind the PC", "1.2 s ahead of the PC".
QString OffsetInWords(double ms, const QLocale& locale);
// "Last set 02.01.2027 05:40 by the sync service"; "Never set from this PC".
QString LastSetInWords(const TTimeSetRecord* last, const QLocale& locale);
// "drift +2.1 ppm (+0.18 s a day)".
QString DriftInWords(const TDrift& drift, const QLocale& locale);
// "+2.1 ppm", "+0.18 s", signed, for the lines above and the journal.
QString SignedFigure(double value, int decimals, const QLocale& locale);
