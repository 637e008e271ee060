#pragma once
// Resolution of unit paths to host paths (shared by the files module's sources).

#include "host/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::files_detail {

struct ResolvedPath {
    std::string host;       // the full host path
    std::string parent;     // host path of the folder holding the last component
    std::string leaf;       // the last component: as stored when it exists, else as the caller wrote it
    std::string callerLeaf; // the last component as the caller wrote it (Latin-1)
    bool exists = false;    // the whole path exists
    bool parentExists = false;
    bool isRoot = false;        // "\" itself
    bool isVolumeFolder = false;  // "\FlashFX Disk" and the like
    bool movedVolumeFolder = false;  // ... standing elsewhere by host option
    Volume volume = Volume::store;

    // The error for a path that does not exist: file or path not found.
    std::uint32_t missingError() const { return parentExists ? err::fileNotFound : err::pathNotFound; }
};

// Resolves a unit path; sets lastError and returns empty on a bad path. With wildcardLeaf, "*" and
// "?" are allowed in the last component, which is then left unresolved when it holds one.
std::optional<ResolvedPath> resolve(std::wstring_view unitPath, bool wildcardLeaf = false);

// Latin-1 bytes to wide characters, one for one.
std::wstring widen(std::string_view bytes);

// Letter case folding of one Latin-1 byte (to lower case).
unsigned char foldByte(unsigned char c);
bool equalIgnoringCase(std::string_view a, std::string_view b);
std::string folded(std::string_view s);

// A platform error code for an errno value.
std::uint32_t errorFromErrno(int e);

// True for the names of this layer's own temporary files (never listed or matched).
bool isTemporaryName(std::string_view name);
std::string temporaryName();

// The write budget of a volume (the test hook): takes up to `want` bytes, returns how many may be
// written; giveBack returns what was not used.
std::size_t takeBudget(Volume v, std::size_t want);
void giveBack(Volume v, std::size_t unused);

// Writes size bytes to fd within the volume's budget; *written gets what went out. Returns an error
// code: the write's own, or diskFull when the budget or the disk cut it short.
std::uint32_t writeWithinBudget(int fd, Volume v, const char* data, std::size_t size, std::size_t* written);

}  // namespace host::files_detail

namespace host::files_detail {
// Fills a FileInfo from the host file system (following links); false with lastError set when the
// entry cannot be read.
bool statInfo(const std::string& hostPath, std::wstring name, FileInfo& out);
}  // namespace host::files_detail
