#pragma once
// A simulated USB bus of HID devices (clocks and others) and the HID
// controller that sees it. Attaching or removing a device raises the same
// device-change notices as the hidraw backend.

#include "link/hiddevice.h"
#include "sim/simclock.h"
#include "sim/simcrossing.h"
#include "storage/result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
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

// A simulated clock as a HID device. Its transfers reach the clock on the
// bus's thread (TSimCrossing), and last as long as the clock says.
class TSimDevice : public THidDevice {
public:
    // `denial`, when given, runs on the bus's thread before each transfer:
    // non-empty, this user may not open the device, and the transfer fails
    // with that text.
    // `attachment`: how many times the clock had been attached when it was
    // listed.
    TSimDevice(std::shared_ptr<TSimClock> clock, unsigned attachment, TSimCrossing crossing,
               std::function<QString()> denial = {});

    uint16_t VendorID() const override { return Identity.VendorID; }
    uint16_t ProductID() const override { return Identity.ProductID; }
    uint16_t VersionNumber() const override { return Identity.VersionNumber; }
    std::string SerialNumber() const override { return Identity.Serial; }
    bool SetFeature(const uint8_t* buf, std::size_t size) override;
    bool GetFeature(uint8_t* buf, std::size_t size) override;
    QString ErrorText() const override { return Error; }
    QString RefusalCause() const override;
    bool Gone() const override;
    void Close() override {}
    // The serial and how many times the clock had been attached; another
    // program's bus counts its own.
    std::string AttachmentKey() const override;
    // Whether this object stands for `clock` as it is attached now: a clock
    // pulled out and plugged in again is a new device, as a real one gets a
    // new node. Read on the bus's thread.
    bool SameAttachment(const TSimClock& clock, unsigned attachment) const;

    const std::shared_ptr<TSimClock> Clock;

    // What a transfer did, carried back from the bus's thread. With a
    // request: whether the first read after it, taken on the same crossing,
    // went well (its frame in Frame, its failure in Fault).
    struct TTransfer {
        bool Ok = false;
        QString Fault;
        int DelayMs = 0;
        TFrame Frame{};
        bool Read = false;
    };

protected:
    const TSimCrossing Crossing;
    const std::function<QString()> Denial;

private:
    struct TIdentity {
        uint16_t VendorID, ProductID, VersionNumber;
        std::string Serial;
    };
    bool Done(bool ok, const QString& fault, int delayMs);

    const TIdentity Identity;
    const unsigned Attachment;
    QString Error;
    // The answer taken with the last request, until the read that gets it.
    std::optional<TTransfer> FirstAnswer;
};

class TSimHidController : public THidController {
    Q_OBJECT
public:
    // `bus` must outlive the controller.
    explicit TSimHidController(TSimBus& bus, QObject* parent = nullptr);
    ~TSimHidController() override;

    void Abandon() override { Crossing.Abandon(); }

protected:
    DeviceList Scan(DeviceList& known) override;
    bool AnyDeviceAttached() override;
    // A clock attached now, and how many times it has been attached, read
    // on the bus's thread.
    struct TAttached {
        std::shared_ptr<TSimClock> Clock;
        unsigned Attachment;
    };
    std::vector<TAttached> AttachedClocks() const;

    TSimBus& Bus;
    const TSimCrossing Crossing;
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
//
// For trying out how the program shows a clock's offset and drift, the
// environment sets how the clocks keep time: VELTRIX_SIM_OFFSET, seconds
// (with a fraction) each clock starts ahead of the PC (negative: behind),
// and VELTRIX_SIM_DRIFT_PPM, how fast it runs (positive: it gains).
std::vector<std::shared_ptr<TSimClock>> AttachSimulatedClocks(TSimBus& bus, int count,
                                                              const QString& folder,
                                                              QStringList* notices = nullptr);
