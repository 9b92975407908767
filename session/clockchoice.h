#pragma once
// Which attached clock a command talks to: the one named by --serial (letter
// case ignored), or the only one. Anything else is refused with the list of
// clocks, so a script's author sees what to pass.

#include "storage/result.h"

class TClockNames;

#include <QString>
#include <QStringList>

#include <functional>

// Failure texts when no clock can be talked to at all.
QString NoClockMessage();

// The udev rule that lets the user at the seat open the clocks, as the
// running program can name it: an installed program has its rule in place
// already, a program run from its build tree has it only in the sources.
struct TUdevRule {
    // The installed rule's path, or the rule's file name in the sources.
    QString File;
    bool Installed = false;
};
// Where the build puts the programs and the rule. The package installs
// under a prefix of its own, whatever prefix the build was configured with.
struct TUdevRulePlaces {
    QString BuildDir;
    QString PackageBinDir;
    QString PackageRule;
    QString LocalRule; // an install from the sources
};
TUdevRulePlaces BuiltUdevRulePlaces();
// The rule for a program run from `programDir`. `exists` tells a package's
// programs from a local install's under the same prefix.
TUdevRule UdevRuleFor(const QString& programDir,
                      const TUdevRulePlaces& places = BuiltUdevRulePlaces(),
                      const std::function<bool(const QString&)>& exists = {});
// The rule for the program running now.
TUdevRule UdevRuleOfThisProgram();
// The rule's file name, as the sources have it.
QString UdevRuleFile();
// The commands that give the user access: install the rule by hand from the
// top folder of the sources, or apply the installed one.
QStringList UdevRuleCommands(const TUdevRule& rule);
// `nodes`: the hidraw nodes of clocks this user cannot open.
QString NoAccessMessage(const QStringList& nodes, const TUdevRule& rule = UdevRuleOfThisProgram());

// The index in `serials` (the attached clocks, in list order) of the clock a
// command talks to. `serials` must not be empty.
TResult<int> ChooseClock(const QStringList& serials, const QString& serial);

// The index in `serials` of the clock named `name` in `names` (--name;
// letter case ignored, blanks at either end dropped). Refused, with the
// cause: a name the file gives no clock (or a file that could not be read),
// a name given to several clocks, a named clock that is not attached, or
// one whose serial number two attached clocks share. `serials` must not be
// empty.
TResult<int> ChooseClockByName(const QStringList& serials, const TClockNames& names,
                               const QString& name);

// The clock the window connects when the list changes: the preferred one
// (the settings' clock), else the one shown before, else the first; letter
// case ignored. -1 for an empty list.
int PreferredClockIndex(const QStringList& serials, const QString& preferred,
                        const QString& shownBefore);
