#pragma once
// The program's copy of the system palette and its colour matching.

#include <array>
#include <cstdint>

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};

// Filled by loadSystemPalette at start-up, read-only afterwards.
extern std::array<PaletteEntry, 256> gPaletteTable;

// Reads the 256 system palette entries into the table.
void loadSystemPalette();

// The palette index that shows the colour (0x00BBGGRR) best: an exact match first (lowest index);
// otherwise the nearest by squared distance, of equal distances the highest index below 255, and
// entry 255 only when it is strictly nearest.
std::uint8_t findNearestPaletteIndex(std::uint32_t colour);

// True, with the index, when an entry matches the colour exactly.
bool findPaletteIndex(std::uint32_t colour, std::uint8_t* index);
