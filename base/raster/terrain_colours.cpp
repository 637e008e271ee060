/*
 * Looks up the terrain no-data colour in the host palette once, during static initialisation.
 */
#include "base/raster/terrain_colours.h"

#include "host/palette.h"

std::atomic<std::uint32_t> gTerrainNoDataColour{host::nearestPaletteIndex(host::rgb(0, 0, 102))};
