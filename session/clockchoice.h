#pragma once
// Which attached clock a command talks to: the one named by --serial (letter
// case ignored), or the only one. Anything else is refused with the list of
// clocks, so a script's author sees what to pass.

#include "storage/result.h"

#include <QString>
#include <QStringList>

// Failure texts when no clock can be talked to at all.
QString NoClockMessage();
// `nodes`: the hidraw nodes of clocks this user cannot open.
QString NoAccessMessage(const QStringList& nodes);
// The udev rule that lets the user at the seat open the clocks, and the
// commands that install it by hand from the top folder of the sources.
QString UdevRuleFile();
QStringList UdevRuleInstallCommands();

// The index in `serials` (the attached clocks, in list order) of the clock a
// command talks to. `serials` must not be empty.
TResult<int> ChooseClock(const QStringList& serials, const QString& serial);

// The clock the window connects when the list changes: the preferred one
// (the settings' clock), else the one shown before, else the first; letter
// case ignored. -1 for an empty list.
int PreferredClockIndex(const QStringList& serials, const QString& preferred,
                        const QString& shownBefore);
