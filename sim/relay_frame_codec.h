#pragma once
// The display-unit link's frames as the relay reads and writes them, from its own reading of the
// line format (it shares nothing with the display's codec): 0x7E, '[', the message, the one's
// complement of the HDLC FCS-16 (reflected polynomial 0x8408, start 0xFFFF) low byte first, 0x7E;
// 0x7E and 0x7D inside are sent as 0x7D and the byte XOR 0x20. Run over '[', message and both
// check bytes, the FCS of a good frame leaves 0xF0B8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

inline constexpr std::uint8_t kRelayFlag = 0x7E;
inline constexpr std::uint8_t kRelayEscape = 0x7D;
inline constexpr std::uint8_t kRelayStart = '[';
inline constexpr std::uint16_t kRelayGoodResidue = 0xF0B8;

// FCS-16 of bytes, run on from fcs (bit by bit: slow, and unlike the display's table).
std::uint16_t relayFcs(std::span<const std::uint8_t> bytes, std::uint16_t fcs = 0xFFFF);

// The whole frame of a message, both flags included.
std::vector<std::uint8_t> relayEncodeFrame(std::span<const std::uint8_t> message);

// A frame's bytes between its flags, unescaped. False (out holds what came) when the body ends in
// a lone 0x7D.
bool relayUnescape(std::span<const std::uint8_t> body, std::vector<std::uint8_t>& out);

// What a received frame says: '[' first, the FCS good, and the message between.
struct RelayFrame {
    bool startByte = false;         // the first unescaped byte is '['
    bool fcsGood = false;           // the residue is 0xF0B8 (and there are at least 3 bytes)
    std::vector<std::uint8_t> message;  // the bytes after '[' without the two check bytes
};
RelayFrame relayDecodeFrame(std::span<const std::uint8_t> unescaped);

}  // namespace sim
