/*
 * Encodes and decodes ARINC 429 words kept in ARINC order, and moves them to and from the module's
 * bit order. The field helpers mask values to the field's width, so values that do not fit are
 * truncated rather than refused. The two order conversions share one bit map and undo each other.
 */
#include "sim/arinc_sim_word.h"

namespace sim {
namespace {

// Where ARINC bit n (1..32) sits in the module's order.
int moduleBitOf(int arincBit)
{
    // ARINC bits 1-8 land reversed in module bits 7-0, so a label written by simArincWord reads as
    // its plain number. Bits 9-29 move up by two, and bits 30, 31 and 32 fill module bits 9, 10
    // and 8.
    if (arincBit <= 8) return 8 - arincBit;
    if (arincBit <= 29) return arincBit + 2;
    if (arincBit == 30) return 9;
    if (arincBit == 31) return 10;
    return 8;
}

bool bitSet(std::uint32_t w, int zeroBased) { return ((w >> zeroBased) & 1u) != 0; }

}  // namespace

std::uint32_t simArincField(std::uint32_t word, int firstBit, int lastBit, std::int32_t value)
{
    const int width = lastBit - firstBit + 1;
    const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    // Example: bits 11..29 give a width of 19, so a value of -1 is masked to 0x7FFFF and shifted
    // by 10, filling the field with ones.
    word &= ~(mask << (firstBit - 1));
    word |= (static_cast<std::uint32_t>(value) & mask) << (firstBit - 1);
    return word;
}

std::uint32_t simArincWord(unsigned label, unsigned ssm)
{
    std::uint32_t w = 0;
    // Label bit 7 (the octal number's most significant) goes to ARINC bit 1.
    for (int i = 0; i < 8; ++i)
        if ((label >> (7 - i)) & 1u) w |= 1u << i;
    return simArincField(w, 30, 31, static_cast<std::int32_t>(ssm & 3u));
}

std::uint32_t simArincOddParity(std::uint32_t word)
{
    int ones = 0;
    for (int i = 0; i < 31; ++i) ones += bitSet(word, i) ? 1 : 0;
    word &= 0x7FFFFFFFu;
    // Bit 32 is set only when bits 1-31 hold an even number of ones, which makes the total odd.
    if (ones % 2 == 0) word |= 0x80000000u;
    return word;
}

std::uint32_t simArincUnsigned(std::uint32_t word, int firstBit, int lastBit)
{
    const int width = lastBit - firstBit + 1;
    const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    return (word >> (firstBit - 1)) & mask;
}

std::int32_t simArincSigned(std::uint32_t word, int firstBit, int lastBit)
{
    const int width = lastBit - firstBit + 1;
    std::int64_t v = simArincUnsigned(word, firstBit, lastBit);
    // Example: a 3-bit field holding 6 is at or above 4, so it reads as 6 - 8 = -2.
    if (v >= (std::int64_t{1} << (width - 1))) v -= std::int64_t{1} << width;
    return static_cast<std::int32_t>(v);
}

unsigned simArincLabel(std::uint32_t word)
{
    unsigned label = 0;
    for (int i = 0; i < 8; ++i)
        if (bitSet(word, i)) label |= 1u << (7 - i);
    return label;
}

unsigned simArincSsm(std::uint32_t word) { return simArincUnsigned(word, 30, 31); }

std::uint32_t simArincToModule(std::uint32_t word)
{
    std::uint32_t m = 0;
    for (int n = 1; n <= 32; ++n)
        if (bitSet(word, n - 1)) m |= 1u << moduleBitOf(n);
    return m;
}

std::uint32_t simArincFromModule(std::uint32_t moduleWord)
{
    std::uint32_t w = 0;
    for (int n = 1; n <= 32; ++n)
        if (bitSet(moduleWord, moduleBitOf(n))) w |= 1u << (n - 1);
    return w;
}

}  // namespace sim
