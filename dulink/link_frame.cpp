/*
 * Builds the link's wire frames with a table-driven HDLC FCS-16 and byte stuffing; the deframer in
 * the header undoes them.
 */
#include "dulink/link_frame.h"

#include <array>

namespace {

// Precomputes, at compile time, the shift-and-XOR result of each byte value under the reflected
// polynomial 0x8408.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        table[i] = static_cast<std::uint16_t>(v);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kFcsTable = makeTable();

// Updates the check value by one byte with a single table lookup, LSB first.
inline std::uint16_t step(std::uint16_t fcs, std::uint8_t b)
{
    return static_cast<std::uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ b) & 0xFF]);
}

inline void put(std::uint8_t b, std::uint8_t* out, std::size_t& n)
{
    // Byte stuffing: flag and escape bytes become 0x7D followed by the byte XOR 0x20, so 0x7E is
    // sent as 0x7D 0x5E.
    if (b == kLinkFlag || b == kLinkEscape) {
        out[n++] = kLinkEscape;
        out[n++] = static_cast<std::uint8_t>(b ^ 0x20);
    } else {
        out[n++] = b;
    }
}

}  // namespace

std::uint16_t linkFcs(std::uint16_t fcs, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) fcs = step(fcs, bytes[i]);
    return fcs;
}

std::size_t encodeLinkFrame(const std::uint8_t* message, std::size_t length,
                            std::uint8_t (&out)[kLinkFrameBufferSize])
{
    if (!message || length == 0 || length > kLinkMaxMessage) return 0;
    std::size_t n = 0;
    out[n++] = kLinkFlag;
    out[n++] = kLinkStart;
    // The start byte '[' is covered by the check but sent unescaped.
    std::uint16_t fcs = step(kLinkFcsInitial, kLinkStart);
    for (std::size_t i = 0; i < length; ++i) {
        fcs = step(fcs, message[i]);
        put(message[i], out, n);
    }
    // The check is computed over unescaped bytes but sent stuffed, low byte first.
    fcs = static_cast<std::uint16_t>(~fcs);
    put(static_cast<std::uint8_t>(fcs & 0xFF), out, n);
    put(static_cast<std::uint8_t>(fcs >> 8), out, n);
    out[n++] = kLinkFlag;
    return n;
}
