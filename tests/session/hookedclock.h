#pragma once
// A simulated clock that changes the bus from inside one of its own
// exchanges: pulled out, or another clock plugged in, while the program is
// in the middle of a step, where no event loop lets a device notice in.

#include "support/faultyclock.h"

#include <cstdint>
#include <functional>
#include <utility>

class THookedClock : public TFaultyClock {
public:
    using TFaultyClock::TFaultyClock;
    // Runs once, right after the first frame with the command byte `When`
    // has arrived: the exchange it belongs to is still under way.
    uint8_t When = 0;
    std::function<void()> During;

protected:
    void OnRequest(const uint8_t* frame) override {
        TFaultyClock::OnRequest(frame);
        if (During && frame[2] == When) std::exchange(During, {})();
    }
};
