#pragma once
// The system palette: 256 fixed colours. Index 0 is the only black, index 255 is white, and the
// exact colours that the drawing table and the paletted pictures use are present. Pixel value i of
// an 8-bit picture shows as entry i.

#include "host/geometry.h"

#include <array>
#include <cstdint>
#include <optional>

namespace host {

// The 256 entries.
const std::array<Colour, 256>& systemPalette();

// The index whose colour is nearest to c, by the same rule as the paletted pictures' own
// nearest-index search (so drawing into a picture and the program's matching agree). Cached.
//
// The rule: the first entry (from 0 up) that equals c exactly; otherwise the entry with the
// smallest squared distance dr² + dg² + db², where entry 255 is taken first and then entries 0 to
// 254 replace the best when their distance is less than OR EQUAL to it. So among equally near
// entries the highest index below 255 wins, and 255 wins only when it is strictly nearest.
// Only the low 24 bits of c are read. Thread-safe and lock-free.
std::uint8_t nearestPaletteIndex(Colour c);

// The index of the first entry equal to c (low 24 bits), or nothing when no entry is.
std::optional<std::uint8_t> exactPaletteIndex(Colour c);

}  // namespace host
