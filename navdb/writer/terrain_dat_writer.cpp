/*
 * Builds Terrain.dat byte images from half-degree quarters kept in a map ordered by their place in
 * the bitmap. Quarters enter through setQuarter, either given whole or sampled by addBox and
 * sampleQuarter, which pass an elevation function's values through quantise. build derives a
 * three-level presence bitmap (tiles, sub-tiles, quarters) from the map keys. It packs the bitmap,
 * the offset table and each quarter with packTerrainBlock and places them after the header fields.
 * The public damage fields are read only in build, so they can be set at any time before it.
 */
#include "navdb/writer/terrain_dat_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

// Cells per side of a quarter: 60 cells of 1/120 degree span half a degree.
constexpr int kCellsPerQuarter = 60;

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putI16(std::string& out, std::int32_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

// A tile is 20 quarters square, 36 across, so 648 tiles cover the globe; a sub-tile is 2 quarters
// square, 10 x 10 per tile; a quarter is one of four in its sub-tile. Example: row 181, column 361
// gives tile 18 + 36 x 9 = 342, sub-tile 0, quarter 1 + 2 x 1 = 3, key (34200 + 0) x 4 + 3 =
// 136803.
std::uint32_t orderKey(int row, int column)
{
    const auto tile = static_cast<std::uint32_t>(column / 20 + 36 * (row / 20));
    const auto sub = static_cast<std::uint32_t>((column / 2) % 10 + 10 * ((row / 2) % 10));
    const auto quarter = static_cast<std::uint32_t>(column % 2 + 2 * (row % 2));
    return (tile * 100 + sub) * 4 + quarter;
}

}  // namespace

std::string packTerrainBlock(const std::string& bytes)
{
    // compressBound gives the worst-case size. The buffer is cut to the real stream length only
    // after compress2 succeeds, and any failure throws.
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(packedSize);
    std::string out;
    // The stored length counts the four-byte unpacked-size word plus the stream, so a reader can
    // skip the whole block from this word.
    putU32(out, static_cast<std::uint32_t>(packed.size() + 4));
    putU32(out, static_cast<std::uint32_t>(bytes.size()));
    out += packed;
    return out;
}

TerrainDatWriter::Quarter TerrainDatWriter::quantise(int row, int column, const std::vector<std::optional<double>>& feet)
{
    Quarter q;
    q.south = static_cast<std::int16_t>(row - 180);
    q.north = static_cast<std::int16_t>(row - 180 + 1);
    q.west = static_cast<std::int16_t>(column - 360);
    q.east = static_cast<std::int16_t>(column - 360 + 1);
    q.rows = q.columns = kCellsPerQuarter;
    // With no data at all the highest value stays -1e9, and the base clamps to -7000.
    double highest = -1e9;
    for (const auto& f : feet) {
        if (f) highest = std::max(highest, *f);
    }
    // Example: a highest cell of 1234 ft gives base 1300.
    q.base = static_cast<std::int16_t>(std::clamp(std::ceil(highest / 100.0) * 100.0, -7000.0, 32000.0));
    q.samples.resize(feet.size());
    for (std::size_t i = 0; i < feet.size(); ++i) {
        if (!feet[i]) {
            q.samples[i] = 0;
            continue;
        }
        // s x 100 + base - 25500 >= feet, the smallest such s.
        const double s = std::ceil((*feet[i] - q.base + 25500.0) / 100.0);
        q.samples[i] = static_cast<std::uint8_t>(std::clamp(s, 1.0, 255.0));
    }
    return q;
}

void TerrainDatWriter::sampleQuarter(int row, int column, const Elevation& elevation)
{
    std::vector<std::optional<double>> feet(kCellsPerQuarter * kCellsPerQuarter);
    bool any = false;
    // Row 0 is the band from 90 S to 89.5 S, so its north edge is -89.5. Cells are sampled at
    // their centres, starting at the north-west corner.
    const double north = (row + 1) * 0.5 - 90.0;
    const double west = column * 0.5 - 180.0;
    constexpr double cell = 1.0 / 120.0;
    for (int r = 0; r < kCellsPerQuarter; ++r) {
        for (int c = 0; c < kCellsPerQuarter; ++c) {
            auto f = elevation(north - (r + 0.5) * cell, west + (c + 0.5) * cell);
            any = any || f.has_value();
            feet[static_cast<std::size_t>(r * kCellsPerQuarter + c)] = f;
        }
    }
    // A quarter without any data neither adds an entry nor replaces a stored one.
    if (any) setQuarter(row, column, quantise(row, column, feet));
}

void TerrainDatWriter::addBox(double south, double north, double west, double east, const Elevation& elevation)
{
    // The loops cover every quarter the box touches. Example: south 47.2 to north 47.8 gives rows
    // floor(274.4) = 274 to ceil(275.6) - 1 = 275, and a north edge on 48.0 also stops at 275.
    // Indices are clamped to the grid, and a box with north below south gives empty loops.
    const int r0 = std::clamp(static_cast<int>(std::floor((south + 90.0) * 2.0)), 0, 359);
    const int r1 = std::clamp(static_cast<int>(std::ceil((north + 90.0) * 2.0)) - 1, 0, 359);
    const int c0 = std::clamp(static_cast<int>(std::floor((west + 180.0) * 2.0)), 0, 719);
    const int c1 = std::clamp(static_cast<int>(std::ceil((east + 180.0) * 2.0)) - 1, 0, 719);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) sampleQuarter(r, c, elevation);
}

void TerrainDatWriter::setQuarter(int row, int column, Quarter quarter)
{
    // A second quarter at the same row and column replaces the first.
    quarters_[orderKey(row, column)] = std::move(quarter);
}

std::string TerrainDatWriter::build() const
{
    // The sets keep tile and sub-tile numbers unique and sorted, and that order gives each one its
    // rank in the bitmap.
    std::set<std::uint32_t> tiles, subTiles;
    for (const auto& [key, q] : quarters_) {
        tiles.insert(key / 400);
        subTiles.insert(key / 4);
    }
    // The bitmap holds 648 tile bits, then 100 sub-tile bits for each present tile in tile order,
    // then four quarter bits for each present sub-tile; n0 is where the quarter bits start.
    // Example: one quarter gives n0 = 748 and 752 bits, which is 94 bytes.
    const std::uint32_t n0 = 648 + 100 * static_cast<std::uint32_t>(tiles.size());
    const std::uint32_t bits = n0 + 4 * static_cast<std::uint32_t>(subTiles.size());
    std::string bitmap((bits + 7) / 8 + extraBitmapBytes, '\0');
    // Bits fill each byte from its least significant bit.
    auto setBit = [&](std::uint32_t i) { bitmap[i / 8] = static_cast<char>(bitmap[i / 8] | (1 << (i % 8))); };
    std::uint32_t tileRank = 0;
    for (std::uint32_t t : tiles) {
        setBit(t);
        for (std::uint32_t st : subTiles) {
            if (st / 100 == t) setBit(648 + 100 * tileRank + st % 100);
        }
        ++tileRank;
    }
    std::uint32_t subRank = 0;
    for (std::uint32_t st : subTiles) {
        for (std::uint32_t q = 0; q < 4; ++q) {
            if (quarters_.count(st * 4 + q)) setBit(n0 + 4 * subRank + q);
        }
        ++subRank;
    }

    // The reader takes a greatest offset of 0 for an empty table: the data area starts with four
    // unused bytes so that a file of one quarter is valid too.
    std::string data(4, '\0');
    std::vector<std::uint32_t> offsets;
    // Map order is key order, so the offsets and the data follow the bitmap's quarter bits one for
    // one.
    for (const auto& [key, q] : quarters_) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        std::string bytes;
        if (q.rawBytes) {
            bytes.assign(q.rawBytes->begin(), q.rawBytes->end());
        } else {
            for (std::int32_t v : {q.south, q.north, q.west, q.east, q.base}) putI16(bytes, v);
            putI16(bytes, q.rows);
            putI16(bytes, q.columns);
            bytes.append(q.samples.begin(), q.samples.end());
        }
        data += packTerrainBlock(bytes);
    }
    // A negative change drops offsets from the end, never below none; a positive one repeats the
    // last offset, or 0 when there is none.
    if (offsetCountChange < 0) offsets.resize(offsets.size() - std::min<std::size_t>(offsets.size(), -offsetCountChange));
    for (int i = 0; i < offsetCountChange; ++i) offsets.push_back(offsets.empty() ? 0 : offsets.back());
    std::string offsetBytes;
    for (std::uint32_t o : offsets) putU32(offsetBytes, o);

    // The magic, version and n0 are written unpacked; the packed bitmap, the packed offset table
    // and the quarter data follow.
    std::string out = magic;
    putU32(out, version);
    putU32(out, n0Override.value_or(n0));
    out += packTerrainBlock(bitmap);
    out += packTerrainBlock(offsetBytes);
    out += data;
    return out;
}
