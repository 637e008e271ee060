#pragma once
// The limits comparison between displays (type 0x0B): when the ring closes each display sends the
// visible items of its engine-limits list as a numbered set; every receiver compares the values
// with its own and keeps the keys that differ, for the "LIMITS DIFFER FROM OTHER DISPLAYS" page.
// No value is changed by the comparison. The record walk stops at the message end.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

// Receive arm (reader thread): payload after the 4-byte header.
void receiveLimitsSet(DULink& link, std::uint8_t source, const std::uint8_t* payload, std::size_t length);
// The comparison's counters (tests, status).
std::uint32_t linkLimitsSetsReceived(const DULink& link);
std::uint32_t linkLimitsCompleteSets(const DULink& link);
