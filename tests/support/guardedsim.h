#pragma once
// Simulated clocks behind device nodes with permissions: a clock whose
// serial number is denied is listed (as the listing from sysfs lists its node) but
// every transfer fails as opening a root-owned hidraw node does. Granting
// access raises the device-change notice a udev change event brings.

#include "link/hiddevice.h"
#include "sim/simbus.h"

#include <QObject>
#include <QStringList>

class TSimAccess : public QObject {
    Q_OBJECT
public:
    // Serial numbers of the clocks this user may not open.
    QStringList Denied;
    // The rule is installed and triggered: the clock's node changes.
    void Grant(const QString& serial);

signals:
    void Changed();
};

class TGuardedSimController : public TSimHidController {
    Q_OBJECT
public:
    // `bus` and `access` must outlive the controller.
    TGuardedSimController(TSimBus& bus, TSimAccess& access, QObject* parent = nullptr);

protected:
    DeviceList Scan(DeviceList& known) override;

private:
    class Device;
    TSimAccess& Access;
};
