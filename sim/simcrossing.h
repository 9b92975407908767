#pragma once
// TSimCrossing: how the link reaches a simulated clock from a thread of its
// own. The simulated clocks live on the thread of their bus, where the
// simulated devices window draws them and the tests set and read them; a
// call from the link's thread is carried there and waited for, as a USB
// transfer waits for a real clock. On the bus's own thread a call runs at
// once.
//
// A call that is still waiting when the program closes (Abandon) gives up
// at once with the value it was given for that case, so that the link's
// thread can end while the bus's thread waits for it. A call therefore
// takes its inputs by value and gives its outputs back as its result: it
// may still run after the caller has stopped waiting.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class TSimCrossing {
public:
    explicit TSimCrossing(QObject& home)
        : Home(&home), Abandoned(std::make_shared<std::atomic<bool>>(false)) {}

    template <typename F> auto Call(F call, decltype(call()) otherwise) const {
        using R = decltype(call());
        if (QThread::currentThread() == Home->thread()) return call();
        struct TState {
            std::mutex Mutex;
            std::condition_variable Done;
            std::optional<R> Result;
        };
        auto state = std::make_shared<TState>();
        QMetaObject::invokeMethod(
            Home,
            [state, call = std::move(call)]() mutable {
                R result = call();
                const std::lock_guard lock(state->Mutex);
                state->Result = std::move(result);
                state->Done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(state->Mutex);
        while (!state->Result) {
            if (Abandoned->load()) return otherwise;
            state->Done.wait_for(lock, std::chrono::milliseconds(10));
        }
        return std::move(*state->Result);
    }

    // Whether a call from this thread is carried to the bus's thread.
    bool Crosses() const { return QThread::currentThread() != Home->thread(); }

    // Calls still waiting, and every later one from another thread, give up.
    void Abandon() const { *Abandoned = true; }
    bool WasAbandoned() const { return Abandoned->load(); }

private:
    QObject* Home;
    std::shared_ptr<std::atomic<bool>> Abandoned;
};
