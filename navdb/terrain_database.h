#pragma once
// The terrain elevation database: Terrain.dat, a world grid of 30-arc-second elevation samples kept
// in one compressed block per half-degree square ("quarter"), indexed through presence bitmaps of
// the ten-degree tiles, the one-degree sub-tiles and the quarters that exist.
//
// Terrain.dat (little-endian; a block is a u32 stored length, then a u32 unpacked size and a zlib
// stream):
//   "ZURIRODEVUZOR" (13 bytes), u32 version 1, u32 N0 (bit where the quarter bits begin:
//   648 + 100 x present tiles), block 1 (presence bitmap), block 2 (u32 offset of each present
//   quarter, from the data area that starts right after block 2), then the quarter blocks.
// A quarter block unpacks to south, north, west, east (i16 half degrees), base (i16 ft), rows and
// columns (u16), then rows x columns byte samples, row 0 at the north edge: 0 no data, else
// s x 100 + base - 25500 ft.
//
// Regions reference the blocks they cover through counted tile, sub-tile and quarter levels, so
// blocks that consecutive regions share stay loaded and the rest are freed. Every call runs under
// the manager's terrain mutex (gTerrainMutex): the database keeps no lock of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host { class File; }

inline constexpr std::int16_t kTerrainNoData = -32768;

// One decoded half-degree block.
struct TerrainBlock {
    std::int16_t south = 0, north = 0, west = 0, east = 0;  // half degrees
    std::int16_t base = 0;                                  // feet
    std::uint16_t rows = 0, columns = 0;
    std::unique_ptr<std::int16_t[]> heights;  // rows x columns feet, row 0 north; kTerrainNoData none

    std::int16_t height(int row, int column) const
    {
        return heights[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)];
    }
};

// Decodes one quarter block's unpacked bytes; false (and nothing kept) when the bytes are shorter
// than their header says or rows x columns is 0 or at least 0x1000000.
bool decodeTerrainBlock(const std::uint8_t* data, std::size_t size, TerrainBlock& out);
// Elevation of a sample with a block's base (16-bit arithmetic; 0 gives kTerrainNoData).
std::int16_t terrainSampleFeet(std::uint8_t sample, std::int16_t base);

class TerrainDatabase;
struct TerrainTile;
struct TerrainSubTile;
struct TerrainQuarter;

// The blocks covering a box; owned by the caller, who deletes it (which releases every entry)
// while the database still exists.
class TerrainRegion {
public:
    struct Entry {
        TerrainTile* tile = nullptr;
        TerrainSubTile* subTile = nullptr;
        TerrainQuarter* quarter = nullptr;
        const TerrainBlock* block = nullptr;
    };

    ~TerrainRegion();
    TerrainRegion(const TerrainRegion&) = delete;
    TerrainRegion& operator=(const TerrainRegion&) = delete;

    TerrainDatabase* database() const { return database_; }
    int count() const { return count_; }
    const Entry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    const TerrainBlock& block(int i) const { return *entries_[static_cast<std::size_t>(i)].block; }

private:
    friend class TerrainDatabase;
    TerrainRegion(TerrainDatabase* database, std::size_t capacity);

    TerrainDatabase* database_;
    std::unique_ptr<Entry[]> entries_;
    int count_ = 0;
};

class TerrainDatabase {
public:
    static constexpr int kTileCount = 648;
    static constexpr int kSubTilesPerTile = 100;
    static constexpr char kMagic[14] = "ZURIRODEVUZOR";

    // Reads the header, the bitmap and the offset table and test-loads the block with the
    // greatest offset; stores 0, 20, 40, 60, 80 and 100 in *progress as it goes (another thread
    // may show it meanwhile). The file stays the caller's and must outlive the database.
    explicit TerrainDatabase(host::File& file, std::atomic<float>* progress = nullptr);
    ~TerrainDatabase();
    TerrainDatabase(const TerrainDatabase&) = delete;
    TerrainDatabase& operator=(const TerrainDatabase&) = delete;

    // Valid: everything loaded. Bad: not a terrain file, or corrupt. Neither: memory or a read
    // failed (the manager's "Low memory").
    bool valid() const { return valid_; }
    bool bad() const { return bad_; }

    // Every present block with data that covers the box (degrees; west > east crosses the date
    // line), or null when there is none.
    TerrainRegion* loadRegion(float north, float west, float south, float east);

    // Reads and unpacks the block of the present quarter at index (offset-table order) as a region
    // load would, without keeping it: good; bad when it is cut short, is no valid stream or its
    // samples are not all there (the file is damaged); failed on a memory or read fault, or for an
    // index out of range or a database that is not valid.
    enum class BlockCheck { good, bad, failed };
    BlockCheck checkBlock(std::size_t index);

    // Size of the file in bytes, 0xFFFFFFFF when unknown.
    std::uint32_t fileSize() const;
    // Blocks now decoded and held (for tests and the benchmark).
    int loadedBlockCount() const { return loadedBlocks_; }
    int presentQuarterCount() const { return static_cast<int>(offsets_.size()); }

private:
    friend class TerrainRegion;

    bool bit(std::size_t i) const { return i / 8 < bitmap_.size() && ((bitmap_[i / 8] >> (i % 8)) & 1) != 0; }
    bool acquire(int tile, int subTile, int quarter, TerrainRegion::Entry& out, class BinaryReader& reader);
    void release(const TerrainRegion::Entry& entry);
    void releasePath(TerrainTile* tile, TerrainSubTile* subTile, TerrainQuarter* quarter);
    bool loadBlock(TerrainQuarter& quarter, BinaryReader& reader);
    void freeTile(TerrainTile& tile);

    bool valid_ = false;
    bool bad_ = false;
    host::File* file_ = nullptr;
    std::vector<std::uint8_t> bitmap_;
    std::uint32_t n0_ = 0;
    std::int64_t dataStart_ = 0;
    std::vector<std::uint32_t> offsets_;
    // Per tile: the bit where its sub-tile bits start (0 when absent) and the ordinal of its first
    // present sub-tile; per present sub-tile (by ordinal): the index of its first present quarter.
    std::vector<std::uint32_t> tileSubTileBit_;
    std::vector<std::uint32_t> tileFirstSubTile_;
    std::vector<std::uint32_t> subTileFirstQuarter_;
    TerrainTile* tiles_[kTileCount] = {};
    int loadedBlocks_ = 0;
};
