#pragma once
// ARINC data between displays (type 0x05). A display with the ARINC 429 module shares what it
// decodes: the VOR/ILS receiver's deviations, omnibearing and frequency, the traffic status word,
// up to 32 traffic targets, the GPS guidance values and the GPS status and time. Receivers keep
// VOR/ILS data per slot (0 NAV1, 1 NAV2) owned by the first display that reports it, GPS values per
// GPS, and the 32 traffic slots. Records are walked only while they lie inside the message.

#include "dulink/du_link.h"
#include "host/time.h"

#include <cstddef>
#include <cstdint>

struct RelativeTarget;

// Receive arm (reader thread): payload after the 4-byte header.
void receiveArincData(DULink& link, std::uint8_t source, const std::uint8_t* payload, std::size_t length);

// One relayed ARINC traffic slot as received (units converted).
struct LinkArincTrafficSlot {
    bool present = false;
    bool flag = false;
    std::uint8_t status1 = 0, status2 = 0, trend = 0;
    std::uint32_t rawRange = 0, rawBearing = 0;
    float range = 0.0f;    // nm
    float bearing = 0.0f;  // degrees
    std::int32_t relativeAltitude = 0;  // feet
    host::Tick tick = 0;
};
inline constexpr int kLinkArincTrafficSlots = 32;
// A whole copy of one relayed slot (tests, status pages).
LinkArincTrafficSlot linkArincTrafficSlot(int index);
// Forgets every relayed ARINC traffic slot and its status (start-up, tests).
void clearLinkArincTraffic();
// The relayed bearings follow the VOR/ILS slots' freshness (UI thread, once per frame).
void refreshRelayedBearings(bool nav1Fresh, bool nav2Fresh);
