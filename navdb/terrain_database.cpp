/*
 * Opens a terrain height file and loads its blocks on demand. The constructor checks the magic and
 * version, then reads a packed presence bitmap, a packed table of quarter offsets and one test
 * block; only then is the database valid. The bitmap's bits mark tiles, then the sub-tiles of
 * present tiles, then the quarters of present sub-tiles. loadRegion maps a latitude/longitude
 * rectangle to half-degree cells and acquires each one through a tile, sub-tile and quarter chain
 * whose nodes are reference-counted and created on first use. TerrainRegion's destructor releases
 * them, freeing blocks that are no longer referenced.
 */
#include "navdb/terrain_database.h"

#include "base/persist/binary_reader.h"
#include "host/file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

// Each level counts the region entries that pass through it; a quarter holds its absolute file
// offset and, while referenced, its decoded block.
struct TerrainQuarter {
    int refs = 0;
    std::int64_t offset = 0;
    TerrainBlock* block = nullptr;
};

struct TerrainSubTile {
    int refs = 0;
    TerrainQuarter* quarters[4] = {};
};

struct TerrainTile {
    int refs = 0;
    TerrainSubTile* subTiles[TerrainDatabase::kSubTilesPerTile] = {};
};

namespace {

constexpr std::size_t kReaderBuffer = 1024;
constexpr std::size_t kBlockHeader = 14;
constexpr std::uint64_t kMaxSamples = 0x1000000;
// One presence bit per tile leads the bitmap.
constexpr std::uint32_t kTileBits = TerrainDatabase::kTileCount;

void setProgress(std::atomic<float>* progress, float value)
{
    if (progress) progress->store(value, std::memory_order_relaxed);
}

std::int16_t readI16(const std::uint8_t* p)
{
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint16_t readU16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

enum class BlockRead { ok, bad, failed };

// Reads a block at the reader's position and unpacks it. A block that runs past the end of the
// file is bad: the file was cut short.
BlockRead readPackedBlock(BinaryReader& reader, std::unique_ptr<BinaryReader>& out)
{
    // A read that stops at the end of the file marks the block bad, because the file was cut
    // short. Other failures, such as running out of memory, are reported as failed.
    if (!reader.readBlock(out) || !out) return reader.metFileEnd() ? BlockRead::bad : BlockRead::failed;
    const int rc = out->inflate();
    if (rc == BinaryReader::kOk) return BlockRead::ok;
    return rc == BinaryReader::kBadData ? BlockRead::bad : BlockRead::failed;
}

// Half-degree row (0..359) or column index of a coordinate, truncated toward zero.
int halfDegreeIndex(float degrees, float offset, int limit)
{
    // For example, latitude 10.3 with offset 90 gives 100.3 × 2 = 200.6, which is row 200. NaN and
    // negative values give 0, and values at or beyond the limit give the limit.
    const double v = (static_cast<double>(degrees) + offset) * 2.0;
    if (!(v >= 0.0)) return 0;
    if (v >= limit) return limit;
    return static_cast<int>(v);
}

}  // namespace

std::int16_t terrainSampleFeet(std::uint8_t sample, std::int16_t base)
{
    // Otherwise each sample step is 100 feet, shifted by base - 25500 and computed in 16 bits:
    // sample 255 with base 0 gives 0 feet, and sample 1 gives -25400.
    if (sample == 0) return kTerrainNoData;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(sample * 100 + base - 25500));
}

bool decodeTerrainBlock(const std::uint8_t* data, std::size_t size, TerrainBlock& out)
{
    // The 14-byte header holds south, north, west, east and base as 16-bit values at offsets 0, 2,
    // 4, 6 and 8, then rows and columns at 10 and 12. One byte per sample follows.
    if (!data || size < kBlockHeader) return false;
    const std::uint16_t rows = readU16(data + 10);
    const std::uint16_t columns = readU16(data + 12);
    const std::uint64_t samples = static_cast<std::uint64_t>(rows) * columns;
    // out is written only after every check and the allocation have succeeded.
    if (samples == 0 || samples >= kMaxSamples || size - kBlockHeader < samples) return false;
    auto heights = std::unique_ptr<std::int16_t[]>(new (std::nothrow) std::int16_t[samples]);
    if (!heights) return false;
    const std::int16_t base = readI16(data + 8);
    const std::uint8_t* s = data + kBlockHeader;
    for (std::uint64_t i = 0; i < samples; ++i) heights[i] = terrainSampleFeet(s[i], base);
    out.south = readI16(data);
    out.north = readI16(data + 2);
    out.west = readI16(data + 4);
    out.east = readI16(data + 6);
    out.base = base;
    out.rows = rows;
    out.columns = columns;
    out.heights = std::move(heights);
    return true;
}

// ---- TerrainRegion ----

TerrainRegion::TerrainRegion(TerrainDatabase* database, std::size_t capacity)
    : database_(database), entries_(new (std::nothrow) Entry[capacity])
{
}

TerrainRegion::~TerrainRegion()
{
    // Only the first count_ entries were filled, each holding one reference at every level of its
    // path.
    for (int i = 0; i < count_; ++i) database_->release(entries_[static_cast<std::size_t>(i)]);
}

// ---- TerrainDatabase ----

TerrainDatabase::TerrainDatabase(host::File& file, std::atomic<float>* progress) : file_(&file)
{
    setProgress(progress, 0.0f);
    BinaryReader reader(&file, kReaderBuffer);
    char magic[13];
    std::uint32_t version = 0;
    // The magic is 13 bytes and the version one word, so the seek to 17 places the reader just
    // after them.
    if (!reader.readChars(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !reader.readUInt32(&version) || version != 1 || !reader.seek(17)) {
        bad_ = true;
        return;
    }
    setProgress(progress, 20.0f);

    // The presence bitmap: its size comes from the data and every count in it must agree.
    std::unique_ptr<BinaryReader> block;
    if (!reader.readUInt32(&n0_)) {
        // n0_ is the bit index where the quarter bits begin. A short file here marks the database
        // bad, while any other read failure only leaves it invalid.
        bad_ = reader.metFileEnd();
        return;
    }
    switch (readPackedBlock(reader, block)) {
    case BlockRead::bad: bad_ = true; return;
    case BlockRead::failed: return;
    case BlockRead::ok: break;
    }
    setProgress(progress, 40.0f);
    const std::size_t bitmapSize = block->available();
    // The bitmap must at least hold the tile bits.
    if (bitmapSize < (kTileBits + 7) / 8) {
        bad_ = true;
        return;
    }
    try {
        bitmap_.resize(bitmapSize);
        tileSubTileBit_.assign(kTileCount, 0);
        tileFirstSubTile_.assign(kTileCount, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!block->read(bitmap_.data(), bitmapSize)) return;
    std::uint32_t tiles = 0;
    for (std::uint32_t t = 0; t < kTileBits; ++t) {
        // Sub-tile bits follow the tile bits in tile order, kSubTilesPerTile per present tile. The
        // third present tile (tiles = 2) therefore starts at kTileBits + 2 × kSubTilesPerTile.
        if (bit(t)) tileSubTileBit_[t] = kTileBits + kSubTilesPerTile * tiles++;
    }
    // n0_ must equal the end of the sub-tile bits, so the file's stored count agrees with the
    // tiles actually present.
    if (n0_ != kTileBits + kSubTilesPerTile * tiles || bitmapSize < (std::uint64_t{n0_} + 7) / 8) {
        bad_ = true;
        return;
    }
    std::uint32_t subTiles = 0;
    for (std::uint32_t t = 0; t < kTileBits; ++t) {
        // tileFirstSubTile_ is a prefix sum: the ordinal of each tile's first present sub-tile
        // among all present sub-tiles.
        tileFirstSubTile_[t] = subTiles;
        if (!bit(t)) continue;
        for (std::uint32_t s = 0; s < kSubTilesPerTile; ++s) subTiles += bit(tileSubTileBit_[t] + s) ? 1 : 0;
    }
    // Every present sub-tile adds 4 quarter bits, and the bitmap must be exactly that many bits
    // rounded up to whole bytes.
    if (bitmapSize != (std::uint64_t{n0_} + 4ull * subTiles + 7) / 8) {
        bad_ = true;
        return;
    }
    try {
        subTileFirstQuarter_.resize(subTiles);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::uint32_t quarters = 0;
    for (std::uint32_t s = 0; s < subTiles; ++s) {
        // subTileFirstQuarter_ is the index into offsets_ of each present sub-tile's first present
        // quarter.
        subTileFirstQuarter_[s] = quarters;
        for (std::uint32_t q = 0; q < 4; ++q) quarters += bit(n0_ + 4 * s + q) ? 1 : 0;
    }
    setProgress(progress, 60.0f);

    // The quarter offsets: one per present quarter bit.
    switch (readPackedBlock(reader, block)) {
    case BlockRead::bad: bad_ = true; return;
    case BlockRead::failed: return;
    case BlockRead::ok: break;
    }
    const std::size_t offsetBytes = block->available();
    // There must be one 4-byte offset per present quarter, no more and no fewer.
    if (offsetBytes % 4 != 0 || offsetBytes / 4 != quarters) {
        bad_ = true;
        return;
    }
    try {
        offsets_.resize(quarters);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (quarters && !block->read(offsets_.data(), offsetBytes)) return;
    // The quarter offsets count from the position just after the offset block.
    dataStart_ = reader.position();
    const std::uint32_t greatest = offsets_.empty() ? 0 : *std::max_element(offsets_.begin(), offsets_.end());
    setProgress(progress, 80.0f);

    // The test block.
    if (greatest == 0 || !reader.seek(dataStart_ + greatest)) {
        bad_ = true;
        return;
    }
    switch (readPackedBlock(reader, block)) {
    case BlockRead::bad: bad_ = true; return;
    case BlockRead::failed: return;
    case BlockRead::ok: break;
    }
    valid_ = true;
    setProgress(progress, 100.0f);
}

TerrainDatabase::~TerrainDatabase()
{
    for (TerrainTile*& tile : tiles_) {
        if (!tile) continue;
        freeTile(*tile);
        delete tile;
        tile = nullptr;
    }
}

void TerrainDatabase::freeTile(TerrainTile& tile)
{
    for (TerrainSubTile*& sub : tile.subTiles) {
        if (!sub) continue;
        for (TerrainQuarter*& quarter : sub->quarters) {
            if (!quarter) continue;
            // loadedBlocks_ counts the decoded blocks held, and each freed block lowers it.
            if (quarter->block) --loadedBlocks_;
            delete quarter->block;
            delete quarter;
            quarter = nullptr;
        }
        delete sub;
        sub = nullptr;
    }
}

std::uint32_t TerrainDatabase::fileSize() const
{
    const auto size = file_ ? file_->size() : std::nullopt;
    // An unknown size, or one of 0xFFFFFFFF bytes or more, is reported as 0xFFFFFFFF.
    if (!size || *size >= 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(*size);
}

bool TerrainDatabase::loadBlock(TerrainQuarter& quarter, BinaryReader& reader)
{
    std::unique_ptr<BinaryReader> packed;
    // quarter.offset is already absolute: dataStart_ plus the table entry.
    if (!reader.seek(quarter.offset) || readPackedBlock(reader, packed) != BlockRead::ok) return false;
    const std::size_t size = packed->available();
    auto bytes = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
    if (!bytes || !packed->read(bytes.get(), size)) return false;
    auto* block = new (std::nothrow) TerrainBlock;
    if (!block) return false;
    if (!decodeTerrainBlock(bytes.get(), size, *block)) {
        delete block;
        return false;
    }
    // The quarter takes ownership of the block only after decoding succeeds.
    quarter.block = block;
    ++loadedBlocks_;
    return true;
}

TerrainDatabase::BlockCheck TerrainDatabase::checkBlock(std::size_t index)
{
    if (!valid_ || index >= offsets_.size()) return BlockCheck::failed;
    BinaryReader reader(file_, kReaderBuffer);
    std::unique_ptr<BinaryReader> packed;
    const std::int64_t at = dataStart_ + offsets_[index];
    // A stored length no block can have is damage, not a shortage of memory.
    std::int32_t length = 0;
    // Reading the length word first separates damage (an impossible length, or the file's end)
    // from an ordinary read failure before the whole block is read.
    if (!reader.seek(at) || !reader.readInt32(&length)) return reader.metFileEnd() ? BlockCheck::bad : BlockCheck::failed;
    if (length < 0 || length >= BinaryReader::kMaxBlock) return BlockCheck::bad;
    // The reader seeks back so that readPackedBlock reads the length word again as part of the
    // block.
    if (!reader.seek(at)) return BlockCheck::failed;
    switch (readPackedBlock(reader, packed)) {
    case BlockRead::bad: return BlockCheck::bad;
    case BlockRead::failed: return BlockCheck::failed;
    case BlockRead::ok: break;
    }
    const std::size_t size = packed->available();
    auto bytes = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
    if (!bytes || !packed->read(bytes.get(), size)) return BlockCheck::failed;
    // The header as a region load decodes it: its samples must be there.
    if (size < kBlockHeader) return BlockCheck::bad;
    const std::uint64_t samples = std::uint64_t{readU16(bytes.get() + 10)} * readU16(bytes.get() + 12);
    if (samples == 0 || samples >= kMaxSamples || size - kBlockHeader < samples) return BlockCheck::bad;
    return BlockCheck::good;
}

bool TerrainDatabase::acquire(int t, int s, int q, TerrainRegion::Entry& out, BinaryReader& reader)
{
    TerrainTile* tile = tiles_[t];
    if (!tile) {
        if (!bit(static_cast<std::size_t>(t))) return false;
        tile = new (std::nothrow) TerrainTile;
        if (!tile) return false;
        tiles_[t] = tile;
    }
    // Only the first reference creates the tile's sub-tile nodes, and only for present bits; a
    // sub-tile whose allocation fails stays null and behaves as absent.
    if (++tile->refs == 1) {
        for (int i = 0; i < kSubTilesPerTile; ++i) {
            if (bit(tileSubTileBit_[t] + static_cast<std::uint32_t>(i))) tile->subTiles[i] = new (std::nothrow) TerrainSubTile;
        }
    }
    TerrainSubTile* sub = tile->subTiles[s];
    if (!sub) {
        // Each failure path releases exactly the references taken so far, keeping the counts
        // balanced.
        releasePath(tile, nullptr, nullptr);
        return false;
    }
    if (++sub->refs == 1) {
        std::uint32_t ordinal = tileFirstSubTile_[t];
        // The ordinal of sub-tile s among present sub-tiles is the tile's first ordinal plus the
        // present bits before s.
        for (int i = 0; i < s; ++i) ordinal += bit(tileSubTileBit_[t] + static_cast<std::uint32_t>(i)) ? 1 : 0;
        std::uint32_t k = subTileFirstQuarter_[ordinal];
        for (int i = 0; i < 4; ++i) {
            if (!bit(n0_ + 4 * ordinal + static_cast<std::uint32_t>(i))) continue;
            if (auto* quarter = new (std::nothrow) TerrainQuarter) {
                quarter->offset = dataStart_ + offsets_[k];
                sub->quarters[i] = quarter;
            }
            // k advances only over present quarters, matching the order of offsets_.
            ++k;
        }
    }
    TerrainQuarter* quarter = sub->quarters[q];
    if (!quarter) {
        releasePath(tile, sub, nullptr);
        return false;
    }
    // Only the first reference loads the block. If loading fails, the block stays null and the
    // reference is released, so a later first reference tries again.
    if (++quarter->refs == 1) loadBlock(*quarter, reader);
    if (!quarter->block) {
        releasePath(tile, sub, quarter);
        return false;
    }
    out = {tile, sub, quarter, quarter->block};
    return true;
}

void TerrainDatabase::releasePath(TerrainTile* tile, TerrainSubTile* sub, TerrainQuarter* quarter)
{
    // A quarter whose count reaches zero drops its block, but the node itself stays until its
    // sub-tile's count reaches zero.
    if (quarter && --quarter->refs == 0 && quarter->block) {
        delete quarter->block;
        quarter->block = nullptr;
        --loadedBlocks_;
    }
    // When a sub-tile's count reaches zero, all its quarters and their blocks are deleted; the
    // sub-tile node stays in its tile.
    if (sub && --sub->refs == 0) {
        for (TerrainQuarter*& q : sub->quarters) {
            if (!q) continue;
            if (q->block) --loadedBlocks_;
            delete q->block;
            delete q;
            q = nullptr;
        }
    }
    // When a tile's count reaches zero, its sub-tiles are deleted; the tile node stays in tiles_
    // and is reused by the next acquire.
    if (tile && --tile->refs == 0) {
        for (TerrainSubTile*& st : tile->subTiles) {
            if (!st) continue;
            for (TerrainQuarter*& q : st->quarters) {
                if (!q) continue;
                if (q->block) --loadedBlocks_;
                delete q->block;
                delete q;
            }
            delete st;
            st = nullptr;
        }
    }
}

void TerrainDatabase::release(const TerrainRegion::Entry& entry)
{
    releasePath(entry.tile, entry.subTile, entry.quarter);
}

TerrainRegion* TerrainDatabase::loadRegion(float north, float west, float south, float east)
{
    if (!valid_ || std::isnan(north) || std::isnan(west) || std::isnan(south) || std::isnan(east)) return nullptr;
    // Latitudes stop at the last row (the north pole is in row 359); longitude 180 is column 720,
    // which is column 0 again.
    const int southRow = std::min(halfDegreeIndex(south, 90.0f, 360), 359);
    int northRow = std::min(halfDegreeIndex(north, 90.0f, 360), 359);
    const int westColumn = halfDegreeIndex(west, 180.0f, 720);
    int eastColumn = halfDegreeIndex(east, 180.0f, 720);
    // A bound that falls before its start wraps by a full turn, and the % below maps it back. West
    // column 710 and east column 5 give east 725, which is 16 columns.
    if (northRow < southRow) northRow += 360;
    if (eastColumn < westColumn) eastColumn += 720;
    const int rows = northRow - southRow + 1;
    const int columns = eastColumn - westColumn + 1;
    if (rows <= 0 || columns <= 0) return nullptr;
    const std::size_t capacity = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);

    auto* region = new (std::nothrow) TerrainRegion(this, capacity);
    if (!region) return nullptr;
    if (!region->entries_) {
        delete region;
        return nullptr;
    }
    BinaryReader reader(file_, kReaderBuffer);
    for (int row = southRow; row <= northRow; ++row) {
        for (int column = westColumn; column <= eastColumn; ++column) {
            if (static_cast<std::size_t>(region->count_) >= capacity) break;
            const int r = row % 360;
            const int c = column % 720;
            // A tile is 20 × 20 half-degree cells, with 36 tiles across. Each tile has 10 × 10
            // sub-tiles, each split into 2 × 2 quarters. For row 201 and column 365: tile 18 + 36
            // × 10 = 378, sub-tile 2 + 10 × 0 = 2, quarter 1 + 2 × 1 = 3.
            const int tile = c / 2 / 10 + 36 * (r / 2 / 10);
            const int subTile = (c / 2) % 10 + 10 * ((r / 2) % 10);
            const int quarter = c % 2 + 2 * (r % 2);
            TerrainRegion::Entry entry;
            // Cells that fail to acquire, including cells with no data, are simply left out of the
            // region.
            if (acquire(tile, subTile, quarter, entry, reader))
                region->entries_[static_cast<std::size_t>(region->count_++)] = entry;
        }
    }
    // A rectangle with no cell holding data gives no region.
    if (region->count_ == 0) {
        delete region;
        return nullptr;
    }
    return region;
}
