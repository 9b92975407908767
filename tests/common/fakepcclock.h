#pragma once
// A PC clock for tests: it moves on only when read (by StepMs) or slept on,
// so the wait for the next second runs without waiting.

#include <QCoreApplication>
#include <QDateTime>

#include <functional>

struct FakePcClock {
    QDateTime Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7));
    int StepMs = 0; // added after every reading
    int Readings = 0;
    // A window's sleep lets pending messages run; a script's does not.
    bool HandleMessagesInSleep = true;
    std::function<void()> OnSleep; // runs inside every sleep

    QDateTime Read() {
        ++Readings;
        const QDateTime now = Time;
        Time = Time.addMSecs(StepMs);
        return now;
    }
    void Sleep(int ms) {
        Time = Time.addMSecs(ms);
        if (HandleMessagesInSleep) QCoreApplication::processEvents();
        if (OnSleep) OnSleep();
    }
};
