#pragma once
// Little-endian byte writing and zlib packing shared by the database writers.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace writer_bytes {

inline void put8(std::string& s, std::uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
inline void put16(std::string& s, std::uint32_t v)
{
    put8(s, v);
    put8(s, v >> 8);
}
inline void put32(std::string& s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void set32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void append32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A record's length prefix: 7 bits a byte, low first, the high bit set on all but the last.
inline void appendVarUInt(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}
// One zlib stream of data (best compression).
inline std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

}  // namespace writer_bytes
