#pragma once
// The main window against simulated clocks, with a PC clock the test sets.

#include "app/tmain.h"
#include "app/widgets.h"
#include "sim/simbus.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Blocks are test data rows.
Q_DECLARE_METATYPE(TSimClock::Block)

// A PC clock that stands still unless told to advance on every reading.
struct FakePcClock {
    QDateTime Time = QDateTime(QDate(2015, 1, 13), QTime(9, 41, 7));
    int StepMs = 0; // added after every reading
    QDateTime Read() {
        const QDateTime now = Time;
        Time = Time.addMSecs(StepMs);
        return now;
    }
};

// One CmdEepWrite as the clock received it.
struct EepWriteFrame {
    int Address;
    QByteArray Value;
    bool operator==(const EepWriteFrame&) const = default;
};

class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // A clock with a serial number, attached to the bus.
    std::shared_ptr<TSimClock> AttachClock(const QString& serial);
    // Makes the main window and shows it; the start-up runs from its timer.
    void Start(const QString& saveSnr = {});
    // Start() and wait until the first clock is connected and its time shown.
    void StartConnected(const QString& saveSnr = {});
    // Waits until the window shows a connected clock.
    bool WaitConnected();

    // Every CmdEepWrite the clock received, in order.
    static std::vector<EepWriteFrame> Writes(const TSimClock& clock);
    static int CountFrames(const TSimClock& clock, uint8_t command);

    TSimBus Bus;
    FakePcClock PcClock;
    std::vector<std::shared_ptr<TSimClock>> Clocks;
    std::unique_ptr<TMain> Main;
    // Every message box shown, with its text (line breaks as "\n"); each is
    // answered with the button captioned AnswerWith, or its first button.
    QStringList Messages;
    QStringList Titles;
    QString AnswerWith;
    int ProgramEnds = 0;

private:
    void WatchMessageBoxes();
};

QByteArray Bytes(std::initializer_list<int> values);
