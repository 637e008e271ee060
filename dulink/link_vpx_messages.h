#pragma once
// The power unit's exchange over the display-unit link (type 0x17). The display that drives the
// unit mirrors its state to the others (sub-types 0, 6, 2, 5, 4 for the binary unit, 3 for the
// text unit), and the others send the pilot's switch commands back (sub-type 1, queued at once by
// DULink::sendVpxCommand). Byte 0 of the payload is the sub-type; multi-byte values are
// little-endian. The driver gVPower owns every field stored here.

#include "dulink/du_link.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int kLinkVpxTableSize = 28;
inline constexpr std::uint32_t kLinkVpxChannelsEveryMs = 10000;
inline constexpr std::uint32_t kLinkVpxRemoteMs = 3500;
inline constexpr std::uint32_t kLinkVpxTextRecordMs = 5000;

// Written only from received sub-types 0 and 2 and read only when sub-types 0 and 2 are built,
// so a unit that never receives them sends 0 there.
extern std::atomic<std::uint32_t> gLinkVpxFlag;
extern std::atomic<std::uint16_t> gLinkVpxTable[kLinkVpxTableSize];
// When the last sub-type 6 went out (0 never; writer thread) and until when the data mirrored from
// another display count as current (now + 3500 ms at every sub-type 0 received; reader thread).
extern std::atomic<host::Tick> gLinkVpxChannelsSent;
extern std::atomic<host::Tick> gLinkVpxRemoteDeadline;

// The messages built from gVPower's data in one writer turn, each into `out` (at most
// kLinkVpxMessageMax bytes); they return the message length, 0 when there is nothing to send.
inline constexpr std::size_t kLinkVpxMessageMax = 4 + 1 + 28 * (2 + 16);
std::size_t encodeVpxGroupsMessage(std::uint8_t source, host::Tick now, std::uint8_t* out);     // 0
std::size_t encodeVpxChannelsMessage(std::uint8_t source, std::uint8_t* out);                   // 6
std::size_t encodeVpxTableMessage(std::uint8_t source, std::uint8_t* out);                      // 2
std::size_t encodeVpxStateMaskMessage(std::uint8_t source, std::uint8_t* out);                  // 5
std::size_t encodeVpxNamesMessage(std::uint8_t source, std::uint8_t* out);                      // 4
std::size_t encodeVpxTextRecordMessage(std::uint8_t source, std::uint8_t* out);                 // 3

// The receive arm (reader thread): payload after the header, its length.
void receiveVpxMessage(const std::uint8_t* payload, std::size_t payloadLength);
