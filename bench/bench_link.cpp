// The hot path: one exchange with a clock that answers at once (the 2 ms
// pause between write and read dominates), and one tick of the time poll.
// Also counts heap allocations per exchange, which should be none.

#include "app/tmain.h"
#include "link/clockproto.h"
#include "sim/simbus.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> Allocations{0};
}

void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::shared_ptr<TSimClock> QuietClock(const char* serial) {
    auto clock = std::make_shared<TSimClock>(serial);
    clock->Recording = false; // the clock's log is a test aid, not part of the exchange
    return clock;
}

void BM_HidAction(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(QuietClock("BENCH01"));
    TComHid hid([&bus] { return std::make_unique<TSimHidController>(bus); });
    hid.SetOnEnum({});
    hid.SetDevice(0);
    TAnswer answer{};
    Clock::TimeRead(hid, answer); // warm up

    const long before = Allocations;
    for (auto _ : state) {
        hid.NewOut(ClockReportId, CmdTimeRead);
        hid.AddOut(TWidth::TBYTE, 1);
        const uint16_t status = hid.HidAction(answer, ReadTimeout);
        if (status != 8) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["allocs_per_exchange"] =
        benchmark::Counter(double(Allocations - before) / double(state.iterations()));
}
BENCHMARK(BM_HidAction)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PollTime(benchmark::State& state) {
    TSimBus bus;
    bus.Attach(QuietClock("BENCH01"));
    TMain::Environment env;
    env.MakeController = [&bus] { return std::make_unique<TSimHidController>(bus); };
    TMain main(env);
    main.show();
    if (!QTest::qWaitFor([&] { return main.Connected(); }, 5000)) {
        state.SkipWithError("no clock connected");
        return;
    }
    for (auto _ : state) main.PollTime();
    main.findChild<QTimer*>("Timer1")->stop();
}
BENCHMARK(BM_PollTime)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
