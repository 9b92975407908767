// The simulated clock's permanent copy from any file: a clock started from
// it holds exactly the file's 40 bytes (or the factory block for a file of
// another size), the block read over the link gives the clock's bytes as far
// as its header says it sent them and zeros beyond, and what a save writes
// a new clock reads back unchanged.
//
// Input: the bytes of the .eep file.

#include "link/clockparams.h"
#include "sim/simbus.h"
#include "support/bytes.h"
#include "support/faultyclock.h"
#include "support/require.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstring>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_simeep";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    // A file set aside is warned about, once per input: not worth the noise here.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("veltrix.sim.warning=false"));
        return true;
    }();
    (void)quiet;
    if (size > 4096) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("SIM0001.eep"));
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(f));
    {
        QFile f(path);
        Require(f.open(QIODevice::WriteOnly), "the file can be written");
        f.write(file);
    }

    auto clock = std::make_shared<TFaultyClock>("SIM0001");
    clock->KeepPermanentIn(path);
    const QByteArray start = file.size() == 40 ? file : BlockBytes(TSimClock::DefaultBlock());
    Require(BlockBytes(clock->Permanent) == start,
            "the clock starts from the file, else the factory");
    Require(BlockBytes(clock->Working) == start, "working copy as the permanent one");
    if (file.size() != 40)
        Require(FileBytes(path + QStringLiteral(".bad")) == file, "another file is kept aside");

    TSimBus bus;
    bus.Attach(clock);
    TComHid hid([&bus] { return std::make_unique<TSimHidController>(bus); });
    hid.SetOnEnum({});
    QCoreApplication::processEvents();
    hid.SetDevice(0);
    TClockBlock block;
    std::memset(&block.Eep, 0xEE, sizeof block.Eep);
    TAnswer answer{};
    const TBlockRead read = ReadParameterBlock(hid, block, answer);
    Teep held;
    std::memcpy(&held, start.constData(), sizeof held);
    const int size8 = held.eep_size & 0xFF;
    if (held.SysId == EepSignature && held.eep_version == EepVersion && size8 >= 8 && size8 <= 40)
        Require(read.Ok() && block.Sent == size8, "a good header reads as far as it says");
    if (read.Ok()) {
        const QByteArray got(reinterpret_cast<const char*>(&block.Eep), sizeof block.Eep);
        Require(got.left(block.Sent) == start.left(block.Sent), "the bytes sent are the clock's");
        Require(got.mid(block.Sent) == QByteArray(40 - block.Sent, '\0'), "zeros beyond them");
    }

    // Read what was written: a change made permanent, in a clock started anew.
    uint8_t change[31];
    for (int i = 0; i < 31; ++i)
        change[i] = uint8_t(start[8 + i] ^ (i * 37 + 1));
    Require(WriteOk(Clock::EepWriteBytes(hid, 8, change, 31, answer)), "the clock takes a write");
    Require(WriteOk(Clock::EepSave(hid, answer)), "the clock saves");
    Require(FileBytes(path) == BlockBytes(clock->Permanent), "the file holds the permanent copy");
    auto again = std::make_shared<TFaultyClock>("SIM0001");
    again->KeepPermanentIn(path);
    Require(BlockBytes(again->Permanent) == BlockBytes(clock->Permanent),
            "a new clock reads it back");
    return 0;
}
