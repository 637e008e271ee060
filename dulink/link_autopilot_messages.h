#pragma once
// The autopilot and servo state over the display-unit link (type 0x19). The display that holds
// the servo line sends, once per autopilot mark, its engage state, the hold mode a key chose and
// each servo's report; the others take the servo reports (they then show the autopilot as
// present and engaged as the servos say) and follow a hold mode chosen on the sending display.
//
// Payload (11 bytes): [0] 0; [1] flags: bit 0 the engage state is 3 (engaged by a key or menu),
// bit 1 the hold mode was changed by a key since the last send; [2] the hold mode (0 to 3);
// [3 + 2a], [4 + 2a] for servo a (0 throttle, 1 yaw, 2 pitch, 3 roll): the report's flag byte
// (bit 0 this display drives the servo, bit 1 its state is current, bits 2, 5 and 6 engaged,
// fault latched, inhibited) and its value byte.

#include "dulink/du_link.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLinkAutopilotPayload = 11;

// The payload from the servo link and the autopilot state; takes (clears) the hold-mode-changed
// latch.
void encodeAutopilotStatus(std::uint8_t (&payload)[kLinkAutopilotPayload]);
// The receive arm (reader thread): payload after the header and its length.
void receiveAutopilotStatus(const std::uint8_t* payload, std::size_t payloadLength);
