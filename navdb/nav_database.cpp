/*
 * Opens a nav.db or map database container and serves its records. open reads the header and
 * offset tables once. Cell directories, the block of each kind and each MORA quadrant are read
 * when first needed. Loaded cells and blocks are published through atomic pointers with release
 * stores, so readers test them without the lock, and only a miss takes mutex_ to load. Records are
 * decoded from block bodies by the factory's decoders and cached per block, each with the cache's
 * own reference. checkWhole and verify test the file, and insertRecord adds points in memory.
 */
#include "navdb/nav_database.h"

#include "navdb/cell_block_bytes.h"
#include "navdb/container_file.h"

#include "navdb/database_manager.h"
#include "navdb/nav_record_factory.h"
#include "navdb/obj_buf.h"

#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr std::uint32_t kMoraTableBytes = 32400;  // 90 x 180 signed 16-bit values
constexpr std::uint32_t kMoraRows = 90;
constexpr std::uint32_t kMoraColumns = 180;

}  // namespace

// A loaded block: the unpacked bytes, where its tables and bodies lie (all checked against the
// bytes when it was loaded), and its record cache.
struct NavDatabase::Block : CellBlockBytes {
    std::unique_ptr<NavRecord*[]> cache;        // null until the first decode
    std::unique_ptr<std::uint8_t[]> cachedByReference;  // 1 where the cached record stands for another cell's


    // The cache holds one reference per filled slot, taken in decodeRecord or insertRecord, and
    // gives each one back here.
    ~Block()
    {
        if (!cache) return;
        for (std::uint32_t i = 0; i < n; ++i)
            if (cache[i]) cache[i]->release();
    }
};

// Blocks are deleted through the current entries only; the arrays that insertRecord retired hold
// copies of these same block pointers.
NavDatabase::Cell::~Cell()
{
    for (std::uint32_t i = 0; i < count; ++i) delete entries[i].block.load(std::memory_order_acquire);
}

struct NavDatabase::Header {
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
};

// Kinds 5 to 8 have a magic each, and any other kind gets null.
const char* mapDatabaseMagic(int kind)
{
    switch (kind) {
    case 5: return "ZUVWATERDB";
    case 6: return "ZUVROADDB";
    case 7: return "ZUVRAILDB";
    case 8: return "ZUVPOPPLACEDB";
    default: return nullptr;
    }
}

NavDatabase::NavDatabase() = default;

// Each loaded cell is deleted, which in turn deletes its blocks.
NavDatabase::~NavDatabase()
{
    for (auto& c : cells_) delete c.load(std::memory_order_acquire);
}

// A null magic is kept as an empty one.
void NavDatabase::setMagic(const char* magic) { magic_ = magic ? magic : ""; }

bool NavDatabase::isOpen() const
{
    std::lock_guard lock(mutex_);
    return file_.isOpen();
}

// Reads the magic, version and flags, then the date fields and title, and stores them in the
// members. It leaves the file at the first byte after the header and returns one of the kNavHeader
// codes.
int NavDatabase::readHeaderFields(host::File& file, Header& header)
{
    std::vector<char> magic(magic_.size());
    if (!container_file::readExact(file, magic.data(), magic.size())) return kNavHeaderShortRead;
    // The expected magic's length sets how many bytes are read, and every one of them must match.
    if (std::memcmp(magic.data(), magic_.data(), magic.size()) != 0) return kNavHeaderBadMagic;
    std::uint8_t vf[8];
    if (!container_file::readExact(file, vf, sizeof vf)) return kNavHeaderShortRead;
    header.version = container_file::le32(vf);
    header.flags = container_file::le32(vf + 4);
    // Only versions 1 to 3 are accepted; any other stops before the date fields are read.
    if (header.version < 1 || header.version > 3) return kNavHeaderBadVersion;
    // Version 3 adds an end date (4 bytes) and a u16 cycle to the 4-byte effective date, giving 10
    // fixed bytes instead of 4. The byte after them is the title's length.
    const std::uint32_t h = header.version < 3 ? 4 : 10;
    // Large enough for the longest case: 10 fixed bytes, the length byte and up to 255 title
    // bytes.
    std::uint8_t fields[10 + 1 + 255];
    if (!container_file::readExact(file, fields, h + 1)) return kNavHeaderShortRead;
    const std::uint32_t titleLength = fields[h];
    if (!container_file::readExact(file, fields + h + 1, titleLength)) return kNavHeaderShortRead;
    try {
        // The reader spans exactly the bytes read from the file, so any read past them throws
        // obj_buf_eof and becomes kNavHeaderBadFields.
        ObjBufReader r(fields, h + 1 + titleLength);
        effYear_ = r.readU16();
        effMonth_ = r.readU8();
        effDay_ = r.readU8();
        // Older versions have no end date or cycle, so these read as 0.
        endYear_ = endMonth_ = endDay_ = cycle_ = 0;
        if (header.version >= 3) {
            endYear_ = r.readU16();
            endMonth_ = r.readU8();
            endDay_ = r.readU8();
            cycle_ = r.readU16();
        }
        char* title = nullptr;
        if (!r.readStringNew(title)) return kNavHeaderBadFields;
        title_.reset(title);
    } catch (const obj_buf_eof&) {
        return kNavHeaderBadFields;
    }
    // Dates become text with a two-digit month and day: year 7, month 3, day 9 gives "7-03-09".
    std::snprintf(effectiveText_, sizeof effectiveText_, "%u-%02u-%02u", effYear_, effMonth_, effDay_);
    std::snprintf(endText_, sizeof endText_, "%u-%02u-%02u", endYear_, endMonth_, endDay_);
    version_ = header.version;
    flags_ = header.flags;
    // Flag bit 0 announces 16 more header bytes, which are read and dropped so the file stands at
    // the offset tables.
    if (header.flags & 1) {
        std::uint8_t skipped[16];
        if (!container_file::readExact(file, skipped, sizeof skipped)) return kNavHeaderShortRead;
    }
    return kNavHeaderOk;
}

// Checks a header without opening the database: the members are updated, but the handle stays with
// the caller.
int NavDatabase::readHeader(host::File& file)
{
    std::lock_guard lock(mutex_);
    Header header;
    return readHeaderFields(file, header);
}

// Reads the header, the offset tables and, when their offsets are set, the identifier index and
// shared table, then keeps the handle. On failure the handle goes back into the caller's file and
// the result is false.
bool NavDatabase::open(host::File& file)
{
    std::lock_guard lock(mutex_);
    Header header;
    if (readHeaderFields(file, header) != kNavHeaderOk) return false;
    // One u32 per cell, the identifier index offset, four MORA offsets and, from version 3, the
    // shared table offset: kNavCellCount * 4 + 20, plus 4 in version 3.
    std::vector<std::uint8_t> offsets(kNavCellCount * 4 + 4 + 16 + (header.version >= 3 ? 4 : 0));
    // The start of the offset tables, from which headerEnd_ is found; checkWhole rejects cell
    // offsets that fall inside the header.
    const std::optional<std::uint64_t> tablesAt = file.seek(0, host::SeekFrom::current);
    if (!container_file::readExact(file, offsets.data(), offsets.size())) return false;
    for (std::uint32_t i = 0; i < kNavCellCount; ++i)
        cellOffsets_[i] = static_cast<std::int32_t>(container_file::le32(offsets.data() + 4 * i));
    const std::uint8_t* p = offsets.data() + kNavCellCount * 4;
    identIndexOffset_ = container_file::le32(p);
    // p + 4 skips the identifier index offset, and the four quadrant offsets follow in order 0 to
    // 3.
    for (int q = 0; q < 4; ++q) moraOffsets_[q] = static_cast<std::int32_t>(container_file::le32(p + 4 + 4 * q));
    sharedTableOffset_ = header.version >= 3 ? container_file::le32(p + 20) : 0;
    // If the position is unknown this counts from 0, giving only the tables' size.
    headerEnd_ = tablesAt.value_or(0) + offsets.size();

    // From here file_ owns the handle, and the loads below read through it.
    file_ = std::move(file);
    bool ok = true;
    try {
        if (identIndexOffset_ != 0 && !loadIdentIndex(file_, static_cast<std::int32_t>(identIndexOffset_))) ok = false;
        if (ok && sharedTableOffset_ != 0 && !loadSharedTable(file_)) ok = false;
    } catch (...) {
        // Any exception from the loads counts as a failed open.
        ok = false;
    }
    if (!ok) {
        identIndex_.reset();
        // The handle returns to the caller, who can close or reuse it.
        file = std::move(file_);
    }
    return ok;
}

// Reads the shared table at sharedTableOffset_: a u32 stored size, a u32 unpacked size, then the
// packed bytes. The unpacked table is kept only after every entry has been walked and found to lie
// within it.
bool NavDatabase::loadSharedTable(host::File& file)
{
    std::uint8_t sizes[8];
    if (!container_file::seekTo(file, sharedTableOffset_) || !container_file::readExact(file, sizes, sizeof sizes)) return false;
    const std::uint32_t stored = container_file::le32(sizes);
    const std::uint32_t unpacked = container_file::le32(sizes + 4);
    // Both sizes are capped before any allocation.
    if (stored > kNavMaxBlockBytes || unpacked > kNavMaxBlockBytes) return false;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> table;
    if (!container_file::readStored(file, packed, stored) || !container_file::unpackExact(packed, table, unpacked)) return false;
    // u16 entry count; per entry 2 bytes of code, u8 item count, 20 bytes per item.
    if (table.size() < 2) return false;
    // The walk checks only that each entry fits. For a count of 2, with 1 item and then 0, the
    // entries end at 2 + 23 = 25 and 25 + 3 = 28, so the table needs 28 bytes.
    const std::uint32_t count = table[0] | (table[1] << 8);
    std::uint64_t at = 2;
    for (std::uint32_t e = 0; e < count; ++e) {
        if (at + 3 > table.size()) return false;
        const std::uint32_t items = table[at + 2];
        // The position is 64-bit, so a large item count cannot wrap past the size test.
        at += 3 + 20ull * items;
        if (at > table.size()) return false;
    }
    // The members change only once the whole table has passed.
    sharedEntryCount_ = count;
    sharedTable_ = std::move(table);
    return true;
}

// Hands the handle out under the lock; file_ keeps whatever the move leaves behind.
host::File NavDatabase::takeFileHandle()
{
    std::lock_guard lock(mutex_);
    return std::move(file_);
}

// Cells form 32 rows by 64 columns, taken from the top bits of each angle. In versions 2 and 3,
// latitude 2^30 (45 degrees) gives row 8 and longitude 2^30 (90 degrees) gives column 16, so cell
// 8 * 64 + 16 = 528. Negative angles shift arithmetically, so latitude -2^30 gives -8 & 31 = 24.
// Version 1 shifts one bit less, so its cells span half as much.
std::uint32_t NavDatabase::cellOf(GeoAngle32 latitude, GeoAngle32 longitude) const
{
    if (version_ == 1) return static_cast<std::uint32_t>(((latitude >> 26) & 31) * 64 + ((longitude >> 25) & 63));
    return static_cast<std::uint32_t>(((latitude >> 27) & 31) * 64 + ((longitude >> 26) & 63));
}

// Reads a cell's directory into a new Cell owned by the caller, or returns null on a read or
// allocation failure.
NavDatabase::Cell* NavDatabase::readCellDirectory(std::int64_t offset)
{
    std::vector<container_file::BlockPlace> places;
    if (!container_file::readCellDirectory(file_, offset, places)) return nullptr;
    std::unique_ptr<Cell> c(new (std::nothrow) Cell);
    if (!c) return nullptr;
    // At least one slot is made, so an empty directory still has an array, and count ends at the
    // number of places.
    c->entries.reset(new (std::nothrow) BlockEntry[places.empty() ? 1 : places.size()]);
    if (!c->entries) return nullptr;
    for (const container_file::BlockPlace& place : places) {
        BlockEntry& entry = c->entries[c->count++];
        entry.kind = place.kind;
        entry.dataOffset = place.dataOffset;
        entry.storedSize = place.storedSize;
        entry.unpackedSize = place.unpackedSize;
    }
    return c.release();
}

// The caller holds mutex_. A cell that another thread loaded meanwhile is returned as is, and a
// failed read is not stored, so a later call tries again.
NavDatabase::Cell* NavDatabase::loadCellLocked(std::uint32_t number)
{
    Cell* c = cells_[number].load(std::memory_order_acquire);
    if (c || cellOffsets_[number] == 0) return c;
    c = readCellDirectory(cellOffsets_[number]);
    // The release store publishes a complete Cell to cell()'s unlocked acquire load.
    if (c) cells_[number].store(c, std::memory_order_release);
    return c;
}

NavDatabase::Cell* NavDatabase::cell(std::uint32_t number)
{
    if (number >= kNavCellCount) return nullptr;
    // Fast path: a published cell needs no lock, and a cell with offset 0 has no data to load.
    if (Cell* c = cells_[number].load(std::memory_order_acquire)) return c;
    if (cellOffsets_[number] == 0) return nullptr;
    std::lock_guard lock(mutex_);
    return loadCellLocked(number);
}

// Unpacks one stored block, checked against its stored and unpacked sizes and kNavMaxBlockBytes.
// It returns null when the entry has no stored data, the file is not open or the load fails.
NavDatabase::Block* NavDatabase::loadBlock(const BlockEntry& entry)
{
    if (entry.dataOffset == 0 || !file_.isOpen()) return nullptr;
    std::unique_ptr<Block> block(new (std::nothrow) Block);
    if (!block) return nullptr;
    if (!container_file::loadCellBlock(file_, entry.dataOffset, entry.storedSize, entry.unpackedSize, kNavMaxBlockBytes,
                                       *block))
        return nullptr;
    return block.release();
}

// Returns the block of the first entry of this kind, loading it on first use, so later entries of
// the same kind are never reached.
NavDatabase::Block* NavDatabase::findBlockLocked(Cell& c, std::uint32_t kind)
{
    for (std::uint32_t i = 0; i < c.count; ++i) {
        BlockEntry& entry = c.entries[i];
        if (entry.kind != kind) continue;
        if (Block* b = entry.block.load(std::memory_order_acquire)) return b;
        // With offset 0 and no block, the entry has no stored data to load.
        if (entry.dataOffset == 0) return nullptr;
        std::lock_guard lock(mutex_);
        // Checked again under the lock, so two threads do not both load and publish the block.
        if (Block* b = entry.block.load(std::memory_order_acquire)) return b;
        Block* b = loadBlock(entry);
        if (b) entry.block.store(b, std::memory_order_release);
        return b;
    }
    return nullptr;
}

NavDatabase::Block* NavDatabase::findBlock(std::uint32_t cellNumber, std::uint32_t kind)
{
    Cell* c = cell(cellNumber);
    return c ? findBlockLocked(*c, kind) : nullptr;
}

// A quick check that reads only the directories at the smallest and largest cell offsets and, in
// each, loads only the block of the first entry with stored data. Offsets {0, 300, 500} test 300
// and 500, and a single non-zero offset is tested twice.
bool NavDatabase::verify()
{
    std::lock_guard lock(mutex_);
    std::int32_t smallest = 0, largest = 0;
    for (std::int32_t offset : cellOffsets_) {
        // A negative cell offset fails at once.
        if (offset < 0) return false;
        if (offset == 0) continue;
        if (smallest == 0 || offset < smallest) smallest = offset;
        if (offset > largest) largest = offset;
    }
    // Trial cells and blocks are freed straight away, so neither cells_ nor any cache is touched.
    for (std::int32_t offset : {smallest, largest}) {
        if (offset == 0) continue;
        std::unique_ptr<Cell> trial(readCellDirectory(offset));
        if (!trial) return false;
        for (std::uint32_t i = 0; i < trial->count; ++i) {
            const BlockEntry& entry = trial->entries[i];
            if (entry.dataOffset < 0) return false;
            if (entry.dataOffset == 0) continue;
            std::unique_ptr<Block> block(loadBlock(entry));
            if (!block) return false;
            break;
        }
    }
    return true;
}

namespace {

// A block's kind is a record kind of its database (nav.db: airports, navaids, obstacles,
// airspaces, fixes, kinds 14 to 16; the map databases: places, water, roads, railroads), and it
// uses the table of its kind: point kinds only the point table, kinds with outlines only the box
// table.
bool blockKindFits(std::uint32_t kind, bool navDb, const CellBlockBytes& block)
{
    switch (kind) {
    case 0: case 1: case 2: case 9: case 14: case 15: return navDb && block.b == 0;
    case 3: case 16: return navDb && block.points() == 0;
    case 5: return !navDb && block.b == 0;
    case 10: case 11: case 12: case 13: return !navDb && block.points() == 0;
    default: return false;
    }
}

// The kinds that identifier look-ups find: airports, navaids and fixes.
bool namedByIdentifier(std::uint32_t kind) { return kind == 0 || kind == 1 || kind == 9; }

// An identifier index entry, as the whole check resolves it.
struct NamedRecord {
    std::uint32_t cell;
    std::uint32_t kind;
    std::uint32_t index;
    char ident[8];
};

}  // namespace

// Reads the whole file. Every identifier index entry must resolve to a record carrying its
// identifier, every cell's directory and blocks must load with kinds that fit the database, and
// every MORA quadrant must inflate to its full size. Trial cells and blocks are used, so the
// shared cells and caches are left unchanged.
bool NavDatabase::checkWhole()
{
    std::lock_guard lock(mutex_);
    if (!file_.isOpen()) return false;
    try {
        // A present index must be well formed, use only known length classes and have padded
        // identifiers; a non-zero offset with no index loaded fails.
        if (identIndexOffset_ != 0 && (!identIndex_ || !identIndex_->wellFormed() ||
                                       !identIndex_->onlyKnownLengthClasses() || !identIndex_->identifiersPadded()))
            return false;
        // Which kinds fit depends on whether this is nav.db or a map database.
        const bool navDb = magic_ == kNavDatabaseMagic;
        // Every identifier index entry, by cell: each must name a record of its kind that carries
        // its identifier. A cell whose offset or directory was damaged loses records the index
        // still names, so this sees what the sizes and zlib checks cannot.
        std::vector<NamedRecord> named;
        bool outside = false;
        if (identIndex_) {
            identIndex_->forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t index) {
                // The callback cannot end the check, so an out-of-range cell is noted and rejected
                // after the walk.
                if (cell >= kNavCellCount) outside = true;
                NamedRecord entry{cell, kind, index, {}};
                std::memcpy(entry.ident, ident, strnlen(ident, sizeof entry.ident - 1));  // stays terminated
                named.push_back(entry);
            });
        }
        if (outside) return false;
        // stable_sort groups the entries by cell while keeping the index's order within each cell.
        std::stable_sort(named.begin(), named.end(),
                         [](const NamedRecord& x, const NamedRecord& y) { return x.cell < y.cell; });
        std::size_t next = 0;  // the first entry of the cell being checked
        for (std::uint32_t number = 0; number < kNavCellCount; ++number) {
            // After the scan below, [next, end) holds this cell's entries, and a cell with none
            // leaves the range empty.
            std::size_t end = next;
            while (end < named.size() && named[end].cell == number) ++end;
            const std::int32_t offset = cellOffsets_[number];
            if (offset == 0) {
                if (end != next) return false;  // the index names records of an empty cell
                continue;
            }
            // A positive offset must still point past the header and offset tables.
            if (offset < 0 || static_cast<std::uint64_t>(offset) < headerEnd_) return false;
            std::unique_ptr<Cell> trial(readCellDirectory(offset));
            // A cell with no data has offset 0: a directory of no blocks is one whose count was
            // lost, with every block it held.
            if (!trial || trial->count == 0) return false;
            std::size_t resolved = 0;
            for (std::uint32_t i = 0; i < trial->count; ++i) {
                const BlockEntry& entry = trial->entries[i];
                // A second block of a kind is never read: the directory is damaged.
                for (std::uint32_t k = 0; k < i; ++k)
                    if (trial->entries[k].kind == entry.kind) return false;
                std::unique_ptr<Block> block(loadBlock(entry));
                // Each kind's block must load and use only the table of its kind.
                if (!block || !blockKindFits(entry.kind, navDb, *block)) return false;
                // Airports, navaids and fixes are what flight plans, waypoints and weather stations
                // name: a nav.db that holds any has an identifier index, and an offset of 0 there
                // is a lost one (it would leave every one of them unfindable by its identifier).
                if (navDb && !identIndex_ && block->n != 0 && namedByIdentifier(entry.kind)) return false;
                for (std::size_t e = next; e < end; ++e) {
                    if (named[e].kind != entry.kind) continue;
                    // An entry past the block's records names nothing.
                    if (named[e].index >= block->n) return false;
                    bool referenced = false;
                    // decodeBody bypasses the block cache, so nothing decoded here stays after the
                    // check.
                    NavRecord* record = decodeBody(number, entry.kind, named[e].index, *block, referenced);
                    if (!record) return false;
                    const bool names = identNamesRecord(*record, named[e].ident);
                    record->release();
                    if (!names) return false;
                    ++resolved;
                }
            }
            // Every entry of the cell must have matched a block of its kind: with 3 entries and
            // only 2 resolved, one entry names a kind the cell lacks.
            if (resolved != end - next) return false;  // entries of a kind the cell does not hold
            next = end;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // MORA quadrants are only size-checked and inflated; their values are not read.
    for (int q = 0; q < 4; ++q) {
        const std::int32_t offset = moraOffsets_[q];
        if (offset == 0) continue;
        std::uint8_t sizeBytes[4];
        if (offset < 0 || !container_file::seekTo(file_, offset) || !container_file::readExact(file_, sizeBytes, 4)) {
            return false;
        }
        const std::uint32_t stored = container_file::le32(sizeBytes);
        // The stored size cannot exceed zlib's bound for a 32400-byte table.
        if (stored > compressBound(kMoraTableBytes)) return false;
        std::vector<std::uint8_t> packed, bytes;
        if (!container_file::readStored(file_, packed, stored) ||
            !container_file::unpackExact(packed, bytes, kMoraTableBytes)) {
            return false;
        }
    }
    return true;
}

// Collects (cell, index) pairs for records of this kind whose point lies in the area or whose box
// overlaps it. Points are indexed first and boxes after them, at points() + j. Returns null on
// allocation failure or any exception, after freeing the partial result.
NavQueryResult* NavDatabase::queryArea(GeoAngle32 north, GeoAngle32 west, GeoAngle32 south, GeoAngle32 east,
                                       std::uint32_t kind)
{
    NavQueryResult* result = new (std::nothrow) NavQueryResult(kind);
    if (!result) return nullptr;
    try {
        std::lock_guard lock(mutex_);
        // The longitude span is an unsigned difference, so an area across the date line works:
        // west 170 degrees and east -170 degrees give a span of 20 degrees' worth of units.
        const std::uint32_t span = static_cast<std::uint32_t>(east) - static_cast<std::uint32_t>(west);
        auto scan = [&](std::uint32_t cellNumber, bool boxesOnly) {
            Block* block = findBlock(cellNumber, kind);
            if (!block) return;
            if (!boxesOnly) {
                for (std::uint32_t i = 0; i < block->points(); ++i) {
                    const GeoAngle32 lat = block->pointLatitude(i);
                    const GeoAngle32 lon = block->pointLongitude(i);
                    // Latitude is a signed range test, and longitude passes when its unsigned
                    // distance east of west is within span.
                    if (lat >= south && lat <= north &&
                        static_cast<std::uint32_t>(lon) - static_cast<std::uint32_t>(west) <= span)
                        result->append(cellNumber, i);
                }
            }
            for (std::uint32_t j = 0; j < block->b; ++j) {
                const GeoAngle32 bs = block->box(j, 0), bn = block->box(j, 1);
                const std::uint32_t bw = static_cast<std::uint32_t>(block->box(j, 2));
                const std::uint32_t be = static_cast<std::uint32_t>(block->box(j, 3));
                const std::uint32_t w = static_cast<std::uint32_t>(west);
                // A box overlaps in longitude when its west or east edge lies in the area, or when
                // the area's west edge lies inside the box.
                if (bn >= south && bs <= north && (bw - w <= span || be - w <= span || w - bw <= be - bw))
                    result->append(cellNumber, block->points() + j);
            }
        };
        const int shiftLat = version_ == 1 ? 26 : 27;
        const int shiftLon = version_ == 1 ? 25 : 26;
        // The same shifts as cellOf pick the corner rows and columns.
        const std::uint32_t rowSouth = static_cast<std::uint32_t>(south >> shiftLat) & 31;
        const std::uint32_t rowNorth = static_cast<std::uint32_t>(north >> shiftLat) & 31;
        const std::uint32_t colWest = static_cast<std::uint32_t>(west >> shiftLon) & 63;
        const std::uint32_t colEast = static_cast<std::uint32_t>(east >> shiftLon) & 63;
        // Counts wrap with the masks: rows 3 to 5 give 3 rows, and columns 62 to 1 give ((1 - 62)
        // & 63) + 1 = 4 columns, namely 62, 63, 0 and 1.
        const std::uint32_t rows = ((rowNorth - rowSouth) & 31) + 1;
        const std::uint32_t columns = ((colEast - colWest) & 63) + 1;
        bool visitedCellZero = false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t row = (rowSouth + r) & 31;
            for (std::uint32_t c = 0; c < columns; ++c) {
                const std::uint32_t cellNumber = row * 64 + ((colWest + c) & 63);
                if (cellNumber == 0) visitedCellZero = true;
                // Cells neither loaded nor stored are skipped without reading anything.
                if (!cells_[cellNumber].load(std::memory_order_acquire) && cellOffsets_[cellNumber] == 0) continue;
                scan(cellNumber, false);
            }
        }
        // For kinds 3 and 16, cell 0's boxes are scanned even when the area does not cover cell 0,
        // but its points are not.
        if ((kind == 3 || kind == 16) && !visitedCellZero) scan(0, true);
    } catch (...) {
        NavQueryResult::free(result);
        return nullptr;
    }
    return result;
}

// Point records only: kind 3 and box indices have no point position.
bool NavDatabase::getRecordPosition(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index,
                                    GeoAngle32& latitude, GeoAngle32& longitude)
{
    if (kind == 3 || cellNumber >= kNavCellCount) return false;
    std::lock_guard lock(mutex_);
    Block* block = findBlock(cellNumber, kind);
    if (!block || index >= block->points()) return false;
    latitude = block->pointLatitude(index);
    longitude = block->pointLongitude(index);
    return true;
}

// Box indices start after the points: with 10 points, index 12 is box 2.
bool NavDatabase::getRecordBox(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index, GeoAngle32& south,
                               GeoAngle32& north, GeoAngle32& west, GeoAngle32& east)
{
    if (cellNumber >= kNavCellCount) return false;
    std::lock_guard lock(mutex_);
    Block* block = findBlock(cellNumber, kind);
    if (!block || index < block->points() || index >= block->n) return false;
    const std::uint32_t j = index - block->points();
    south = block->box(j, 0);
    north = block->box(j, 1);
    west = block->box(j, 2);
    east = block->box(j, 3);
    return true;
}

// Returns the record with one reference for the caller, taken from the cache or decoded, or null
// when the cell, block or index is out of range or decoding fails. decodeDepth_ counts the decodes
// in progress. A decoder that follows a reference calls back in at depth 1, and anything deeper is
// refused.
NavRecord* NavDatabase::getRecord(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index)
{
    if (cellNumber >= kNavCellCount) return nullptr;
    std::lock_guard lock(mutex_);
    // A reference is followed one level: the record it leads to must be a whole body.
    if (decodeDepth_ >= 2) return nullptr;
    Block* block = findBlock(cellNumber, kind);
    if (!block || index >= block->n) return nullptr;
    if (block->cache && block->cache[index]) {
        // At depth 1, a cached record that was itself built through a reference is refused, so
        // chains stay one level deep.
        if (decodeDepth_ == 1 && block->cachedByReference[index]) return nullptr;
        block->cache[index]->addRef();
        return block->cache[index];
    }
    // A record being decoded cannot lead back to its own cell and index.
    if (decodeDepth_ == 1 && decoding_[0].cell == cellNumber && decoding_[0].index == index) return nullptr;
    return decodeRecord(cellNumber, kind, index, *block);
}

// Decodes one body with the factory's decoder for the kind, with the point or box from the block's
// tables in the context. It returns null for a record without a stored body, an unknown kind, a
// decoder exception or a record not marked loaded, and sets referenced from what the decoder
// reports.
NavRecord* NavDatabase::decodeBody(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index,
                                   const CellBlockBytes& block, bool& referenced)
{
    referenced = false;
    // A record inserted at run time has no stored body (it is always in the cache).
    if (block.bodyAt[index] == 0) return nullptr;
    const NavRecordDecoder decoder = navRecordDecoder(kind);
    if (!decoder) return nullptr;
    NavDecodeContext context;
    context.database = this;
    context.navVersion = version_;
    context.navFlags = flags_;
    if (magic_ != kNavDatabaseMagic) {
        // Map databases decode with the open nav.db's version (none yet: the newest).
        if (NavDatabase* nav = gNavDatabase.load(std::memory_order_acquire); nav && nav != this) {
            context.navVersion = nav->version();
            context.navFlags = nav->flags();
        } else {
            context.navVersion = 3;
            context.navFlags = 0;
        }
    }
    context.cell = cellNumber;
    context.kind = kind;
    context.index = index;
    // An index below points() is a point; any other is box index - points().
    if (index < block.points()) {
        context.latitude = block.pointLatitude(index);
        context.longitude = block.pointLongitude(index);
    } else {
        const std::uint32_t j = index - block.points();
        context.boxed = true;
        context.south = block.box(j, 0);
        context.north = block.box(j, 1);
        context.west = block.box(j, 2);
        context.east = block.box(j, 3);
    }
    // Pushed before decoding so that getRecord can see the record in progress, and popped on every
    // path, since the decoder's exceptions are caught.
    decoding_[decodeDepth_] = {cellNumber, index};
    ++decodeDepth_;
    NavRecord* record = nullptr;
    try {
        ObjBufReader body(block.bytes.data() + block.bodyAt[index], block.bodyLength[index]);
        record = decoder(context, body);
    } catch (...) {
        record = nullptr;
    }
    --decodeDepth_;
    referenced = context.referenced;
    // An unloaded record is released here, so callers see either a loaded record or null.
    if (record && !record->loaded()) {
        record->release();
        return nullptr;
    }
    return record;
}

// Decodes and caches a record: the cache keeps its own reference, and the caller gets another.
NavRecord* NavDatabase::decodeRecord(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index, Block& block)
{
    bool referenced = false;
    NavRecord* record = decodeBody(cellNumber, kind, index, block, referenced);
    if (!record) return nullptr;
    // The cache arrays are made on the first decode in the block, with one zero-filled slot per
    // record.
    if (!block.cache) {
        block.cache.reset(new (std::nothrow) NavRecord*[block.n]());
        block.cachedByReference.reset(new (std::nothrow) std::uint8_t[block.n]());
        if (!block.cache || !block.cachedByReference) {
            block.cache.reset();
            block.cachedByReference.reset();
            return record;  // returned uncached
        }
    }
    // This is the cache's own reference, which Block's destructor gives back.
    record->addRef();
    block.cache[index] = record;
    block.cachedByReference[index] = referenced ? 1 : 0;
    return record;
}

// Returns the database's grid MORA for a one-degree cell, in the hundreds of feet that gridMoraAt
// scales, or kNoGridMora. Quadrant tables load on first use under the lock, and a failed load is
// not kept, so the next call tries again.
std::int16_t NavDatabase::gridMora(int latitude, int longitude)
{
    // 180 is the meridian of -180: the west tables' column 0.
    if (longitude == 180) longitude = -180;
    const bool south = latitude < 0;
    const bool west = longitude < 0;
    // Latitude -10, longitude 20 gives quadrant 3, row 80, column 20; latitude 45, longitude 180
    // becomes -180 and gives quadrant 0, row 45, column 0.
    const int quadrant = (south ? 2 : 0) + (west ? 0 : 1);
    const int row = latitude - (south ? -90 : 0);
    const int column = longitude - (west ? -180 : 0);
    if (row < 0 || row >= static_cast<int>(kMoraRows) || column < 0 || column >= static_cast<int>(kMoraColumns))
        return kNoGridMora;
    std::lock_guard lock(mutex_);
    std::unique_ptr<std::int16_t[]>& table = moraTables_[quadrant];
    if (!table) {
        const std::int32_t offset = moraOffsets_[quadrant];
        // An offset of 0 means the file has no table for this quadrant.
        if (offset <= 0) return kNoGridMora;
        std::uint8_t sizeBytes[4];
        if (!container_file::seekTo(file_, offset) || !container_file::readExact(file_, sizeBytes, 4)) return kNoGridMora;
        const std::uint32_t stored = container_file::le32(sizeBytes);
        if (stored > compressBound(kMoraTableBytes)) return kNoGridMora;
        std::vector<std::uint8_t> packed, bytes;
        if (!container_file::readStored(file_, packed, stored) || !container_file::unpackExact(packed, bytes, kMoraTableBytes)) return kNoGridMora;
        std::unique_ptr<std::int16_t[]> values(new (std::nothrow) std::int16_t[kMoraRows * kMoraColumns]);
        if (!values) return kNoGridMora;
        // Values are little-endian pairs in row-major order, so the cell at row 45, column 0 is
        // entry 45 * 180 = 8100.
        for (std::uint32_t i = 0; i < kMoraRows * kMoraColumns; ++i)
            values[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        table = std::move(values);
    }
    return table[static_cast<std::uint32_t>(row) * kMoraColumns + static_cast<std::uint32_t>(column)];
}

// Lists each directory entry with its sizes, loading the block of each kind on the way. loaded, n
// and b are set only for the first entry of a kind, the one findBlockLocked serves.
bool NavDatabase::describeCell(std::uint32_t cellNumber, std::vector<BlockInfo>& blocks)
{
    blocks.clear();
    std::lock_guard lock(mutex_);
    Cell* c = cell(cellNumber);
    if (!c) return false;
    for (std::uint32_t i = 0; i < c->count; ++i) {
        BlockInfo info;
        info.kind = c->entries[i].kind;
        info.storedSize = c->entries[i].storedSize;
        info.unpackedSize = c->entries[i].unpackedSize;
        if (Block* b = findBlockLocked(*c, info.kind); b && &c->entries[i] == [&]() -> BlockEntry* {
                for (std::uint32_t k = 0; k < c->count; ++k)
                    if (c->entries[k].kind == info.kind) return &c->entries[k];
                return nullptr;
            }()) {
            info.loaded = true;
            info.n = b->n;
            info.b = b->b;
        }
        blocks.push_back(info);
    }
    return true;
}

// Adds a record at a point in memory. It finds or makes the cell, the cell's entry for this kind
// and that entry's block, inserts the point in sorted order and caches the record with its own
// reference. The new block contents are all allocated before the block is changed, so bad_alloc
// returns false with the block as it was.
bool NavDatabase::insertRecord(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude, NavRecord* record)
{
    if (!record || kind > 255) return false;
    std::lock_guard lock(mutex_);
    try {
        const std::uint32_t cellNumber = cellOf(latitude, longitude);
        Cell* c = cells_[cellNumber].load(std::memory_order_acquire);
        std::unique_ptr<Cell> newCell;
        // A stored cell is read first, so its existing blocks are kept.
        if (!c && cellOffsets_[cellNumber] != 0) {
            c = loadCellLocked(cellNumber);
            if (!c) return false;
        }
        // A cell with no data gets a new one-entry directory, which is published only at the end.
        if (!c) {
            newCell.reset(new Cell);
            newCell->entries.reset(new BlockEntry[1]);
            newCell->entries[0].kind = static_cast<std::uint8_t>(kind);
            newCell->count = 1;
            c = newCell.get();
        }
        BlockEntry* entry = nullptr;
        for (std::uint32_t i = 0; i < c->count; ++i)
            if (c->entries[i].kind == kind) {
                entry = &c->entries[i];
                break;
            }
        std::unique_ptr<BlockEntry[]> grown;
        if (!entry) {
            if (c->count >= 255) return false;  // the directory's count is one byte
            // The grown copy shares the old block pointers, and the old array is retired rather
            // than freed at the end.
            grown.reset(new BlockEntry[c->count + 1]);
            for (std::uint32_t i = 0; i < c->count; ++i) {
                grown[i].kind = c->entries[i].kind;
                grown[i].dataOffset = c->entries[i].dataOffset;
                grown[i].storedSize = c->entries[i].storedSize;
                grown[i].unpackedSize = c->entries[i].unpackedSize;
                grown[i].block.store(c->entries[i].block.load(std::memory_order_acquire), std::memory_order_relaxed);
            }
            grown[c->count].kind = static_cast<std::uint8_t>(kind);
            entry = &grown[c->count];
            // Reserved now, so the push_back that retires the old array cannot throw after the
            // block has changed.
            c->retired.reserve(c->retired.size() + 1);
        }
        Block* block = entry->block.load(std::memory_order_acquire);
        if (!block && entry->dataOffset != 0) {
            block = loadBlock(*entry);
            if (!block) return false;
            entry->block.store(block, std::memory_order_release);
        }
        std::uint32_t index = 0;
        if (!block) {
            // A new block in memory: this one point, no stored bodies.
            std::unique_ptr<Block> fresh(new Block);
            // The layout is a u32 count of 1, four zero bytes, then the point's latitude and
            // longitude as little-endian u32, so boxes would start at 16.
            fresh->bytes.resize(16);
            fresh->bytes[0] = 1;
            for (int i = 0; i < 4; ++i) {
                fresh->bytes[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(latitude) >> (8 * i));
                fresh->bytes[12 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(longitude) >> (8 * i));
            }
            fresh->n = 1;
            fresh->b = 0;
            fresh->boxesAt = 16;
            fresh->bodyAt.assign(1, 0);
            fresh->bodyLength.assign(1, 0);
            // The cache holds the record and its reference, and its body offset is 0, so it is
            // never decoded.
            fresh->cache.reset(new NavRecord*[1]{record});
            fresh->cachedByReference.reset(new std::uint8_t[1]());
            record->addRef();
            entry->block.store(fresh.release(), std::memory_order_release);
        } else {
            if (block->n >= 65536) return false;  // indices and references are 16-bit
            // A new point moves every boxed record of the block one index up, and the references
            // that other cells hold to them (cell, index) would then name the wrong record: only
            // blocks of points alone (the airports the user file adds) take insertions.
            if (block->b != 0) return false;
            // The first point not less than the new one (latitude, then longitude, signed).
            std::uint32_t low = 0, high = block->points();
            while (low < high) {
                const std::uint32_t mid = low + (high - low) / 2;
                const GeoAngle32 lat = block->pointLatitude(mid), lon = block->pointLongitude(mid);
                // A lower bound on (latitude, longitude): points (10, 5), (20, 0), (20, 9) and a
                // new (20, 3) give index 2.
                if (lat < latitude || (lat == latitude && lon < longitude)) low = mid + 1;
                else high = mid;
            }
            index = low;
            const std::uint32_t n = block->n;
            std::vector<std::uint8_t> bytes;
            bytes.reserve(block->bytes.size() + 8);
            // Points start after the 8-byte header, 8 bytes each.
            const std::size_t pointAt = 8 + 8 * static_cast<std::size_t>(index);
            bytes.insert(bytes.end(), block->bytes.begin(), block->bytes.begin() + static_cast<std::ptrdiff_t>(pointAt));
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(latitude) >> (8 * i)));
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(longitude) >> (8 * i)));
            bytes.insert(bytes.end(), block->bytes.begin() + static_cast<std::ptrdiff_t>(pointAt), block->bytes.end());
            // The count in bytes 0-3 becomes n + 1.
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>((n + 1) >> (8 * i));
            std::vector<std::uint32_t> bodyAt, bodyLength;
            bodyAt.reserve(n + 1);
            bodyLength.reserve(n + 1);
            for (std::uint32_t i = 0; i <= n; ++i) {
                if (i == index) {
                    bodyAt.push_back(0);
                    bodyLength.push_back(0);
                }
                if (i == n) break;
                // Stored bodies lie after the points, so each moves 8 bytes on, while an offset of
                // 0 stays 0. With n = 3 and index 1, the new table is old0 + 8, 0, old1 + 8, old2
                // + 8.
                bodyAt.push_back(block->bodyAt[i] ? block->bodyAt[i] + 8 : 0);
                bodyLength.push_back(block->bodyLength[i]);
            }
            std::unique_ptr<NavRecord*[]> cache(new NavRecord*[n + 1]());
            std::unique_ptr<std::uint8_t[]> byReference(new std::uint8_t[n + 1]());
            // j walks the old slots while i walks the new ones, skipping the new index.
            for (std::uint32_t i = 0, j = 0; i < n + 1; ++i) {
                if (i == index) {
                    cache[i] = record;
                    continue;
                }
                if (block->cache) {
                    cache[i] = block->cache[j];
                    byReference[i] = block->cachedByReference[j];
                }
                ++j;
            }
            // Nothing below allocates: the block changes whole.
            record->addRef();
            block->bytes.swap(bytes);
            block->bodyAt.swap(bodyAt);
            block->bodyLength.swap(bodyLength);
            block->cache.swap(cache);
            block->cachedByReference.swap(byReference);
            block->n = n + 1;
            block->boxesAt += 8;
        }
        if (grown) {
            // The retired slot was reserved above, and the old entries stay alive in it.
            c->retired.push_back(nullptr);
            c->retired.back().swap(c->entries);
            c->entries.swap(grown);
            ++c->count;
        }
        if (newCell) cells_[cellNumber].store(newCell.release(), std::memory_order_release);
        // The identifier index is told the record's final cell, kind and index.
        if (identIndex_) identIndex_->registerRecord(record, cellNumber, kind, index);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
