#pragma once
// Helpers for the power-unit driver tests: a VPower whose ports a test sets without threads,
// a VP-200 block builder and a VP-X frame builder written from the wire layout.

#include "io/vpower.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

class PortedVPower : public VPower {
public:
    void setPorts(SerialPort* reader, SerialPort* writer)
    {
        readerPort_.store(reader);
        writerPort_.store(writer);
    }
    ~PortedVPower() override { setPorts(nullptr, nullptr); }
};

// STX, the lines (each "NAMEvalue"), "CS" with the NOT of the byte sum (or the plain sum), ETX.
inline std::string vp200Block(const std::vector<std::string>& lines, bool plainSum = false, const char* end = "\r\n")
{
    std::string body;
    for (const std::string& line : lines) body += line + end;
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    const unsigned cs = plainSum ? (sum & 0xFFu) : (~sum & 0xFFu);
    return "\x02" + body + "CS" + std::to_string(cs) + end + "\x03";
}

inline std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A frame as the unit sends it: E7 7E class id 0 destination source length payload check.
inline std::vector<std::uint8_t> vpxFrame(std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload,
                                          std::uint8_t source = 1, std::uint8_t destination = 0)
{
    // Sized whole: the eight header bytes, the payload, then the check byte appended below.
    std::vector<std::uint8_t> f(8 + payload.size());
    const std::uint8_t head[8] = {0xE7, 0x7E, cls, id, 0, destination, source, static_cast<std::uint8_t>(payload.size())};
    std::copy(std::begin(head), std::end(head), f.begin());
    std::copy(payload.begin(), payload.end(), f.begin() + 8);
    std::uint8_t x = 0;
    for (std::uint8_t b : f) x ^= b;
    f.push_back(static_cast<std::uint8_t>(~x));
    return f;
}

inline void feedText(VPower& unit, const std::string& s)
{
    unit.parseStatusText(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline void feedFrames(VPower& unit, const std::vector<std::uint8_t>& bytes)
{
    unit.parseFrames(bytes.data(), bytes.size());
}
