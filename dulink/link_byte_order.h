#pragma once
// Byte order of the display-link message groups: most fields are big-endian, the 32-bit floats
// and a few recorded words little-endian. Readers never look past the end they are given.

#include "dulink/du_link.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace linkbytes {

inline void putBe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void putLe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putLeFloat(std::uint8_t* p, float f)
{
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    putLe32(p, v);
}
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::int16_t sbe16(const std::uint8_t* p) { return static_cast<std::int16_t>(be16(p)); }
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
inline std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline float leFloat(const std::uint8_t* p)
{
    const std::uint32_t v = le32(p);
    float f = 0.0f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The header of a message this unit builds: its unit number, every unit, 10 hops, the type.
inline void ownHeader(const DULink& link, std::uint8_t* message, std::uint8_t type)
{
    message[0] = static_cast<std::uint8_t>(link.unitNumber());
    message[1] = kLinkBroadcast;
    message[2] = kLinkInitialHops;
    message[3] = type;
}

// A fixed text field of the wire copied into a C string of capacity bytes: at most field bytes,
// stopping at the first NUL, always terminated.
inline void copyFixedText(char* out, std::size_t capacity, const std::uint8_t* field, std::size_t fieldLength)
{
    std::size_t n = 0;
    while (n < fieldLength && n + 1 < capacity && field[n] != 0) {
        out[n] = static_cast<char>(field[n]);
        ++n;
    }
    out[n] = '\0';
}

// A C string written into a fixed field, NUL-padded (cut to the field).
inline void putFixedText(std::uint8_t* field, std::size_t fieldLength, const char* text)
{
    std::size_t n = 0;
    if (text)
        for (; n < fieldLength && text[n]; ++n) field[n] = static_cast<std::uint8_t>(text[n]);
    for (; n < fieldLength; ++n) field[n] = 0;
}

// A position another display sent: finite degrees within the earth's ranges.
inline bool positionUsable(float lat, float lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0f && std::fabs(lon) <= 180.0f;
}

}  // namespace linkbytes
