/*
 * Pulls fields most significant bit first, keeping the current byte, the unread bits in that byte
 * and the bits left in the stream. skip and align move the same cursor that read moves.
 */
#include "traffic_wx/bit_reader.h"

std::uint32_t BitReader::read(std::uint32_t count)
{
    // The check comes before any state changes, so a failed read leaves the cursor where it was.
    if (count > 32 || count > remaining_) throw bit_stream_eof();
    std::uint32_t value = 0;
    while (count > 0) {
        const std::uint32_t take = count < bitsLeftInByte_ ? count : bitsLeftInByte_;
        const std::uint32_t shift = bitsLeftInByte_ - take;
        // Example: with 5 bits left in byte 0xB6 and take 3, shift is 2 and (0xB6 >> 2) & 7 = 45 &
        // 7 = 5.
        const std::uint32_t bits = (static_cast<std::uint32_t>(*bytes_) >> shift) & ((1u << take) - 1u);
        value = (take == 32 ? 0 : value << take) | bits;
        bitsLeftInByte_ -= take;
        remaining_ -= take;
        count -= take;
        if (bitsLeftInByte_ == 0) {
            ++bytes_;
            bitsLeftInByte_ = 8;
        }
    }
    return value;
}

void BitReader::skip(std::uint32_t count)
{
    if (count > remaining_) throw bit_stream_eof();
    while (count > 0) {
        const std::uint32_t n = count > 32 ? 32 : count;
        read(n);
        count -= n;
    }
}

void BitReader::align()
{
    if (bitsLeftInByte_ == 8) return;
    const std::uint32_t drop = bitsLeftInByte_ < remaining_ ? bitsLeftInByte_ : remaining_;
    remaining_ -= drop;
    ++bytes_;
    bitsLeftInByte_ = 8;
}
