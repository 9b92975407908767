#pragma once
// A HID backend without hardware or clock logic: nodes that tests attach and
// remove, each answering with a script of frames, and a poll clock that
// advances only when the link pauses. For tests of the controller's
// bookkeeping and of the link's exchange.

#include "link/comhid.h"
#include "link/hiddevice.h"
#include "support/bytes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the fake nodes did and when the test's PC clock was read, in order:
// "open lock S", "open S" (the lock's descriptor and the transfer handle of
// the node with serial S), "lock S", "write S A1", "read S", "unlock S",
// "pc" (a reading of the PC clock) and "edge" (a reading in a new second).
struct TFakeLog {
    QStringList Lines;
    // Notes a reading of the PC clock; gives it back.
    QDateTime Reading(const QDateTime& now);
    // Empty when every frame with this command came after an edge with
    // nothing between but locks, PC readings and other frames; else what
    // came between.
    QString BetweenEdgeAndFrames(uint8_t command) const;

private:
    qint64 LastSecond = -1;
};

// One device as the system sees it; shared by the test and the device object.
struct TFakeNode {
    struct Step {
        TFrame Bytes{};
        bool ReadFails = false;
    };

    uint16_t Vendor = 0x16C0;
    uint16_t Product = 0x2AA5;
    uint16_t Version = 0x4781;
    std::string Serial;

    // Answers to the reads after each write, in order; once they run out
    // the node answers 0x40 with the echo of the last command, for ever.
    std::vector<Step> Script;
    std::size_t Next = 0;
    bool WriteFails = false;
    QString Cause; // the device's text for a failed transfer

    // The lock another program may hold: TryLock finds it busy this many
    // times (-1: for ever), or cannot take it at all.
    int BusyLocks = 0;
    bool LockFails = false;
    bool Locked = false;
    int Locks = 0;
    // Transfers made while the lock was not held.
    int UnlockedTransfers = 0;

    int Writes = 0;
    int Reads = 0;
    int Closes = 0;
    uint8_t LastCommand = 0;
    // The report ID each read asked for (the buffer's first byte, as hidraw
    // takes it), in order.
    std::vector<uint8_t> ReadReportIds;

    // Like a hidraw node, the lock and the transfers each need the node
    // open; Open opens both, Close closes both.
    bool LockOpen = false;
    bool HandleOpen = false;
    std::shared_ptr<TFakeLog> Log; // none: nothing is logged
    void Note(const QString& what) const;

    // Sets the script anew and starts at its first step.
    void Answer(std::vector<Step> script);
};

// The device object of a node; `Alive` expires with it.
class TFakeDevice : public THidDevice {
public:
    explicit TFakeDevice(std::shared_ptr<TFakeNode> node) : Node(std::move(node)) {}

    uint16_t VendorID() const override { return Node->Vendor; }
    uint16_t ProductID() const override { return Node->Product; }
    uint16_t VersionNumber() const override { return Node->Version; }
    std::string SerialNumber() const override { return Node->Serial; }
    bool SetFeature(const uint8_t* buf, std::size_t size) override;
    bool GetFeature(uint8_t* buf, std::size_t size) override;
    QString ErrorText() const override { return Error; }
    bool Open() override;
    void Close() override;
    TLockTry TryLock() override;
    void Unlock() override;

    const std::shared_ptr<TFakeNode> Node;
    const std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

private:
    QString Error;
};

class TFakeHidController : public THidController {
    Q_OBJECT
public:
    using THidController::THidController;

    // Attached nodes in system order. Change them, then Notify().
    std::vector<std::shared_ptr<TFakeNode>> Nodes;
    void Notify() { QueueDeviceChange(); }

protected:
    DeviceList Scan(DeviceList& known) override;
    bool AnyDeviceAttached() override { return !Nodes.empty(); }
};

// Time that moves by the link's poll pause only, so exchanges run at once
// and their timeouts are exact.
class TStepPollClock : public TPollClock {
public:
    std::chrono::steady_clock::time_point Now() override { return T; }
    void Pause() override {
        T += std::chrono::milliseconds(2);
        ++Pauses;
    }
    int Pauses = 0;

private:
    std::chrono::steady_clock::time_point T{};
};
