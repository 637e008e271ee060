#pragma once
// Explicit byte-order readers for the traffic receivers' frames. GDL 90 fields are high byte first
// (its message-7 time and its CRC low byte first); the GTX 330 fields are low byte first. Callers
// check the length before they read.
#include <cstdint>

namespace bytes {

inline std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
inline std::uint32_t be24(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]; }
inline std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
inline std::uint32_t le24(const std::uint8_t* p) { return le16(p) | (std::uint32_t{p[2]} << 16); }
inline std::uint32_t le32(const std::uint8_t* p) { return le24(p) | (std::uint32_t{p[3]} << 24); }
// A 24-bit two's-complement value, sign-extended.
inline std::int32_t signed24(std::uint32_t v)
{
    v &= 0xFFFFFFu;
    return (v & 0x800000u) ? static_cast<std::int32_t>(v) - 0x1000000 : static_cast<std::int32_t>(v);
}
inline std::int32_t signed16(std::uint32_t v)
{
    v &= 0xFFFFu;
    return (v & 0x8000u) ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v);
}

}  // namespace bytes
