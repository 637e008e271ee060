#pragma once
// The files open in this process, by host file identity, with what each open does and shares.
// Opens, deletes, moves and the final step of a copy hold the table's lock while they check it.

#include "host/file.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace host::files_detail {

struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileKey&) const = default;
};

class OpenTable {
public:
    static OpenTable& instance();

    std::mutex& mutex() { return mutex_; }

    // The rest are called with the lock held.
    // True when an open asking `access` and sharing `share` agrees with every open of the file.
    bool compatible(FileKey key, Access access, Share share) const;
    std::uint64_t add(FileKey key, Access access, Share share);
    void remove(std::uint64_t id);
    bool isOpen(FileKey key) const;

private:
    struct Entry {
        FileKey key;
        Access access;
        Share share;
    };
    std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace host::files_detail
