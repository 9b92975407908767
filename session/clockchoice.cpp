/*
 * Decides which attached clock to use and supplies the texts for when none can be. ChooseClock
 * serves a command and turns an ambiguous or unmatched choice into an error, while
 * PreferredClockIndex falls back to the first clock of a list that is not empty. Both compare
 * through SameSerial and give a position in the list passed in.
 */
#include "session/clockchoice.h"

#include "link/comhid.h"

#include <vector>

namespace {

QString Serials(const QStringList& list) {
    return list.join(QStringLiteral(", "));
}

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

// The order matters: udev has to reload its rules before the trigger, or the replayed events would
// run under the old ones.
QStringList UdevRuleInstallCommands() {
    return {
        QStringLiteral("sudo install -m 644 resources/%1 /etc/udev/rules.d/").arg(UdevRuleFile()),
        QStringLiteral("sudo udevadm control --reload"),
        QStringLiteral("sudo udevadm trigger --subsystem-match=hidraw")};
}

QString NoAccessMessage(const QStringList& nodes) {
    return QStringLiteral("No VELTRIX clock can be opened: no access to %1; install the udev rule "
                          "%2 and plug the clock in again")
        .arg(nodes.join(QStringLiteral(", ")), UdevRuleFile());
}

TResult<int> ChooseClock(const QStringList& list, const QString& serial) {
    if (serial.isEmpty()) {
        if (list.size() == 1) return 0;
        return TError{QStringLiteral("%1 clocks attached, choose one with --serial: %2")
                          .arg(list.size())
                          .arg(Serials(list))};
    }
    std::vector<int> matches;
    // Goes through the whole list instead of stopping at the first match as IndexOf does, so that
    // duplicates are noticed.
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

int PreferredClockIndex(const QStringList& serials, const QString& preferred,
                        const QString& shownBefore) {
    if (serials.isEmpty()) return -1;
    int pick = IndexOf(serials, preferred);
    // With clocks A1 and B2, preferred C3 and B2 shown before, the first search gives -1 and this
    // one gives 1.
    if (pick < 0) pick = IndexOf(serials, shownBefore);
    return pick < 0 ? 0 : pick;
}
