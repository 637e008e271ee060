#pragma once
// Test side of the weather receiver's frames: unescapes what the display wrote into
// (type, payload) records after checking each CRC-32, and builds receiver payloads.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct WxTestFrame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

// Splits a byte stream of display frames; a frame with a bad CRC or a short tail fails the test
// through ok = false.
inline std::vector<WxTestFrame> wxTestSplitFrames(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr)
{
    std::vector<WxTestFrame> out;
    bool good = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != 0x7E) { good = false; ++i; continue; }
        ++i;
        std::vector<std::uint8_t> raw;
        while (i < bytes.size() && bytes[i] != 0x7E) {
            std::uint8_t b = bytes[i++];
            if (b == 0x7D && i < bytes.size()) b = bytes[i++] ^ 0x20;
            raw.push_back(b);
        }
        if (raw.size() < 9) { good = false; continue; }
        const std::uint32_t len = (std::uint32_t{raw[1]} << 24) | (raw[2] << 16) | (raw[3] << 8) | raw[4];
        if (raw.size() != 9 + std::size_t{len}) { good = false; continue; }
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), raw.data(), 5 + len));
        const std::size_t c = 5 + len;
        const std::uint32_t got = (std::uint32_t{raw[c]} << 24) | (raw[c + 1] << 16) | (raw[c + 2] << 8) | raw[c + 3];
        if (crc != got) good = false;
        out.push_back({raw[0], std::vector<std::uint8_t>(raw.begin() + 5, raw.begin() + c)});
    }
    if (ok) *ok = good;
    return out;
}

inline void wxTestPutU32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}
inline void wxTestPutU16(std::vector<std::uint8_t>& v, std::uint16_t x)
{
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

// A receiver frame, escaped as the receiver would (0x7E and 0x7D only; 0x20 left as it is).
inline std::vector<std::uint8_t> wxTestReceiverFrame(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> raw = {type};
    wxTestPutU32(raw, static_cast<std::uint32_t>(payload.size()));
    raw.insert(raw.end(), payload.begin(), payload.end());
    wxTestPutU32(raw, static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size()))));
    std::vector<std::uint8_t> out = {0x7E};
    for (std::uint8_t b : raw) {
        if (b == 0x7E || b == 0x7D) {
            out.push_back(0x7D);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
    return out;
}
