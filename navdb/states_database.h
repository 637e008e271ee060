#pragma once
// StatesDatabase: the state outline database states.db.
//
// A header (magic "ZUVSTATESDB", version 1, flags, date and title), a shared point table that the
// outlines of all states index into, and a 32 x 64 grid of cells made of zlib blocks, in the
// layout of the database container (nav_database.h). Its records are StatesPolygons (kind 0),
// decoded on first request and cached for the life of the database, each cache holding one
// reference of its own; callers release theirs with releaseStateOutline.
//
// Every size, count and offset read from the file is checked before use (in 64 bits): a block
// whose tables, length prefixes or bodies do not fit its bytes stays unloaded (tried again on the
// next request), a shared point table whose sizes do not add up fails the open, and a reference
// between cells is followed one level only.
//
// Thread use: the map render thread queries and fetches while the maintenance pages may take the
// file on the UI thread. The mutex (re-entrant) guards loading, the record caches and the file. A
// loaded cell or block is published through an atomic pointer (release) only when complete, so a
// test without the lock (acquire) sees it whole; it is then kept until the database is deleted.

#include "host/file.h"
#include "host/mutex.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_query_result.h"
#include "navdb/states_record.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr const char* kStatesDatabaseMagic = "ZUVSTATESDB";
inline constexpr std::uint32_t kStatesMagicLength = 11;
inline constexpr std::uint32_t kStatesCellCount = 2048;
inline constexpr std::uint32_t kStatesMaxBlockBytes = 0xA00000;

// readHeader results (the status page shows "(title missing)" for a null title and
// "Incompatible version" for kStatesHeaderBadVersion).
enum StatesHeaderStatus : int {
    kStatesHeaderOk = 0,
    kStatesHeaderReadError = 1,
    kStatesHeaderBadMagic = 2,
    kStatesHeaderBadVersion = 3,
    kStatesHeaderBadBlock = 4,
};

// A shared point: latitude and longitude words.
struct StatesPoint {
    GeoAngle32 latitude = 0;
    GeoAngle32 longitude = 0;
};

class StatesDatabase {
public:
    StatesDatabase();
    ~StatesDatabase();  // does not close the file handle (takeFileHandle first)
    StatesDatabase(const StatesDatabase&) = delete;
    StatesDatabase& operator=(const StatesDatabase&) = delete;

    // Reads and checks the header, the cell offsets and the shared point table from the file's
    // start. True: the database keeps the file (moved out of `file`). False: `file` stays with the
    // caller, who closes it; the database is then fit only for destruction.
    bool open(host::File& file);
    // Reads the header alone (title and date text), for the status page: a StatesHeaderStatus.
    int readHeader(host::File& file);
    // Right after open: no negative cell offset, and the cells with the smallest and the largest
    // offset load with their first block.
    bool verify();
    // Hands the file back: cells and blocks not yet loaded can no longer load (loaded records stay
    // usable).
    host::File takeFileHandle();
    bool isOpen() const;

    // Every record of a kind whose point lies in, or whose box meets, the rectangle (GeoAngle32;
    // west may be greater than east across the date line): rows from the south bound's up to the
    // north bound's, columns from the west bound's to the east bound's, both wrapping. Null when
    // the result cannot be made.
    NavQueryResult* queryArea(GeoAngle32 north, GeoAngle32 west, GeoAngle32 south, GeoAngle32 east,
                              std::uint32_t kind);
    // The record with one reference for the caller (release with releaseStateOutline), or null.
    // Only kind 0 has records.
    StatesRecord* getRecord(std::uint32_t cell, std::uint32_t kind, std::uint32_t index);

    static std::uint32_t cellOf(GeoAngle32 latitude, GeoAngle32 longitude)
    {
        return static_cast<std::uint32_t>(((latitude >> 27) & 31) * 64 + ((longitude >> 26) & 63));
    }

    std::uint32_t headerFlags() const { return headerFlags_; }
    // Null when the header's title is empty.
    const char* title() const { return title_.get(); }
    const char* dateText() const { return dateText_.get(); }
    std::uint32_t cellOffset(std::uint32_t cell) const { return cellOffsets_[cell]; }
    std::uint32_t sharedPointTableOffset() const { return sharedPointTableOffset_; }
    std::uint32_t sharedPointCount() const { return sharedPointCount_; }
    // The shared point table (sharedPointCount entries; null when empty).
    const StatesPoint* sharedPoints() const { return sharedPoints_.get(); }
    // True once the cell's directory is loaded (for tests and the dump tool).
    bool cellLoaded(std::uint32_t cell) const
    {
        return cell < kStatesCellCount && cells_[cell].load(std::memory_order_acquire) != nullptr;
    }

    struct Block;
    struct BlockEntry {
        std::uint8_t kind = 0;
        std::int64_t dataOffset = 0;
        std::uint32_t storedSize = 0;
        std::uint32_t unpackedSize = 0;
        std::atomic<Block*> block{nullptr};
    };
    struct Cell {
        std::uint32_t count = 0;
        std::unique_ptr<BlockEntry[]> entries;
        ~Cell();
    };

private:
    int readHeaderLocked(host::File& file);
    bool loadSharedPoints(host::File& file);
    Cell* readCellDirectory(std::int64_t offset);
    Cell* cell(std::uint32_t number);
    Block* loadBlock(const BlockEntry& entry);
    Block* findBlock(std::uint32_t cell, std::uint32_t kind);
    StatesRecord* cachedOrDecoded(std::uint32_t index, Block& block, bool reference);
    StatesRecord* decodeRecord(std::uint32_t index, Block& block, bool reference);

    mutable host::Mutex mutex_;
    host::File file_;
    std::uint32_t headerFlags_ = 0;
    std::array<std::uint32_t, kStatesCellCount> cellOffsets_{};
    std::uint32_t sharedPointTableOffset_ = 0;
    std::array<std::atomic<Cell*>, kStatesCellCount> cells_{};
    std::unique_ptr<char[]> title_;
    std::unique_ptr<char[]> dateText_;
    std::unique_ptr<StatesPoint[]> sharedPoints_;
    std::uint32_t sharedPointCount_ = 0;
};
