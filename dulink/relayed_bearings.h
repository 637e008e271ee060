#pragma once
// The bearings another display relays for the HSI's bearing pointers 1 and 2 (index 0 and 1),
// each with its three flags, filled by the link's reader (dulink/link_arinc_messages.cpp); the flags
// stay clear until a bearing arrives.

#include <atomic>

struct RelayedBearing {
    std::atomic<int> received{0};
    std::atomic<int> valid{0};
    std::atomic<int> fresh{0};
    std::atomic<float> bearing{0.0f};  // degrees, magnetic
};

extern RelayedBearing gRelayedBearings[2];

// The relayed bearing of a pointer (1 or 2) when its three flags are set.
bool readRelayedBearing(int pointer, float& bearing);
