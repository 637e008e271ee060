#pragma once
// The tests' own reading of the altitude Gray code (independent of the encoder's table): D4 A1 A2
// A4 B1 B2 B4 are a Gray-coded count of 500-ft steps, C1 C2 C4 a Gray-coded 1..5 (7 standing for
// 5), mirrored in odd steps; altitude = steps x 500 + c x 100 - 1300. Returns false for a pattern
// that is no altitude (all lines off among them).
#include <cstdint>

struct GillhamLines {
    int A1 = 0, A2 = 0, A4 = 0, B1 = 0, B2 = 0, B4 = 0, C1 = 0, C2 = 0, C4 = 0, D4 = 0;
};

inline bool decodeGillhamLines(const GillhamLines& l, int& altitude)
{
    const int grayBits[] = {l.D4, l.A1, l.A2, l.A4, l.B1, l.B2, l.B4};
    int steps = 0, bit = 0;
    for (int g : grayBits) {
        bit ^= g;
        steps = steps * 2 + bit;
    }
    const int cGray[] = {l.C1, l.C2, l.C4};
    int c = 0;
    bit = 0;
    for (int g : cGray) {
        bit ^= g;
        c = c * 2 + bit;
    }
    if (c == 7) c = 5;
    if (c < 1 || c > 5) return false;
    if (steps % 2 == 1) c = 6 - c;
    altitude = steps * 500 + c * 100 - 1300;
    return true;
}

// The lines as the co-processor's 'D' command carries them: byte 1 bits 5 C2, 4 C4, 3 D4, 0 A1;
// byte 2 bits 5 A2, 4 A4, 3 B1, 2 B2, 1 B4, 0 C1.
inline GillhamLines gillhamLinesOfDiscreteBytes(std::uint8_t byte1, std::uint8_t byte2)
{
    GillhamLines l;
    l.C2 = (byte1 >> 5) & 1;
    l.C4 = (byte1 >> 4) & 1;
    l.D4 = (byte1 >> 3) & 1;
    l.A1 = byte1 & 1;
    l.A2 = (byte2 >> 5) & 1;
    l.A4 = (byte2 >> 4) & 1;
    l.B1 = (byte2 >> 3) & 1;
    l.B2 = (byte2 >> 2) & 1;
    l.B4 = (byte2 >> 1) & 1;
    l.C1 = byte2 & 1;
    return l;
}
