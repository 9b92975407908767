#pragma once
// One simulated clock on a simulated bus, already chosen on a link, plus the
// byte helpers the link tests share.

#include "link/comhid.h"
#include "sim/simbus.h"
#include "sim/simclock.h"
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

    QByteArray AnswerBytes(int count) const {
        return QByteArray(reinterpret_cast<const char*>(Answer.data()), count);
    }
    // The request frame the clock got last, cut to `count` bytes.
    QByteArray LastRequest(int count = 64) const {
        if (Clock->Received.empty()) return {};
        return QByteArray(reinterpret_cast<const char*>(Clock->Received.back().Bytes.data()),
                          count);
    }
};

inline QByteArray BlockBytes(const TSimClock::Block& block, int from = 0, int count = 40) {
    return QByteArray(reinterpret_cast<const char*>(block.data()) + from, count);
}

// `count` bytes counting up from `first`, wrapping at 256.
inline QByteArray Seq(int count, int first) {
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>((first + i) & 0xFF);
    return out;
}

// An answer frame as the clock would send it, zero-padded to 64 bytes.
inline TSimClock::Frame AnswerFrame(int code, int echo, const QByteArray& data = {}) {
    TSimClock::Frame f{};
    f[0] = static_cast<uint8_t>(code);
    f[1] = static_cast<uint8_t>(echo);
    std::copy_n(data.constData(), std::min<qsizetype>(data.size(), 62), f.begin() + 2);
    return f;
}

inline TSimClock::Frame RawFrame(const QByteArray& bytes) {
    TSimClock::Frame f{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 64), f.begin());
    return f;
}
