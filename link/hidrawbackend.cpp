#include "link/hidrawbackend.h"
#include "translate/translate.h"

#include "link/comhid.h"
#include "link/reportdescriptor.h"

#include <QSocketNotifier>
#include <QTimer>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How long a node that has just appeared may take to become accessible.
constexpr int NewNodeCheckMs = 20;
constexpr int NewNodeChecks = 10;
// How long the removal of a pulled device may lag behind the transfer that
// held it off (see NoteFailure).
constexpr int RemovalLagMs = 250;
constexpr int RemovalCheckMs = 5;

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

bool IsClockNode(const THidrawNode& node) {
    return IsClock(node.Vendor, node.Product, node.Version);
}

// Adds `node` to `nodes` when it is a clock's that this user cannot open.
void NoteClosedClock(QStringList& nodes, const THidrawNode& node) {
    if (!IsClockNode(node)) return;
    const QString path = QString::fromLocal8Bit(node.Path.c_str());
    if (!Accessible(path) && !nodes.contains(path)) nodes << path;
}

// Whether the last failure says the device has left the system.
bool GoneErrno(int err) {
    return err == ENODEV || err == ENOENT || err == ESHUTDOWN;
}

bool EntryGoneWithin(const std::string& sysPath, int ms) {
    for (int waited = 0;; waited += RemovalCheckMs) {
        if (access(sysPath.c_str(), F_OK) != 0) return true;
        if (waited >= ms) return false;
        usleep(RemovalCheckMs * 1000);
    }
}

struct TUdevDeviceUnref {
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
struct TUdevEnumerateUnref {
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
using TUdevDevicePtr = std::unique_ptr<udev_device, TUdevDeviceUnref>;
using TUdevEnumeratePtr = std::unique_ptr<udev_enumerate, TUdevEnumerateUnref>;

bool Is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// The whole of a sysfs file, or nothing when it cannot be read (the device
// left). Read by hand, not through udev's attribute cache: a serial number
// may hold a line break or end in one, and udev strips every trailing one;
// a report descriptor is binary.
std::optional<std::string> ReadSysFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    close(fd);
    return out;
}

std::optional<uint16_t> Hex16(std::string_view text) {
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFF)
        return std::nullopt;
    return uint16_t(value);
}

std::optional<uint16_t> HexAttr(udev_device* dev, const char* name) {
    const char* value = udev_device_get_sysattr_value(dev, name);
    return value ? Hex16(value) : std::nullopt;
}

// HID_ID is "bus:vendor:product" in hex, the ids 8 digits wide.
bool ParseHidId(const char* id, uint16_t& vendor, uint16_t& product) {
    if (!id) return false;
    const std::string_view text(id);
    const auto first = text.find(':');
    const auto second = first == text.npos ? text.npos : text.find(':', first + 1);
    if (second == text.npos) return false;
    const auto wide = [](std::string_view digits) -> std::optional<uint16_t> {
        while (digits.size() > 4 && digits.front() == '0')
            digits.remove_prefix(1);
        return Hex16(digits);
    };
    const auto v = wide(text.substr(first + 1, second - first - 1));
    const auto p = wide(text.substr(second + 1));
    if (!v || !p) return false;
    vendor = *v;
    product = *p;
    return true;
}

// The USB device of a HID device that usbhid made: the HID device's parent
// is its USB interface. Looking further up would take a Bluetooth
// keyboard for the USB dongle it talks through.
udev_device* UsbDeviceOf(udev_device* hid) {
    udev_device* interface = udev_device_get_parent(hid);
    if (!interface || !Is(udev_device_get_subsystem(interface), "usb") ||
        !Is(udev_device_get_devtype(interface), "usb_interface"))
        return nullptr;
    return udev_device_get_parent_with_subsystem_devtype(interface, "usb", "usb_device");
}

// The node at `syspath`, or nothing when an entry it needs is gone.
std::optional<THidrawNode> ReadHidrawNode(udev* context, const char* syspath) {
    TUdevDevicePtr dev(udev_device_new_from_syspath(context, syspath));
    if (!dev) return std::nullopt;
    const char* devnode = udev_device_get_devnode(dev.get());
    const char* ownPath = udev_device_get_syspath(dev.get());
    // Parents belong to the device they were taken from.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev.get(), "hid", nullptr);
    const char* hidPath = hid ? udev_device_get_syspath(hid) : nullptr;
    if (!devnode || !ownPath || !hidPath) return std::nullopt;
    THidrawNode node;
    node.Path = devnode;
    node.SysPath = ownPath;
    if (udev_device* usb = UsbDeviceOf(hid)) {
        // The ids and the release as the clock's udev rule matches them.
        // HID_ID is no source for them: udev reads it from a uevent text
        // in which a serial number with a line break can forge any line.
        const char* usbPath = udev_device_get_syspath(usb);
        const auto vendor = HexAttr(usb, "idVendor");
        const auto product = HexAttr(usb, "idProduct");
        const auto version = HexAttr(usb, "bcdDevice");
        if (!usbPath || !vendor || !product || !version) return std::nullopt;
        node.UsbDevice = usbPath;
        node.Vendor = *vendor;
        node.Product = *product;
        node.Version = *version;
        // The kernel ends the attribute with one line break of its own; a
        // device without a serial number has no such attribute.
        if (auto serial = ReadSysFile(node.UsbDevice + "/serial")) {
            if (!serial->empty() && serial->back() == '\n') serial->pop_back();
            node.Serial = std::move(*serial);
        }
    } else {
        // Never a clock: no USB release number, so version 0.
        if (!ParseHidId(udev_device_get_property_value(hid, "HID_ID"), node.Vendor, node.Product))
            return std::nullopt;
        if (const char* uniq = udev_device_get_property_value(hid, "HID_UNIQ")) node.Serial = uniq;
    }
    // Only the clock's interfaces need their descriptor read: the listing
    // runs on every device change, for every HID device.
    if (IsClockNode(node)) {
        if (const auto descriptor = ReadSysFile(std::string(hidPath) + "/report_descriptor");
            descriptor && !descriptor->empty())
            node.ClockReport = DeclaresClockReport(std::span(
                reinterpret_cast<const uint8_t*>(descriptor->data()), descriptor->size()));
    }
    // An entry that went while it was read may have given a part of another
    // device's attributes, or none: such a node is left to the next listing,
    // which the removal's notice brings.
    if (access(ownPath, F_OK) != 0) return std::nullopt;
    return node;
}

} // namespace

std::vector<THidrawNode> ListHidrawNodes(udev* context) {
    std::vector<THidrawNode> nodes;
    if (!context) return nodes;
    TUdevEnumeratePtr list(udev_enumerate_new(context));
    if (!list || udev_enumerate_add_match_subsystem(list.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(list.get()) < 0)
        return nodes;
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(list.get()); entry;
         entry = udev_list_entry_get_next(entry)) {
        const char* syspath = udev_list_entry_get_name(entry);
        if (!syspath) continue;
        if (auto node = ReadHidrawNode(context, syspath)) nodes.push_back(std::move(*node));
    }
    return nodes;
}

void KeepClockInterfaces(std::vector<THidrawNode>& nodes) {
    std::vector<bool> keep(nodes.size(), true);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!IsClockNode(nodes[i]) || nodes[i].UsbDevice.empty()) continue;
        // The interfaces of one device: decided once, at the first of them.
        if (std::any_of(nodes.begin(), nodes.begin() + std::ptrdiff_t(i),
                        [&](const THidrawNode& n) { return n.UsbDevice == nodes[i].UsbDevice; }))
            continue;
        std::vector<std::size_t> interfaces;
        for (std::size_t j = i; j < nodes.size(); ++j)
            if (nodes[j].UsbDevice == nodes[i].UsbDevice && IsClockNode(nodes[j]))
                interfaces.push_back(j);
        std::optional<std::size_t> chosen;
        std::size_t candidates = 0;
        for (const std::size_t j : interfaces) {
            if (nodes[j].ClockReport == true && !chosen) chosen = j;
            if (nodes[j].ClockReport != false) ++candidates;
        }
        if (!chosen && candidates == 1)
            chosen = *std::find_if(interfaces.begin(), interfaces.end(),
                                   [&](std::size_t j) { return nodes[j].ClockReport != false; });
        for (const std::size_t j : interfaces)
            keep[j] = chosen == j;
    }
    std::vector<THidrawNode> kept;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (keep[i]) kept.push_back(std::move(nodes[i]));
    nodes = std::move(kept);
}

bool FeatureWriteComplete(int sent, std::size_t size) {
    return sent >= 0 && static_cast<std::size_t>(sent) >= size;
}

bool FeatureReadComplete(int got, std::size_t size) {
    return FeatureWriteComplete(got, size);
}

QStringList InaccessibleClockNodes() {
    QStringList closed;
    udev* context = udev_new();
    if (!context) return closed;
    std::vector<THidrawNode> nodes = ListHidrawNodes(context);
    udev_unref(context);
    KeepClockInterfaces(nodes);
    for (const THidrawNode& node : nodes)
        NoteClosedClock(closed, node);
    return closed;
}

class THidrawController::Device : public THidDevice {
public:
    explicit Device(const THidrawNode& node)
        : Path(node.Path), SysPath(node.SysPath), Vendor(node.Vendor), Product(node.Product),
          Version(node.Version), Serial(node.Serial) {}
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
    // The kernel numbers every HID device it makes (the ".0007" of
    // "0003:16C0:2AA5.0007"), and the node's sysfs path holds that number:
    // a clock plugged in again gets another.
    std::string AttachmentKey() const override { return SysPath; }

    bool SetFeature(const uint8_t* buf, std::size_t size) override {
        if (!OpenHandle()) return false;
        const int sent = hid_send_feature_report(Handle, buf, size);
        const int err = errno;
        if (sent < 0) return Fail(HidErrorText(Handle), err);
        if (!FeatureWriteComplete(sent, size))
            return Fail(
                TranslateText(QStringLiteral("short feature report write: %1 of %2 bytes sent"))
                    .arg(sent)
                    .arg(size));
        return Succeed();
    }

    bool GetFeature(uint8_t* buf, std::size_t size) override {
        if (!OpenHandle()) return false;
        // A short report leaves the tail of the buffer alone: clear it so no
        // byte of an earlier answer survives even a failed read.
        std::memset(buf + 1, 0, size - 1);
        const int got = hid_get_feature_report(Handle, buf, size);
        const int err = errno;
        if (got < 0) return Fail(HidErrorText(Handle), err);
        if (!FeatureReadComplete(got, size))
            return Fail(
                TranslateText(QStringLiteral("short feature report read: %1 of %2 bytes received"))
                    .arg(got)
                    .arg(size));
        return Succeed();
    }

    // The failure's errno first: udev's removal notice comes later, and the
    // sysfs entry may outlive the failed transfer for a moment. hidapi may
    // have overwritten errno while it put its error into words, so a node
    // whose entry is gone by the time anyone asks has left all the same.
    // The entry's path holds the HID device's instance number, so a node
    // of the same name made for the next device does not pass for this one.
    bool Gone() const override {
        return LastFailed && (FailedGone || access(SysPath.c_str(), F_OK) != 0);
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

    // A hidraw node number is reused by the next device plugged in; the
    // sysfs entry's path tells them apart, even the same clock plugged in
    // again, whose old handle would talk to a node that is gone.
    bool SameNode(const THidrawNode& node) const {
        return Path == node.Path && SysPath == node.SysPath && Vendor == node.Vendor &&
               Product == node.Product && Version == node.Version && Serial == node.Serial;
    }

    const std::string Path;

private:
    bool OpenLockFd() {
        if (LockFd >= 0) return true;
        LockFd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const int err = errno;
        if (LockFd >= 0) return true;
        Error = QString::fromLocal8Bit(std::strerror(err));
        NoteFailure(err);
        return false;
    }

    // One attempt only: waiting for a node's access rule happens when the
    // node appears (CheckNewNodes), never inside an exchange, which would
    // block the user interface.
    bool OpenHandle() {
        if (Handle) return true;
        Handle = hid_open_path(Path.c_str());
        const int err = errno;
        if (Handle) return Succeed();
        NoteFailure(err);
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

    // `err`: errno of the failed call, 0 when the call itself succeeded.
    bool Fail(const QString& cause, int err = 0) {
        Error = cause;
        NoteFailure(err);
        Close(); // reopen on the next transfer: the node may be back
        return false;
    }
    void NoteFailure(int err) {
        LastFailed = true;
        // hidraw holds its lock through a feature report, and the removal
        // of a pulled device waits for that lock: the transfer ends only at
        // usbhid's timeout, and the node's entry goes a moment later. A
        // moment's wait tells the pulled clock from one that stopped
        // answering, whose transfer took the timeout already.
        FailedGone = GoneErrno(err) || (err == ETIMEDOUT && EntryGoneWithin(SysPath, RemovalLagMs));
    }
    bool Succeed() {
        LastFailed = FailedGone = false;
        return true;
    }

    const std::string SysPath;
    const uint16_t Vendor, Product, Version;
    const std::string Serial;
    hid_device* Handle = nullptr;
    int LockFd = -1;
    QString Error;
    bool OpenFailureReported = false;
    bool LastFailed = false;
    bool FailedGone = false; // the last failure's errno said so
    std::shared_ptr<HidApiScope> Api = HidApi();
};

THidrawController::THidrawController(QObject* parent) : THidController(parent) {
    if (auto api = HidApi(); !api->Ok)
        qCWarning(lcLink, "hidapi could not be initialised (%s); no clock can be opened",
                  qUtf8Printable(api->Error));
    NewNodeTimer = new QTimer(this);
    NewNodeTimer->setInterval(NewNodeCheckMs);
    connect(NewNodeTimer, &QTimer::timeout, this, &THidrawController::CheckNewNodes);
    Udev = udev_new();
    if (!Udev) qCWarning(lcLink, "udev could not be reached; no clock can be found");
    if (Udev) Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    if (Monitor) {
        udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr);
        // Room for the notices of many devices plugged at once.
        udev_monitor_set_receive_buffer_size(Monitor, 1 << 20);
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
    if (!dev) {
        // Nothing waiting, or notices lost: a storm of them can overflow the
        // socket's buffer (ENOBUFS). A lost removal would leave a clock
        // listed that is gone, so the list is made anew.
        if (errno != EAGAIN && errno != EWOULDBLOCK) QueueDeviceChange();
        return;
    }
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
    if (!Udev) return false;
    TUdevEnumeratePtr list(udev_enumerate_new(Udev));
    return list && udev_enumerate_add_match_subsystem(list.get(), "hidraw") >= 0 &&
           udev_enumerate_scan_devices(list.get()) >= 0 &&
           udev_enumerate_get_list_entry(list.get()) != nullptr;
}

THidController::DeviceList THidrawController::Scan(DeviceList& known) {
    std::vector<THidrawNode> nodes = ListHidrawNodes(Udev);
    KeepClockInterfaces(nodes);
    DeviceList found;
    for (const THidrawNode& node : nodes) {
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& d) {
            return d && static_cast<const Device&>(*d).SameNode(node);
        });
        found.push_back(it != known.end() ? std::move(*it) : std::make_unique<Device>(node));
        NoteClosedClock(ClosedNodes, node);
    }
    return found;
}
