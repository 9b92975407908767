// The hot path: one exchange with a clock that answers at once (the 2 ms
// pause between write and read dominates), and one tick of the time poll.
// Also counts heap allocations per exchange, of operator new and of malloc,
// calloc and realloc, for the link alone (a device that answers at once)
// and with the simulated clock behind it. The link should allocate nothing.

#include "link/clockproto.h"
#include "session/clocksession.h"
#include "session/sessionthread.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> NewCalls{0};
std::atomic<long> MallocCalls{0};
} // namespace

// glibc's own allocator entry points, so that the counting malloc below can
// hand over without calling itself. free needs no counting.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

void* operator new(std::size_t size) {
    ++NewCalls;
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

// AddressSanitizer brings its own malloc; counting there would clash with it.
#if defined(__SANITIZE_ADDRESS__)
#define VELTRIX_OWN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRIX_OWN_MALLOC 1
#endif
#endif
#ifndef VELTRIX_OWN_MALLOC
#define VELTRIX_COUNT_MALLOC 1
extern "C" void* malloc(std::size_t size) {
    ++MallocCalls;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    ++MallocCalls;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    ++MallocCalls;
    return __libc_realloc(p, size);
}
#endif

namespace {

std::shared_ptr<TSimClock> QuietClock(const char* serial) {
    return std::make_shared<TSimClock>(serial);
}

// A clock that answers every request at once with eight data bytes and has
// no logic of its own, so that only the link's cost remains.
class TInstantClock : public THidDevice {
public:
    uint16_t VendorID() const override { return 0x16C0; }
    uint16_t ProductID() const override { return 0x2AA5; }
    uint16_t VersionNumber() const override { return 0x4781; }
    std::string SerialNumber() const override { return "BENCH01"; }
    bool SetFeature(const uint8_t* buf, std::size_t) override {
        Echo = buf[2];
        return true;
    }
    bool GetFeature(uint8_t* buf, std::size_t size) override {
        std::fill_n(buf, size, uint8_t{0});
        buf[0] = 8;
        buf[1] = Echo;
        return true;
    }
    QString ErrorText() const override { return {}; }
    void Close() override {}

private:
    uint8_t Echo = 0;
};

class TInstantController : public THidController {
protected:
    DeviceList Scan(DeviceList& known) override {
        DeviceList found;
        found.push_back(known.empty() ? std::make_unique<TInstantClock>() : std::move(known[0]));
        return found;
    }
    bool AnyDeviceAttached() override { return true; }
};

void CountAllocations(benchmark::State& state, long newBefore, long mallocBefore) {
    const double n = double(state.iterations());
    state.counters["news_per_exchange"] = benchmark::Counter(double(NewCalls - newBefore) / n);
#ifdef VELTRIX_COUNT_MALLOC
    state.counters["mallocs_per_exchange"] =
        benchmark::Counter(double(MallocCalls - mallocBefore) / n);
#endif
}

// One time read per iteration on a link whose clock is chosen, with the
// allocations it makes.
void MeasureTimeReads(benchmark::State& state, TComHid& hid) {
    TAnswer answer{};
    Clock::TimeRead(hid, answer); // warm up

    const long newBefore = NewCalls, mallocBefore = MallocCalls;
    for (auto _ : state) {
        hid.NewOut(ClockReportId, CmdTimeRead);
        hid.AddOut(TWidth::TBYTE, 1);
        if (hid.HidAction(answer, ReadTimeout) != 8) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(answer);
    }
    CountAllocations(state, newBefore, mallocBefore);
}

void BM_HidActionLinkAlone(benchmark::State& state) {
    TComHid hid([] { return std::make_unique<TInstantController>(); });
    hid.SetOnEnum({});
    hid.SetDevice(0);
    MeasureTimeReads(state, hid);
}
BENCHMARK(BM_HidActionLinkAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HidAction(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(QuietClock("BENCH01"));
    TComHid hid([&bus] { return std::make_unique<TSimHidController>(bus); });
    hid.SetOnEnum({});
    hid.SetDevice(0);
    MeasureTimeReads(state, hid);
}
BENCHMARK(BM_HidAction)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One tick of the time poll as the window runs it: the session's read on
// its own thread and the answer handed over to the window, which shows it.
// BM_PollTimeOnOneThread beside it is the same read with the session on
// the window's thread: the difference is what the hand-over costs.
void BM_PollTime(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(QuietClock("BENCH01"));
    TClockSession::Environment env;
    env.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    env.StartupDelayMs = 1;
    // The timer's own polls stay out of the measurement.
    env.PollIntervalMs = 1000 * 1000;
    TSessionThread session(env);
    int shown = 0;
    QObject::connect(&session, &TSessionThread::TimeRead, [&] { ++shown; });
    session.StartAfterDelay();
    if (!QTest::qWaitFor([&] { return session.Connected(); }, 5000)) {
        state.SkipWithError("no clock connected");
        return;
    }
    for (auto _ : state) {
        const int before = shown;
        session.PollTime();
        while (shown == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_PollTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PollTimeOnOneThread(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(QuietClock("BENCH01"));
    TClockSession::Environment env;
    env.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    env.PollIntervalMs = 1000 * 1000;
    TClockSession session(env);
    int shown = 0;
    QObject::connect(&session, &TClockSession::TimeRead, [&] { ++shown; });
    session.Start();
    if (!session.Connected()) {
        state.SkipWithError("no clock connected");
        return;
    }
    for (auto _ : state)
        session.PollTime();
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_PollTimeOnOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
