/*
 * Picks one entry of the clock list by serial number, or words the error that tells the user why
 * none could be picked. It opens no clock and keeps no state.
 */
#include "ctl/clockchoice.h"

namespace {

QString Serials(const std::vector<TComHid::Entry>& list) {
    QStringList serials;
    for (const TComHid::Entry& entry : list)
        serials << QString::fromStdString(entry.Text);
    return serials.join(QStringLiteral(", "));
}

} // namespace

QString NoClockMessage() {
    return QStringLiteral("No VELTRIX clock attached");
}

QString NoAccessMessage(const QStringList& nodes) {
    return QStringLiteral("No VELTRIX clock can be opened: no access to %1; install the udev rule "
                          "70-veltrix-clock.rules and plug the clock in again")
        .arg(nodes.join(QStringLiteral(", ")));
}

TResult<int> ChooseClock(const std::vector<TComHid::Entry>& list, const QString& serial) {
    if (serial.isEmpty()) {
        // Without a serial number only a list of one is unambiguous, so the index is 0.
        if (list.size() == 1) return 0;
        return TError{QStringLiteral("%1 clocks attached, choose one with --serial: %2")
                          .arg(list.size())
                          .arg(Serials(list))};
    }
    // Collects the matches instead of stopping at the first, because duplicates must be noticed:
    // A1, B2, a1 with serial a1 gives 0 and 2, and so an error.
    std::vector<int> matches;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (QString::fromStdString(list[i].Text).compare(serial, Qt::CaseInsensitive) == 0)
            matches.push_back(static_cast<int>(i));
    if (matches.size() == 1) return matches.front();
    // One arg call fills both places, so a %2 typed inside the serial number stays plain text.
    if (matches.empty())
        return TError{QStringLiteral("No clock with serial number %1 attached; attached: %2")
                          .arg(serial, Serials(list))};
    // Serial numbers need not be unique ("SERIAL IS MISSING" on every clock
    // without one); picking one of them would be a guess.
    return TError{QStringLiteral("%1 clocks have the serial number %2; attach only one of them")
                      .arg(matches.size())
                      .arg(serial)};
}
