#pragma once
// Navigation data that another display relays over the display-unit link: its VOR/ILS data per
// NAV receiver, its ARINC GPS deviation per GPS, its analog navigation block and its roll-steering
// channels. The link's reader fills them (dulink/link_arinc_messages.cpp, the analog block
// dulink/link_sensor_messages.cpp); a value never received stays invalid.

#include "dulink/received_nav_data.h"

// Index 0 NAV1, 1 NAV2.
extern ReceivedVorIls gRelayedVorIls[2];
// Index 0 GPS1, 1 GPS2.
extern ReceivedGpsDeviation gRelayedGpsDeviation[2];
extern AnalogNavBlock gRelayedAnalogNav;

// A relayed roll-steering channel: the command (radians), its receive tick (0 never) and its
// NAV-receiver word (0 names NAV1, 1 names NAV2). Channel 0 is GPS1's, channel 1 GPS2's.
struct RelayedRollSteering {
    std::atomic<float> command{0.0f};
    std::atomic<host::Tick> tick{0};
    std::atomic<int> navReceiver{-1};
};
inline constexpr int kRelayedRollSteeringChannels = 4;
extern RelayedRollSteering gRelayedRollSteering[kRelayedRollSteeringChannels];
