#pragma once
// Which attached clock a command talks to: the one named by --serial (letter
// case ignored), or the only one. Anything else is refused with the list of
// clocks, so a script's author sees what to pass.

#include "link/comhid.h"
#include "profiles/result.h"

#include <QString>
#include <QStringList>

#include <vector>

// Failure texts when no clock can be talked to at all.
QString NoClockMessage();
// `nodes`: the hidraw nodes of clocks this user cannot open.
QString NoAccessMessage(const QStringList& nodes);

// The index in `list` of the clock to use. `list` must not be empty.
TResult<int> ChooseClock(const std::vector<TComHid::Entry>& list, const QString& serial);
