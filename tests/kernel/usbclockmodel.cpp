/*
 * Plays a USB clock to the kernel's virtual host controller, which it talks to in USB/IP over a
 * socket pair. Plug() finds a free port, starts a worker thread on one end of the pair and hands
 * the other end to the kernel through sysfs. The worker reads request headers in Serve(), answers
 * control transfers from the descriptors or from the clock object, and sends the replies back.
 * Faults queued beforehand stall, delay or shorten a report transfer, or end the connection. One
 * mutex guards the clock, the planned faults, the request log and the socket number, since the
 * test's threads reach them while the worker runs. The connection's end is the unplugging,
 * whichever side brings it about.
 */
#include "kernel/usbclockmodel.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char VhciPath[] = "/sys/devices/platform/vhci_hcd.0";

// USB/IP commands; every field of their headers is big-endian.
constexpr uint32_t CmdSubmit = 1;
constexpr uint32_t CmdUnlink = 2;
constexpr uint32_t RetSubmit = 3;
constexpr uint32_t RetUnlink = 4;
constexpr uint32_t DirOut = 0;
// Submit, unlink and their replies all have headers of this size. Only a submit's data follows its
// header, so reading one byte too few or too many would lose the boundary of the next request.
constexpr std::size_t HeaderSize = 48;
constexpr uint32_t LowSpeed = 1; // enum usb_device_speed

// The clock talks in 64-byte feature reports with id 3.
constexpr uint16_t ClockFeatureReport = 0x0300 | 3;
constexpr int ReportSize = 64;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// The setup packet inside a submit header keeps USB's own little-endian order, unlike the header's
// big-endian fields around it.
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// False means an error or the other end closed, even after part of the data. MSG_WAITALL can still
// return less than asked for when a signal comes, hence the loop.
bool ReadAll(int fd, void* buf, std::size_t size) {
    auto* p = static_cast<uint8_t*>(buf);
    while (size) {
        const ssize_t n = recv(fd, p, size, MSG_WAITALL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE would
// end the whole test program.
bool WriteAll(int fd, const void* buf, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(buf);
    while (size) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// The first byte is the descriptor's whole length, two for the head and two for each UTF-16 unit:
// "VELTRIX" gives 2 + 2 * 7 = 16. It must fit in one byte, which limits a text to 126 units.
QByteArray StringDescriptor(const QString& text) {
    QByteArray out = Bytes({2 + 2 * int(text.size()), 3});
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

// One vendor collection: feature report 3 of 63 bytes after its id, and an
// input report that the interrupt endpoint would carry.
const QByteArray ReportDescriptor = Bytes({
    0x06, 0x00, 0xFF, // usage page (vendor)
    0x09, 0x01,       // usage
    0xA1, 0x01,       // collection (application)
    0x85, 0x03,       //   report id 3
    0x15, 0x00,       //   logical minimum 0
    0x26, 0xFF, 0x00, //   logical maximum 255
    0x75, 0x08,       //   report size 8
    0x95, 0x3F,       //   report count 63
    0x09, 0x02,       //   usage
    0xB1, 0x02,       //   feature (data, variable, absolute)
    0x95, 0x07,       //   report count 7
    0x09, 0x03,       //   usage
    0x81, 0x02,       //   input (data, variable, absolute)
    0xC0,             // end collection
});

// The boot keyboard of the HID class's own example: 8-byte input reports,
// LEDs as output; no feature report.
const QByteArray KeyboardDescriptor = Bytes({
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
});

// The last two bytes announce the report descriptor's length, low byte first: 29 and 0 for the
// clock's. It is computed from the same array that Descriptor() returns, so the two can't
// disagree.
QByteArray HidDescriptor(const QByteArray& report) {
    const int size = int(report.size());
    return Bytes({9, 0x21, 0x11, 0x01, 0, 1, 0x22, size & 0xFF, size >> 8});
}

// An interface with its HID descriptor and an interrupt-in endpoint.
QByteArray HidInterface(int number, int subclass, int protocol, const QByteArray& report) {
    // The endpoint's number is the interface's plus one, with the top bit for "in": interface 0
    // gets 0x81 and interface 1 gets 0x82, so the two never share an address.
    return Bytes({9, 4, number, 0, 1, 3, subclass, protocol, 0}) + HidDescriptor(report) +
           Bytes({7, 5, 0x80 | (number + 1), 3, 8, 0, 10});
}

// A free port of the controller's USB 2 hub (a low-speed device goes there).
int FreePort() {
    // Gives -1 both when the status can't be read and when no port is free. The port is not
    // reserved: another program may take it before Plug() attaches, and the attach then fails.
    QFile status(QString::fromLatin1(VhciPath) + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    QTextStream in(&status);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // hub port sta spd dev sockfd local_busid; state 4 is "not in use"
        if (f.size() >= 3 && f[0] == QLatin1String("hs") && f[2].toInt() == 4) return f[1].toInt();
    }
    return -1;
}

} // namespace

// The clock is built from Id.Serial because the parameter has been moved from by then. This needs
// Id declared before Clock in the class, as members are initialised in that order.
TUsbClockModel::TUsbClockModel(Identity identity) : Id(std::move(identity)), Clock(Id.Serial) {
    Clock.VendorID = Id.VendorID;
    Clock.ProductID = Id.ProductID;
    Clock.VersionNumber = Id.Version;
}

// Joins the worker before the members it uses go away; destroying a thread that is still joinable
// would end the program.
TUsbClockModel::~TUsbClockModel() {
    Unplug();
}

bool TUsbClockModel::HostControllerPresent() {
    return QFile::exists(QString::fromLatin1(VhciPath) + QStringLiteral("/attach"));
}

// Returns once the kernel has taken the socket; the enumeration goes on after that, so the hidraw
// node may not exist yet. On failure the cause is written through error, which must not be null.
// The call to StopThread() comes first because a worker that ended by itself still has to be
// joined before Worker is assigned again.
bool TUsbClockModel::Plug(QString* error) {
    StopThread();
    const int port = FreePort();
    if (port < 0) {
        *error = QStringLiteral("no free port on %1").arg(QString::fromLatin1(VhciPath));
        return false;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        *error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    {
        // Set before the worker starts: its last act is to set Socket to -1, and a later
        // assignment here could overwrite that with a closed descriptor.
        std::lock_guard lock(Mutex);
        Clock.Plugged = true;
        Socket = pair[0];
    }
    // The thread must be serving before the kernel sends its first request.
    Worker = std::thread([this, fd = pair[0]] { Serve(fd); });
    // port, the kernel's end of the pair, a device id, the speed
    const QByteArray attach = QByteArray::number(port) + ' ' + QByteArray::number(pair[1]) + ' ' +
                              QByteArray::number((1 << 16) | (port + 2)) + ' ' +
                              QByteArray::number(LowSpeed);
    // For port 0 and descriptor 7 the line written is "0 7 65538 1". Unbuffered, so the kernel
    // gets it in one write and its refusal shows in that write's result.
    QFile file(QString::fromLatin1(VhciPath) + QStringLiteral("/attach"));
    const bool attached = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                          file.write(attach) == attach.size();
    // Taken before close(), which resets the file's error text.
    const QString cause = file.errorString();
    file.close();
    close(pair[1]); // the kernel holds its own reference
    if (!attached) {
        *error = QStringLiteral("attach to port %1: %2").arg(port).arg(cause);
        // The worker already runs on the other end, so it must be stopped and joined here too; it
        // closes that end itself.
        StopThread();
        return false;
    }
    return true;
}

void TUsbClockModel::Unplug() {
    StopThread();
}

bool TUsbClockModel::IsPlugged() const {
    std::lock_guard lock(Mutex);
    return Socket >= 0;
}

// Uses shutdown() to wake the worker from poll() or recv() but leaves the closing to Serve(),
// which does it under the same lock, so a descriptor number already reused can't be hit. The lock
// is released before the join because the worker needs it to finish. Must not be called on the
// worker's own thread.
void TUsbClockModel::StopThread() {
    {
        std::lock_guard lock(Mutex);
        if (Socket >= 0) shutdown(Socket, SHUT_RDWR);
    }
    if (Worker.joinable()) Worker.join();
}

// Each planned fault is used up by one transfer of its kind. The argument is a delay in
// milliseconds for Late and a byte count for Short; the other faults ignore it.
void TUsbClockModel::FailNext(TTransfer transfer, TFault fault, int arg) {
    std::lock_guard lock(Mutex);
    Planned.push_back({transfer, fault, arg});
}

std::vector<TFaultyClock::ReceivedFrame> TUsbClockModel::Received() const {
    std::lock_guard lock(Mutex);
    return Clock.Received;
}

std::vector<TUsbClockModel::TRequest> TUsbClockModel::Requests() const {
    std::lock_guard lock(Mutex);
    return Seen;
}

// Counts the reads the clock answered, late and shortened ones included; stalled ones and those
// that made it disappear are not counted.
int TUsbClockModel::FeatureReads() const {
    std::lock_guard lock(Mutex);
    return Reads;
}

// The caller holds Mutex. Takes the oldest fault of this kind and leaves the others in order: with
// a SetReport fault queued before a GetReport one, a read takes the second and the first stays.
bool TUsbClockModel::TakeFault(TTransfer transfer, TPlanned& planned) {
    const auto it = std::find_if(Planned.begin(), Planned.end(),
                                 [transfer](const TPlanned& p) { return p.Transfer == transfer; });
    if (it == Planned.end()) return false;
    planned = *it;
    Planned.erase(it);
    return true;
}

// Runs on the worker thread until the connection ends. Delayed and HeldInterrupts are used without
// the lock, here and in the two Handle methods, so they belong to this thread while it runs.
void TUsbClockModel::Serve(int fd) {
    for (;;) {
        int waitMs = -1;
        if (!Delayed.empty()) {
            const auto next =
                std::min_element(Delayed.begin(), Delayed.end(),
                                 [](const TReply& a, const TReply& b) { return a.Due < b.Due; });
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                next->Due - std::chrono::steady_clock::now());
            // An overdue reply must give 0, as a negative wait would make poll() sleep without
            // limit. The cast rounds down: 9.7 ms left waits 9 ms, then the loop turns with 0
            // until the reply is due.
            waitMs = int(std::max<int64_t>(0, left.count()));
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) < 0 && errno != EINTR) break;
        const auto now = std::chrono::steady_clock::now();
        bool ok = true;
        for (auto it = Delayed.begin(); ok && it != Delayed.end();) {
            if (it->Due > now) {
                ++it;
                continue;
            }
            ok = Send(fd, *it);
            it = Delayed.erase(it);
        }
        if (!ok) break;
        // After a timeout or a signal there is nothing to read. A hang-up does go on to ReadAll(),
        // whose failure ends the loop.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        uint8_t header[HeaderSize];
        if (!ReadAll(fd, header, sizeof header)) break;
        const uint32_t command = Be32(header);
        // An unknown command also ends the connection, since the length of what follows it can't
        // be known.
        if (command == CmdSubmit   ? !HandleSubmit(fd, header)
            : command == CmdUnlink ? !HandleUnlink(fd, header)
                                   : true)
            break;
    }
    // Reached however the loop ended. Closing the descriptor and clearing Socket under one lock
    // keeps StopThread() from seeing a number that is no longer this connection's.
    std::lock_guard lock(Mutex);
    Clock.Plugged = false;
    HeldInterrupts.clear();
    Delayed.clear();
    close(fd);
    Socket = -1;
}

// Returns false to end the connection, not to report a failed transfer: a stall is an ordinary
// reply with -EPIPE as its status.
bool TUsbClockModel::HandleSubmit(int fd, const uint8_t* header) {
    const uint32_t seqnum = Be32(header + 4);
    const uint32_t direction = Be32(header + 12);
    const uint32_t endpoint = Be32(header + 16);
    const uint32_t length = Be32(header + 24);
    const uint8_t* setup = header + 40;
    QByteArray out;
    // The data is read before the endpoint is looked at: left in the socket, it would be taken for
    // the next header.
    if (direction == DirOut && length > 0) {
        out.resize(qsizetype(length));
        if (!ReadAll(fd, out.data(), length)) return false;
    }
    if (endpoint != 0 && direction != DirOut) {
        // The clock sends no input reports: the request waits until the
        // host takes it back.
        HeldInterrupts.push_back(seqnum);
        return true;
    }
    TReply reply;
    bool disappear = false;
    if (endpoint == 0) {
        reply = Control(setup, out, disappear);
    } else {
        reply.Status = -EPIPE;
    }
    // No reply goes out. Serve() closes the socket instead, and to the host the device is gone in
    // the middle of the transfer.
    if (disappear) return false;
    reply.Seqnum = seqnum;
    if (direction == DirOut && reply.Status == 0) reply.Actual = length;
    if (direction != DirOut) {
        // First cuts the answer to what the host asked for: of the 34-byte configuration, a
        // request for 9 gets 9. Then a Short fault's Actual cuts further, with 0 meaning no cut.
        // Data and Actual must end up equal, as the host reads exactly Actual bytes after the
        // header.
        reply.Data.truncate(qsizetype(length));
        if (reply.Actual == 0 || reply.Actual > uint32_t(reply.Data.size()))
            reply.Actual = uint32_t(reply.Data.size());
        reply.Data.truncate(qsizetype(reply.Actual));
    }
    // A delayed reply doesn't hold up the worker: later requests are answered meanwhile, and the
    // host can still take this one back through HandleUnlink().
    if (reply.Due > std::chrono::steady_clock::now()) {
        Delayed.push_back(reply);
        return true;
    }
    return Send(fd, reply);
}

// The answer carries the unlink's own sequence number, not the victim's. Once a victim is erased
// here, no submit reply may follow for it.
bool TUsbClockModel::HandleUnlink(int fd, const uint8_t* header) {
    const uint32_t seqnum = Be32(header + 4);
    const uint32_t victim = Be32(header + 20);
    bool found = false;
    if (auto it = std::find(HeldInterrupts.begin(), HeldInterrupts.end(), victim);
        it != HeldInterrupts.end()) {
        HeldInterrupts.erase(it);
        found = true;
    }
    if (auto it = std::find_if(Delayed.begin(), Delayed.end(),
                               [victim](const TReply& r) { return r.Seqnum == victim; });
        it != Delayed.end()) {
        Delayed.erase(it);
        found = true;
    }
    uint8_t ret[HeaderSize] = {};
    PutBe32(ret, RetUnlink);
    PutBe32(ret + 4, seqnum);
    // A request still held is taken back; one already answered is not.
    PutBe32(ret + 20, uint32_t(found ? -ECONNRESET : 0));
    return WriteAll(fd, ret, sizeof ret);
}

bool TUsbClockModel::Send(int fd, const TReply& reply) {
    uint8_t ret[HeaderSize] = {};
    PutBe32(ret, RetSubmit);
    PutBe32(ret + 4, reply.Seqnum);
    PutBe32(ret + 20, uint32_t(reply.Status));
    PutBe32(ret + 24, reply.Actual);
    if (!WriteAll(fd, ret, sizeof ret)) return false;
    return reply.Data.isEmpty() ||
           WriteAll(fd, reply.Data.constData(), std::size_t(reply.Data.size()));
}

// Holds Mutex for the whole request, so Standard(), ClassRequest() and TakeFault() rely on it and
// must not lock it themselves. It is released before the reply is sent, so a slow socket doesn't
// block the test's calls.
TUsbClockModel::TReply TUsbClockModel::Control(const uint8_t* setup, const QByteArray& out,
                                               bool& disappear) {
    const uint8_t requestType = setup[0];
    const uint8_t request = setup[1];
    const uint16_t value = Le16(setup + 2);
    const uint16_t index = Le16(setup + 4);
    const uint16_t length = Le16(setup + 6);
    std::lock_guard lock(Mutex);
    TReply reply;
    // These two bits tell the request's type: 0xA1, a class read from an interface, gives 0x20.
    switch (requestType & 0x60) {
    case 0x00:
        reply = Standard(request, value, index);
        break;
    case 0x20:
        reply = ClassRequest(request, value, index, out, disappear);
        break;
    default:
        reply.Status = -EPIPE;
    }
    // Stalled requests are logged too, and one that makes the clock disappear is logged as
    // -ESHUTDOWN although the host gets no reply to it.
    Seen.push_back(
        {requestType, request, value, index, length, out, disappear ? -ESHUTDOWN : reply.Status});
    return reply;
}

TUsbClockModel::TReply TUsbClockModel::Standard(uint8_t request, uint16_t value, uint16_t index) {
    TReply reply;
    switch (request) {
    case 0x06: // GET_DESCRIPTOR
        // The high byte of value is the descriptor's type and the low byte its index: 0x0303 asks
        // for string 3. An empty result becomes a stall, which tells the host there is no such
        // descriptor.
        reply.Data = Descriptor(uint8_t(value >> 8), uint8_t(value), index);
        if (reply.Data.isEmpty()) reply.Status = -EPIPE;
        break;
    case 0x00: // GET_STATUS
        reply.Data = Bytes({0, 0});
        break;
    case 0x08: // GET_CONFIGURATION
        reply.Data = Bytes({1});
        break;
    case 0x0A: // GET_INTERFACE
        reply.Data = Bytes({0});
        break;
    case 0x01: // CLEAR_FEATURE
    case 0x03: // SET_FEATURE
    case 0x09: // SET_CONFIGURATION
    case 0x0B: // SET_INTERFACE
        break;
    default:
        reply.Status = -EPIPE;
    }
    return reply;
}

// Planned faults are looked up only after the interface and the report id have matched, so the
// kernel's other requests during enumeration don't use them up.
TUsbClockModel::TReply TUsbClockModel::ClassRequest(uint8_t request, uint16_t value, uint16_t index,
                                                    const QByteArray& out, bool& disappear) {
    TReply reply;
    TPlanned fault{};
    if (request == 0x0A || request == 0x0B) return reply; // SET_IDLE, SET_PROTOCOL
    // The keyboard's interface knows no report of the clock's: a request
    // sent there is stalled, as on a real device.
    if (index != ClockInterface()) {
        reply.Status = -EPIPE;
        return reply;
    }
    switch (request) {
    case 0x09: // SET_REPORT
        if (value != ClockFeatureReport) break;
        if (TakeFault(TTransfer::SetReport, fault)) {
            switch (fault.Fault) {
            case TFault::Disappear:
                disappear = true;
                return reply;
            case TFault::Stall:
                reply.Status = -EPIPE;
                return reply; // the clock never sees the request
            case TFault::Late:
                // Only the acknowledgement is late: the clock still receives the frame at once,
                // below, even if the host gives up waiting.
                reply.Due = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.Arg);
                break;
            case TFault::Short:
                break; // a write has no answer to cut short
            }
        }
        if (!Clock.ReceiveFeature(reinterpret_cast<const uint8_t*>(out.constData()),
                                  std::size_t(out.size())))
            reply.Status = -EPIPE;
        return reply;
    case 0x01: { // GET_REPORT
        if (value != ClockFeatureReport) break;
        const bool faulty = TakeFault(TTransfer::GetReport, fault);
        if (faulty && fault.Fault == TFault::Disappear) {
            disappear = true;
            return reply;
        }
        if (faulty && fault.Fault == TFault::Stall) {
            reply.Status = -EPIPE;
            return reply;
        }
        uint8_t answer[ReportSize] = {3};
        // The answer is fixed now, also for a Late fault, so its content is as old as the delay
        // when the host gets it.
        Clock.AnswerFeature(answer, sizeof answer);
        ++Reads;
        reply.Data = QByteArray(reinterpret_cast<const char*>(answer), ReportSize);
        if (faulty && fault.Fault == TFault::Short) reply.Actual = uint32_t(fault.Arg);
        if (faulty && fault.Fault == TFault::Late)
            reply.Due = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.Arg);
        return reply;
    }
    default:
        break;
    }
    // Requests not handled above and reports other than the clock's feature report leave the
    // switch with break and are stalled here.
    reply.Status = -EPIPE;
    return reply;
}

// The interface matters only to the two HID types at the end, where it chooses between the
// keyboard's report descriptor and the clock's.
QByteArray TUsbClockModel::Descriptor(uint8_t type, uint8_t index, uint16_t interface) const {
    const QByteArray& report =
        Id.Composite && interface == 0 ? KeyboardDescriptor : ReportDescriptor;
    switch (type) {
    case 1: // device: USB 1.1, 8-byte control endpoint, strings 1..3
        return Bytes({18, 1, 0x10, 0x01, 0, 0, 0, 8, Id.VendorID & 0xFF, Id.VendorID >> 8,
                      Id.ProductID & 0xFF, Id.ProductID >> 8, Id.Version & 0xFF, Id.Version >> 8, 1,
                      2, Id.Serial.empty() ? 0 : 3, 1});
    case 2: { // configuration, then each interface with its HID descriptor and endpoint
        QByteArray all = Bytes({9, 2, 0, 0, Id.Composite ? 2 : 1, 1, 0, 0x80, 50});
        if (Id.Composite) all += HidInterface(0, 1, 1, KeyboardDescriptor);
        all += HidInterface(ClockInterface(), 0, 0, ReportDescriptor);
        // Fills in the total length left 0 above. The low byte is enough: 9 + 25 = 34 for one
        // interface, 9 + 2 * 25 = 59 for two.
        all[2] = char(all.size());
        return all;
    }
    case 3:
        switch (index) {
        case 0:
            return Bytes({4, 3, 0x09, 0x04}); // English (US)
        case 1:
            return StringDescriptor(QStringLiteral("VELTRIX"));
        case 2:
            return StringDescriptor(QStringLiteral("VELTRIX LED wall clock"));
        case 3:
            // Without a serial the device descriptor gives index 0 for it, and a request for
            // string 3 is stalled.
            if (!Id.Serial.empty()) return StringDescriptor(QString::fromStdString(Id.Serial));
            break;
        }
        return {};
    case 0x21:
        return HidDescriptor(report);
    case 0x22:
        return report;
    default:
        return {}; // no qualifier, no BOS: a full-speed-only USB 1.1 device
    }
}
