#pragma once
// A simulated VELTRIX clock: the clock's side of the feature-report protocol,
// its parameter block (working and permanent copy) and its running time.
// It behaves as a sound clock does; tests that need a misbehaving one derive
// from it (tests/support/faultyclock.h) through the protected hooks.

#include "link/clockproto.h"
#include "storage/filelock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parameter block as the clock keeps it: the link's record, which the
// clock's commands address by byte.
struct TSimBlock : Teep {
    TSimBlock() : Teep{} {}
    TSimBlock(const Teep& eep) : Teep(eep) {} // NOLINT: a block is its record

    uint8_t* data() { return reinterpret_cast<uint8_t*>(static_cast<Teep*>(this)); }
    const uint8_t* data() const {
        return reinterpret_cast<const uint8_t*>(static_cast<const Teep*>(this));
    }
    static constexpr std::size_t size() { return sizeof(Teep); }
    uint8_t& operator[](std::size_t i) { return data()[i]; }
    const uint8_t& operator[](std::size_t i) const { return data()[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    void fill(uint8_t value) { std::fill(begin(), end(), value); }
    bool operator==(const TSimBlock& other) const {
        return std::equal(begin(), end(), other.begin());
    }
};
static_assert(sizeof(TSimBlock) == sizeof(Teep));

class TSimClock {
public:
    using Block = TSimBlock;
    using Frame = TFrame;
    using TimeBytes = std::array<uint8_t, 8>;

    explicit TSimClock(std::string serial);
    virtual ~TSimClock() = default;
    TSimClock(const TSimClock&) = delete;
    TSimClock& operator=(const TSimClock&) = delete;

    // The block a clock leaves the factory with (link/factoryblock.h).
    static Block DefaultBlock();
    // A date and time as CmdTimeRead reports it: second, minute, hour, day,
    // month, weekday (Monday 1), year low and high byte.
    static TimeBytes TimeBytesOf(const QDateTime& at);

    // Identity as the HID layer reports it.
    uint16_t VendorID = ClockVendor;
    uint16_t ProductID = ClockProduct;
    uint16_t VersionNumber = ClockVersionFamily | 1;
    std::string Serial;

    // The host's side of a transfer. Both fail while the clock is unplugged.
    bool ReceiveFeature(const uint8_t* buf, std::size_t size);
    bool AnswerFeature(uint8_t* buf, std::size_t size);
    // Why the last transfer failed.
    virtual QString TransferFault() const;

    // Parameter block: the working copy the clock shows, and the copy it
    // keeps across power cycles (CmdEepSave copies working to permanent).
    Block Working;
    Block Permanent;
    // Carries `block` as both copies, as a clock freshly powered up would.
    void SetBlock(const Block& block);
    // Called when a request or SetBlock has changed the working copy or the
    // running time, so a picture of the clock can follow. It runs inside the
    // host's exchange: it may only schedule work.
    std::function<void()> OnChanged;
    // Keeps the permanent copy in a file of 40 raw bytes: loads it now when
    // it exists, writes it on every save. Returns what the user is to know
    // about the file found there (moved aside, or not to be saved over: the
    // clock's saves then fail with the cause); empty when it was a block or
    // nothing. Several programs may keep one clock in one file, as the
    // window and veltrixctl do: before a block read, write or save the
    // clock takes up a block another program saved there since, and each
    // of these steps holds the file's lock (storage/filelock.h).
    QString KeepPermanentIn(const QString& path);
    // Why the clock refused the last request it carried out, in words,
    // where it knows more than its status code (a save whose file could not
    // be written); empty otherwise.
    const QString& RefusalCause() const { return LastRefusal; }

    // The clock's running time as its face shows it (no time zone). Starts at
    // the host's local time.
    QDateTime Now() const;

    // --- Its timekeeping, as a quartz clock keeps time ---
    // The host's time the clock counts on (tests give a fake one); the
    // host's local time when not set. Set it before anything else.
    std::function<QDateTime()> HostClock;
    // How fast the clock runs, in parts per million (positive: it gains).
    double DriftPpm = 0;
    // The clock shows `shown` from now on, counting on from there: its
    // second begins now, with the fraction `shown` carries, as a real
    // clock's divider restarts when its time is written.
    void SetTime(const QDateTime& shown);
    // How many milliseconds the clock is ahead of the host's local time now
    // (negative: behind), wall clock against wall clock.
    double OffsetMs() const;

    // Set by the simulated bus: whether the clock is attached, and how many
    // times it has been attached so far.
    bool Plugged = false;
    unsigned Attachments = 0;

    // How long the host waits for each transfer to this clock, in
    // milliseconds: 0 for a sound clock. The link's own thread waits, not
    // the clock's (see sim/simcrossing.h).
    virtual int TransferDelayMs() const { return 0; }

protected:
    // Whether a transfer reaches the clock.
    virtual bool Reachable() const { return Plugged; }
    // Takes a request the host wrote: carries it out and queues its answer.
    virtual void OnRequest(const uint8_t* frame);
    // Gives the host the next answer frame.
    virtual void OnPoll(Frame& out);
    // What CmdTimeRead reports.
    virtual TimeBytes TimeOfDay() const;
    // Data bytes per answer frame; an answer longer than that goes in
    // continuation frames.
    virtual std::size_t AnswerChunk() const;

    // For the hooks: starts a new answer echoing `echo`, with nothing queued.
    void BeginAnswer(uint8_t echo);
    // Carries out a request and queues the clock's answer.
    void Execute(const uint8_t* frame);
    void QueueAnswer(const Frame& frame);
    void AnswerDone(uint8_t code);
    uint8_t Echo() const { return EchoByte; }
    bool AnswerQueued() const { return !Answers.empty(); }

private:
    void Changed();
    // The lock of the permanent file, held for one command; none without a file.
    TFileLock PermanentLock() const;
    // Takes up the block in the permanent file when another program saved it.
    void FollowPermanentFile();
    void AdoptPermanent(const QByteArray& bytes);
    void AnswerData(const uint8_t* data, std::size_t count);
    void PushAnswer(uint8_t code, const uint8_t* data, std::size_t count);

    uint8_t EchoByte = 0;
    // Room for the longest answer (255 bytes, one per frame) is reserved
    // once, so answering allocates nothing.
    std::vector<Frame> Answers;
    std::size_t AnswerNext = 0;
    // The time the clock showed when it was last set (at start: the host's
    // local time), as a wall clock shows it, without a time zone, and the
    // host's steady time since then. A clock counts on from the time it was
    // given, as a real one does: it does not follow the PC's daylight-saving
    // changes, and reading it asks no time zone.
    QDateTime SetAt;
    QDateTime SetHost; // the host's time at the setting
    QDateTime HostNow() const;
    QString PermanentFile;
    // The permanent file's bytes as this clock last read or wrote them.
    QByteArray PermanentSeen;
    // Why the permanent file must not be written (something else stands
    // there); empty when it may.
    QString PermanentFault;
    QString LastRefusal;
};
