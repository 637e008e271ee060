#pragma once
// The system palette: 256 fixed colours. Index 0 is the only black, index 255 is white, and the
// exact colours that the drawing table and the paletted pictures use are present. Pixel value i of
// an 8-bit picture shows as entry i.

#include "host/geometry.h"

#include <array>
#include <cstdint>

namespace host {

// The 256 entries.
const std::array<Colour, 256>& systemPalette();

// The index whose colour is nearest to c, by the same rule as the paletted pictures' own
// nearest-index search (so drawing into a picture and the program's matching agree). Cached.
std::uint8_t nearestPaletteIndex(Colour c);

}  // namespace host
