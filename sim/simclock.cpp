/*
 * Plays the clock's side of the feature-report protocol. A request passes from ReceiveFeature
 * through OnRequest to Execute, which queues answer frames, and each AnswerFeature hands one out
 * through OnPoll. Time does not tick: Now works it out from SetAt and SetHost when asked. The
 * parameter block has a working and a permanent copy; once KeepPermanentIn has named a file, the
 * block commands lock it and look there for a newer block before they act.
 */
#include "sim/simclock.h"

#include "link/factoryblock.h"

#include "storage/filelock.h"
#include "storage/regularfile.h"
#include "storage/wholefile.h"
#include "translate/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcSim, "veltrix.sim")

namespace {

// 0x59 gives 5 * 10 + 9 = 59. The byte must have passed IsBcd: 0x1F would give 25.
int FromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}
bool IsBcd(uint8_t b) {
    return (b >> 4) < 10 && (b & 0x0F) < 10;
}

constexpr std::size_t BlockSize = sizeof(Teep);
constexpr std::size_t MaxAnswerFrames = 256;

// What the user is told about a file found where a clock keeps its block.
constexpr char SimBlockMovedAside[] =
    "%1 is not a parameter block of %2 bytes; it was moved to %3 and the simulated clock "
    "starts from the factory values";
constexpr char SimBlockNotMoved[] =
    "%1 is not a parameter block of %2 bytes and cannot be moved aside; the simulated clock "
    "will not save over it";
constexpr char SimBlockUnreadable[] =
    "Cannot read the parameter block in %1: %2; the simulated clock starts from the factory "
    "values and will not save over it";

} // namespace

// SetAt takes the local wall reading labelled UTC, so counting on from it meets no daylight-saving
// jump, while SetHost keeps the true instant. HostClock and OnChanged cannot be set yet, so the
// system's clock is used and nobody is told of the block.
TSimClock::TSimClock(std::string serial) : Serial(std::move(serial)) {
    const QDateTime host = QDateTime::currentDateTime();
    SetAt = QDateTime(host.date(), host.time(), Qt::UTC);
    SetHost = host.toUTC();
    Answers.reserve(MaxAnswerFrames);
    SetBlock(DefaultBlock());
}

TSimClock::Block TSimClock::DefaultBlock() {
    return FactoryBlock();
}

// Changes memory only; a permanent file is written by CmdEepSave alone. FollowPermanentFile
// compares the file with PermanentSeen, not with these copies, so an unchanged file does not undo
// a block set here.
void TSimClock::SetBlock(const Block& block) {
    Working = block;
    Permanent = block;
    Changed();
}

// The copies in memory change only when a whole block was read. A missing file, or one moved
// aside, leaves PermanentFault empty, so the next save creates the file. A file that cannot be
// read or moved sets it, which stops both the following of the file and the writing to it.
QString TSimClock::KeepPermanentIn(const QString& path) {
    PermanentFile = path;
    PermanentFault.clear();
    PermanentSeen.clear();
    // Another program may be saving to this clock right now.
    const TFileLock lock(path);
    QFile file(path);
    const TFileOpen opened = OpenRegularFile(file);
    if (opened.Outcome == TFileOpen::TOutcome::Missing) return {};
    const auto notice = [](const QString& text) {
        qCWarning(lcSim, "%s", qPrintable(text));
        return text;
    };
    if (!opened.Ok()) {
        // Saving over it would replace what is there (a FIFO, a device) or
        // fail; the clock's saves fail instead of keeping nothing in silence.
        PermanentFault = opened.Error;
        return notice(TranslateText(QString::fromLatin1(SimBlockUnreadable))
                          .arg(QDir::toNativeSeparators(path), opened.Error));
    }
    // One byte more than a block is asked for, so that a longer file shows by its size and is not
    // taken for a block by its first part.
    const QByteArray bytes = file.read(BlockSize + 1);
    if (bytes.size() != static_cast<qsizetype>(BlockSize)) {
        // Not a block this clock wrote. It may still be somebody's: move it
        // aside rather than let the next save overwrite it.
        file.close();
        QString aside = path + QStringLiteral(".bad");
        // Tries .bad, .bad.1, .bad.2 and so on. exists() follows links and reports a dangling one
        // as absent, hence the second test.
        for (int n = 1; QFile::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = path + QStringLiteral(".bad.%1").arg(n);
        if (QFile::rename(path, aside))
            return notice(TranslateText(QString::fromLatin1(SimBlockMovedAside))
                              .arg(QDir::toNativeSeparators(path))
                              .arg(BlockSize)
                              .arg(QDir::toNativeSeparators(aside)));
        PermanentFault =
            TranslateText(QStringLiteral("it holds no parameter block and cannot be moved aside"));
        return notice(TranslateText(QString::fromLatin1(SimBlockNotMoved))
                          .arg(QDir::toNativeSeparators(path))
                          .arg(BlockSize));
    }
    AdoptPermanent(bytes);
    return {};
}

// `bytes` must hold BlockSize bytes, which both callers check. PermanentSeen is set along with the
// copies; otherwise the same file would be adopted again at the next command and wipe unsaved
// changes in Working.
void TSimClock::AdoptPermanent(const QByteArray& bytes) {
    PermanentSeen = bytes;
    Block block;
    std::memcpy(block.data(), bytes.constData(), BlockSize);
    SetBlock(block);
}

// The block commands call this with the file's lock held. A newer block replaces Working as well,
// so changes written here but not yet saved give way to it. A file that cannot be opened, or has
// another size, leaves both copies alone.
void TSimClock::FollowPermanentFile() {
    if (PermanentFile.isEmpty() || !PermanentFault.isEmpty()) return;
    QFile file(PermanentFile);
    if (!OpenRegularFile(file).Ok()) return;
    const QByteArray bytes = file.read(BlockSize + 1);
    // Another program saved to this clock since this one last looked: a
    // real clock would hold that block now, in both copies.
    if (bytes.size() == static_cast<qsizetype>(BlockSize) && bytes != PermanentSeen)
        AdoptPermanent(bytes);
}

TFileLock TSimClock::PermanentLock() const {
    return TFileLock(PermanentFile);
}

void TSimClock::Changed() {
    if (OnChanged) OnChanged();
}

QDateTime TSimClock::HostNow() const {
    return HostClock ? HostClock() : QDateTime::currentDateTime();
}

// At 50 ppm, 1,000,000 ms of host time add 50 ms. Each call counts from the last setting, so
// rounding does not add up, but a new DriftPpm applies to all the time since then. If the host's
// clock is set back, this one goes back with it.
QDateTime TSimClock::Now() const {
    const qint64 passed = SetHost.msecsTo(HostNow());
    return SetAt.addMSecs(passed + qint64(std::llround(double(passed) * DriftPpm * 1e-6)));
}

// SetAt and SetHost must change together, since Now adds the host time passed since SetHost to
// SetAt. The zone of `shown` is dropped and its digits kept.
void TSimClock::SetTime(const QDateTime& shown) {
    SetAt = QDateTime(shown.date(), shown.time(), Qt::UTC);
    // In UTC: a local time would be read again in the zone of the moment
    // it is compared, and a zone change would move the clock.
    SetHost = HostNow().toUTC();
    Changed();
}

// Both readings carry the UTC label, so only their digits are compared: host 10:00:00.000 and face
// 10:00:02.500 give 2500. The figure jumps by an hour when the host's local time does.
double TSimClock::OffsetMs() const {
    const QDateTime host = HostNow();
    return double(QDateTime(host.date(), host.time(), Qt::UTC).msecsTo(Now()));
}

QString TSimClock::TransferFault() const {
    return Plugged ? QString() : TranslateText(QStringLiteral("the clock is unplugged"));
}

// OnRequest gets only the pointer, so the length has to be checked here.
bool TSimClock::ReceiveFeature(const uint8_t* buf, std::size_t size) {
    if (!Reachable() || size != 64) return false;
    OnRequest(buf);
    return true;
}

bool TSimClock::AnswerFeature(uint8_t* buf, std::size_t size) {
    if (!Reachable() || size != 64) return false;
    Frame out;
    OnPoll(out);
    std::memcpy(buf, out.data(), out.size());
    return true;
}

void TSimClock::OnRequest(const uint8_t* frame) {
    // Drops unread frames of the former request and sets the echo, the command byte, before
    // Execute queues anything.
    BeginAnswer(frame[2]);
    Execute(frame);
}

void TSimClock::OnPoll(Frame& out) {
    if (Answers.empty()) {
        out.fill(0); // nothing asked yet
        return;
    }
    out = Answers[AnswerNext];
    // The last frame stays and is repeated: with three queued, polls give the first, second, third
    // and third again.
    if (AnswerNext + 1 < Answers.size()) ++AnswerNext;
}

// Plain binary, unlike the BCD that CmdTimeSet takes. The year 2025 is 0x07E9 and goes out as
// 0xE9, 0x07.
TSimClock::TimeBytes TSimClock::TimeBytesOf(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    return {static_cast<uint8_t>(t.second()), static_cast<uint8_t>(t.minute()),
            static_cast<uint8_t>(t.hour()),   static_cast<uint8_t>(d.day()),
            static_cast<uint8_t>(d.month()),  static_cast<uint8_t>(d.dayOfWeek()),
            static_cast<uint8_t>(d.year()),   static_cast<uint8_t>(d.year() >> 8)};
}

TSimClock::TimeBytes TSimClock::TimeOfDay() const {
    return TimeBytesOf(Now());
}

std::size_t TSimClock::AnswerChunk() const {
    return AnswerFrameData;
}

void TSimClock::BeginAnswer(uint8_t echo) {
    Answers.clear();
    AnswerNext = 0;
    EchoByte = echo;
}

void TSimClock::QueueAnswer(const Frame& frame) {
    Answers.push_back(frame);
}

// Byte 0 is the code, byte 1 the echo, data starts at byte 2 and the rest is zero. AnswerDone
// passes a null pointer, so the copy is skipped for a count of 0.
void TSimClock::PushAnswer(uint8_t code, const uint8_t* data, std::size_t count) {
    Frame& f = Answers.emplace_back();
    f.fill(0);
    f[0] = code;
    f[1] = EchoByte;
    if (count) std::memcpy(&f[2], data, std::min(count, AnswerFrameData));
}

void TSimClock::AnswerDone(uint8_t code) {
    PushAnswer(code, nullptr, 0);
}

void TSimClock::AnswerData(const uint8_t* data, std::size_t count) {
    // An override of AnswerChunk may return anything; a chunk of 0 would keep the loop from
    // ending. With a chunk of 16, 40 bytes go as 16, 16 and 8, the first two marked MoreFollow,
    // and 32 go as 16 and an unmarked 16.
    const std::size_t chunk = std::clamp<std::size_t>(AnswerChunk(), 1, AnswerFrameData);
    while (count > chunk) {
        PushAnswer(static_cast<uint8_t>(ClockCode::MoreFollow | chunk), data, chunk);
        data += chunk;
        count -= chunk;
    }
    PushAnswer(static_cast<uint8_t>(count), data, count);
}

// frame[1] is the payload's length, frame[2] the command, and the payload starts at frame[3]. Each
// request queues an answer, a status frame or data. LastRefusal is cleared first so that a cause
// speaks of this request only.
void TSimClock::Execute(const uint8_t* frame) {
    LastRefusal.clear();
    const uint8_t length = frame[1];
    const uint8_t* payload = frame + 3;
    switch (frame[2]) {
    case CmdTimeRead: {
        if (length != 1) return AnswerDone(ClockCode::WrongByteCount);
        const TimeBytes t = TimeOfDay();
        return AnswerData(t.data(), t.size());
    }
    case CmdTimeSet: { // date word, time word, packed BCD
        if (length != 8) return AnswerDone(ClockCode::WrongByteCount);
        // Only the low five bits are the month: 0xB2 gives 0x12, December. Bytes 3 and 7 of the
        // payload are not looked at.
        const uint8_t monthBcd = payload[1] & 0x1F;
        for (uint8_t b : {payload[0], monthBcd, payload[2], payload[4], payload[5], payload[6]})
            if (!IsBcd(b)) return AnswerDone(ClockCode::IllegalValue);
        const QDate date(2000 + FromBcd(payload[2]), FromBcd(monthBcd), FromBcd(payload[0]));
        const QTime time(FromBcd(payload[6]), FromBcd(payload[5]), FromBcd(payload[4]));
        // IsBcd proves only the digits: day 0x31 in month 0x02 passes it and is refused here.
        if (!date.isValid() || !time.isValid()) return AnswerDone(ClockCode::IllegalValue);
        SetTime(QDateTime(date, time, Qt::UTC));
        return AnswerDone(ClockCode::Done);
    }
    case CmdEepRead: { // address, count
        if (length != 3) return AnswerDone(ClockCode::WrongByteCount);
        const TFileLock lock = PermanentLock();
        FollowPermanentFile();
        // Low byte first: 0x34, 0x12 is address 0x1234.
        const std::size_t address = payload[0] | payload[1] << 8;
        const std::size_t count = payload[2];
        if (count == 0 || address + count > BlockSize) return AnswerDone(ClockCode::IllegalValue);
        // Reads the working copy, so bytes written but not yet saved are seen.
        return AnswerData(&Working[address], count);
    }
    case CmdEepWrite: { // address, bytes
        if (length < 3) return AnswerDone(ClockCode::WrongByteCount);
        const std::size_t address = payload[0] | payload[1] << 8;
        // Two bytes of the length are the address; the check for at least 3 keeps this from
        // wrapping below zero. If any byte falls outside the editable range, the whole write is
        // refused.
        const std::size_t count = length - 2u;
        if (address < EepAddr::EditableFirst ||
            address + count > std::size_t(EepAddr::EditableFirst + EepAddr::EditableCount))
            return AnswerDone(ClockCode::IllegalValue);
        const TFileLock lock = PermanentLock();
        // Must come before the copy: a block taken up afterwards would overwrite the bytes just
        // written.
        FollowPermanentFile();
        std::memcpy(&Working[address], payload + 2, count);
        Changed();
        return AnswerDone(ClockCode::Done);
    }
    case CmdEepSave: {
        if (length != 0) return AnswerDone(ClockCode::WrongByteCount);
        const TFileLock lock = PermanentLock();
        FollowPermanentFile();
        Permanent = Working;
        if (!PermanentFile.isEmpty()) {
            const QByteArray bytes(reinterpret_cast<const char*>(Permanent.data()), BlockSize);
            // A fault found by KeepPermanentIn stands in for a failed write, so the file is left
            // as it is and the host gets the same refusal.
            const TFileWrite written = PermanentFault.isEmpty()
                                           ? WriteWholeFile(PermanentFile, bytes)
                                           : TFileWrite{PermanentFault};
            if (!written) {
                LastRefusal =
                    TranslateText(QStringLiteral("cannot keep the parameter block in %1: %2"))
                        .arg(QDir::toNativeSeparators(PermanentFile), written.Error);
                qCWarning(lcSim, "%s", qPrintable(LastRefusal));
                return AnswerDone(ClockCode::ExecutionFailed);
            }
            // Noted while the lock is held, so the next command does not take this save for
            // another program's.
            PermanentSeen = bytes;
        }
        return AnswerDone(ClockCode::Done);
    }
    default:
        return AnswerDone(ClockCode::UnknownCommand);
    }
}
