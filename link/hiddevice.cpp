#include "link/hiddevice.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcLink, "veltrix.link")

uint64_t THidDevice::NextInstance() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

THidController::THidController(QObject* parent) : QObject(parent) {
    QueueDeviceChange();
}

// The device lists die after the backend's own members, so device objects
// must not depend on those (the hidraw devices hold hidapi themselves).
THidController::~THidController() = default;

void THidController::Watch() {
    Watching = true;
    if (AnyDeviceAttached()) emit DevicesChanged();
}

void THidController::Enumerate(const EnumHandler& handler) {
    DeviceList known = std::move(Listed);
    Listed = Scan(known);
    // A reserved object must stay valid for its owner until it checks it in,
    // even when its device is gone; every other stale object goes now.
    for (auto& gone : known)
        if (gone && IsReserved(gone.get())) Detached.push_back(std::move(gone));
    for (std::size_t i = 0; i < Listed.size(); ++i)
        if (!handler(*Listed[i], static_cast<int>(i))) break;
}

THidDevice* THidController::CheckOutByIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Listed.size()) return nullptr;
    THidDevice* device = Listed[index].get();
    if (!IsReserved(device)) Reservations.push_back(device);
    return device;
}

void THidController::CheckIn(THidDevice* device) {
    const auto reserved = std::find(Reservations.begin(), Reservations.end(), device);
    if (reserved == Reservations.end()) return;
    Reservations.erase(reserved);
    const auto detached = std::find_if(Detached.begin(), Detached.end(),
                                       [device](const auto& d) { return d.get() == device; });
    if (detached != Detached.end()) {
        Detached.erase(detached);
        return;
    }
    device->Close();
}

bool THidController::IsReserved(const THidDevice* device) const {
    return std::find(Reservations.begin(), Reservations.end(), device) != Reservations.end();
}

void THidController::QueueDeviceChange() {
    if (NoticePending) return;
    NoticePending = true;
    QMetaObject::invokeMethod(this, &THidController::DeliverDeviceChange, Qt::QueuedConnection);
}

void THidController::DeliverDeviceChange() {
    NoticePending = false;
    if (Watching) emit DevicesChanged();
}
