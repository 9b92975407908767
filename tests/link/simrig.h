#pragma once
// One simulated clock on a simulated bus, already chosen on a link, plus the
// byte helpers the link tests share.

#include "link/comhid.h"
#include "sim/simbus.h"
#include "sim/simclock.h"
#include "support/bytes.h"
#include "support/faultyclock.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>

struct SimRig {
    TSimBus Bus;
    std::shared_ptr<TFaultyClock> Clock;
    TComHid Hid{[this] { return std::make_unique<TSimHidController>(Bus); }};
    TAnswer Answer{};

    explicit SimRig(std::string serial = "VX-0001")
        : Clock(std::make_shared<TFaultyClock>(std::move(serial))) {
        Bus.Attach(Clock);
        Hid.SetOnEnum({});
        // The controller's start-up notice rebuilds the list and would drop a
        // choice made before it arrives.
        QCoreApplication::processEvents();
        Hid.SetDevice(0);
    }
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    QByteArray AnswerBytes(int count) const { return FrameBytes(Answer, 0, count); }
    // The request frame the clock got last, cut to `count` bytes.
    QByteArray LastRequest(int count = 64) const {
        if (Clock->Received.empty()) return {};
        return FrameBytes(Clock->Received.back().Bytes, 0, count);
    }
};

// `count` bytes counting up from `first`, wrapping at 256.
inline QByteArray Seq(int count, int first) {
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>((first + i) & 0xFF);
    return out;
}
