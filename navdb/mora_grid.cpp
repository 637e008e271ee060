/*
 * Holds a built-in grid MORA as four compressed quadrant tables. Each table is unpacked on first
 * use into 90 rows by 180 columns of signed 16-bit values and kept under a mutex. gridMoraAt maps
 * a position to its one-degree cell, asks the open database's table first (in hundreds of feet)
 * and falls back to this grid. The present-position form reads the shared own-position values.
 */
#include "navdb/mora_grid.h"

#include "base/geo/own_position.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"

#include <zlib.h>

#include <cmath>
#include <new>
#include <vector>

namespace {
constexpr std::uint32_t kMoraGridBytes = 32400;
constexpr int kMoraGridRows = 90;
constexpr int kMoraGridColumns = 180;
// Quadrants 0 and 1 are north, with rows from 0 degrees, and 2 and 3 are south, with rows from
// -90. Even quadrants are west, with columns from -180, and odd ones are east, with columns from
// 0.
constexpr int kMoraBaseLatitude[4] = {0, 0, -90, -90};
constexpr int kMoraBaseLongitude[4] = {-180, 0, -180, 0};
}  // namespace

MoraGrid::MoraGrid(const PackedQuadrant (&quadrants)[4])
{
    // Only the packed descriptions are copied, and the tables stay empty until lookup needs them.
    for (int q = 0; q < 4; ++q) packed_[q] = quadrants[q];
}

MoraGrid::~MoraGrid() = default;

std::int16_t MoraGrid::lookup(int latitude, int longitude)
{
    // 180 and -180 are one meridian, kept in column 0 of the west tables.
    if (longitude == 180) longitude = -180;
    // Latitude 45, longitude -100 gives quadrant 0, row 45, column 80; latitude -10, longitude 20
    // gives quadrant 3, row 80, column 20.
    const int quadrant = (latitude < 0 ? 2 : 0) + (longitude < 0 ? 0 : 1);
    const int row = latitude - kMoraBaseLatitude[quadrant];
    const int column = longitude - kMoraBaseLongitude[quadrant];
    // Out-of-range cells, such as latitude 90, return before the lock is taken.
    if (row < 0 || row >= kMoraGridRows || column < 0 || column >= kMoraGridColumns) return kNoMora;
    std::lock_guard lock(mutex_);
    std::unique_ptr<std::int16_t[]>& table = tables_[quadrant];
    if (!table) {
        const PackedQuadrant& p = packed_[quadrant];
        // A missing or failed quadrant is not cached, so every lookup in it tries again.
        if (!p.data || p.size < 4) return kNoMora;
        // The first four bytes hold the compressed length, little-endian, and the zlib stream
        // follows them.
        const std::uint32_t stored = static_cast<std::uint32_t>(p.data[0]) | (static_cast<std::uint32_t>(p.data[1]) << 8) |
                                     (static_cast<std::uint32_t>(p.data[2]) << 16) |
                                     (static_cast<std::uint32_t>(p.data[3]) << 24);
        // The stored length must fit both zlib's bound for 32400 bytes and the bytes actually
        // present after the length.
        if (stored > compressBound(kMoraGridBytes) || stored > p.size - 4) return kNoMora;
        std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[kMoraGridBytes]);
        std::unique_ptr<std::int16_t[]> values(new (std::nothrow) std::int16_t[kMoraGridRows * kMoraGridColumns]);
        if (!bytes || !values) return kNoMora;
        uLongf length = kMoraGridBytes;
        // The stream must inflate to exactly 32400 bytes, two per cell.
        if (uncompress(bytes.get(), &length, p.data + 4, stored) != Z_OK || length != kMoraGridBytes) return kNoMora;
        // Cells are little-endian int16, row-major with 180 per row.
        for (int i = 0; i < kMoraGridRows * kMoraGridColumns; ++i)
            values[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        table = std::move(values);
    }
    return table[row * kMoraGridColumns + column];
}

// Built during static initialisation from kBuiltInMoraQuadrants.
MoraGrid gBuiltInMoraGrid(kBuiltInMoraQuadrants);

bool moraCellOf(double latitude, double longitude, int& cellLatitude, int& cellLongitude)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
    // Latitude 90 itself has no cell, while longitude 180 is allowed and becomes -180.
    if (latitude >= 90 || latitude < -90 || longitude > 180 || longitude < -180) return false;
    // floor keeps negative positions in the right cell: -0.5 falls in cell -1, not 0.
    cellLatitude = static_cast<int>(std::floor(latitude));
    cellLongitude = static_cast<int>(std::floor(longitude));
    if (cellLongitude >= 180) cellLongitude = -180;
    return true;
}

bool gridMoraAt(NavDatabase* database, MoraGrid& grid, double latitude, double longitude, std::int32_t& feet)
{
    feet = 0;
    int lat = 0, lon = 0;
    if (!moraCellOf(latitude, longitude, lat, lon)) return false;
    if (database) {
        // The database's table wins when it has a value, and its units are hundreds of feet, so 35
        // becomes 3500.
        const std::int16_t hundreds = database->gridMora(lat, lon);
        if (hundreds != kNoGridMora) {
            feet = hundreds * 100;
            return true;
        }
    }
    // The built-in grid's values are already in feet.
    const std::int16_t value = grid.lookup(lat, lon);
    if (value == kNoMora) return false;
    feet = value;
    return true;
}

bool gridMoraAtPresentPosition(std::int32_t& feet)
{
    return gridMoraAt(gNavDatabase.load(std::memory_order_acquire), gBuiltInMoraGrid,
                      gOwnLat.load(std::memory_order_relaxed), gOwnLon.load(std::memory_order_relaxed), feet);
}
