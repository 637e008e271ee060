/*
 * Searches and maintains the identifier index. The constructor walks every packed entry once to
 * fix searchEnd_. find asks the run-time list first, then scans the packed groups of the fitting
 * length class in byte order. The three checks used by checkWhole each walk the packed bytes
 * again. registerRecord shifts indices after an insertion. loadIdentIndex reads the two sizes,
 * unpacks the zlib stream and builds the index.
 */
#include "navdb/nav_ident_index.h"

#include "navdb/airport_record.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <new>

namespace {

// Little-endian; the caller must make sure four bytes remain.
std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Example: bytes 0x85 0x01 give 5 | (1 << 7) = 133, and at moves on by two. A fifth byte that
// still has its high bit set fails, so a value always stays below 2^35, which walkRuns relies on.
bool readIdentIndexCount(const std::uint8_t* bytes, std::uint64_t& at, std::uint64_t end, std::uint64_t& value)
{
    value = 0;
    for (int used = 0; used < 5; ++used) {
        if (at >= end) return false;
        const std::uint8_t byte = bytes[at++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * used);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool identNamesRecord(const NavRecord& record, const char* ident)
{
    auto same = [&](const char* text) { return text && std::strcmp(text, ident) == 0; };
    if (const auto* airport = dynamic_cast<const AirportRecord*>(&record))
        return same(airport->firstIdent()) || same(airport->secondIdent());
    if (const auto* navaid = dynamic_cast<const NavaidRecord*>(&record)) return same(navaid->ident());
    if (const auto* fix = dynamic_cast<const FixRecord*>(&record)) return same(fix->ident());
    // Records that are not airports, navaids or fixes have no identifier to compare, so they count
    // as named.
    return true;
}

NavIdentIndex::NavIdentIndex(std::vector<std::uint8_t> unpacked) : bytes_(std::move(unpacked))
{
    searchEnd_ = bytes_.size();
    // Stops at the first group whose runs are damaged. searchEnd_ becomes that group's end, so
    // that group is still searched up to its damage and nothing after it is.
    walkGroups([&](std::uint8_t, std::uint32_t, std::uint32_t p, std::uint32_t q, std::uint64_t at, std::uint64_t end) {
        if (walkRuns(bytes_.data(), p, q, at, end, [](std::uint64_t, std::uint64_t, std::uint64_t) { return true; }) ==
            RunWalk::Whole)
            return true;
        searchEnd_ = end;
        return false;
    });
}

NavIdentIndex::~NavIdentIndex() = default;

std::uint32_t NavIdentIndex::addedCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(added_.size());
}

NavIdentMatch NavIdentIndex::findAdded(const char* ident, std::uint32_t& n) const
{
    // n is lowered once for each matching entry passed. find hands on the rest to the packed
    // search.
    if (!ident) return {};
    std::lock_guard lock(mutex_);
    for (const Added& a : added_) {
        if (!a.ident || std::strcmp(a.ident.get(), ident) != 0) continue;
        if (n == 0) return {a.cell, a.kind, a.index};
        --n;
    }
    return {};
}

NavIdentMatch NavIdentIndex::find(const char* ident, std::uint32_t n) const
{
    if (!ident) return {};
    // Example: two run-time entries named "ABC" and n = 3 find nothing here and leave n = 1, so
    // the second packed "ABC" is the answer.
    NavIdentMatch match = findAdded(ident, n);
    if (match.found()) return match;
    const std::size_t s = std::strlen(ident);
    // No length class holds an empty identifier or one longer than five characters.
    if (s == 0 || s > 5) return {};
    const std::uint8_t* b = bytes_.data();
    bool done = false;
    walkGroups([&](std::uint8_t kind, std::uint32_t length, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                   std::uint64_t end) {
        if (end > searchEnd_) return false;
        // Class 3 takes identifiers of 1 to 3 characters; classes 4 and 5 take only their exact
        // length. For example, "KX" is looked for only in class-3 groups.
        if (length == 3 ? s > 3 : s != length) return true;
        // The key is padded with NUL bytes, so "KX" compares as K, X, NUL against a class-3 entry
        // (P = 2, Q = 1).
        char key[5] = {};
        std::memcpy(key, ident, s);
        // A run or an entry past the sought identifier ends this group's search (they are in order).
        const RunWalk walk = walkRuns(b, p, q, at, end, [&](std::uint64_t prefixAt, std::uint64_t entry, std::uint64_t count) {
            const int prefix = std::memcmp(b + prefixAt, key, p);
            // Runs are in ascending order. A lower prefix is skipped, and a higher one stops this
            // group only; later groups of other kinds are still searched.
            if (prefix < 0) return true;
            if (prefix > 0) return false;
            for (std::uint64_t i = 0; i < count; ++i, entry += q + 4) {
                const int suffix = std::memcmp(b + entry, key + p, q);
                if (suffix < 0) continue;
                if (suffix > 0) return false;
                if (n == 0) {
                    // After the Q suffix bytes, each entry holds its cell and then its index, both
                    // as little-endian 16-bit values.
                    match = {static_cast<std::uint32_t>(b[entry + q] | (b[entry + q + 1] << 8)), kind,
                             static_cast<std::uint32_t>(b[entry + q + 2] | (b[entry + q + 3] << 8))};
                    done = true;
                    return false;
                }
                --n;
            }
            return true;
        });
        // A damaged group or a found match ends the walk over all groups. A Stopped walk goes on
        // to the next group.
        return walk != RunWalk::Damaged && !done;
    });
    return done ? match : NavIdentMatch{};
}

bool NavIdentIndex::wellFormed() const
{
    bool sound = true;
    const bool walked = walkGroups([&](std::uint8_t, std::uint32_t, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                                       std::uint64_t end) {
        if (walkRuns(bytes_.data(), p, q, at, end, [](std::uint64_t, std::uint64_t, std::uint64_t) { return true; }) ==
            RunWalk::Whole)
            return true;
        // False both for a group header that runs past the end (walked) and for damaged runs
        // inside a group (sound).
        return sound = false;
    });
    return walked && sound;
}

bool NavIdentIndex::onlyKnownLengthClasses() const
{
    // The group headers, walked as walkGroups does (a damaged walk is wellFormed's to find).
    const std::uint8_t* b = bytes_.data();
    const std::uint64_t size = bytes_.size();
    // Trailing bytes too short for a header are not looked at here; they are left for wellFormed.
    for (std::uint64_t at = 0; size - at >= 6;) {
        if (b[at + 1] < 3 || b[at + 1] > 5) return false;
        at += 6 + static_cast<std::uint64_t>(le32(b + at + 2));
        if (at > size) break;
    }
    return true;
}

bool NavIdentIndex::identifiersPadded() const
{
    const std::uint8_t* b = bytes_.data();
    bool padded = true;
    // An identifier of length class L: its characters, then (L = 3 only) NUL bytes to the end.
    auto sound = [](const std::uint8_t* ident, std::uint32_t length) {
        std::uint32_t characters = 0;
        while (characters < length && ident[characters] != 0) ++characters;
        for (std::uint32_t k = characters; k < length; ++k)
            if (ident[k] != 0) return false;
        return length == 3 ? characters >= 1 : characters == length;
    };
    walkGroups([&](std::uint8_t, std::uint32_t length, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                   std::uint64_t end) {
        return walkRuns(b, p, q, at, end, [&](std::uint64_t prefixAt, std::uint64_t entry, std::uint64_t count) {
                   for (std::uint64_t i = 0; i < count; ++i, entry += q + 4) {
                       std::uint8_t ident[5];
                       std::memcpy(ident, b + prefixAt, p);
                       std::memcpy(ident + p, b + entry, q);
                       // Returning false stops the runs with Stopped, so walkGroups ends at the
                       // first bad entry.
                       if (!sound(ident, length)) return padded = false;
                   }
                   return true;
               }) == RunWalk::Whole;
    });
    return padded;
}

void NavIdentIndex::renumberPacked(std::uint32_t cell, std::uint32_t kind, std::uint32_t index)
{
    std::uint8_t* b = bytes_.data();
    walkGroups([&](std::uint8_t groupKind, std::uint32_t, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                   std::uint64_t end) {
        // Only groups of the inserted record's kind can name entries of its block.
        if (groupKind != kind) return true;
        return walkRuns(b, p, q, at, end, [&](std::uint64_t, std::uint64_t entry, std::uint64_t count) {
                   for (std::uint64_t i = 0; i < count; ++i, entry += q + 4) {
                       std::uint8_t* e = b + entry + q;
                       const std::uint32_t entryCell = e[0] | (e[1] << 8);
                       const std::uint32_t entryIndex = e[2] | (e[3] << 8);
                       // Entries at or after the insertion point move up by one. Example:
                       // inserting at 4 turns entry 4 into 5 and leaves 3 alone.
                       if (entryCell != cell || entryIndex < index) continue;
                       const std::uint32_t raised = entryIndex + 1;
                       // The raised index is written back in place as 16 bits, low byte first.
                       e[2] = static_cast<std::uint8_t>(raised);
                       e[3] = static_cast<std::uint8_t>(raised >> 8);
                   }
                   return true;
               }) == RunWalk::Whole;
    });
}

void NavIdentIndex::registerRecord(const NavRecord* record, std::uint32_t cell, std::uint32_t kind, std::uint32_t index)
{
    if (kind == static_cast<std::uint32_t>(NavRecordKind::Airport)) {
        // The copy is made before the lock is taken. It stays null when there is no display
        // identifier or the allocation fails, and findAdded skips such an entry.
        std::unique_ptr<char[]> copy;
        const auto* airport = dynamic_cast<const AirportRecord*>(record);
        if (const char* ident = airport ? airport->displayIdent() : nullptr) {
            const std::size_t length = std::strlen(ident);
            copy.reset(new (std::nothrow) char[length + 1]);
            if (copy) std::memcpy(copy.get(), ident, length + 1);
        }
        std::lock_guard lock(mutex_);
        // This renumbering comes before the push, so the new entry keeps the index it was given.
        for (Added& a : added_)
            if (a.cell == cell && a.kind == kind && a.index >= index) ++a.index;
        try {
            added_.push_back({std::move(copy), cell, static_cast<std::uint8_t>(kind), index});
        } catch (const std::bad_alloc&) {
            // Not findable by identifier; the renumbering above still holds.
        }
    }
    // Packed entries are renumbered for every kind, not just airports.
    renumberPacked(cell, kind, index);
}

bool NavDatabase::loadIdentIndex(host::File& file, std::int64_t offset)
{
    if (offset < 0 || !file.isOpen() || !file.seek(offset, host::SeekFrom::start).has_value()) return false;
    std::uint8_t sizes[8];
    host::IoResult r = file.read(sizes, sizeof sizes);
    if (!r.ok || r.bytes != sizeof sizes) return false;
    const std::uint32_t stored = le32(sizes);
    const std::uint32_t unpacked = le32(sizes + 4);
    // Both sizes are checked against the limit before any buffer is allocated.
    if (stored > kNavIdentIndexMaxBytes || unpacked > kNavIdentIndexMaxBytes) return false;
    std::vector<std::uint8_t> packed, bytes;
    try {
        packed.resize(stored);
        bytes.resize(unpacked);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A stored size of 0 reads nothing; uncompress then fails on the empty input.
    if (stored) {
        r = file.read(packed.data(), stored);
        if (!r.ok || r.bytes != stored) return false;
    }
    uLongf length = unpacked;
    // An empty index still carries its zlib stream; an output buffer of 0 bytes is allowed.
    std::uint8_t none = 0;
    // With an unpacked size of 0, bytes.data() may be null, so a one-byte local buffer is passed
    // instead.
    const int rc = uncompress(unpacked ? bytes.data() : &none, &length, packed.data(), static_cast<uLong>(stored));
    // A stream that unpacks to fewer bytes than stated is rejected, not just one that fails.
    if (rc != Z_OK || length != unpacked) return false;
    std::unique_ptr<NavIdentIndex> index(new (std::nothrow) NavIdentIndex(std::move(bytes)));
    if (!index) return false;
    // Any index already held is replaced only after everything has succeeded.
    identIndex_ = std::move(index);
    return true;
}
