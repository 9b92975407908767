/*
 * Lists simulated clocks as devices whose access depends on a shared list of denied serials. Each
 * scan carries over the device objects of clocks still attached and builds new ones for the rest,
 * while a grant edits the list and queues another scan.
 */
#include "support/guardedsim.h"

#include <algorithm>

void TSimAccess::Grant(const QString& serial) {
    Denied.removeAll(serial);
    // Comes after the removal, so a scan it triggers sees the new list.
    emit Changed();
}

class TGuardedSimController::Device : public TSimDevice {
public:
    Device(std::shared_ptr<TSimClock> clock, unsigned attachment, const TSimCrossing& crossing,
           const TSimAccess& access, int node)
        : TSimDevice(clock, attachment, crossing,
                     [&access, serial = QString::fromStdString(clock->Serial)] {
                         // The list is read at every call, so a grant reaches existing devices;
                         // the serial is a copy from construction.
                         return access.Denied.contains(serial) ? QStringLiteral("Permission denied")
                                                               : QString();
                     }),
          Node(QStringLiteral("/dev/hidraw%1").arg(node)) {}

    bool AccessDenied() const override {
        return Crossing.Call([deny = Denial] { return !deny().isEmpty(); }, false);
    }
    QString Location() const override { return Node; }

private:
    const QString Node;
};

TGuardedSimController::TGuardedSimController(TSimBus& bus, TSimAccess& access, QObject* parent)
    : TSimHidController(bus, parent), Access(access) {
    connect(&Access, &TSimAccess::Changed, this, &TGuardedSimController::QueueDeviceChange);
}

THidController::DeviceList TGuardedSimController::Scan(DeviceList& known) {
    DeviceList found;
    int node = 0;
    for (const TAttached& attached : AttachedClocks()) {
        // Reused entries are moved out and leave null behind, hence the null test.
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const Device&>(*d).SameAttachment(*attached.Clock,
                                                                      attached.Attachment);
        });
        found.push_back(it != known.end()
                            ? std::move(*it)
                            : std::make_unique<Device>(attached.Clock, attached.Attachment,
                                                       Crossing, Access, node));
        // Reused devices count too: a new one third in line gets /dev/hidraw2.
        ++node;
    }
    return found;
}
