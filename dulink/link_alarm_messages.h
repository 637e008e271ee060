#pragma once
// Alarm events (type 0x07) and ACK key presses (type 0x08) between displays. An alarm that the pilot
// acknowledges or inhibits on one display is treated the same on every display; an ACK key press
// clears the first pending autopilot or servo alert everywhere. The receiving side applies them
// through the alarm manager's by-id operations, which never report back to the link, so nothing
// circulates.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

// The wire code of an inhibit's duration: 0xFF without limit, otherwise whole seconds, at most 253.
std::uint8_t linkInhibitDurationCode(std::uint32_t durationMs);

// Receive arms (reader thread): payload after the 4-byte header.
void receiveAlarmEvents(const std::uint8_t* payload, std::size_t length);
void receiveAckKey(const std::uint8_t* payload, std::size_t length);
