#pragma once
// A simulated clock that tests can make misbehave, and that records every
// request frame it receives.

#include "sim/simclock.h"

#include <chrono>
#include <optional>
#include <vector>

class TFaultyClock : public TSimClock {
public:
    struct ReceivedFrame {
        Frame Bytes;
        std::chrono::system_clock::time_point At; // host time of arrival
    };

    using TSimClock::TSimClock;

    // --- Misbehaviour ---
    int BusyPolls = 0;                  // answer 0x40 this many times per command
    bool BusyForever = false;           // never finish a command
    bool WrongEcho = false;             // echo another command byte
    std::optional<uint8_t> ForceCode;   // answer every command with this code
    bool RefuseTimeReads = false;       // answer CmdTimeRead with "Illegal Value/Range"
    bool FailTransfers = false;         // transfers fail as on an unplugged device
    int LateMs = 0;                     // every transfer takes this long (a slow clock)
    int ContinuationChunk = 0;          // >0: send data in continuation frames of this size
    std::optional<TimeBytes> FixedTime; // answer CmdTimeRead with these bytes
    // Answers for the next command only, returned in order; the last one
    // repeats. Overrides everything else.
    std::vector<Frame> ScriptedAnswers;

    // --- Observation ---
    bool Recording = true;
    std::vector<ReceivedFrame> Received;
    // Frames received with that command byte.
    std::vector<ReceivedFrame> FramesOf(uint8_t command) const;

    QString TransferFault() const override;
    int TransferDelayMs() const override { return LateMs; }

protected:
    bool Reachable() const override { return Plugged && !FailTransfers; }
    void OnRequest(const uint8_t* frame) override;
    void OnPoll(Frame& out) override;
    TimeBytes TimeOfDay() const override;
    std::size_t AnswerChunk() const override;

private:
    int BusyLeft = 0;
    bool Scripted = false;
};
