#pragma once
// Grid MORA tables for the program's built-in grid (tools/mora-build) and for tests. Not part of
// the display application.
//
// A cell's value is its highest terrain plus 1,000 ft (plus 2,000 ft where that terrain is above
// 5,000 ft), rounded up to 100 ft; -32768 where the cell has no data.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TerrainDatabase;

// One quadrant: 90 x 180 values in feet, row-major (see navdb/mora_grid.h for the bases).
using MoraQuadrantValues = std::vector<std::int16_t>;

// The MORA in feet for a cell's highest terrain.
std::int16_t moraForHighestTerrain(int highestFeet);
// The four quadrants (NW, NE, SW, SE) from a terrain database; every cell without data -32768.
std::array<MoraQuadrantValues, 4> moraFromTerrain(TerrainDatabase* terrain);
// A packed quadrant block: u32 stored length, then the zlib bytes of the 32,400 value bytes.
std::vector<std::uint8_t> packMoraQuadrant(const MoraQuadrantValues& values);
// The C++ source of the built-in quadrants (kBuiltInMoraQuadrants), from four packed blocks.
std::string moraSourceText(const std::array<std::vector<std::uint8_t>, 4>& packed, const std::string& origin);
