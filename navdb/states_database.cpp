/*
 * Reads the state outline database. open parses the header, the cell offset table and an optional
 * shared point table. After that, each cell's block directory and each block loads lazily on first
 * use through cell and findBlock. Each is published through an atomic pointer after a second check
 * under the mutex. queryArea walks the grid cells that cover a rectangle and lists the matching
 * point and box entries. getRecord decodes one body through cachedOrDecoded and decodeRecord,
 * following a reference mark to another record at most one hop, and keeps the result in the
 * block's cache with a reference of the cache's own.
 */
#include "navdb/states_database.h"

#include "navdb/cell_block_bytes.h"
#include "navdb/container_file.h"

#include "navdb/obj_buf.h"


#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// `stored` bytes read from the file and unpacked to exactly `unpacked` bytes, or false.
bool statesReadAndUnpack(host::File& file, std::uint32_t stored, std::uint32_t unpacked, std::vector<std::uint8_t>& out)
{
    // The packed bytes live only for this call; unpackExact must yield exactly `unpacked` bytes,
    // so a stream that inflates short or long fails the read as a whole.
    std::vector<std::uint8_t> packed;
    return container_file::readStored(file, packed, stored) && container_file::unpackExact(packed, out, unpacked);
}

}  // namespace

// A loaded block: the unpacked bytes, where its tables and bodies lie (all checked against the
// bytes when it was loaded), and its record cache.
struct StatesDatabase::Block : CellBlockBytes {
    std::unique_ptr<StatesRecord*[]> cache;  // null until the first decode

    // A zero-length body counts as a reference here too, so the target of a reference is never an
    // empty body; otherwise the first byte is the class byte that decodeRecord reads.
    bool bodyIsReference(std::uint32_t i) const
    {
        return bodyLength[i] == 0 || bytes[bodyAt[i]] == StatesPolygon::kReferenceMark;
    }

    ~Block()
    {
        // The cache has n slots, allocated in decodeRecord. Each non-null slot holds the cache's
        // own reference, dropped here; releaseStateOutline ignores the null slots.
        if (!cache) return;
        for (std::uint32_t i = 0; i < n; ++i) releaseStateOutline(cache[i]);
    }
};

StatesDatabase::Cell::~Cell()
{
    // Each block pointer was published by findBlock only after a full load; slots never loaded are
    // null, and deleting null does nothing.
    for (std::uint32_t i = 0; i < count; ++i) delete entries[i].block.load(std::memory_order_acquire);
}

StatesDatabase::StatesDatabase() = default;

StatesDatabase::~StatesDatabase()
{
    // Each published Cell deletes its own blocks, and each Block drops its cached records'
    // references in turn.
    for (auto& c : cells_) delete c.load(std::memory_order_acquire);
}

bool StatesDatabase::isOpen() const
{
    std::lock_guard lock(mutex_);
    return file_.isOpen();
}

int StatesDatabase::readHeaderLocked(host::File& file)
{
    // Title and date are cleared first, so any failure below leaves both null rather than the
    // values of an earlier header.
    title_.reset();
    dateText_.reset();
    char magic[kStatesMagicLength];
    if (!container_file::readExact(file, magic, sizeof magic)) return kStatesHeaderReadError;
    if (std::memcmp(magic, kStatesDatabaseMagic, kStatesMagicLength) != 0) return kStatesHeaderBadMagic;
    std::uint8_t vf[8];
    if (!container_file::readExact(file, vf, sizeof vf)) return kStatesHeaderReadError;
    // The 8 bytes after the magic are two little-endian words: the version, which must be 1, and
    // the flags kept as headerFlags_.
    if (container_file::le32(vf) != 1) return kStatesHeaderBadVersion;
    headerFlags_ = container_file::le32(vf + 4);
    // The header block: year, month, day, then the title's length byte and characters. A block
    // that ends early is a bad block.
    std::uint8_t block[5 + 255];
    if (!container_file::readExact(file, block, 5)) return kStatesHeaderBadBlock;
    // block[4] is the title's length byte, at most 255, which is why the buffer holds 5 + 255
    // bytes.
    if (!container_file::readExact(file, block + 5, block[4])) return kStatesHeaderBadBlock;
    try {
        // The reader covers only the bytes actually read, so an obj_buf_eof from it means the
        // block's own length claims do not add up.
        ObjBufReader r(block, 5u + block[4]);
        const unsigned year = r.readU16();
        const unsigned month = r.readU8();
        const unsigned day = r.readU8();
        char* title = nullptr;
        if (!r.readStringNew(title)) return kStatesHeaderBadBlock;
        // title_ takes ownership of the array that readStringNew allocated; a failed string read
        // makes the whole block bad.
        title_.reset(title);
        // The longest text the format below can make is 14 characters: 5 digits of a 16-bit year,
        // then 3 digits each for month and day (from 8-bit values), two dashes and the terminator.
        // 24 bytes leave room to spare.
        constexpr std::size_t kDateTextSize = 24;
        dateText_.reset(new (std::nothrow) char[kDateTextSize]);
        if (!dateText_) {
            title_.reset();
            return kStatesHeaderBadBlock;
        }
        std::snprintf(dateText_.get(), kDateTextSize, "%u-%02u-%02u", year, month, day);
    } catch (const obj_buf_eof&) {
        return kStatesHeaderBadBlock;
    }
    return kStatesHeaderOk;
}

int StatesDatabase::readHeader(host::File& file)
{
    std::lock_guard lock(mutex_);
    // open calls readHeaderLocked directly because it already holds the mutex.
    return readHeaderLocked(file);
}

bool StatesDatabase::open(host::File& file)
{
    std::lock_guard lock(mutex_);
    if (readHeaderLocked(file) != kStatesHeaderOk) return false;
    // The cell table is kStatesCellCount little-endian 32-bit offsets followed by one more word,
    // the shared point table offset: 2048 × 4 + 4 = 8196 bytes.
    std::vector<std::uint8_t> offsets(kStatesCellCount * 4 + 4);
    if (!container_file::readExact(file, offsets.data(), offsets.size())) return false;
    for (std::uint32_t i = 0; i < kStatesCellCount; ++i) cellOffsets_[i] = container_file::le32(offsets.data() + 4 * i);
    sharedPointTableOffset_ = container_file::le32(offsets.data() + kStatesCellCount * 4);
    // Offset zero means there is no shared point table. sharedPointCount_ then stays 0, so
    // StatesPolygon::read refuses every run index.
    if (sharedPointTableOffset_ != 0 && !loadSharedPoints(file)) return false;
    // The file moves in only after every read has succeeded, so on failure the caller still holds
    // it.
    file_ = std::move(file);
    return true;
}

bool StatesDatabase::loadSharedPoints(host::File& file)
{
    std::uint8_t sizes[8];
    if (!container_file::seekTo(file, sharedPointTableOffset_) || !container_file::readExact(file, sizes, sizeof sizes)) return false;
    const std::uint64_t count = container_file::le32(sizes);
    const std::uint32_t stored = container_file::le32(sizes + 4);
    // count is 64-bit so count * 8 cannot wrap. For example, 0x20000001 points give 0x100000008
    // bytes, which is above kStatesMaxBlockBytes and refused instead of wrapping to 8.
    const std::uint64_t unpacked = count * 8;
    if (stored > kStatesMaxBlockBytes || unpacked > kStatesMaxBlockBytes) return false;
    std::vector<std::uint8_t> bytes;
    if (!statesReadAndUnpack(file, stored, static_cast<std::uint32_t>(unpacked), bytes)) return false;
    std::unique_ptr<StatesPoint[]> points;
    if (count != 0) {
        points.reset(new (std::nothrow) StatesPoint[count]);
        if (!points) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Each point is two little-endian words, latitude then longitude, 8 bytes in all.
            points[i].latitude = static_cast<GeoAngle32>(container_file::le32(bytes.data() + 8 * i));
            points[i].longitude = static_cast<GeoAngle32>(container_file::le32(bytes.data() + 8 * i + 4));
        }
    }
    // The members change only after the whole table has converted; a count of zero leaves
    // sharedPoints_ null.
    sharedPoints_ = std::move(points);
    sharedPointCount_ = static_cast<std::uint32_t>(count);
    return true;
}

host::File StatesDatabase::takeFileHandle()
{
    std::lock_guard lock(mutex_);
    // This is taken under the mutex so that no load reads file_ while it moves out.
    return std::move(file_);
}

StatesDatabase::Cell* StatesDatabase::readCellDirectory(std::int64_t offset)
{
    // Called with the mutex held, from cell and verify. Each directory place is copied into a
    // BlockEntry whose block pointer starts null.
    std::vector<container_file::BlockPlace> places;
    if (!container_file::readCellDirectory(file_, offset, places)) return nullptr;
    std::unique_ptr<Cell> c(new (std::nothrow) Cell);
    if (!c) return nullptr;
    // At least one entry is allocated, so an empty directory still gives a non-null array, while
    // count stays 0.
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

StatesDatabase::Cell* StatesDatabase::cell(std::uint32_t number)
{
    if (number >= kStatesCellCount) return nullptr;
    // This is a double-checked lazy load: an acquire load without the lock, then the same test
    // under the mutex so two threads never both read one directory. The release store publishes
    // the Cell only once it is complete.
    if (Cell* c = cells_[number].load(std::memory_order_acquire)) return c;
    // Offset zero marks an empty cell that never loads; a failed read stores nothing, so the next
    // request tries again.
    if (cellOffsets_[number] == 0) return nullptr;
    std::lock_guard lock(mutex_);
    if (Cell* c = cells_[number].load(std::memory_order_acquire)) return c;
    Cell* c = readCellDirectory(cellOffsets_[number]);
    if (c) cells_[number].store(c, std::memory_order_release);
    return c;
}

StatesDatabase::Block* StatesDatabase::loadBlock(const BlockEntry& entry)
{
    // A non-positive offset has no data, and a file already taken back cannot load anything.
    if (entry.dataOffset <= 0 || !file_.isOpen()) return nullptr;
    std::unique_ptr<Block> block(new (std::nothrow) Block);
    if (!block) return nullptr;
    if (!container_file::loadCellBlock(file_, entry.dataOffset, entry.storedSize, entry.unpackedSize,
                                       kStatesMaxBlockBytes, *block))
        return nullptr;
    return block.release();
}

StatesDatabase::Block* StatesDatabase::findBlock(std::uint32_t cellNumber, std::uint32_t kind)
{
    Cell* c = cell(cellNumber);
    if (!c) return nullptr;
    for (std::uint32_t i = 0; i < c->count; ++i) {
        BlockEntry& entry = c->entries[i];
        // Only the first entry of the requested kind is used; if it fails to load, later entries
        // of the same kind are not tried.
        if (entry.kind != kind) continue;
        if (Block* b = entry.block.load(std::memory_order_acquire)) return b;
        if (entry.dataOffset == 0) return nullptr;
        // The same double check as in cell: findBlock may run with the mutex already held (from
        // getRecord or queryArea), which the re-entrant mutex allows.
        std::lock_guard lock(mutex_);
        if (Block* b = entry.block.load(std::memory_order_acquire)) return b;
        Block* b = loadBlock(entry);
        if (b) entry.block.store(b, std::memory_order_release);
        return b;
    }
    return nullptr;
}

bool StatesDatabase::verify()
{
    std::lock_guard lock(mutex_);
    std::uint32_t smallest = 0, largest = 0;
    for (std::uint32_t offset : cellOffsets_) {
        // An offset with its top bit set is negative as a signed 32-bit value, and it fails the
        // whole check.
        if (static_cast<std::int32_t>(offset) < 0) return false;
        if (offset == 0) continue;
        // smallest uses 0 as "none yet"; this works because zero offsets are skipped above.
        if (smallest == 0 || offset < smallest) smallest = offset;
        if (offset > largest) largest = offset;
    }
    for (std::uint32_t offset : {smallest, largest}) {
        if (offset == 0) continue;
        // The trial Cell and Block are owned locally and freed here; they are not published into
        // cells_, so verify loads nothing lasting.
        std::unique_ptr<Cell> trial(readCellDirectory(offset));
        if (!trial) return false;
        for (std::uint32_t i = 0; i < trial->count; ++i) {
            const BlockEntry& entry = trial->entries[i];
            if (entry.dataOffset == 0) continue;
            // A data offset past 2^31 - 1 is negative as the file's signed 32-bit offsets go.
            if (entry.dataOffset > INT32_MAX) return false;
            std::unique_ptr<Block> block(loadBlock(entry));
            if (!block) return false;
            // Only the first entry with data in each tried cell is loaded.
            break;
        }
    }
    return true;
}

NavQueryResult* StatesDatabase::queryArea(GeoAngle32 north, GeoAngle32 west, GeoAngle32 south, GeoAngle32 east,
                                          std::uint32_t kind)
{
    NavQueryResult* result = new (std::nothrow) NavQueryResult(kind);
    if (!result) return nullptr;
    try {
        std::lock_guard lock(mutex_);
        // The bounds are taken as unsigned, so longitude tests run modulo 2^32. span is the
        // eastward distance from west to east, and a longitude lies inside when lon - w <= span,
        // which holds across the date line too.
        const std::uint32_t w = static_cast<std::uint32_t>(west);
        const std::uint32_t span = static_cast<std::uint32_t>(east) - w;
        // The top 5 bits of a latitude pick one of 32 rows, and the top 6 bits of a longitude one
        // of 64 columns, as cellOf does. The masked differences give counts that wrap: rowSouth 30
        // and rowNorth 1 give ((1 - 30) & 31) + 1 = 4 rows, namely 30, 31, 0 and 1.
        const std::uint32_t rowSouth = static_cast<std::uint32_t>(south >> 27) & 31;
        const std::uint32_t rowNorth = static_cast<std::uint32_t>(north >> 27) & 31;
        const std::uint32_t colWest = static_cast<std::uint32_t>(west >> 26) & 63;
        const std::uint32_t colEast = static_cast<std::uint32_t>(east >> 26) & 63;
        const std::uint32_t rows = ((rowNorth - rowSouth) & 31) + 1;
        const std::uint32_t columns = ((colEast - colWest) & 63) + 1;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t row = (rowSouth + r) & 31;
            for (std::uint32_t c = 0; c < columns; ++c) {
                const std::uint32_t cellNumber = row * 64 + ((colWest + c) & 63);
                if (cellOffsets_[cellNumber] == 0) continue;
                Block* block = findBlock(cellNumber, kind);
                if (!block) continue;
                // Point entries are numbered 0 to points() - 1; box entries follow them and are
                // numbered from points() on.
                for (std::uint32_t i = 0; i < block->points(); ++i) {
                    const GeoAngle32 lat = block->pointLatitude(i);
                    const std::uint32_t lon = static_cast<std::uint32_t>(block->pointLongitude(i));
                    if (lat >= south && lat <= north && lon - w <= span) result->append(cellNumber, i);
                }
                for (std::uint32_t j = 0; j < block->b; ++j) {
                    const GeoAngle32 latMin = block->box(j, 0), latMax = block->box(j, 1);
                    const std::uint32_t lonMin = static_cast<std::uint32_t>(block->box(j, 2));
                    const std::uint32_t lonMax = static_cast<std::uint32_t>(block->box(j, 3));
                    // A box matches when its latitude range overlaps the query's and, in
                    // longitude, either edge lies in the query span or the query's west edge lies
                    // inside the box, all in wrapping unsigned arithmetic.
                    if (latMax >= south && latMin <= north &&
                        (lonMin - w <= span || lonMax - w <= span || w - lonMin <= lonMax - lonMin))
                        result->append(cellNumber, block->points() + j);
                }
            }
        }
    } catch (...) {
        // Anything thrown, from append or the lock, frees the partial result, and the caller gets
        // null.
        NavQueryResult::free(result);
        return nullptr;
    }
    return result;
}

StatesRecord* StatesDatabase::getRecord(std::uint32_t cellNumber, std::uint32_t kind, std::uint32_t index)
{
    // Only kind 0 has decodable records.
    if (cellNumber >= kStatesCellCount || kind != 0) return nullptr;
    try {
        std::lock_guard lock(mutex_);
        Block* block = findBlock(cellNumber, kind);
        // index must be below the block's record count n, which also sizes the cache.
        if (!block || index >= block->n) return nullptr;
        return cachedOrDecoded(index, *block, false);
    } catch (...) {
        return nullptr;
    }
}

// Under the mutex. `reference`: the record is the target of a reference, which must be a whole
// body (a reference to a reference, or to itself, gives no record).
StatesRecord* StatesDatabase::cachedOrDecoded(std::uint32_t index, Block& block, bool reference)
{
    // Refusing a target that is itself a reference keeps chains to one hop and stops a
    // self-reference from recursing.
    if (reference && block.bodyIsReference(index)) return nullptr;
    if (block.cache && block.cache[index]) {
        // A cache hit gives the caller a new reference while the cache keeps its own.
        block.cache[index]->addRef();
        return block.cache[index];
    }
    return decodeRecord(index, block, reference);
}

StatesRecord* StatesDatabase::decodeRecord(std::uint32_t index, Block& block, bool reference)
{
    StatesRecord* record = nullptr;
    try {
        ObjBufReader body(block.bytes.data() + block.bodyAt[index], block.bodyLength[index]);
        const std::uint8_t classByte = body.readU8();
        // A reference body is the mark followed by a 16-bit target cell and a 16-bit index. The
        // result is the target's own shared record, found through the target block's cache.
        if (classByte == StatesPolygon::kReferenceMark) {
            if (reference) return nullptr;
            const std::uint32_t targetCell = body.readU16();
            const std::uint32_t targetIndex = body.readU16();
            // This may load the target cell and block while the mutex is held.
            Block* target = findBlock(targetCell, 0);
            if (!target || targetIndex >= target->n) return nullptr;
            record = cachedOrDecoded(targetIndex, *target, true);
        } else {
            StatesPolygon* polygon = new (std::nothrow) StatesPolygon(classByte);
            if (!polygon) return nullptr;
            bool ok = false;
            try {
                ok = polygon->read(body, sharedPointCount_);
            } catch (...) {
                releaseStateOutline(polygon);
                throw;
            }
            if (!ok) {
                releaseStateOutline(polygon);
                return nullptr;
            }
            record = polygon;
        }
    } catch (...) {
        releaseStateOutline(record);
        return nullptr;
    }
    if (!record) return nullptr;
    // A record that never finished reading is dropped rather than cached.
    if (!record->loaded()) {
        releaseStateOutline(record);
        return nullptr;
    }
    if (!block.cache) {
        // The cache is allocated on the first decode, with null slots. If that allocation fails,
        // the record is still returned, holding only the caller's reference.
        block.cache.reset(new (std::nothrow) StatesRecord*[block.n]());
        if (!block.cache) return record;  // returned uncached
    }
    // This gives the cache its own reference, apart from the one returned to the caller.
    record->addRef();
    block.cache[index] = record;
    return record;
}
