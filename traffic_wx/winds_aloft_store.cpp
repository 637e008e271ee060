/*
 * Assembles winds aloft records from the reader's payload stream and keeps the installed ones in a
 * doubly linked list sorted by ascending level, at most one per level. In feed, state_ is first
 * the index into the 34-byte big-endian header, then the cell phase, then complete. commit moves a
 * complete record into the list under the mutex. Each record's refs counts the list's own
 * reference plus one per findLevel. dropLocked lowers it, and destroy frees a record once nothing
 * holds it, always called outside the mutex.
 */
#include "traffic_wx/winds_aloft_store.h"

#include <mutex>
#include <new>

WindsAloftStore gWindsAloftStore;

namespace {

std::uint32_t windsBe32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

std::uint16_t windsBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

double WindsAloftRecord::longitudeDegrees(std::int32_t thousandths)
{
    // Example: 250000 gives 250.0, then -110.0; 179999 stays 179.999.
    const double d = thousandths / 1000.0;
    return d >= 180.0 ? d - 360.0 : d;
}

WindsAloftStore::WindsAloftStore() = default;

WindsAloftStore::~WindsAloftStore()
{
    // The record being received is not in the list, so it is freed separately from the installed
    // ones.
    discardReceiving();
    clear();
}

void WindsAloftStore::destroy(WindsAloftRecord* record)
{
    if (!record) return;
    delete[] record->east;
    delete[] record->north;
    delete record;
}

bool WindsAloftStore::dropLocked(WindsAloftRecord* record)
{
    // A count of 1 means the caller was the last holder, so the record is to be freed rather than
    // left at zero; a count of 0 is treated the same.
    if (record->refs <= 1) {
        record->refs = 0;
        return true;
    }
    --record->refs;
    return false;
}

void WindsAloftStore::discardReceiving()
{
    destroy(receiving_);
    receiving_ = nullptr;
    state_ = 0;
}

void WindsAloftStore::beginUpdate()
{
    discardReceiving();
    // With nothrow a failed allocation leaves receiving_ null, and feed and commit then ignore the
    // whole update.
    receiving_ = new (std::nothrow) WindsAloftRecord;
    state_ = 0;
    cellCount_ = 0;
    cellIndex_ = 0;
    cellNorth_ = false;
}

void WindsAloftStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Bytes after the last cell, or after a header that discarded the record, are ignored.
        if (!receiving_ || state_ == kComplete) return;
        const std::uint8_t b = bytes[i];
        if (state_ < kHeaderBytes) {
            header_[state_++] = b;
            if (state_ < kHeaderBytes) continue;
            WindsAloftRecord& r = *receiving_;
            r.time = windsBe32(header_);
            r.attribute = header_[4];
            r.level = header_[5];
            r.firstLatitude = static_cast<std::int32_t>(windsBe32(header_ + 6));
            r.firstLongitude = static_cast<std::int32_t>(windsBe32(header_ + 10));
            r.tangentLatitude = static_cast<std::int32_t>(windsBe32(header_ + 14));
            r.orientationLongitude = static_cast<std::int32_t>(windsBe32(header_ + 18));
            r.spacing = windsBe32(header_ + 22);
            r.secondSpacing = windsBe32(header_ + 26);
            r.columns = windsBe16(header_ + 30);
            r.rows = windsBe16(header_ + 32);
            // Widened to 64 bits so that 65535 by 65535 cannot wrap before the kMaxCells check.
            const std::uint64_t cells = static_cast<std::uint64_t>(r.columns) * r.rows;
            // No cells, or more than any real product holds (the sender sizes the grids): the record
            // goes as one whose grids could not be allocated.
            if (cells == 0 || cells > kMaxCells) {
                discardReceiving();
                return;
            }
            r.east = new (std::nothrow) std::int8_t[cells];
            r.north = new (std::nothrow) std::int8_t[cells];
            if (!r.east || !r.north) {
                discardReceiving();
                return;
            }
            cellCount_ = static_cast<std::uint32_t>(cells);
            cellIndex_ = 0;
            cellNorth_ = false;
            state_ = kCells;
        } else {
            // state_ == kCells
            if (!cellNorth_) {
                receiving_->east[cellIndex_] = static_cast<std::int8_t>(b);
                cellNorth_ = true;
            } else {
                receiving_->north[cellIndex_] = static_cast<std::int8_t>(b);
                cellNorth_ = false;
                if (++cellIndex_ == cellCount_) state_ = kComplete;
            }
        }
    }
}

void WindsAloftStore::commit()
{
    // An incomplete or discarded update installs nothing; a partial record stays with the decoder
    // until the next beginUpdate or the destructor discards it.
    if (!receiving_ || state_ != kComplete) return;
    WindsAloftRecord* record = receiving_;
    receiving_ = nullptr;
    state_ = 0;
    WindsAloftRecord* toFree = nullptr;
    {
        std::lock_guard lock(mutex);
        WindsAloftRecord* at = first_;
        while (at && at->level < record->level) at = at->next;
        bool installed = true;
        if (!at) {
            record->previous = last_;
            record->next = nullptr;
            (last_ ? last_->next : first_) = record;
            last_ = record;
            count_.fetch_add(1, std::memory_order_relaxed);
        } else if (at->level > record->level) {
            record->previous = at->previous;
            record->next = at;
            (at->previous ? at->previous->next : first_) = record;
            at->previous = record;
            count_.fetch_add(1, std::memory_order_relaxed);
        } else if (record->time > at->time) {
            record->previous = at->previous;
            record->next = at->next;
            (at->previous ? at->previous->next : first_) = record;
            (at->next ? at->next->previous : last_) = record;
            at->previous = at->next = nullptr;
            if (dropLocked(at)) toFree = at;  // the overlay may still hold it
        } else {
            installed = false;
            toFree = record;
        }
        if (installed && record->time > newestTime_.load(std::memory_order_relaxed))
            newestTime_.store(record->time, std::memory_order_relaxed);
    }
    // destroy ignores null, so nothing happens here when every record is kept.
    destroy(toFree);
}

void WindsAloftStore::clear()
{
    WindsAloftRecord* freeList = nullptr;
    {
        std::lock_guard lock(mutex);
        WindsAloftRecord* r = first_;
        while (r) {
            WindsAloftRecord* next = r->next;
            // Unlinking each record lets one still held by the overlay be freed later by release
            // without touching the list.
            r->previous = r->next = nullptr;
            if (dropLocked(r)) {
                // next is reused to chain the records to free, and they are destroyed after the
                // mutex is released.
                r->next = freeList;
                freeList = r;
            }
            r = next;
        }
        first_ = last_ = nullptr;
        count_.store(0, std::memory_order_relaxed);
    }
    while (freeList) {
        WindsAloftRecord* next = freeList->next;
        destroy(freeList);
        freeList = next;
    }
}

std::size_t WindsAloftStore::selectMissing(const WindsInventoryEntry* entries, std::size_t count,
                                           std::uint8_t** out) const
{
    *out = nullptr;
    if (!entries || count == 0) return 0;
    // n cannot exceed count, since every added level also advances i.
    auto* list = new (std::nothrow) std::uint8_t[count];
    if (!list) return 0;
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex);
        const WindsAloftRecord* r = first_;
        std::size_t i = 0;
        // Merges two ascending sequences, the inventory and the list. Example: list levels 3 and 6
        // with inventory entries (0), (3, not newer), (6, newer) and (9) gives 0, 6 and 9.
        while (i < count) {
            const WindsInventoryEntry& e = entries[i];
            if (!r || e.level < r->level) {
                list[n++] = e.level;
                ++i;
            } else if (e.level == r->level) {
                // r is not advanced on a newer entry, so a following inventory entry of the same
                // level is compared with the same record.
                if (e.time > r->time) {
                    list[n++] = e.level;
                } else {
                    r = r->next;
                }
                ++i;
            } else {
                r = r->next;
            }
        }
    }
    // An empty result frees the list and leaves *out null; otherwise the caller owns the list and
    // frees it with delete[].
    if (n == 0) {
        delete[] list;
        return 0;
    }
    *out = list;
    return n;
}

WindsAloftRecord* WindsAloftStore::findLevel(std::uint8_t level)
{
    std::lock_guard lock(mutex);
    for (WindsAloftRecord* r = first_; r; r = r->next) {
        // Example: with levels 3, 6 and 9 installed, asking for 5 gives the level 6 record and
        // asking for 10 gives null.
        if (r->level >= level) {
            // The extra reference keeps the record alive if commit replaces it or clear empties
            // the list before release.
            ++r->refs;
            return r;
        }
    }
    return nullptr;
}

void WindsAloftStore::release(WindsAloftRecord* record)
{
    if (!record) return;
    bool free = false;
    {
        std::lock_guard lock(mutex);
        free = dropLocked(record);
    }
    if (free) destroy(record);
}

std::size_t WindsAloftStore::levels(std::uint8_t* out, std::size_t maximum) const
{
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const WindsAloftRecord* r = first_; r && n < maximum; r = r->next) out[n++] = r->level;
    return n;
}
