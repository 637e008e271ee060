#pragma once
// Intel HEX records for tests of the firmware loaders: a record line with its checksum, written
// here independently of the product's record check.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_hex {

// ":LLAAAATT<data>CC" (no terminator).
inline std::string record(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data)
{
    std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string out = head;
    for (std::uint8_t b : data) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
        sum = static_cast<std::uint8_t>(sum + b);
    }
    char check[4];
    std::snprintf(check, sizeof check, "%02X", static_cast<std::uint8_t>(0x100 - sum) & 0xFF);
    return out + check;
}

inline const std::string kEndOfFile = ":00000001FF";

// A small program: `count` data records of 16 bytes, then the end-of-file record, each line ended
// by `terminator`; the last line without one when lastTerminated is false.
inline std::string program(int count, const std::string& terminator = "\r\n", bool lastTerminated = true)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> data(16);
        for (int j = 0; j < 16; ++j) data[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(i * 16 + j);
        out += record(static_cast<std::uint16_t>(i * 16), 0, data) + terminator;
    }
    out += kEndOfFile;
    if (lastTerminated) out += terminator;
    return out;
}

}  // namespace test_hex
