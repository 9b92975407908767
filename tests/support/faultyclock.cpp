/*
 * Each request is recorded if wanted, then answered by the first source that applies: scripted
 * frames, a forced code, a refused time read, or the simulator's own Execute. Polls report busy
 * for as long as configured before the base class delivers the answer. Tests steer all this
 * through public fields.
 */
#include "support/faultyclock.h"

#include <algorithm>
#include <cstring>
#include <iterator>

std::vector<TFaultyClock::ReceivedFrame> TFaultyClock::FramesOf(uint8_t command) const {
    std::vector<ReceivedFrame> out;
    std::copy_if(Received.begin(), Received.end(), std::back_inserter(out),
                 [command](const ReceivedFrame& f) { return f.Bytes[2] == command; });
    return out;
}

QString TFaultyClock::TransferFault() const {
    if (Plugged && FailTransfers) return QStringLiteral("simulated transfer failure");
    return TSimClock::TransferFault();
}

void TFaultyClock::OnRequest(const uint8_t* frame) {
    if (Recording) {
        ReceivedFrame f;
        std::memcpy(f.Bytes.data(), frame, f.Bytes.size());
        f.At = std::chrono::system_clock::now();
        Received.push_back(f);
    }
    // Flipping the lowest bit always gives a different byte, so 0x06 would be echoed as 0x07.
    BeginAnswer(WrongEcho ? static_cast<uint8_t>(frame[2] ^ 0x01) : frame[2]);
    BusyLeft = BusyPolls;
    Scripted = !ScriptedAnswers.empty();
    if (Scripted) {
        for (const Frame& answer : ScriptedAnswers)
            QueueAnswer(answer);
        // The script serves one command only, while Scripted stays set until the next request and
        // keeps its polls free of busy frames.
        ScriptedAnswers.clear();
    } else if (ForceCode) {
        AnswerDone(*ForceCode);
    } else if (RefuseTimeReads && frame[2] == CmdTimeRead) {
        AnswerDone(ClockCode::IllegalValue);
    } else {
        Execute(frame);
    }
}

void TFaultyClock::OnPoll(Frame& out) {
    // With BusyPolls at 2, two polls return 0x40 and the third reaches the base class.
    if (!Scripted && (BusyForever || BusyLeft > 0)) {
        if (BusyLeft > 0) --BusyLeft;
        out.fill(0);
        out[0] = 0x40;
        out[1] = Echo();
        return;
    }
    TSimClock::OnPoll(out);
}

TSimClock::TimeBytes TFaultyClock::TimeOfDay() const {
    return FixedTime ? *FixedTime : TSimClock::TimeOfDay();
}

std::size_t TFaultyClock::AnswerChunk() const {
    return ContinuationChunk > 0 ? static_cast<std::size_t>(ContinuationChunk)
                                 : TSimClock::AnswerChunk();
}
