// The parameter block read (header, checks, whole block) against any two
// answers of a clock, compared with a plain model of the rules written here
// apart from the link: the outcome, how much of the block counts as sent,
// and every byte of the block. A field the clock did not send is zero.
//
// Input: for each of the two reads one control byte (bit 7: the clock
// refuses with code 0xC0; else bits 0-5 are the number of data bytes) and
// 62 data bytes (zero-padded when the input ends).

#include "link/clockparams.h"
#include "support/fakehid.h"
#include "support/require.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int Header = 8;

struct TAnswerIn {
    bool Refused = false;
    int Count = 0;
    std::array<uint8_t, 62> Data{};
};

TAnswerIn Take(const uint8_t* data, size_t size, size_t at) {
    TAnswerIn a;
    if (at < size) {
        a.Refused = data[at] & 0x80;
        a.Count = data[at] & 0x3F;
    }
    for (size_t i = 0; i < a.Data.size() && at + 1 + i < size; ++i)
        a.Data[i] = data[at + 1 + i];
    return a;
}

TFakeNode::Step StepOf(const TAnswerIn& a) {
    TFakeNode::Step step;
    step.Bytes[0] = a.Refused ? 0xC0 : uint8_t(a.Count);
    step.Bytes[1] = CmdEepRead;
    std::copy(a.Data.begin(), a.Data.end(), step.Bytes.begin() + 2);
    return step;
}

struct TModel {
    TBlockRead::TOutcome Outcome = TBlockRead::TOutcome::ReadFailed;
    int Sent = 0;
    std::array<uint8_t, 40> Block{};
};

// Code 0 is "done without data", which a read does not accept.
bool ReadOk(const TAnswerIn& a) {
    return !a.Refused && a.Count > 0;
}

TModel Model(const TAnswerIn& first, const TAnswerIn& second) {
    using O = TBlockRead::TOutcome;
    TModel m;
    if (!ReadOk(first) || first.Count < Header) return m;
    uint32_t signature = 0;
    uint16_t version = 0;
    std::memcpy(&signature, first.Data.data(), 4);
    std::memcpy(&version, first.Data.data() + 4, 2);
    if (signature != EepSignature) {
        m.Outcome = O::BadSignature;
        return m;
    }
    if (version != EepVersion) {
        m.Outcome = O::BadVersion;
        return m;
    }
    if (!ReadOk(second)) return m;
    std::copy_n(first.Data.begin(), Header, m.Block.begin());
    const int received = std::min(second.Count, 40);
    // A second answer shorter than the header leaves the checked header.
    if (received >= Header) std::copy_n(second.Data.begin(), received, m.Block.begin());
    m.Outcome = O::Ok;
    m.Sent = std::max(received, Header);
    return m;
}

struct Rig {
    Rig()
        : Hid([this] {
              auto controller = std::make_unique<TFakeHidController>();
              controller->Nodes = {Node};
              return controller;
          }) {
        Hid.SetPollClock(&Time);
        Hid.SetOnEnum({});
        Hid.SetDevice(0);
    }
    std::shared_ptr<TFakeNode> Node = std::make_shared<TFakeNode>();
    TStepPollClock Time;
    TComHid Hid;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const TAnswerIn first = Take(data, size, 0);
    const TAnswerIn second = Take(data, size, 63);
    const TModel expected = Model(first, second);

    rig.Node->Answer({StepOf(first), StepOf(second)});
    TClockBlock block;
    std::memset(&block.Eep, 0xEE, sizeof block.Eep); // a clock read before
    TAnswer answer{};
    const TBlockRead read = ReadParameterBlock(rig.Hid, block, answer);

    Require(read.Outcome == expected.Outcome, "the outcome");
    Require(read.Ok() == read.Message.isEmpty(), "a failure has its message");
    if (!read.Ok()) return 0;
    Require(block.Sent == expected.Sent, "the bytes counted as sent");
    Require(block.Sent >= Header && block.Sent <= 40, "the header, at most the whole block");
    Require(std::memcmp(&block.Eep, expected.Block.data(), sizeof block.Eep) == 0,
            "the block: what was sent, zeros beyond it");
    return 0;
}
