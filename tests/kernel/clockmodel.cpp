// The USB clock model as a program of its own, for the test that installs
// the package on a machine booted with systemd (tools/run-systemd-tests.sh):
// there, the clocks are set by the installed service, not by a test program
// that could hold the model itself. A shell script plugs and pulls clocks by
// writing commands to a FIFO, and reads the time frames they received from a
// log.
//
//   clockmodel CONTROL LOG
//
// Commands, one a line on CONTROL:
//   plug SERIAL [SLOW-MS]   plugs a clock; with SLOW-MS, every answer the
//                           clock gives comes that late (a long sync run)
//   unplug SERIAL
//   quit
// Lines appended to LOG:
//   ok COMMAND...           the command has been carried out
//   error COMMAND...: WHY
//   set SERIAL ARRIVAL DATE TIME
//                           a time frame reached the clock: ARRIVAL in seconds
//                           since the epoch (the machine's clock as it
//                           arrived), DATE and TIME what it set the clock to
//   read SERIAL ARRIVAL     a request for the clock's time reached it: a run
//                           is past its listing of the clocks
//   light SERIAL ARRIVAL LEVEL on|off
//                           a parameter write reached the clock: its working
//                           copy's brightness (percent) and light sensor after
//                           the writes logged so far (the night schedule)
//   save SERIAL ARRIVAL     the clock was told to keep its working copy
// The log is flushed line by line, so a reader never sees half a line.

#include "kernel/usbclockmodel.h"
#include "link/clockproto.h"

#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

int FromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// Enough late answers for any run of the test: the model takes one planned
// fault per answer.
constexpr int SlowAnswers = 100000;

struct TPlugged {
    std::unique_ptr<TUsbClockModel> Model;
    std::size_t Logged = 0; // frames already looked at
};

class TModelProgram {
public:
    explicit TModelProgram(FILE* log) : Log(log) {}

    // False on "quit".
    bool Command(const std::string& line) {
        char verb[16] = {};
        char serial[64] = {};
        int slowMs = 0;
        const int fields = std::sscanf(line.c_str(), "%15s %63s %d", verb, serial, &slowMs);
        if (fields >= 1 && std::strcmp(verb, "quit") == 0) return false;
        if (fields >= 2 && std::strcmp(verb, "plug") == 0) {
            Plug(line, serial, fields == 3 ? slowMs : 0);
        } else if (fields == 2 && std::strcmp(verb, "unplug") == 0) {
            Clocks.erase(serial);
            Say("ok " + line);
        } else {
            Say("error " + line + ": not a command");
        }
        return true;
    }

    // Writes the time frames and time reads that arrived since the last call.
    void LogFrames() {
        for (auto& [serial, clock] : Clocks) {
            const auto [frames, light] = clock.Model->WithClock([](TFaultyClock& c) {
                return std::pair(c.Received,
                                 std::pair(int(c.Working.normal_level),
                                           (c.Working.clk_flags & ClkFlag::Sensor) != 0));
            });
            for (; clock.Logged < frames.size(); ++clock.Logged) {
                const auto& frame = frames[clock.Logged];
                const uint8_t* p = frame.Bytes.data() + 3;
                const double arrival =
                    std::chrono::duration<double>(frame.At.time_since_epoch()).count();
                if (frame.Bytes[2] == CmdTimeSet) {
                    std::fprintf(Log, "set %s %.3f 20%02d-%02d-%02d %02d:%02d:%02d\n",
                                 serial.c_str(), arrival, FromBcd(p[2]), FromBcd(p[1] & 0x1F),
                                 FromBcd(p[0]), FromBcd(p[6]), FromBcd(p[5]), FromBcd(p[4]));
                } else if (frame.Bytes[2] == CmdTimeRead) {
                    std::fprintf(Log, "read %s %.3f\n", serial.c_str(), arrival);
                } else if (frame.Bytes[2] == CmdEepWrite) {
                    // The values as they stand once every frame seen now
                    // was taken: a switch's two writes log the end state.
                    std::fprintf(Log, "light %s %.3f %d %s\n", serial.c_str(), arrival, light.first,
                                 light.second ? "on" : "off");
                } else if (frame.Bytes[2] == CmdEepSave) {
                    std::fprintf(Log, "save %s %.3f\n", serial.c_str(), arrival);
                }
                std::fflush(Log);
            }
        }
    }

private:
    void Plug(const std::string& line, const std::string& serial, int slowMs) {
        if (Clocks.count(serial)) {
            Say("error " + line + ": already plugged");
            return;
        }
        auto model = std::make_unique<TUsbClockModel>(TUsbClockModel::Identity{.Serial = serial});
        for (int i = 0; slowMs > 0 && i < SlowAnswers; ++i)
            model->FailNext(TUsbClockModel::TTransfer::GetReport, TUsbClockModel::TFault::Late,
                            slowMs);
        QString why;
        if (!model->Plug(&why)) {
            Say("error " + line + ": " + why.toStdString());
            return;
        }
        Clocks[serial].Model = std::move(model);
        Say("ok " + line);
    }

    void Say(const std::string& text) {
        std::fprintf(Log, "%s\n", text.c_str());
        std::fflush(Log);
    }

    FILE* Log;
    std::map<std::string, TPlugged> Clocks;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: clockmodel CONTROL LOG\n");
        return 2;
    }
    if (!TUsbClockModel::HostControllerPresent()) {
        std::fprintf(stderr, "clockmodel: no virtual USB host controller (modprobe vhci-hcd)\n");
        return 1;
    }
    // Read and write: the FIFO then never reads as ended between writers.
    const int control = open(argv[1], O_RDWR | O_CLOEXEC);
    if (control < 0) {
        std::fprintf(stderr, "clockmodel: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    FILE* log = std::fopen(argv[2], "a");
    if (!log) {
        std::fprintf(stderr, "clockmodel: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    TModelProgram program(log);
    std::string pending;
    for (;;) {
        // Frames are looked for often enough that a reader waiting for one
        // waits a fraction of a second at most.
        pollfd p{control, POLLIN, 0};
        if (poll(&p, 1, 50) < 0 && errno != EINTR) break;
        program.LogFrames();
        if (!(p.revents & POLLIN)) continue;
        char buf[256];
        const ssize_t n = read(control, buf, sizeof buf);
        if (n <= 0) continue;
        pending.append(buf, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!program.Command(line)) {
                program.LogFrames();
                return 0;
            }
        }
    }
    return 1;
}
