#include "link/hidrawbackend.h"

#include <QSocketNotifier>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string ToUtf8(const wchar_t* w) {
    if (!w) return {};
    return QString::fromWCharArray(w).toStdString();
}

// Keeps hidapi initialised while any controller exists.
struct HidApiScope {
    HidApiScope() { hid_init(); }
    ~HidApiScope() { hid_exit(); }
};

std::shared_ptr<HidApiScope> HidApi() {
    static std::weak_ptr<HidApiScope> shared;
    auto scope = shared.lock();
    if (!scope) shared = scope = std::make_shared<HidApiScope>();
    return scope;
}

} // namespace

class THidrawController::Device : public THidDevice {
public:
    explicit Device(const hid_device_info& info)
        : Path(info.path ? info.path : ""), Vendor(info.vendor_id), Product(info.product_id),
          Version(info.release_number), Serial(ToUtf8(info.serial_number)) {}
    ~Device() override { Close(); }

    uint16_t VendorID() const override { return Vendor; }
    uint16_t ProductID() const override { return Product; }
    uint16_t VersionNumber() const override { return Version; }
    std::string SerialNumber() const override { return Serial; }

    bool SetFeature(const uint8_t* buf, std::size_t size) override {
        if (!Open()) return false;
        if (hid_send_feature_report(Handle, buf, size) < 0) return Fail();
        return true;
    }

    bool GetFeature(uint8_t* buf, std::size_t size) override {
        if (!Open()) return false;
        // A short report leaves the tail of the buffer alone: clear it so no
        // byte of an earlier answer is taken for data.
        std::memset(buf + 1, 0, size - 1);
        if (hid_get_feature_report(Handle, buf, size) < 0) return Fail();
        return true;
    }

    void Close() override {
        if (Handle) hid_close(Handle);
        Handle = nullptr;
    }

    // A hidraw node number is reused by the next device plugged in.
    bool SameNode(const hid_device_info& info) const {
        return info.path && Path == info.path && Vendor == info.vendor_id &&
               Product == info.product_id && Version == info.release_number &&
               Serial == ToUtf8(info.serial_number);
    }

    const std::string Path;
    bool Reserved = false;

private:
    bool Open() {
        if (Handle) return true;
        // A node that has just appeared may refuse to open until udev has
        // applied its access rule: retry for a moment before giving up.
        using namespace std::chrono_literals;
        for (int attempt = 0; attempt < 10 && !Handle; ++attempt) {
            if (attempt) std::this_thread::sleep_for(20ms);
            Handle = hid_open_path(Path.c_str());
        }
        if (!Handle && !OpenFailureReported && access(Path.c_str(), R_OK | W_OK) != 0 &&
            errno == EACCES) {
            // The usual cause on a desktop: the clock's udev rule is not installed.
            OpenFailureReported = true;
            qWarning("veltrix-setup: no access to %s; install the clock's udev rule "
                     "(70-veltrix-clock.rules) and plug the clock in again",
                     Path.c_str());
        }
        return Handle != nullptr;
    }

    bool Fail() {
        Close(); // reopen on the next transfer: the node may be back
        return false;
    }

    const uint16_t Vendor, Product, Version;
    const std::string Serial;
    hid_device* Handle = nullptr;
    bool OpenFailureReported = false;
    std::shared_ptr<HidApiScope> Api = HidApi();
};

THidrawController::THidrawController(QObject* parent) : THidController(parent) {
    Udev = udev_new();
    if (Udev) Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    if (Monitor) {
        udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr);
        udev_monitor_enable_receiving(Monitor);
        Notifier = new QSocketNotifier(udev_monitor_get_fd(Monitor), QSocketNotifier::Read, this);
        connect(Notifier, &QSocketNotifier::activated, this, &THidrawController::OnUdevEvent);
    }
}

THidrawController::~THidrawController() {
    Listed.clear();
    Detached.clear();
    delete Notifier;
    if (Monitor) udev_monitor_unref(Monitor);
    if (Udev) udev_unref(Udev);
}

void THidrawController::OnUdevEvent() {
    udev_device* dev = udev_monitor_receive_device(Monitor);
    if (!dev) return;
    const char* action = udev_device_get_action(dev);
    if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
        QueueDeviceChange();
    udev_device_unref(dev);
}

bool THidrawController::AnyDeviceAttached() {
    auto api = HidApi();
    hid_device_info* list = hid_enumerate(0, 0);
    const bool any = list != nullptr;
    hid_free_enumeration(list);
    return any;
}

void THidrawController::Enumerate(const EnumHandler& handler) {
    auto api = HidApi();
    std::vector<std::unique_ptr<Device>> previous = std::move(Listed);
    Listed.clear();
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info; info = info->next) {
        const std::string path = info->path ? info->path : "";
        // hidapi lists a node once per top-level collection: one device per node.
        if (std::any_of(Listed.begin(), Listed.end(),
                        [&](const auto& d) { return d->Path == path; }))
            continue;
        auto it = std::find_if(previous.begin(), previous.end(),
                               [&](const auto& d) { return d && d->SameNode(*info); });
        Listed.push_back(it != previous.end() ? std::move(*it) : std::make_unique<Device>(*info));
    }
    hid_free_enumeration(list);
    for (auto& gone : previous)
        if (gone && gone->Reserved) Detached.push_back(std::move(gone));
    for (std::size_t i = 0; i < Listed.size(); ++i)
        if (!handler(*Listed[i], static_cast<int>(i))) break;
}

THidDevice* THidrawController::CheckOutByIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Listed.size()) return nullptr;
    Listed[index]->Reserved = true;
    return Listed[index].get();
}

void THidrawController::CheckIn(THidDevice* device) {
    for (auto& d : Listed)
        if (d.get() == device) {
            d->Reserved = false;
            d->Close();
        }
    std::erase_if(Detached, [device](const auto& d) { return d.get() == device; });
}
