#pragma once
// A simulated VELTRIX clock: the clock's side of the feature-report protocol,
// its parameter block (working and permanent copy) and its running time.
// Tests can make it misbehave and read back every frame it received.

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSimClock {
public:
    using Block = std::array<uint8_t, 40>;
    using Frame = std::array<uint8_t, 64>;

    struct ReceivedFrame {
        Frame Bytes;
        std::chrono::system_clock::time_point At; // host time of arrival
    };

    // The clock's own status codes.
    static constexpr uint8_t StatusUnknownCommand = 0xC0;
    static constexpr uint8_t StatusWrongByteCount = 0xC2;
    static constexpr uint8_t StatusIllegalValue = 0xC4;

    explicit TSimClock(std::string serial);

    // A valid version-13 block with plausible values.
    static Block DefaultBlock();

    // Identity as the HID layer reports it.
    uint16_t VendorID = 0x16C0;
    uint16_t ProductID = 0x2AA5;
    uint16_t VersionNumber = 0x4781;
    std::string Serial;

    // The host's side of a transfer. Both fail while the clock is unplugged
    // or told to fail transfers.
    bool ReceiveFeature(const uint8_t* buf, std::size_t size);
    bool AnswerFeature(uint8_t* buf, std::size_t size);

    // Parameter block: the working copy the clock shows, and the copy it
    // keeps across power cycles (CmdEepSave copies working to permanent).
    Block Working;
    Block Permanent;
    // Carries `block` as both copies, as a clock freshly powered up would.
    void SetBlock(const Block& block);
    // Keeps the permanent copy in a file of 40 raw bytes: loads it now when
    // it exists, writes it on every save.
    void KeepPermanentIn(const QString& path);

    // The clock's running time. Starts at the host's local time.
    QDateTime Now() const;

    // --- Misbehaviour, for tests ---
    int BusyPolls = 0;                // answer 0x40 this many times per command
    bool BusyForever = false;         // never finish a command
    bool WrongEcho = false;           // echo another command byte
    std::optional<uint8_t> ForceCode; // answer every command with this code
    bool FailTransfers = false;       // transfers fail as on an unplugged device
    int ContinuationChunk = 0;        // >0: send data in continuation frames of this size
    std::optional<std::array<uint8_t, 8>> FixedTime; // answer CmdTimeRead with these bytes
    // Answers for the next command only, returned in order; the last one
    // repeats. Overrides everything else.
    std::vector<Frame> ScriptedAnswers;

    // --- Observation ---
    bool Recording = true;
    std::vector<ReceivedFrame> Received;
    // Frames received with that command byte.
    std::vector<ReceivedFrame> FramesOf(uint8_t command) const;

    // Set by the simulated bus.
    bool Plugged = false;

private:
    void Execute(const uint8_t* frame);
    void AnswerDone(uint8_t code);
    void AnswerData(const uint8_t* data, std::size_t count);
    void PushAnswer(uint8_t code, const uint8_t* data, std::size_t count);

    uint8_t Echo = 0;
    int BusyLeft = 0;
    // Room for the longest answer (255 bytes, one per frame) is reserved
    // once, so answering allocates nothing.
    std::vector<Frame> Answers;
    bool Scripted = false;
    std::size_t AnswerNext = 0;
    qint64 OffsetMs = 0;
    QString PermanentFile;
};
