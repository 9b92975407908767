/*
 * Clocks on a simulated bus appear as HID devices whose transfers fail while their serial number
 * is on a shared deny list. Devices consult that list on every call, so a grant works on existing
 * objects. Changes to the bus and to the list both queue a device change on the controller.
 */
#include "support/guardedsim.h"

#include <algorithm>

void TSimAccess::Grant(const QString& serial) {
    // Removal comes before the signal so that directly connected listeners already see the new
    // list; the signal goes out even if the serial was not denied.
    Denied.removeAll(serial);
    emit Changed();
}

class TGuardedSimController::Device : public THidDevice {
public:
    Device(std::shared_ptr<TSimClock> clock, const TSimAccess& access, int node)
        : Clock(std::move(clock)), Access(access), Node(QStringLiteral("/dev/hidraw%1").arg(node)) {
    }

    uint16_t VendorID() const override { return Clock->VendorID; }
    uint16_t ProductID() const override { return Clock->ProductID; }
    uint16_t VersionNumber() const override { return Clock->VersionNumber; }
    std::string SerialNumber() const override { return Clock->Serial; }
    bool SetFeature(const uint8_t* buf, std::size_t size) override {
        // When access is denied, the short circuit keeps the request from reaching the clock at
        // all.
        return !AccessDenied() && Clock->ReceiveFeature(buf, size);
    }
    bool GetFeature(uint8_t* buf, std::size_t size) override {
        return !AccessDenied() && Clock->AnswerFeature(buf, size);
    }
    QString ErrorText() const override {
        return AccessDenied() ? QStringLiteral("Permission denied") : Clock->TransferFault();
    }
    void Close() override {}
    bool AccessDenied() const override {
        return Access.Denied.contains(QString::fromStdString(Clock->Serial));
    }
    QString Location() const override { return Node; }

    const std::shared_ptr<TSimClock> Clock;

private:
    const TSimAccess& Access;
    const QString Node;
};

TGuardedSimController::TGuardedSimController(TSimBus& bus, TSimAccess& access, QObject* parent)
    : THidController(parent), Bus(bus), Access(access) {
    connect(&Bus, &TSimBus::Changed, this, &TGuardedSimController::QueueDeviceChange);
    connect(&Access, &TSimAccess::Changed, this, &TGuardedSimController::QueueDeviceChange);
}

THidController::DeviceList TGuardedSimController::Scan(DeviceList& known) {
    DeviceList found;
    int node = 0;
    for (const auto& clock : Bus.Devices()) {
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            // Entries already moved out during this scan are null, so test before the cast.
            // Matching is by clock object, not by serial number.
            return d && static_cast<const Device&>(*d).Clock == clock;
        });
        // Moving a known device keeps the same object and its node path.
        found.push_back(it != known.end() ? std::move(*it)
                                          : std::make_unique<Device>(clock, Access, node));
        ++node;
    }
    return found;
}
