#pragma once
// Terrain.dat fixtures for the terrain database and overlay tests: quarters with chosen samples,
// written by the Terrain.dat writer.

#include "navdb/writer/terrain_dat_writer.h"

#include <cstdint>
#include <vector>

// A 60 x 60 quarter at half-degree row and column with one sample value everywhere, or the
// samples given.
inline TerrainDatWriter::Quarter terrainTestQuarter(int row, int column, std::int16_t base, std::uint8_t sample)
{
    TerrainDatWriter::Quarter q;
    q.south = static_cast<std::int16_t>(row - 180);
    q.north = static_cast<std::int16_t>(row - 179);
    q.west = static_cast<std::int16_t>(column - 360);
    q.east = static_cast<std::int16_t>(column - 359);
    q.base = base;
    q.rows = q.columns = 60;
    q.samples.assign(60 * 60, sample);
    return q;
}

// Half-degree grid indices of a coordinate.
inline int terrainTestRow(double latitude) { return static_cast<int>((latitude + 90.0) * 2.0); }
inline int terrainTestColumn(double longitude) { return static_cast<int>((longitude + 180.0) * 2.0); }
