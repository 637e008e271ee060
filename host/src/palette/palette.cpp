#include "host/palette.h"

#include <atomic>
#include <cstddef>

namespace host {
namespace {

// ---------------------------------------------------------------------------------------------
// How the table is made
//
// Entry 0 is black and entry 255 white; no other entry is black (black is the transparent value of
// the 8-bit pictures) and no other entry is white. Entries 1 to 254 are filled, in this order and
// skipping any colour already present, from:
//   1. the colours that must be shown exactly (kExactColours below, grouped by their users);
//   2. the six-level colour cube with the levels 0, 51, 102, 153, 204, 255 on each channel;
//   3. the grey ramp in steps of 17 (17, 34, ... 238) not already in the cube;
//   4. the pure red, green and blue levels 34, 68, 119, 136, 170 and 221;
//   5. silver (192, 192, 192).
// These add up to exactly 254 distinct colours; the static_assert below keeps it that way when the
// lists change. The order of the entries matters only for ties in the nearest-colour search.
// ---------------------------------------------------------------------------------------------

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

constexpr Rgb kExactColours[] = {
    // The drawing table's brushes.
    {127, 127, 0}, {0, 0, 128}, {234, 19, 131}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {224, 128, 64},
    {255, 0, 255}, {0, 255, 255}, {0, 0, 255}, {127, 127, 127}, {0, 128, 0}, {128, 128, 128}, {0, 51, 102},
    {102, 102, 51}, {51, 51, 255}, {0, 0, 102},
    // The drawing table's pens (those not already among the brushes).
    {234, 0, 122}, {128, 0, 0}, {126, 63, 20}, {51, 51, 51}, {204, 204, 204}, {102, 102, 102}, {51, 51, 0},
    {0, 102, 153}, {102, 0, 153}, {153, 153, 153},
    // Terrain overlay: red, dark green, yellow, blue and the dark blue of the no-data dots.
    {255, 0, 0}, {0, 102, 0}, {255, 255, 0}, {0, 0, 255}, {0, 0, 102},
    // Weather radar levels 1 to 7 and the dark blue of level 9.
    {0, 153, 0}, {0, 102, 0}, {255, 255, 0}, {255, 102, 0}, {128, 0, 0}, {255, 0, 0}, {255, 0, 255},
    {0, 0, 128},
    // Dial bands (green, yellow, red) and the colours a dial's pointer marks can be set to.
    {0, 128, 0}, {255, 255, 0}, {255, 0, 0}, {255, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 128, 0},
    {128, 128, 128}, {0, 0, 255},
    // Cylinder bar graphs: normal bar, over the red line, last to peak, the six cylinder colours.
    {0, 128, 0}, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {255, 153, 51}, {0, 255, 255}, {102, 102, 255},
    {255, 0, 255},
};

constexpr std::uint8_t kCubeLevels[] = {0, 51, 102, 153, 204, 255};
constexpr std::uint8_t kPureLevels[] = {34, 68, 119, 136, 170, 221};

struct Builder {
    std::array<Colour, 256> entries{};
    int count = 1;  // entry 0 is black

    constexpr void add(Colour c)
    {
        if (c == rgb(0, 0, 0) || c == rgb(255, 255, 255))
            return;
        for (int i = 0; i < count; ++i)
            if (entries[static_cast<std::size_t>(i)] == c)
                return;
        if (count < 255)
            entries[static_cast<std::size_t>(count)] = c;
        ++count;  // counts past 255 too, so the static_assert sees an overfull list
    }
};

constexpr Builder buildPalette()
{
    Builder b;
    b.entries[0] = rgb(0, 0, 0);
    for (const Rgb& c : kExactColours)
        b.add(rgb(c.r, c.g, c.b));
    for (std::uint8_t r : kCubeLevels)
        for (std::uint8_t g : kCubeLevels)
            for (std::uint8_t bl : kCubeLevels)
                b.add(rgb(r, g, bl));
    for (int v = 17; v < 255; v += 17)
        b.add(rgb(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)));
    for (std::uint8_t v : kPureLevels) {
        b.add(rgb(v, 0, 0));
        b.add(rgb(0, v, 0));
        b.add(rgb(0, 0, v));
    }
    b.add(rgb(192, 192, 192));
    b.entries[255] = rgb(255, 255, 255);
    return b;
}

constexpr Builder kBuilt = buildPalette();
static_assert(kBuilt.count == 255, "entries 1 to 254 must be filled by exactly 254 distinct colours");
constexpr std::array<Colour, 256> kPalette = kBuilt.entries;

constexpr bool allDifferent(const std::array<Colour, 256>& p)
{
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j)
            if (p[i] == p[j])
                return false;
    return true;
}
static_assert(allDifferent(kPalette), "the nearest-colour search relies on distinct entries");

// The channels apart, so that the distances are computed many at a time.
struct Channels {
    std::array<int, 256> r{};
    std::array<int, 256> g{};
    std::array<int, 256> b{};
};

constexpr Channels splitChannels()
{
    Channels ch;
    for (std::size_t i = 0; i < 256; ++i) {
        ch.r[i] = red(kPalette[i]);
        ch.g[i] = green(kPalette[i]);
        ch.b[i] = blue(kPalette[i]);
    }
    return ch;
}

constexpr Channels kChannels = splitChannels();

// Because the entries are all different, an exact match is the one entry at distance 0 and so the
// strictly nearest: the distance search alone gives the rule's answer, exact matches included.
std::uint8_t searchNearest(Colour c)
{
    const int r = red(c);
    const int g = green(c);
    const int b = blue(c);
    const auto distance = [&](std::size_t i) {
        const int dr = kChannels.r[i] - r;
        const int dg = kChannels.g[i] - g;
        const int db = kChannels.b[i] - b;
        return dr * dr + dg * dg + db * db;
    };
    std::size_t best = 255;
    int bestDistance = distance(255);
    for (std::size_t i = 0; i < 255; ++i) {
        const int d = distance(i);
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The answer cache: direct-mapped, one 64-bit word a slot holding (1 << 32) | colour << 8 | index,
// or 0 when empty. A slot is read and written as one atomic word, and a hit needs the whole colour
// to match, so a hit is always the search's exact answer; colliding colours just replace each other.
constexpr unsigned kCacheBits = 14;
constexpr std::uint64_t kFilled = std::uint64_t{1} << 32;
std::atomic<std::uint64_t> gCache[std::size_t{1} << kCacheBits];

std::size_t slotOf(Colour c)
{
    return static_cast<std::size_t>((c * 0x9E3779B1u) >> (32 - kCacheBits));
}

}  // namespace

const std::array<Colour, 256>& systemPalette()
{
    return kPalette;
}

std::uint8_t nearestPaletteIndex(Colour c)
{
    c &= 0xFFFFFFu;
    std::atomic<std::uint64_t>& slot = gCache[slotOf(c)];
    const std::uint64_t key = kFilled | (std::uint64_t{c} << 8);
    const std::uint64_t seen = slot.load(std::memory_order_relaxed);
    if ((seen & ~std::uint64_t{0xFF}) == key)
        return static_cast<std::uint8_t>(seen & 0xFF);
    const std::uint8_t index = searchNearest(c);
    slot.store(key | index, std::memory_order_relaxed);
    return index;
}

std::optional<std::uint8_t> exactPaletteIndex(Colour c)
{
    c &= 0xFFFFFFu;
    for (std::size_t i = 0; i < kPalette.size(); ++i)
        if (kPalette[i] == c)
            return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

}  // namespace host
