#pragma once
// The pulse-oximeter values another display relays over the display-unit link with the
// carbon-monoxide detector's data. Not built yet: no channel is ever present.

#include "host/time.h"

#include <cstdint>

struct RelayedPulseOximeter {
    bool present = false;     // the channel's bit in the detector status and the detector-data bit
    host::Tick tick = 0;      // the last update
    std::uint32_t heartRate = 0;
    std::uint32_t saturation = 0;  // oxygen saturation, percent
};

// Channel 1 or 2 as last received (not present for any other channel, and for now always).
RelayedPulseOximeter relayedPulseOximeter(int channel);
