#pragma once
// The identifier index of a database container: identifiers to (cell, kind, index).
//
// The packed part comes from the file: groups {u8 kind, u8 length class L, u32 size} of runs
// {P prefix characters, varuint count C, C entries of Q suffix characters, u16 cell, u16 index},
// P = 3 when L = 5 else 2, Q = L - P. L = 3 holds identifiers of 1 to 3 characters padded with NUL
// bytes; 4 and 5 identifiers of exactly that length. Runs and entries are in ascending byte order.
// It is searched in place: groups of another length class and runs of a lower prefix are skipped
// by their sizes; every size is checked in 64-bit arithmetic against the bytes that remain, and a
// group or run that claims more ends the search with nothing found. A group of an unknown length
// class is skipped by its size. In a damaged index nothing after the first group whose runs are
// damaged is searched: the entries a search answers are those the walk over every entry meets.
//
// Records inserted at run time (user airports) are listed in a run-time list searched first.
//
// Thread use: the run-time list is guarded by the index mutex. The packed bytes are read without
// a lock; they change only when an insertion renumbers entries, and insertions are made by the
// nav-database worker before the database is published.

#include "host/mutex.h"

#include <cstdint>
#include <memory>
#include <vector>

class NavRecord;

// A search result; cell 0xFFFFFFFF, kind 255 and index 0xFFFFFFFF when nothing was found.
struct NavIdentMatch {
    std::uint32_t cell = 0xFFFFFFFF;
    std::uint8_t kind = 255;
    std::uint32_t index = 0xFFFFFFFF;

    bool found() const { return cell != 0xFFFFFFFF; }
};

inline constexpr std::uint32_t kNavIdentIndexMaxBytes = 0xA00000;

class NavIdentIndex {
public:
    explicit NavIdentIndex(std::vector<std::uint8_t> unpacked);
    ~NavIdentIndex();
    NavIdentIndex(const NavIdentIndex&) = delete;
    NavIdentIndex& operator=(const NavIdentIndex&) = delete;

    // The n-th match (from 0) of an identifier: run-time entries first in insertion order, then the
    // packed index in the order of its groups and entries.
    NavIdentMatch find(const char* ident, std::uint32_t n) const;
    // The n-th run-time entry with this identifier (case-sensitive; entries without one never
    // match), or none, with n lowered by the number of matches passed.
    NavIdentMatch findAdded(const char* ident, std::uint32_t& n) const;
    // A record has taken `index` in the block of (cell, kind): airports get a run-time entry under
    // their display identifier; every entry (run-time and packed) of that block at or after the
    // index moves up by one.
    void registerRecord(const NavRecord* record, std::uint32_t cell, std::uint32_t kind, std::uint32_t index);

    // Every packed entry in order (tools and tests): the identifier without padding.
    template <class Visit>
    void forEachPacked(Visit&& visit) const;
    // Whether the packed bytes walk to their end without a size running past it.
    bool wellFormed() const;
    // Whether every group has a length class of 3, 4 or 5 (the search skips any other group, and
    // with it every entry it holds).
    bool onlyKnownLengthClasses() const;
    // Whether every entry's identifier is one a search can ask for: in length class 3, one to three
    // characters and NUL bytes after them up to the third; in 4 and 5, exactly that many characters
    // (no NUL). A search pads the sought identifier with NUL bytes, so an entry with anything else
    // in its padding (or a NUL inside) is found by no search, though its characters up to the first
    // NUL read as a sound identifier. Groups of other length classes and a damaged walk are
    // onlyKnownLengthClasses's and wellFormed's to find.
    bool identifiersPadded() const;
    std::uint32_t addedCount() const;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // Walks the groups; calls group(kind, L, P, Q, first, end) for each. False on a damaged header.
    template <class Group>
    bool walkGroups(Group&& group) const;
    // How a walk over one group's runs ended.
    enum class RunWalk { Whole, Damaged, Stopped };
    // Walks the runs of a group's body [at, end) in order: run(prefixAt, entriesAt, count) for each,
    // its count entries of Q + 4 bytes from entriesAt. Damaged at the first run whose prefix, count
    // or entries run past the end (before run sees it); Stopped when run returns false.
    template <class Run>
    static RunWalk walkRuns(const std::uint8_t* b, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                            std::uint64_t end, Run&& run);
    void renumberPacked(std::uint32_t cell, std::uint32_t kind, std::uint32_t index);

    std::vector<std::uint8_t> bytes_;
    // Where the walk over every entry stops: the end of the group whose runs run past it (all the
    // bytes when none does). A search never looks past it, so it answers only entries the walk
    // meets; the structure never changes after construction (renumbering rewrites indices only).
    std::uint64_t searchEnd_ = 0;
    mutable host::Mutex mutex_;
    struct Added {
        std::unique_ptr<char[]> ident;
        std::uint32_t cell;
        std::uint8_t kind;
        std::uint32_t index;
    };
    std::vector<Added> added_;
};

// Whether an index entry's identifier names this record: an airport by its first or second
// identifier, a navaid or a fix by its identifier; a record of another kind carries none to
// compare, and any identifier names it.
bool identNamesRecord(const NavRecord& record, const char* ident);

// Reads a variable-length integer (7 bits a byte, low first, at most 5 bytes) from [at, end);
// false when it does not end inside.
bool readIdentIndexCount(const std::uint8_t* bytes, std::uint64_t& at, std::uint64_t end, std::uint64_t& value);

template <class Group>
bool NavIdentIndex::walkGroups(Group&& group) const
{
    const std::uint8_t* b = bytes_.data();
    const std::uint64_t size = bytes_.size();
    std::uint64_t at = 0;
    while (at < size) {
        if (size - at < 6) return false;
        const std::uint8_t kind = b[at];
        const std::uint8_t length = b[at + 1];
        const std::uint64_t groupSize = static_cast<std::uint64_t>(b[at + 2]) | (static_cast<std::uint64_t>(b[at + 3]) << 8) |
                                        (static_cast<std::uint64_t>(b[at + 4]) << 16) |
                                        (static_cast<std::uint64_t>(b[at + 5]) << 24);
        at += 6;
        if (groupSize > size - at) return false;
        if (length >= 3 && length <= 5) {
            const std::uint32_t p = length == 5 ? 3 : 2;
            if (!group(kind, length, p, length - p, at, at + groupSize)) return false;
        }
        at += groupSize;
    }
    return true;
}

template <class Run>
NavIdentIndex::RunWalk NavIdentIndex::walkRuns(const std::uint8_t* b, std::uint32_t p, std::uint32_t q,
                                               std::uint64_t at, std::uint64_t end, Run&& run)
{
    while (at < end) {
        if (end - at < p) return RunWalk::Damaged;
        const std::uint64_t prefixAt = at;
        at += p;
        std::uint64_t count = 0;
        // count < 2^35 and Q + 4 <= 7: the product cannot overflow.
        if (!readIdentIndexCount(b, at, end, count) || count * (q + 4) > end - at) return RunWalk::Damaged;
        if (!run(prefixAt, at, count)) return RunWalk::Stopped;
        at += count * (q + 4);
    }
    return RunWalk::Whole;
}

template <class Visit>
void NavIdentIndex::forEachPacked(Visit&& visit) const
{
    const std::uint8_t* b = bytes_.data();
    walkGroups([&](std::uint8_t kind, std::uint32_t, std::uint32_t p, std::uint32_t q, std::uint64_t at,
                   std::uint64_t end) {
        return walkRuns(b, p, q, at, end, [&](std::uint64_t prefixAt, std::uint64_t entry, std::uint64_t count) {
                   for (std::uint64_t i = 0; i < count; ++i, entry += q + 4) {
                       char ident[8] = {};
                       for (std::uint32_t k = 0; k < p; ++k) ident[k] = static_cast<char>(b[prefixAt + k]);
                       for (std::uint32_t k = 0; k < q; ++k) ident[p + k] = static_cast<char>(b[entry + k]);
                       const std::uint32_t cell = b[entry + q] | (b[entry + q + 1] << 8);
                       const std::uint32_t index = b[entry + q + 2] | (b[entry + q + 3] << 8);
                       visit(kind, static_cast<const char*>(ident), cell, index);
                   }
                   return true;
               }) == RunWalk::Whole;
    });
}
