#pragma once
// ARINC 429 words for the label tests, built here bit by bit (ARINC bit n is bit n-1 of the u32;
// the label's octal number goes in bits 1-8 most significant bit first), and read back the same way.

#include <cstdint>

namespace arinctest {

inline std::uint32_t reversed8(std::uint32_t v)
{
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) r |= 1u << (7 - i);
    return r;
}

// A word with label (octal number) and SSM (0..3); data fields are added with put().
struct Word {
    std::uint32_t bits = 0;
    Word(unsigned label, unsigned ssm) : bits(reversed8(label) | (ssm & 3u) << 29) {}
    // Puts value (two's complement when negative) into ARINC bits a..b.
    Word& put(int a, int b, std::int64_t value)
    {
        const int width = b - a + 1;
        const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        bits &= ~(mask << (a - 1));
        bits |= (static_cast<std::uint32_t>(value) & mask) << (a - 1);
        return *this;
    }
    Word& set(int n) { return put(n, n, 1); }
    operator std::uint32_t() const { return bits; }
};

inline unsigned labelOf(std::uint32_t w) { return reversed8(w & 0xFFu); }
inline unsigned ssmOf(std::uint32_t w) { return (w >> 29) & 3u; }
inline std::uint32_t fieldOf(std::uint32_t w, int a, int b) { return (w >> (a - 1)) & ((1u << (b - a + 1)) - 1u); }
inline std::int32_t signedOf(std::uint32_t w, int a, int b)
{
    const int width = b - a + 1;
    const std::uint32_t u = fieldOf(w, a, b);
    return (u & (1u << (width - 1))) ? static_cast<std::int32_t>(u) - (1 << width) : static_cast<std::int32_t>(u);
}

}  // namespace arinctest
