#pragma once
// GPS data and route between displays (type 0x09). With "Send GPS Data" on, a display sends the
// position, fix, active waypoint, route and times of its selected GPS source; a receiver keeps them
// as the link's GPS copy (gLinkGps, gLinkRoute) and publishes them through the same operations as
// its own receivers, so that the link is one more GPS source for the source selection.
//
// A peer's route index is checked: records at or above the received count or the route's capacity
// are skipped, and a count above the capacity is cut to it. Texts are copied with termination.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

struct GpsNavRecord;

// The largest route the link keeps.
inline constexpr int kLinkRouteCapacity = 1000;

// The packed date and time of a position record (valid bit from the record's valid flag).
std::uint32_t packLinkGpsTime(const GpsNavRecord& record);

// Receive arm (reader thread): payload after the 4-byte header.
void receiveGpsData(DULink& link, std::uint8_t source, const std::uint8_t* payload, std::size_t length);
