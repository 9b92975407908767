#pragma once
// The longest time the test's thread (the window's) went without handling
// an event, measured by a timer that asks to run every 5 ms from its making
// until Stop: a step that holds the thread up shows as a long gap.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class THeartbeat {
public:
    THeartbeat() {
        Beat.setTimerType(Qt::PreciseTimer);
        Beat.setInterval(5);
        QObject::connect(&Beat, &QTimer::timeout,
                         [this] { Longest = std::max(Longest, Since.restart()); });
        Since.start();
        Beat.start();
    }
    void Stop() { Beat.stop(); }
    qint64 LongestMs() const { return Longest; }

private:
    QTimer Beat;
    QElapsedTimer Since;
    qint64 Longest = 0;
};
