#include "link/hidrawbackend.h"

#include "link/comhid.h"

#include <QSocketNotifier>
#include <QTimer>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How long a node that has just appeared may take to become accessible.
constexpr int NewNodeCheckMs = 20;
constexpr int NewNodeChecks = 10;

std::string ToUtf8(const wchar_t* w) {
    if (!w) return {};
    return QString::fromWCharArray(w).toStdString();
}

QString HidErrorText(hid_device* handle) {
    const wchar_t* text = hid_error(handle);
    return text ? QString::fromWCharArray(text) : QString();
}

// Keeps hidapi initialised while any controller or device exists.
struct HidApiScope {
    HidApiScope() : Ok(hid_init() == 0) {
        if (!Ok) {
            const int err = errno;
            Error = HidErrorText(nullptr);
            if (Error.isEmpty()) Error = QString::fromLocal8Bit(std::strerror(err));
        }
    }
    ~HidApiScope() {
        if (Ok) hid_exit();
    }
    const bool Ok;
    QString Error;
};

std::shared_ptr<HidApiScope> HidApi() {
    static std::weak_ptr<HidApiScope> shared;
    auto scope = shared.lock();
    if (!scope) shared = scope = std::make_shared<HidApiScope>();
    return scope;
}

bool Accessible(const QString& node) {
    return access(node.toLocal8Bit().constData(), R_OK | W_OK) == 0;
}

// Adds the node of `info` to `nodes` when it is a clock's that this user
// cannot open.
void NoteClosedClock(QStringList& nodes, const hid_device_info& info) {
    if (!info.path || !IsClock(info.vendor_id, info.product_id, info.release_number)) return;
    const QString node = QString::fromLocal8Bit(info.path);
    if (!Accessible(node) && !nodes.contains(node)) nodes << node;
}

} // namespace

bool FeatureWriteComplete(int sent, std::size_t size) {
    return sent >= 0 && static_cast<std::size_t>(sent) >= size;
}

bool FeatureReadComplete(int got, std::size_t size) {
    return FeatureWriteComplete(got, size);
}

QStringList InaccessibleClockNodes() {
    QStringList nodes;
    auto api = HidApi();
    if (!api->Ok) return nodes;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info; info = info->next)
        NoteClosedClock(nodes, *info);
    hid_free_enumeration(list);
    return nodes;
}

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
    QString ErrorText() const override { return Error; }
    bool AccessDenied() const override {
        return access(Path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
    }
    QString Location() const override { return QString::fromLocal8Bit(Path.c_str()); }

    bool SetFeature(const uint8_t* buf, std::size_t size) override {
        if (!OpenHandle()) return false;
        const int sent = hid_send_feature_report(Handle, buf, size);
        if (sent < 0) return Fail(HidErrorText(Handle));
        if (!FeatureWriteComplete(sent, size))
            return Fail(QStringLiteral("short feature report write: %1 of %2 bytes sent")
                            .arg(sent)
                            .arg(size));
        return true;
    }

    bool GetFeature(uint8_t* buf, std::size_t size) override {
        if (!OpenHandle()) return false;
        // A short report leaves the tail of the buffer alone: clear it so no
        // byte of an earlier answer survives even a failed read.
        std::memset(buf + 1, 0, size - 1);
        const int got = hid_get_feature_report(Handle, buf, size);
        if (got < 0) return Fail(HidErrorText(Handle));
        if (!FeatureReadComplete(got, size))
            return Fail(QStringLiteral("short feature report read: %1 of %2 bytes received")
                            .arg(got)
                            .arg(size));
        return true;
    }

    bool Open() override { return OpenLockFd() && OpenHandle(); }

    void Close() override {
        if (Handle) hid_close(Handle);
        Handle = nullptr;
        if (LockFd >= 0) close(LockFd); // drops a lock still held
        LockFd = -1;
    }

    // The lock is flock on the node itself: every program that may talk to
    // the clock can open its node, whatever user it runs as (the window as
    // the user at the seat, the sync service as another), in whatever mount
    // namespace; a lock file would need a folder all of them can write. The
    // lock ends with the process that holds it, and with the node when the
    // clock is pulled out. hidapi does not give its descriptor away, so the
    // lock has one of its own on the same node.
    TLockTry TryLock() override {
        if (!OpenLockFd()) return TLockTry::Failed;
        if (flock(LockFd, LOCK_EX | LOCK_NB) == 0) return TLockTry::Locked;
        if (errno == EWOULDBLOCK || errno == EINTR) return TLockTry::Busy;
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return TLockTry::Failed;
    }

    void Unlock() override {
        if (LockFd >= 0) flock(LockFd, LOCK_UN);
    }

    // A hidraw node number is reused by the next device plugged in.
    bool SameNode(const hid_device_info& info) const {
        return info.path && Path == info.path && Vendor == info.vendor_id &&
               Product == info.product_id && Version == info.release_number &&
               Serial == ToUtf8(info.serial_number);
    }

    const std::string Path;

private:
    bool OpenLockFd() {
        if (LockFd >= 0) return true;
        LockFd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (LockFd >= 0) return true;
        Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

    // One attempt only: waiting for a node's access rule happens when the
    // node appears (CheckNewNodes), never inside an exchange, which would
    // block the user interface.
    bool OpenHandle() {
        if (Handle) return true;
        Handle = hid_open_path(Path.c_str());
        if (Handle) return true;
        const int err = errno;
        Error = HidErrorText(nullptr);
        const QString errnoText = QString::fromLocal8Bit(std::strerror(err));
        if (!Error.contains(errnoText))
            Error = Error.isEmpty() ? errnoText : Error + QStringLiteral(": ") + errnoText;
        if (!OpenFailureReported && access(Path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
            // The usual cause on a desktop: the clock's udev rule is not installed.
            OpenFailureReported = true;
            qCWarning(lcLink,
                      "no access to %s; install the clock's udev rule "
                      "(70-veltrix-clock.rules) and plug the clock in again",
                      Path.c_str());
        }
        return false;
    }

    bool Fail(const QString& cause) {
        Error = cause;
        Close(); // reopen on the next transfer: the node may be back
        return false;
    }

    const uint16_t Vendor, Product, Version;
    const std::string Serial;
    hid_device* Handle = nullptr;
    int LockFd = -1;
    QString Error;
    bool OpenFailureReported = false;
    std::shared_ptr<HidApiScope> Api = HidApi();
};

THidrawController::THidrawController(QObject* parent) : THidController(parent) {
    if (auto api = HidApi(); !api->Ok)
        qCWarning(lcLink, "hidapi could not be initialised (%s); no clock can be found",
                  qUtf8Printable(api->Error));
    NewNodeTimer = new QTimer(this);
    NewNodeTimer->setInterval(NewNodeCheckMs);
    connect(NewNodeTimer, &QTimer::timeout, this, &THidrawController::CheckNewNodes);
    Udev = udev_new();
    if (Udev) Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    if (Monitor) {
        udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr);
        udev_monitor_enable_receiving(Monitor);
        Notifier = new QSocketNotifier(udev_monitor_get_fd(Monitor), QSocketNotifier::Read, this);
        connect(Notifier, &QSocketNotifier::activated, this, &THidrawController::OnUdevEvent);
    } else {
        qCWarning(lcLink, "no udev monitor; clocks plugged in later will not be noticed");
    }
}

THidrawController::~THidrawController() {
    delete Notifier;
    if (Monitor) udev_monitor_unref(Monitor);
    if (Udev) udev_unref(Udev);
}

void THidrawController::OnUdevEvent() {
    udev_device* dev = udev_monitor_receive_device(Monitor);
    if (!dev) return;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    if (action && std::strcmp(action, "remove") == 0) {
        QueueDeviceChange();
    } else if (action && std::strcmp(action, "change") == 0) {
        // Installing the udev rule ends with `udevadm trigger`: a change
        // event that may have given this user access to a clock listed
        // before without it. Other changes leave the list as it is.
        const QString changed = node ? QString::fromLocal8Bit(node) : QString();
        if (ClosedNodes.contains(changed) && Accessible(changed)) {
            ClosedNodes.removeAll(changed);
            QueueDeviceChange();
        }
    } else if (action && std::strcmp(action, "add") == 0) {
        if (!node || Accessible(QString::fromLocal8Bit(node))) {
            QueueDeviceChange();
        } else {
            NewNodes << QString::fromLocal8Bit(node);
            NewNodeChecksLeft = NewNodeChecks;
            NewNodeTimer->start();
        }
    }
    udev_device_unref(dev);
}

// A node that stays inaccessible is reported all the same: the exchange
// then fails with the cause, and the warning names the udev rule.
void THidrawController::CheckNewNodes() {
    const bool givingUp = --NewNodeChecksLeft <= 0;
    const auto ready = [givingUp](const QString& node) { return givingUp || Accessible(node); };
    if (std::none_of(NewNodes.cbegin(), NewNodes.cend(), ready)) return;
    NewNodes.removeIf(ready);
    if (NewNodes.isEmpty()) NewNodeTimer->stop();
    QueueDeviceChange();
}

bool THidrawController::AnyDeviceAttached() {
    auto api = HidApi();
    if (!api->Ok) return false;
    hid_device_info* list = hid_enumerate(0, 0);
    const bool any = list != nullptr;
    hid_free_enumeration(list);
    return any;
}

THidController::DeviceList THidrawController::Scan(DeviceList& known) {
    auto api = HidApi();
    DeviceList found;
    if (!api->Ok) return found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info; info = info->next) {
        const std::string path = info->path ? info->path : "";
        // hidapi lists a node once per top-level collection: one device per node.
        if (std::any_of(found.begin(), found.end(),
                        [&](const auto& d) { return static_cast<const Device&>(*d).Path == path; }))
            continue;
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const Device&>(*d).SameNode(*info);
        });
        found.push_back(it != known.end() ? std::move(*it) : std::make_unique<Device>(*info));
        NoteClosedClock(ClosedNodes, *info);
    }
    hid_free_enumeration(list);
    return found;
}
