#pragma once
// Colours the terrain display looks up in the palette and shares with the picture library.

#include <atomic>
#include <cstdint>

// The palette entry nearest to red 0, green 0, blue 102: the dots of areas with no terrain data.
extern std::atomic<std::uint32_t> gTerrainNoDataColour;
