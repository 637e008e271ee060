#pragma once
// NavDatabase: one database container file (nav.db, or a map feature database by its magic).
//
// The globe is a grid of 2048 cells; a cell holds one zlib block per record kind; a block holds a
// sorted point table, a box table and the record bodies. Cells and blocks are loaded on first use
// and kept; records are decoded on first request through the record factory (nav_record_factory.h)
// and cached for the life of the database, each cache holding one reference of its own.
//
// Every size, count and offset read from the file is checked before use: a block whose tables,
// length prefixes or bodies do not fit its bytes stays unloaded (tried again on the next request),
// and a reference between cells is followed one level only.
//
// Thread use: any thread may query. The database mutex (re-entrant) guards loading, the record
// caches, the quadrant tables and the file. A loaded cell or block is published through an atomic
// pointer (release), so a test without the lock (acquire) sees it whole.

#include "host/file.h"
#include "host/mutex.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_ident_index.h"
#include "navdb/nav_query_result.h"
#include "navdb/nav_record.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CellBlockBytes;

inline constexpr std::uint32_t kNavCellCount = 2048;
inline constexpr std::uint32_t kNavMaxBlockBytes = 0xA00000;
inline constexpr std::int16_t kNoGridMora = -32768;
inline constexpr const char* kNavDatabaseMagic = "ZUVNAVDB";

// The magic of a map database kind: 5 water, 6 roads, 7 railroad, 8 places; null for others.
const char* mapDatabaseMagic(int kind);

// readHeader results.
enum NavHeaderStatus : int {
    kNavHeaderOk = 0,
    kNavHeaderShortRead = 1,
    kNavHeaderBadMagic = 2,
    kNavHeaderBadVersion = 3,
    kNavHeaderBadFields = 4,
};

class NavDatabase {
public:
    NavDatabase();
    ~NavDatabase();  // does not close the file handle (takeFileHandle first)
    NavDatabase(const NavDatabase&) = delete;
    NavDatabase& operator=(const NavDatabase&) = delete;

    void setMagic(const char* magic);

    // Reads and checks the header and its tables from the file's start. True: the database keeps
    // the file (moved out of `file`). False: `file` stays with the caller, who closes it.
    bool open(host::File& file);
    // Reads the header up to the optional 16 bytes, for the status pages: a NavHeaderStatus.
    int readHeader(host::File& file);
    // Trial loads of the cells with the smallest and largest offsets.
    bool verify();
    // The whole body, after open and before any insertRecord: every cell directory lies after the
    // header, reads whole, lists at least one block and each kind once; every block is of a record
    // kind this database holds, unpacks to its stated size with its zlib check, indexes its records
    // and uses the table of its kind (points for point kinds, boxes for outline kinds); every
    // grid-MORA quadrant unpacks to its 32400 bytes; a nav.db with airport, navaid or fix records
    // has an identifier index (offset 0 means none only in a file with nothing to name); the index
    // walks to its end (open has unpacked it and the shared table), has groups of length classes 3
    // to 5 only, pads every identifier with NUL bytes as a search does, and every entry names a
    // record of its kind, in its cell, that decodes and carries the entry's identifier. Nothing is kept: the
    // trial copies and records are freed one by one. Slow on a large file (it reads all of it and
    // decodes every record the index names): run it on a worker thread.
    bool checkWhole();
    // Hands the file back (closed from then on: nothing more loads; loaded records stay usable).
    host::File takeFileHandle();
    bool isOpen() const;

    // Every record of a kind whose point lies in, or whose box meets, the rectangle (GeoAngle32;
    // west may be greater than east across the date line). Null when the result cannot be made.
    NavQueryResult* queryArea(GeoAngle32 north, GeoAngle32 west, GeoAngle32 south, GeoAngle32 east,
                              std::uint32_t kind);
    // The record with one reference for the caller, or null.
    NavRecord* getRecord(std::uint32_t cell, std::uint32_t kind, std::uint32_t index);
    // The point table's position of a point record, without decoding it.
    bool getRecordPosition(std::uint32_t cell, std::uint32_t kind, std::uint32_t index, GeoAngle32& latitude,
                           GeoAngle32& longitude);
    // The box table's entry of a boxed record (index N - B and up), without decoding it.
    bool getRecordBox(std::uint32_t cell, std::uint32_t kind, std::uint32_t index, GeoAngle32& south,
                      GeoAngle32& north, GeoAngle32& west, GeoAngle32& east);
    // Grid minimum off-route altitude in hundreds of feet at whole degrees, or kNoGridMora.
    std::int16_t gridMora(int latitude, int longitude);

    // Cell of a position by the file's version.
    std::uint32_t cellOf(GeoAngle32 latitude, GeoAngle32 longitude) const;

    std::uint32_t version() const { return version_; }
    std::uint32_t flags() const { return flags_; }
    const char* title() const { return title_.get(); }
    const char* effectiveDateText() const { return effectiveText_; }
    // Null when the end year is 0 (or below version 3).
    const char* endDateText() const { return endYear_ ? endText_ : nullptr; }
    // The expiration date's fields (year 0: none).
    unsigned endYear() const { return endYear_; }
    unsigned endMonth() const { return endMonth_; }
    unsigned endDay() const { return endDay_; }
    unsigned effectiveYear() const { return effYear_; }
    unsigned effectiveMonth() const { return effMonth_; }
    unsigned effectiveDay() const { return effDay_; }
    unsigned cycle() const { return cycle_; }
    std::int32_t cellOffset(std::uint32_t cell) const { return cellOffsets_[cell]; }
    std::uint32_t identIndexOffset() const { return identIndexOffset_; }
    std::int32_t moraOffset(int quadrant) const { return moraOffsets_[quadrant]; }
    std::uint32_t sharedTableOffset() const { return sharedTableOffset_; }
    std::uint32_t sharedTableEntryCount() const { return sharedEntryCount_; }

    // A block as the dump tool and tests see it.
    struct BlockInfo {
        std::uint32_t kind = 0;
        std::uint32_t storedSize = 0;
        std::uint32_t unpackedSize = 0;
        bool loaded = false;
        std::uint32_t n = 0;
        std::uint32_t b = 0;
    };
    // Loads the cell and its blocks; false when the cell is empty or does not load.
    bool describeCell(std::uint32_t cell, std::vector<BlockInfo>& blocks);

    // Reads the identifier index at an offset: u32 stored size, u32 unpacked size (both at most
    // 0xA00000), zlib bytes that unpack to exactly that size. False (the open fails) on a negative
    // offset, a failed seek or read, a size above the limit or a bad unpack.
    bool loadIdentIndex(host::File& file, std::int64_t offset);
    // The identifier index, or null when the file has none.
    NavIdentIndex* identIndex() const { return identIndex_.get(); }

    // Adds a record built in memory at a position (kind's block of the position's cell, created
    // in memory when the cell or block has none), keeping the point table sorted; records after it
    // move up by one index, and so do their identifier-index entries. The database takes a
    // reference of its own. False, with nothing changed, when the cell or block does not load, the
    // block already holds 65,536 records (indices are 16-bit), the block holds boxed records (other
    // cells' references to them would go stale), the cell already has 255 blocks, or memory runs out. Holds the database mutex throughout; made by the nav worker before the
    // database is published.
    bool insertRecord(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude, NavRecord* record);

    // Loaded cells and blocks (public for the query code in this folder).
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
        // Directories replaced by an insertion (kept, so a reader that still walks one stays safe).
        std::vector<std::unique_ptr<BlockEntry[]>> retired;
        ~Cell();
    };

private:
    struct Header;
    int readHeaderFields(host::File& file, Header& header);
    bool loadSharedTable(host::File& file);
    Cell* loadCellLocked(std::uint32_t cell);
    Cell* readCellDirectory(std::int64_t offset);
    Cell* cell(std::uint32_t number);
    Block* findBlockLocked(Cell& cell, std::uint32_t kind);
    Block* loadBlock(const BlockEntry& entry);

public:
    // The loaded block of a kind in a cell (loads cell and block on first use), or null.
    Block* findBlock(std::uint32_t cell, std::uint32_t kind);

private:
    NavRecord* decodeRecord(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index, Block& block);
    // Decodes a record of a block without caching it: a new record with one reference, or null.
    NavRecord* decodeBody(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index, const CellBlockBytes& block,
                          bool& referenced);

    mutable host::Mutex mutex_;
    host::File file_;
    std::string magic_ = kNavDatabaseMagic;
    std::uint32_t version_ = 3;
    std::uint32_t flags_ = 0;
    std::unique_ptr<char[]> title_;
    unsigned effYear_ = 0, effMonth_ = 0, effDay_ = 0;
    unsigned endYear_ = 0, endMonth_ = 0, endDay_ = 0;
    unsigned cycle_ = 0;
    char effectiveText_[24] = {};
    char endText_[24] = {};
    std::array<std::int32_t, kNavCellCount> cellOffsets_{};
    std::array<std::atomic<Cell*>, kNavCellCount> cells_{};
    std::uint64_t headerEnd_ = 0;  // the first byte after the header and its tables
    std::uint32_t identIndexOffset_ = 0;
    std::unique_ptr<NavIdentIndex> identIndex_;
    std::uint32_t sharedTableOffset_ = 0;
    std::uint32_t sharedEntryCount_ = 0;
    std::vector<std::uint8_t> sharedTable_;
    std::array<std::int32_t, 4> moraOffsets_{};
    std::array<std::unique_ptr<std::int16_t[]>, 4> moraTables_;
    // The records being decoded on the thread that holds the mutex (references go one level).
    struct Decoding {
        std::uint32_t cell;
        std::uint32_t index;
    };
    std::array<Decoding, 2> decoding_{};
    std::uint32_t decodeDepth_ = 0;
};
