#pragma once
// The unpacked bytes of one cell block, as nav.db and states.db both lay them out: the record count
// N and boxed count B, the points of the N - B point records, the boxes of the B boxed ones, then
// each record's body behind a length prefix of at most 3 bytes. Where the tables and bodies lie is
// worked out once, every length checked against the bytes.

#include "navdb/geo_angle.h"

#include <cstdint>
#include <vector>

struct CellBlockBytes {
    std::uint32_t n = 0;
    std::uint32_t b = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t boxesAt = 0;
    std::vector<std::uint32_t> bodyAt;
    std::vector<std::uint32_t> bodyLength;

    // Sets n, b, boxesAt and every body's place from bytes; false (nothing to use) when a count,
    // a table, a length prefix or a body does not fit in the bytes, or memory runs out.
    bool indexRecords();

    std::uint32_t points() const { return n - b; }
    GeoAngle32 word(std::uint32_t offset) const
    {
        const std::uint8_t* p = bytes.data() + offset;
        return static_cast<GeoAngle32>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                       static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    }
    GeoAngle32 pointLatitude(std::uint32_t i) const { return word(8 + 8 * i); }
    GeoAngle32 pointLongitude(std::uint32_t i) const { return word(8 + 8 * i + 4); }
    // Box j as south, north, west, east.
    GeoAngle32 box(std::uint32_t j, int field) const { return word(boxesAt + 16 * j + 4 * field); }
};
