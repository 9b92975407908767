#pragma once
// A PC clock for tests: it moves on only when read (by StepMs) or slept on,
// so the wait for the next second runs without waiting.
//
// The window's session reads and sleeps on its own thread. What a test does
// inside a sleep (OnSleep) runs on the test's thread all the same, where the
// simulated clocks and the window live, while the sleeping thread waits.

#include "sim/simcrossing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

struct FakePcClock {
    QDateTime Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7));
    int StepMs = 0; // added after every reading
    int Readings = 0;
    // A sleep on the test's thread lets pending messages run; a script's does not.
    bool HandleMessagesInSleep = true;
    std::function<void()> OnSleep; // runs inside every sleep

    QDateTime Read() {
        const std::lock_guard lock(*Mutex);
        ++Readings;
        const QDateTime now = Time;
        Time = Time.addMSecs(StepMs);
        return now;
    }
    // Moves the clock to `time`. The session's thread reads and moves it
    // meanwhile: a plain assignment could be lost under its step.
    void Set(const QDateTime& time) {
        const std::lock_guard lock(*Mutex);
        Time = time;
    }
    // The time now, without moving on: what a simulated clock counting on
    // this PC clock reads, from any thread.
    QDateTime Peek() const {
        const std::lock_guard lock(*Mutex);
        return Time;
    }
    void Sleep(int ms) {
        {
            const std::lock_guard lock(*Mutex);
            Time = Time.addMSecs(ms);
        }
        const bool onTestThread =
            QThread::currentThread() == QCoreApplication::instance()->thread();
        if (HandleMessagesInSleep && onTestThread) QCoreApplication::processEvents();
        if (!OnSleep) return;
        if (onTestThread) {
            OnSleep();
            return;
        }
        (void)Crossing.Call(
            [this] {
                if (OnSleep) OnSleep();
                return true;
            },
            false);
    }
    // The window is closing: a sleep waiting for the test's thread gives up.
    void Abandon() { Crossing.Abandon(); }

private:
    // Shared by copies: a copy reads the same way.
    std::shared_ptr<std::mutex> Mutex = std::make_shared<std::mutex>();
    TSimCrossing Crossing{*QCoreApplication::instance()};
};
