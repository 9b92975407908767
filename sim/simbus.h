#pragma once
// A simulated USB bus of HID devices (clocks and others) and the HID
// controller that sees it. Attaching or removing a device raises the same
// device-change notices as the hidraw backend.

#include "link/hiddevice.h"
#include "sim/simclock.h"
#include "storage/result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The most simulated clocks a program runs against (--simulate=N).
constexpr int MaxSimulatedClocks = 8;

class TSimBus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void Attach(std::shared_ptr<TSimClock> device);
    // Removes the device; its transfers fail from now on.
    void Remove(const std::shared_ptr<TSimClock>& device);
    void RemoveAll();
    const std::vector<std::shared_ptr<TSimClock>>& Devices() const { return Attached; }

    // A device that is no clock (a mouse, say), for device-change tests.
    static std::shared_ptr<TSimClock> MakeOtherDevice(std::string serial);

signals:
    void Changed();

private:
    std::vector<std::shared_ptr<TSimClock>> Attached;
};

class TSimHidController : public THidController {
    Q_OBJECT
public:
    // `bus` must outlive the controller.
    explicit TSimHidController(TSimBus& bus, QObject* parent = nullptr);
    ~TSimHidController() override;

protected:
    DeviceList Scan(DeviceList& known) override;
    bool AnyDeviceAttached() override;

private:
    class Device;
    TSimBus& Bus;
};

// Where simulated clocks keep their permanent copies. The window and the
// command-line tool use the same folder, so what one saves to a simulated
// clock the other finds there. Fails when there is no home folder to put it
// in: the folder would otherwise land at the file system's root.
TResult<QString> SimulatedClockFolder();

// Attaches `count` clocks SIM0001, SIM0002 .. to `bus`. Like a real clock,
// each keeps what "Save to clock" stored: its permanent copy lives in
// `folder` as <serial>.eep (the folder is made when missing). What the user
// is to know about the files found there goes to `notices`.
std::vector<std::shared_ptr<TSimClock>> AttachSimulatedClocks(TSimBus& bus, int count,
                                                              const QString& folder,
                                                              QStringList* notices = nullptr);
