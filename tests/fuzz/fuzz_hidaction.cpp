// HidAction against any sequence of answer frames: the status word, the
// answer bytes and the number of reads must match a plain model of the
// answer rules, written here apart from the link.
//
// Input: command byte, timeout in ms, flags (bit 0: the write fails), then
// three bytes per answer frame: code, control (bit 0: this read fails;
// bit 1: the echo is the command XOR control, so never the command), and a
// seed for the frame's data bytes. After the last frame the device answers
// "no answer yet" for ever.

#include "support/fakehid.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    uint8_t Command = 0;
    int Timeout = 0;
    bool WriteFails = false;
    std::vector<TFakeNode::Step> Script;
};

TFrame MakeFrame(uint8_t command, uint8_t code, uint8_t control, uint8_t seed) {
    TFrame f{};
    f[0] = code;
    f[1] = (control & 0x02) ? static_cast<uint8_t>(command ^ control) : command;
    for (std::size_t i = 2; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(seed ^ (i * 29));
    return f;
}

Input Parse(const uint8_t* data, std::size_t size) {
    Input in;
    if (size < 3) return in;
    in.Command = data[0];
    in.Timeout = data[1];
    in.WriteFails = data[2] & 0x01;
    for (std::size_t at = 3; at + 3 <= size; at += 3)
        in.Script.push_back(
            {MakeFrame(in.Command, data[at], data[at + 1], data[at + 2]), (data[at + 1] & 1) != 0});
    return in;
}

constexpr uint8_t Fresh(std::size_t i) {
    return static_cast<uint8_t>(i * 13 + 1);
}

struct Outcome {
    uint16_t Status = 0;
    TAnswer Data{};
    int Reads = 0;
};

// The answer rules, plainly: one write, then a read every 2 ms until a
// final answer, a failure, or the time is up.
Outcome Model(const Input& in) {
    Outcome out;
    for (std::size_t i = 0; i < out.Data.size(); ++i)
        out.Data[i] = Fresh(i);
    if (in.WriteFails) {
        out.Status = 0xE000;
        return out;
    }
    std::size_t received = 0;
    int waited = 0;
    std::size_t next = 0;
    for (;;) {
        waited += 2;
        ++out.Reads;
        TFakeNode::Step step;
        if (next < in.Script.size()) {
            step = in.Script[next++];
        } else {
            step.Bytes[0] = 0x40;
            step.Bytes[1] = in.Command;
        }
        if (step.ReadFails) {
            out.Status = 0xE000;
            return out;
        }
        const TFrame& f = step.Bytes;
        if (f[1] != in.Command) {
            out.Status = 0xA000;
            return out;
        }
        const unsigned code = f[0];
        if (code == 0 || code >= 0x80) {
            out.Status = static_cast<uint16_t>(0x8000 | code);
            return out;
        }
        if (code != 0x40) {
            // 0x3F and 0x7F announce 63 bytes of a frame that carries 62;
            // the missing one counts as 0.
            const unsigned count = code & 0x3F;
            for (unsigned k = 0; k < count; ++k) {
                const std::size_t at = received + k;
                if (at < out.Data.size()) out.Data[at] = k < 62 ? f[2 + k] : 0;
            }
            received += count;
            if (code < 0x40 || received >= 256) {
                out.Status = static_cast<uint16_t>(received);
                return out;
            }
        }
        if (waited >= in.Timeout) {
            out.Status = 0xF000;
            return out;
        }
    }
}

struct Rig {
    Rig()
        : Hid([this] {
              auto controller = std::make_unique<TFakeHidController>();
              controller->Nodes = {Node};
              return controller;
          }) {
        Hid.SetPollClock(&Time);
        Hid.SetOnEnum({}); // the first scan lists the node at once
        Hid.SetDevice(0);
    }
    std::shared_ptr<TFakeNode> Node = std::make_shared<TFakeNode>();
    TStepPollClock Time;
    TComHid Hid;
};

[[noreturn]] void Mismatch(const char* what, long got, long expected) {
    std::fprintf(stderr, "HidAction %s: got %ld, model says %ld\n", what, got, expected);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const Input in = Parse(data, size);
    const Outcome expected = Model(in);

    rig.Node->Answer(in.Script);
    rig.Node->WriteFails = in.WriteFails;
    rig.Node->Writes = 0;
    rig.Node->Reads = 0;
    Outcome got;
    for (std::size_t i = 0; i < got.Data.size(); ++i)
        got.Data[i] = Fresh(i);
    rig.Hid.NewOut(3, in.Command);
    got.Status = rig.Hid.HidAction(got.Data, in.Timeout);

    if (got.Status != expected.Status) Mismatch("status", got.Status, expected.Status);
    for (std::size_t i = 0; i < got.Data.size(); ++i)
        if (got.Data[i] != expected.Data[i])
            Mismatch("answer byte", static_cast<long>(i) * 1000 + got.Data[i], expected.Data[i]);
    if (rig.Node->Writes != 1) Mismatch("writes", rig.Node->Writes, 1);
    const int reads = in.WriteFails ? 0 : expected.Reads;
    if (rig.Node->Reads != reads) Mismatch("reads", rig.Node->Reads, reads);
    return 0;
}
