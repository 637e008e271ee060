/*
 * Implements the relay's framing: a bitwise FCS-16, an encoder that checksums '[' and the message
 * before escaping them between flags, and a decoder in two steps (unescape, then check the residue
 * and cut out the message).
 */
#include "sim/relay_frame_codec.h"

namespace sim {

std::uint16_t relayFcs(std::span<const std::uint8_t> bytes, std::uint16_t fcs)
{
    for (std::uint8_t b : bytes) {
        fcs ^= b;
        // Each byte is XORed into the low bits; each of the eight right shifts folds in 0x8408
        // when a 1 falls out.
        for (int bit = 0; bit < 8; ++bit) fcs = (fcs & 1) ? static_cast<std::uint16_t>((fcs >> 1) ^ 0x8408) : static_cast<std::uint16_t>(fcs >> 1);
    }
    return fcs;
}

namespace {

void putEscaped(std::vector<std::uint8_t>& out, std::uint8_t b)
{
    if (b == kRelayFlag || b == kRelayEscape) {
        out.push_back(kRelayEscape);
        out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
    } else {
        out.push_back(b);
    }
}

}  // namespace

std::vector<std::uint8_t> relayEncodeFrame(std::span<const std::uint8_t> message)
{
    std::vector<std::uint8_t> out;
    // In the worst case every byte is escaped, plus room for the flags, the start byte and the
    // check bytes.
    out.reserve(message.size() * 2 + 8);
    out.push_back(kRelayFlag);
    out.push_back(kRelayStart);
    const std::uint8_t start = kRelayStart;
    std::uint16_t fcs = relayFcs(std::span<const std::uint8_t>(&start, 1));
    fcs = relayFcs(message, fcs);
    for (std::uint8_t b : message) putEscaped(out, b);
    // The check is complemented and sent low byte first, so an FCS over '[', the message and both
    // check bytes leaves the good residue.
    const std::uint16_t check = static_cast<std::uint16_t>(~fcs);
    putEscaped(out, static_cast<std::uint8_t>(check & 0xFF));
    putEscaped(out, static_cast<std::uint8_t>(check >> 8));
    out.push_back(kRelayFlag);
    return out;
}

bool relayUnescape(std::span<const std::uint8_t> body, std::vector<std::uint8_t>& out)
{
    out.clear();
    bool escaped = false;
    for (std::uint8_t b : body) {
        if (escaped) {
            out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
            escaped = false;
        } else if (b == kRelayEscape) {
            escaped = true;
        } else {
            out.push_back(b);
        }
    }
    // The result is false when the body ends mid-escape; the trailing 0x7D is not put in out.
    return !escaped;
}

RelayFrame relayDecodeFrame(std::span<const std::uint8_t> unescaped)
{
    RelayFrame frame;
    frame.startByte = !unescaped.empty() && unescaped[0] == kRelayStart;
    // The residue is run over '[' as well. startByte and fcsGood are judged separately, and
    // neither one gates the message.
    frame.fcsGood = unescaped.size() >= 3 && relayFcs(unescaped) == kRelayGoodResidue;
    if (unescaped.size() >= 3) frame.message.assign(unescaped.begin() + 1, unescaped.end() - 2);
    else if (unescaped.size() > 1) frame.message.assign(unescaped.begin() + 1, unescaped.end());
    return frame;
}

}  // namespace sim
