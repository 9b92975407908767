/*
 * Turns the serial numbers of attached clocks into an index for the one to use, and words the
 * errors for when none can be picked or opened. A name is first resolved to a single serial
 * number, which then goes through the same choice as a serial given directly. The index refers to
 * the list passed in, so it holds only while that list keeps its order. The udev part works out
 * which rule file goes with the program's folder; that result decides both the commands suggested
 * and the wording of the access error. The commands are only returned as text, never run here.
 */
#include "session/clockchoice.h"

#include "clocknames/clocknames.h"
#include "link/comhid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

QString Serials(const QStringList& list) {
    return list.join(QStringLiteral(", "));
}

// Folders compared as the system finds them: the program's folder comes
// with its links resolved, the build's as it was configured.
QString Canonical(const QString& dir) {
    if (dir.isEmpty()) return {};
    // canonicalFilePath gives an empty string for a path that does not exist, so such a folder is
    // compared by its cleaned text instead.
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(dir) : resolved;
}

// Compares with SameSerial, as ChooseClock does, so both agree on what matches. With duplicates
// the first position wins.
int IndexOf(const QStringList& serials, const QString& serial) {
    for (int i = 0; i < serials.size(); ++i)
        if (SameSerial(serials[i], serial)) return i;
    return -1;
}

} // namespace

QString NoClockMessage() {
    return QStringLiteral("No VELTRIX clock attached");
}

QString UdevRuleFile() {
    return QStringLiteral("70-veltrix-clock.rules");
}

TUdevRulePlaces BuiltUdevRulePlaces() {
    return {QStringLiteral(VELTRIX_BUILD_DIR), QStringLiteral(VELTRIX_PACKAGE_BINDIR),
            QStringLiteral(VELTRIX_PACKAGE_RULES_DIR "/") + UdevRuleFile(),
            QStringLiteral(VELTRIX_LOCAL_RULES_DIR "/") + UdevRuleFile()};
}

TUdevRule UdevRuleFor(const QString& programDir, const TUdevRulePlaces& places,
                      const std::function<bool(const QString&)>& exists) {
    const QString dir = Canonical(programDir);
    const QString build = Canonical(places.BuildDir);
    // The added slash keeps a sibling out: with build folder /src/build, /src/build/bin matches
    // but /src/build2 does not. Without the check for empty, the prefix would be a bare "/" and
    // every absolute folder would count as the build tree.
    if (!build.isEmpty() && (dir == build || dir.startsWith(build + u'/')))
        return {UdevRuleFile(), false};
    // An install from the sources under the package's prefix puts its
    // programs where the package would, but its rule where a local one goes.
    if (dir == Canonical(places.PackageBinDir)) {
        const auto present =
            exists ? exists : [](const QString& f) { return QFileInfo::exists(f); };
        // The local rule is chosen here only when it is present and the package's is not. With
        // both or neither present, the package's rule is named.
        if (present(places.PackageRule) || !present(places.LocalRule))
            return {places.PackageRule, true};
    }
    return {places.LocalRule, true};
}

TUdevRule UdevRuleOfThisProgram() {
    return UdevRuleFor(QCoreApplication::applicationDirPath());
}

QStringList UdevRuleCommands(const TUdevRule& rule) {
    // The install source is a relative path, so that command works only from the folder that holds
    // resources. It has to come before the reload, which makes udev read the new rule.
    QStringList commands;
    if (!rule.Installed)
        commands << QStringLiteral("sudo install -m 644 resources/%1 /etc/udev/rules.d/")
                        .arg(UdevRuleFile());
    // A rule udev has not read yet only reaches a clock plugged in after the
    // reload, or one the trigger makes udev look at again.
    commands << QStringLiteral("sudo udevadm control --reload")
             << QStringLiteral("sudo udevadm trigger --subsystem-match=hidraw");
    return commands;
}

QString NoAccessMessage(const QStringList& nodes, const TUdevRule& rule) {
    const QString closed = nodes.join(QStringLiteral(", "));
    if (!rule.Installed)
        return QStringLiteral("No VELTRIX clock can be opened: no access to %1; install the udev "
                              "rule %2 and plug the clock in again")
            .arg(closed, rule.File);
    return QStringLiteral("No VELTRIX clock can be opened: no access to %1, although the udev "
                          "rule %2 is installed; plug the clock in again or apply the rule with: "
                          "%3")
        .arg(closed, rule.File, UdevRuleCommands(rule).join(QStringLiteral(" && ")));
}

TResult<int> ChooseClock(const QStringList& list, const QString& serial) {
    if (serial.isEmpty()) {
        if (list.size() == 1) return 0;
        return TError{QStringLiteral("%1 clocks attached, choose one with --serial: %2")
                          .arg(list.size())
                          .arg(Serials(list))};
    }
    // Collects every match instead of stopping at the first, so duplicates are noticed: for
    // serials A, B, A, asking for B gives 1, while asking for A finds 0 and 2 and is refused.
    std::vector<int> matches;
    for (int i = 0; i < list.size(); ++i)
        if (SameSerial(list[i], serial)) matches.push_back(i);
    if (matches.size() == 1) return matches.front();
    if (matches.empty())
        return TError{QStringLiteral("No clock with serial number %1 attached; attached: %2")
                          .arg(serial, Serials(list))};
    // Serial numbers need not be unique ("SERIAL IS MISSING" on every clock
    // without one); picking one of them would be a guess.
    return TError{QStringLiteral("%1 clocks have the serial number %2; attach only one of them")
                      .arg(matches.size())
                      .arg(serial)};
}

TResult<int> ChooseClockByName(const QStringList& list, const TClockNames& names,
                               const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return TError{QStringLiteral("No clock has an empty name")};
    const QStringList named = names.SerialsNamed(wanted);
    if (named.isEmpty()) {
        // A names file that could not be read matters only once the lookup finds nothing; the
        // error then gives that cause instead of claiming the name is not in the file.
        if (names.ReadFailure())
            return TError{QStringLiteral("No clock is known by the name %1: %2")
                              .arg(wanted, names.ReadFailure()->Message)};
        const QString file = names.FileName().isEmpty() ? ClockNamesFile() : names.FileName();
        return TError{QStringLiteral("No clock is named %1 in %2").arg(wanted, file)};
    }
    if (named.size() > 1)
        return TError{QStringLiteral("%1 clocks are named %2: %3; give them names of their own")
                          .arg(named.size())
                          .arg(wanted, Serials(named))};
    const TResult<int> chosen = ChooseClock(list, named.front());
    // ChooseClock fails both for no match and for several. If the serial is in the list, the
    // failure was about duplicates and its message stands; otherwise the error below replaces it,
    // to mention the name the user typed.
    if (chosen || IndexOf(list, named.front()) >= 0) return chosen;
    return TError{QStringLiteral("The clock %1 (%2) is not attached; attached: %3")
                      .arg(wanted, named.front(), Serials(list))};
}

int PreferredClockIndex(const QStringList& serials, const QString& preferred,
                        const QString& shownBefore) {
    // Only an empty list gives -1. For serials A and B, a preferred C with B shown before gives 1;
    // if neither is attached, the first clock is taken.
    if (serials.isEmpty()) return -1;
    int pick = IndexOf(serials, preferred);
    if (pick < 0) pick = IndexOf(serials, shownBefore);
    return pick < 0 ? 0 : pick;
}
