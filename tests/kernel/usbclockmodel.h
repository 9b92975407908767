#pragma once
// A VELTRIX clock on the USB bus as the kernel sees it. The model speaks the
// device side of the USB/IP protocol over one end of a socket pair; the other
// end goes to the kernel's virtual host controller (vhci-hcd), so usbhid,
// hidraw and udev meet a real USB device without any network. The answers to
// the feature reports come from the simulated clock; the USB part only
// carries them, and can be told to misbehave the way real hardware does.

#include "support/faultyclock.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TUsbClockModel {
public:
    struct Identity {
        uint16_t VendorID = 0x16C0;
        uint16_t ProductID = 0x2AA5;
        uint16_t Version = 0x4781;
        std::string Serial; // UTF-8, any bytes; empty: no serial-number string
        // A boot keyboard's HID interface first and the clock's second, as a
        // clock with keys of its own would come: both carry the ids and the
        // serial, only the second answers the clock's reports.
        bool Composite = false;
    };

    // The two transfers that carry the clock's protocol.
    enum class TTransfer { SetReport, GetReport };
    // What a real clock does wrong to one transfer.
    enum class TFault {
        Stall,     // the request is stalled: the program sees EPIPE
        Late,      // answered only after `Arg` milliseconds
        Short,     // answered with only `Arg` bytes
        Disappear, // the cable is pulled as the request arrives
    };

    // One control request as the kernel sent it.
    struct TRequest {
        uint8_t RequestType = 0;
        uint8_t Request = 0;
        uint16_t Value = 0;
        uint16_t Index = 0;
        uint16_t Length = 0;
        QByteArray Data; // what the host sent with it
        int Status = 0;  // 0, or the negative errno it was answered with
    };

    explicit TUsbClockModel(Identity identity);
    ~TUsbClockModel();
    TUsbClockModel(const TUsbClockModel&) = delete;
    TUsbClockModel& operator=(const TUsbClockModel&) = delete;

    // Whether this kernel has a virtual host controller to plug into.
    static bool HostControllerPresent();

    // Plugs the model into a free port of the virtual host controller. On
    // failure `error` says why.
    bool Plug(QString* error);
    // Pulls the cable: the kernel sees the device gone at once.
    void Unplug();
    bool IsPlugged() const;

    // The next transfer of that kind meets `fault`; faults queue up.
    void FailNext(TTransfer transfer, TFault fault, int arg = 0);

    // Runs `use` on the simulated clock while the model's thread is held off.
    template <typename F> auto WithClock(F&& use) {
        std::lock_guard lock(Mutex);
        return use(Clock);
    }
    // The request frames the clock has received, in order.
    std::vector<TFaultyClock::ReceivedFrame> Received() const;
    // Every control request the kernel has sent since the model was made.
    std::vector<TRequest> Requests() const;
    // How many feature-report reads the clock has answered.
    int FeatureReads() const;

private:
    struct TReply {
        uint32_t Seqnum = 0;
        int Status = 0;
        QByteArray Data; // data going to the host (IN)
        uint32_t Actual = 0;
        std::chrono::steady_clock::time_point Due;
    };
    struct TPlanned {
        TTransfer Transfer;
        TFault Fault;
        int Arg;
    };

    void Serve(int fd);
    // False when the connection must end.
    bool HandleSubmit(int fd, const uint8_t* header);
    bool HandleUnlink(int fd, const uint8_t* header);
    bool Send(int fd, const TReply& reply);
    TReply Control(const uint8_t* setup, const QByteArray& out, bool& disappear);
    TReply Standard(uint8_t request, uint16_t value, uint16_t index);
    TReply ClassRequest(uint8_t request, uint16_t value, uint16_t index, const QByteArray& out,
                        bool& disappear);
    bool TakeFault(TTransfer transfer, TPlanned& planned);
    QByteArray Descriptor(uint8_t type, uint8_t index, uint16_t interface) const;
    uint16_t ClockInterface() const { return Id.Composite ? 1 : 0; }
    void StopThread();

    const Identity Id;
    mutable std::mutex Mutex; // guards everything below that the thread touches
    TFaultyClock Clock;
    std::vector<TRequest> Seen;
    std::deque<TPlanned> Planned;
    std::vector<uint32_t> HeldInterrupts;
    std::vector<TReply> Delayed;
    int Reads = 0;
    int Socket = -1; // our end of the pair while plugged
    std::thread Worker;
};
