/*
 * Holds a 256-entry copy of the system palette and maps 0x00BBGGRR colours onto it.
 * loadSystemPalette fills the table; both lookups only read it, trying an exact match first and
 * otherwise the least squared RGB distance.
 */
#include "base/raster/palette_table.h"

#include "host/palette.h"

std::array<PaletteEntry, 256> gPaletteTable{};

void loadSystemPalette()
{
    const auto& system = host::systemPalette();
    for (int i = 0; i < 256; ++i) {
        const host::Colour c = system[static_cast<std::size_t>(i)];
        gPaletteTable[static_cast<std::size_t>(i)] = {host::red(c), host::green(c), host::blue(c), 0};
    }
}

bool findPaletteIndex(std::uint32_t colour, std::uint8_t* index)
{
    // Red is the low byte, blue the third.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = gPaletteTable[static_cast<std::size_t>(i)];
        if (e.red == r && e.green == g && e.blue == b) {
            if (index) *index = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}

std::uint8_t findNearestPaletteIndex(std::uint32_t colour)
{
    std::uint8_t exact = 0;
    if (findPaletteIndex(colour, &exact)) return exact;
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    auto distance = [&](const PaletteEntry& e) {
        const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
        return dr * dr + dg * dg + db * db;
    };
    int best = 255;
    // Starting from entry 255 and replacing on <= lets later equal distances win; if entries 3 and
    // 7 tie, 7 is returned, and 255 stays only when strictly nearest.
    int bestDistance = distance(gPaletteTable[255]);
    for (int i = 0; i < 255; ++i) {
        const int d = distance(gPaletteTable[static_cast<std::size_t>(i)]);
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}
