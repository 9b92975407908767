#pragma once
// The HID controller for real devices: hidapi over hidraw for enumeration
// and feature reports, and a libudev monitor for attach/remove notices.

#include "link/hiddevice.h"

#include <memory>
#include <vector>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class THidrawController : public THidController {
    Q_OBJECT
public:
    explicit THidrawController(QObject* parent = nullptr);
    ~THidrawController() override;

    void Enumerate(const EnumHandler& handler) override;
    THidDevice* CheckOutByIndex(int index) override;
    void CheckIn(THidDevice* device) override;

protected:
    bool AnyDeviceAttached() override;

private:
    class Device;
    void OnUdevEvent();

    udev* Udev = nullptr;
    udev_monitor* Monitor = nullptr;
    QSocketNotifier* Notifier = nullptr; // child of this
    std::vector<std::unique_ptr<Device>> Listed;
    std::vector<std::unique_ptr<Device>> Detached;
};
