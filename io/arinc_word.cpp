/*
 * Converts ARINC 429 words between this unit's bit layout and the module's layout, and reads or
 * sets their label byte and parity bit. arincWordFromModule and arincWordToModule are exact
 * inverses: the label byte is bit-reversed, three single bits are moved, and the 21 data bits are
 * shifted between bit 11 and bit 8. Label numbers go through reverse8, so octal label 0100 (0x40)
 * becomes the low byte 0x02.
 */
#include "io/arinc_word.h"

#include <bit>

namespace {
// Reverses the bit order in three swap stages: nibbles, then bit pairs, then single bits, so 0x01
// becomes 0x80.
std::uint8_t reverse8(std::uint8_t b)
{
    b = static_cast<std::uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
    b = static_cast<std::uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
    b = static_cast<std::uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
    return b;
}
constexpr std::uint32_t kDataMask = 0x1FFFFFu;  // 21 bits: ARINC 9-29
}  // namespace

std::uint32_t arincWordFromModule(std::uint32_t m)
{
    std::uint32_t a = reverse8(static_cast<std::uint8_t>(m & 0xFFu));
    a |= ((m >> 8) & 1u) << 31;
    a |= ((m >> 9) & 1u) << 29;
    a |= ((m >> 10) & 1u) << 30;
    a |= ((m >> 11) & kDataMask) << 8;
    return a;
}

std::uint32_t arincWordToModule(std::uint32_t a)
{
    std::uint32_t m = reverse8(static_cast<std::uint8_t>(a & 0xFFu));
    m |= ((a >> 31) & 1u) << 8;
    m |= ((a >> 29) & 1u) << 9;
    m |= ((a >> 30) & 1u) << 10;
    m |= ((a >> 8) & kDataMask) << 11;
    return m;
}

bool arincParityOk(std::uint32_t arincWord) { return (arincWord & 0x80000000u) == 0; }

std::uint32_t setArincOddParity(std::uint32_t arincWord)
{
    const std::uint32_t body = arincWord & 0x7FFFFFFFu;
    // Counts the ones in the 31 bits below bit 32 and sets bit 32 only when that count is even; a
    // body with four ones therefore gets the parity bit and ends with five.
    return (std::popcount(body) & 1) ? body : body | 0x80000000u;
}

std::uint8_t arincLabelOf(std::uint32_t arincWord) { return reverse8(static_cast<std::uint8_t>(arincWord & 0xFFu)); }

std::uint8_t arincLabelByte(std::uint8_t labelNumber) { return reverse8(labelNumber); }
