#pragma once
// Waiting in a test for what other threads do while the manual clock stands in for the tick.

#include "host/time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// Polls in real time (bounded, about 20 s) until the condition holds; advanceMs > 0 moves the
// manual clock on in steps of 100 ms meanwhile, on until the condition holds (a thread may start
// its wait late), at most 400 s of it.
inline bool untilOnManualClock(host::ManualClock& clock, const std::function<bool()>& condition,
                               std::uint32_t advanceMs = 0)
{
    std::uint32_t advanced = 0;
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        if (advanceMs > 0 && advanced < 100u * 4000u) {
            clock.advance(100);
            advanced += 100;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}
