/*
 * Reports the store's free bytes: a configured option value wins, else statvfs measures the volume
 * holding the filesystem root. Every call records the figure or the failure, and an empty result
 * means unknown.
 */
#include "host/options.h"
#include "host/record.h"
#include "host/system.h"

#include <sys/statvfs.h>

#include <filesystem>

namespace host {

std::optional<std::uint64_t> storeFreeBytes()
{
    const HostOptions& opts = options();
    std::optional<std::uint64_t> free = opts.storeFreeBytes;
    const char* source = "option";
    if (!free) {
        std::error_code ec;
        std::string path = opts.fsRoot();
        // A root that is not a directory falls back to the unit root.
        if (!std::filesystem::is_directory(path, ec)) path = opts.unitRoot;
        struct statvfs st {};
        // f_bavail times f_frsize gives the bytes available to ordinary users; if statvfs fails,
        // free stays empty.
        if (statvfs(path.c_str(), &st) == 0) free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
        source = "statvfs";
    }
    record("store", free ? "free " + std::to_string(*free) + " bytes (" + source + ")"
                         : std::string("free space cannot be read"));
    return free;
}

}  // namespace host
