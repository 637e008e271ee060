#pragma once
// Pulse-oximeter values another display relays over the display-unit link, with its carbon-monoxide
// detector's device data (message 0x13: the sensor blocks of the last status received).

#include "host/time.h"

#include <cstdint>

// One relayed finger sensor: present while its channel bit in the received detector status and the
// link's detector-data bit are both set; the tick of its last update; heart rate (beats per minute)
// and oxygen saturation (percent).
struct RelayedPulseOximeterChannel {
    bool present = false;
    host::Tick updateTick = 0;
    std::uint32_t heartRate = 0;
    std::uint32_t saturation = 0;
};

inline constexpr int kRelayedPulseOximeterChannelCount = 2;

struct RelayedPulseOximeterChannels {
    RelayedPulseOximeterChannel channel[kRelayedPulseOximeterChannelCount];
};

// A copy of both relayed channels (index 0 the first sensor, 1 the second).
RelayedPulseOximeterChannels relayedPulseOximeterChannels();
