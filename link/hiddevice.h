#pragma once
// The HID layer the link is written against: a controller that lists the
// attached HID devices, reserves and releases them, and reports every attach
// or removal through the Qt event loop. The controller keeps the list and the
// reservations itself; a backend only scans the system and makes device
// objects. Two backends: hidraw (link/hidrawbackend.h) and the simulated bus
// (sim/simbus.h).

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The link's one warning channel ("veltrix.link").
Q_DECLARE_LOGGING_CATEGORY(lcLink)

// One attached HID device. Objects are owned by their controller.
class THidDevice {
public:
    virtual ~THidDevice() = default;

    virtual uint16_t VendorID() const = 0;
    virtual uint16_t ProductID() const = 0;
    virtual uint16_t VersionNumber() const = 0;
    // UTF-8; empty when the device reports no serial number.
    virtual std::string SerialNumber() const = 0;

    // Writes `size` bytes as a feature report; buf[0] selects the report.
    // Opens the device on first use. Returns false on any failure
    // (removed, not openable, transfer error, fewer bytes sent than given).
    virtual bool SetFeature(const uint8_t* buf, std::size_t size) = 0;
    // Reads a feature report into `buf` (buf[0] names the report on entry,
    // the device may overwrite it). Returns false on any failure.
    virtual bool GetFeature(uint8_t* buf, std::size_t size) = 0;
    // Why the last transfer failed, as the system put it; empty when no
    // transfer has failed yet.
    virtual QString ErrorText() const = 0;
    // Why the device refused the last request with a status of its own, in
    // words, where the device can tell (a simulated clock can; a real one
    // reports its status word only). Empty when it cannot.
    virtual QString RefusalCause() const { return {}; }

    // Opens everything an exchange needs (the handle for the transfers and
    // the one for the lock) now, so that the exchange itself opens nothing:
    // the first open of a node can take the kernel 50 ms, too long to pay
    // between the edge of a second and the time frame sent at it. True when
    // open; false with ErrorText. Transfers open the device themselves all
    // the same.
    virtual bool Open() { return true; }
    // Closes the device handle; the next transfer opens it again.
    virtual void Close() = 0;

    // Whether the device has left the system: its last transfer or open
    // failed because the device is gone (ENODEV, ENOENT, ESHUTDOWN), not
    // because it answered wrongly. udev's notice of the removal comes later
    // than the failed transfer, so only this tells a pulled clock from a
    // broken one at the moment of the failure.
    virtual bool Gone() const { return false; }

    // Whether this user may not open the device at all (the permissions of
    // its node), which no retry mends: on a desktop, a missing udev rule.
    virtual bool AccessDenied() const { return false; }
    // Where the system has the device (a hidraw node); empty when unknown.
    virtual QString Location() const { return {}; }

    // Keeps the other programs of the project off the device for one
    // exchange (request and answer frames): two programs polling one clock
    // would take each other's answers. One attempt, no waiting: the link
    // retries within the exchange's time limit. Failed: ErrorText says why.
    // A device that only this program can reach needs no lock.
    enum class TLockTry { Locked, Busy, Failed };
    virtual TLockTry TryLock() { return TLockTry::Locked; }
    virtual void Unlock() {}

    // Tells this attachment of the device from its next one: the same in
    // every program during one boot of the PC, another once the device has
    // been unplugged and plugged in again (and so powered up anew). Empty
    // when the backend cannot tell.
    virtual std::string AttachmentKey() const { return {}; }
    // Tells this device object from every other one made in this process,
    // also from one made later at the address of a destroyed one.
    uint64_t Instance() const { return InstanceNumber; }

private:
    const uint64_t InstanceNumber = NextInstance();
    static uint64_t NextInstance();
};

class THidController : public QObject {
    Q_OBJECT
public:
    using EnumHandler = std::function<bool(THidDevice& device, int index)>;
    using DeviceList = std::vector<std::unique_ptr<THidDevice>>;

    // Creating a controller queues one device-change notice of its own, so
    // that one change is reported shortly after start-up even when nothing
    // changed. Derived constructors start watching the system.
    explicit THidController(QObject* parent = nullptr);
    ~THidController() override;

    // Starts telling device changes (DevicesChanged) and runs a first scan
    // at once: when any HID device is attached, DevicesChanged is emitted
    // before this returns. Later notices come from the event loop of the
    // controller's thread.
    void Watch();

    // Rescans the system and calls `handler` for every attached HID device in
    // list order, stopping early only when it returns false. Objects of
    // devices still attached carry over; those of devices that are gone are
    // destroyed here unless reserved.
    void Enumerate(const EnumHandler& handler);
    // Reserves the device with that index of the last enumeration for this
    // program; returns the device, or nullptr for an index out of range.
    THidDevice* CheckOutByIndex(int index);
    // Releases a reservation and closes the device. The object of a device
    // that has been removed is destroyed here; `device` is invalid afterwards
    // in that case. Devices not reserved are left alone.
    void CheckIn(THidDevice* device);

    // The program is closing and will not wait for transfers under way: a
    // backend whose transfers wait on another thread ends them now, and
    // every later one fails. Safe to call from any thread.
    virtual void Abandon() {}

signals:
    // The attached HID devices have changed, or may have: once Watch has
    // run, for the first scan, for the notice the controller queued when it
    // was made, and for every later notice.
    void DevicesChanged();

protected:
    // Lists the HID devices attached now, in the system's order. `known`
    // holds the objects of the last scan: the object of a device that is
    // still attached must be moved from there into the result, so that its
    // reservation and open handle carry over; a device seen for the first
    // time gets a new object. All objects in `known` were made by this
    // backend.
    virtual DeviceList Scan(DeviceList& known) = 0;
    // Whether the system has any HID device at all (the first scan reports a
    // change only then).
    virtual bool AnyDeviceAttached() = 0;
    // Called by backends when a device came or went. Notices that arrive
    // while one is still waiting in the event loop fold into it.
    void QueueDeviceChange();

private:
    void DeliverDeviceChange();
    bool IsReserved(const THidDevice* device) const;

    bool Watching = false;
    bool NoticePending = false;
    DeviceList Listed;                     // the last scan, in system order
    DeviceList Detached;                   // removed while reserved, until checked in
    std::vector<THidDevice*> Reservations; // in Listed or Detached
};
