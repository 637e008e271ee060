/*
 * Decides whether a new open of a file can live alongside the opens already recorded for it, and
 * records opens under rising ids. A new open must be allowed by the sharing of every existing
 * open, and its own sharing must allow theirs. Every method but instance() and mutex() expects the
 * caller to hold mutex().
 */
#include "open_table.h"

namespace host::files_detail {
namespace {

bool reads(Access a) { return (static_cast<int>(a) & static_cast<int>(Access::read)) != 0; }
bool writes(Access a) { return (static_cast<int>(a) & static_cast<int>(Access::write)) != 0; }
// Any sharing but none lets others read.
bool sharesRead(Share s) { return s != Share::none; }
// Only readWrite sharing lets others write.
bool sharesWrite(Share s) { return s == Share::readWrite; }

}  // namespace

OpenTable& OpenTable::instance()
{
    static OpenTable table;
    return table;
}

// Example: an existing open with read access and Share::read refuses a new write request at the
// second check.
bool OpenTable::compatible(FileKey key, Access access, Share share) const
{
    for (const auto& [id, e] : entries_) {
        if (e.key != key) continue;
        if (reads(access) && !sharesRead(e.share)) return false;
        if (writes(access) && !sharesWrite(e.share)) return false;
        if (reads(e.access) && !sharesRead(share)) return false;
        if (writes(e.access) && !sharesWrite(share)) return false;
    }
    return true;
}

std::uint64_t OpenTable::add(FileKey key, Access access, Share share)
{
    // Ids start at 1 and are never reused, so removing one open never touches another.
    const auto id = nextId_++;
    entries_.emplace(id, Entry{key, access, share});
    return id;
}

void OpenTable::remove(std::uint64_t id) { entries_.erase(id); }

bool OpenTable::isOpen(FileKey key) const
{
    for (const auto& [id, e] : entries_)
        if (e.key == key) return true;
    return false;
}

}  // namespace host::files_detail
