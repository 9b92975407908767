#pragma once
// The HID controller for real devices: libudev lists the hidraw nodes and
// reports attach/remove notices, hidapi opens a node and carries its
// feature reports.

#include "link/hiddevice.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;
struct udev;
struct udev_monitor;

// Whether hid_send_feature_report's result `sent` stands for a complete
// write of `size` bytes. The clock acts on the whole frame only: a short
// write is a failed transfer, not a success.
bool FeatureWriteComplete(int sent, std::size_t size);
// Whether hid_get_feature_report's result `got` is the whole report of
// `size` bytes. A clock always answers with the whole report; a shorter one
// would leave the answer's data bytes to whatever the buffer held.
bool FeatureReadComplete(int got, std::size_t size);

// One hidraw node as sysfs described it when it was listed.
struct THidrawNode {
    std::string Path;    // the device node ("/dev/hidraw3")
    std::string SysPath; // its sysfs entry: the kernel removes it with the device
    // The sysfs entry of the USB device the node belongs to; empty for a
    // HID device on another bus (uhid, Bluetooth, I2C), which is never a clock.
    std::string UsbDevice;
    // From the USB device; from the HID device's own id (version 0) off USB.
    uint16_t Vendor = 0, Product = 0, Version = 0;
    std::string Serial; // UTF-8, whole; empty when the device has none
    // Whether the node's report descriptor declares the clock's feature
    // report; unset when the descriptor could not be read.
    std::optional<bool> ClockReport;
};

// The hidraw nodes attached now, in udev's order. A node whose sysfs
// entries vanish while it is read is left out. hidapi's own listing is not
// used: hidapi 0.13 dereferences NULL when a device leaves during it.
std::vector<THidrawNode> ListHidrawNodes(udev* context);
// Leaves one node per clock. Every HID interface of a clock's USB device
// carries the clock's ids and serial; the clock's own is the one whose
// report descriptor declares the clock's report. When none does, the one
// interface not ruled out by its descriptor is kept (a descriptor that
// could not be read rules nothing out), and none when that is ambiguous.
// Nodes of other devices stay as they are.
void KeepClockInterfaces(std::vector<THidrawNode>& nodes);

// The hidraw nodes of attached clocks that this user cannot open for reading
// and writing. The listing finds such a clock all the same (its attributes
// come from sysfs), so only this tells that the clock's udev rule is missing.
QStringList InaccessibleClockNodes();

class THidrawController : public THidController {
    Q_OBJECT
public:
    explicit THidrawController(QObject* parent = nullptr);
    ~THidrawController() override;

protected:
    DeviceList Scan(DeviceList& known) override;
    bool AnyDeviceAttached() override;

private:
    class Device;
    void OnUdevEvent();
    void CheckNewNodes();

    udev* Udev = nullptr;
    udev_monitor* Monitor = nullptr;
    QSocketNotifier* Notifier = nullptr; // child of this
    // Nodes that have just appeared but cannot be opened yet: udev may still
    // be applying the access rule. Their notice waits a moment for it.
    QTimer* NewNodeTimer = nullptr; // child of this
    QStringList NewNodes;
    int NewNodeChecksLeft = 0;
    // Listed nodes this user could not open: access granted later (a change
    // event) lists them anew, so the program connects without a restart.
    QStringList ClosedNodes;
};
