#include "host/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using host::Colour;
using host::rgb;

int distanceSquared(Colour a, Colour b)
{
    const int dr = host::red(a) - host::red(b);
    const int dg = host::green(a) - host::green(b);
    const int db = host::blue(a) - host::blue(b);
    return dr * dr + dg * dg + db * db;
}

// The matching rule, written out plainly: exact first; otherwise the smallest distance, where of
// equal distances the highest index below 255 wins and 255 only when strictly nearest.
std::uint8_t reference(Colour c)
{
    const auto& p = host::systemPalette();
    for (int i = 0; i < 256; ++i)
        if (p[static_cast<std::size_t>(i)] == c)
            return static_cast<std::uint8_t>(i);
    int best = 255;
    int bestD = distanceSquared(p[255], c);
    for (int i = 0; i < 255; ++i) {
        const int d = distanceSquared(p[static_cast<std::size_t>(i)], c);
        if (d < bestD || (d == bestD && (best == 255 || i > best))) {
            best = i;
            bestD = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

TEST(Palette, BlackOnlyAtZeroWhiteAt255AllDistinct)
{
    const auto& p = host::systemPalette();
    EXPECT_EQ(p[0], rgb(0, 0, 0));
    EXPECT_EQ(p[255], rgb(255, 255, 255));
    std::set<Colour> seen(p.begin(), p.end());
    EXPECT_EQ(seen.size(), 256u);
    for (Colour c : p)
        EXPECT_EQ(c & 0xFF000000u, 0u);
    EXPECT_EQ(host::nearestPaletteIndex(rgb(0, 0, 0)), 0);
    EXPECT_EQ(host::nearestPaletteIndex(rgb(255, 255, 255)), 255);
}

TEST(Palette, ColoursOfDrawingTableAndPicturesAreExact)
{
    const Colour needed[] = {
        // drawing table
        rgb(127, 127, 0), rgb(0, 0, 128), rgb(234, 19, 131), rgb(255, 0, 0), rgb(0, 255, 0), rgb(255, 255, 0),
        rgb(224, 128, 64), rgb(255, 0, 255), rgb(0, 255, 255), rgb(0, 0, 255), rgb(127, 127, 127), rgb(0, 128, 0),
        rgb(128, 128, 128), rgb(0, 51, 102), rgb(102, 102, 51), rgb(51, 51, 255), rgb(0, 0, 102), rgb(234, 0, 122),
        rgb(128, 0, 0), rgb(126, 63, 20), rgb(51, 51, 51), rgb(204, 204, 204), rgb(102, 102, 102), rgb(51, 51, 0),
        rgb(0, 102, 153), rgb(102, 0, 153), rgb(153, 153, 153),
        // terrain, weather, dials and their mark colours, bar graphs
        rgb(0, 102, 0), rgb(0, 153, 0), rgb(255, 102, 0), rgb(255, 128, 0), rgb(255, 153, 51),
        rgb(102, 102, 255)};
    for (Colour c : needed) {
        const auto exact = host::exactPaletteIndex(c);
        ASSERT_TRUE(exact.has_value()) << std::hex << c;
        EXPECT_EQ(host::systemPalette()[*exact], c);
        EXPECT_EQ(host::nearestPaletteIndex(c), *exact);
    }
    EXPECT_FALSE(host::exactPaletteIndex(rgb(1, 2, 3)).has_value());
    // Only the low 24 bits are a colour.
    EXPECT_EQ(host::exactPaletteIndex(0xFF000000u | rgb(255, 0, 0)), host::exactPaletteIndex(rgb(255, 0, 0)));
    EXPECT_EQ(host::nearestPaletteIndex(0xAB0000FFu), host::nearestPaletteIndex(rgb(255, 0, 0)));
}

// Finds colours where two or more entries below 255 are equally nearest: the highest index wins.
TEST(Palette, TiesGoToTheHighestIndex)
{
    const auto& p = host::systemPalette();
    int ties = 0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 9) {
                const Colour c = rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b));
                if (host::exactPaletteIndex(c))
                    continue;
                int minD = 1 << 30;
                int highest = -1;
                int count = 0;
                for (int i = 0; i < 255; ++i) {
                    const int d = distanceSquared(p[static_cast<std::size_t>(i)], c);
                    if (d < minD) {
                        minD = d;
                        count = 0;
                    }
                    if (d == minD) {
                        highest = i;
                        ++count;
                    }
                }
                if (distanceSquared(p[255], c) < minD)
                    continue;  // white's neighbourhood: see the next test
                ties += count > 1;
                ASSERT_EQ(host::nearestPaletteIndex(c), highest) << std::hex << c;
            }
    EXPECT_GT(ties, 100);
}

// Every colour near white (white is never nearest below 230 on any channel), exhaustively: 255 is
// the answer exactly when white is strictly nearest.
// (With this palette no colour is equally near to white and to another entry: white's neighbours
// all differ from it by odd sums, so the tie the rule settles against 255 cannot arise.)
TEST(Palette, WhiteOnlyWhenStrictlyNearest)
{
    const auto& p = host::systemPalette();
    int white = 0;
    for (int r = 220; r < 256; ++r)
        for (int g = 220; g < 256; ++g)
            for (int b = 220; b < 256; ++b) {
                const Colour c = rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b));
                const int toWhite = distanceSquared(p[255], c);
                int others = 1 << 30;
                for (int i = 0; i < 255; ++i)
                    others = std::min(others, distanceSquared(p[static_cast<std::size_t>(i)], c));
                ASSERT_NE(toWhite, others) << std::hex << c;
                ASSERT_EQ(host::nearestPaletteIndex(c) == 255, toWhite < others) << std::hex << c;
                white += toWhite < others;
            }
    EXPECT_GT(white, 500);
}

TEST(Palette, CacheAgreesWithTheRuleForRandomColours)
{
    std::mt19937 rng(12345);
    for (int n = 0; n < 50000; ++n) {
        const Colour c = rng() & 0xFFFFFFu;
        ASSERT_EQ(host::nearestPaletteIndex(c), reference(c)) << std::hex << c;
        ASSERT_EQ(host::nearestPaletteIndex(c), reference(c)) << std::hex << c;  // now cached
    }
}

}  // namespace
