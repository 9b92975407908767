#pragma once
// The HID controller for real devices: hidapi over hidraw for enumeration
// and feature reports, and a libudev monitor for attach/remove notices.

#include "link/hiddevice.h"

#include <QStringList>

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

// The hidraw nodes of attached clocks that this user cannot open for reading
// and writing. hidapi lists such a clock all the same (its attributes come
// from sysfs), so only this tells that the clock's udev rule is missing.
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
