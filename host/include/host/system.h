#pragma once
// System services of the unit, as small stand-ins: the registry, device deactivation, the
// object store's free space, the memory status and the division of memory between storage and
// programs. What they are asked is recorded (host/record.h: <root>/host/host.log and the test
// hook) under the categories "registry", "device", "store" and "memory".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---- Registry ----
//
// One in-memory tree: the unit's local-machine tree. Key paths are names joined by '\'; key and
// value names are found ignoring letter case (ASCII and Latin-1 letters), as on the unit. Subkeys
// enumerate in the order they were made. Values keep a type and their bytes as stored, so a
// value's size can be checked (a 32-bit number must be exactly 4 bytes).
//
// The tree is seeded from a file the first time it is used: the host option registryFile, or
// else <root>/host/registry.ini when present; otherwise it starts empty. Tests seed it with
// registry::loadSeedText or build it with RegistryKey::create.
//
// Seed format (8-bit text, read byte for byte as Latin-1; blank lines and lines starting with
// '#' or ';' are skipped; spaces around names and values are trimmed):
//   [Drivers\Active\01]                  a key (made with its parents); later lines belong to it
//   Key = sz:Drivers\BuiltIn\Serial4     a string value (the rest of the line, as written)
//   Hnd = dword:0x1234                   a 32-bit number (decimal or 0x hex), 4 bytes
//   Blob = hex:01,02,ff                  bytes of the binary type
//   Odd = hex(4):34,12                   bytes with a type number of one's choosing (4: a
//                                        32-bit number here given only 2 bytes)
//   @ = sz:text                          the key's unnamed value
// A file with any bad line loads nothing; the message names the line.

// The unit's value type numbers.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Number32 = 4,
    MultiString = 7,
};

struct RegistryValue {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> bytes;

    // A string value: UTF-16 little-endian units with the closing NUL, as the unit stores it.
    static RegistryValue fromString(std::wstring_view text);
    // A 32-bit number, 4 bytes little-endian.
    static RegistryValue fromNumber32(std::uint32_t number);
    static RegistryValue fromBytes(RegistryType type, std::vector<std::uint8_t> bytes);

    // The text of a String or ExpandString value, up to its first NUL; empty for other types.
    std::optional<std::wstring> text() const;
    // The number of a Number32 value that is exactly 4 bytes long; empty otherwise.
    std::optional<std::uint32_t> number() const;
};

class RegistryKey {
public:
    struct Node;

    // Opens a key of the local-machine tree ("" is the top). Empty when it does not exist.
    static std::optional<RegistryKey> openMachine(std::wstring_view path);
    // Opens a key below this one.
    std::optional<RegistryKey> open(std::wstring_view path) const;
    // The name of subkey number index (0 first); empty once index is past the last subkey.
    std::optional<std::wstring> subkeyName(std::uint32_t index) const;
    // Reads a value ("" is the unnamed value). Empty when there is none.
    std::optional<RegistryValue> value(std::wstring_view name) const;
    // The full path from the top, names as they were made.
    std::wstring path() const;

    // Makes a key (with its parents) when missing and opens it.
    static RegistryKey createMachine(std::wstring_view path);
    RegistryKey create(std::wstring_view path);
    // Sets a value, replacing one of the same name.
    void setValue(std::wstring_view name, RegistryValue value);

private:
    explicit RegistryKey(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    std::shared_ptr<Node> node_;
};

namespace registry {
// Empties the tree; no seed file is read after this.
void clear();
// Drops the tree: the next use seeds it from the seed file again (after a change of options).
void reseed();
// Replaces the tree with the one a seed text describes. Returns "" on success, else a message
// naming the first bad line (the tree is then left as it was).
std::string loadSeedText(std::string_view text);
// The same from a file; a file that cannot be read is an error too.
std::string loadSeedFile(const std::string& path);
}  // namespace registry

// ---- Devices ----

// Deactivates the device driver behind handle: recorded, and it succeeds.
bool deactivateDevice(std::uint32_t handle);

// ---- Object store ----

// Free bytes of the object store: the host option storeFreeBytes when set, else the space
// statvfs reports for the unit root's fs/ folder (the unit root itself when fs/ is missing).
// Empty when it cannot be read.
std::optional<std::uint64_t> storeFreeBytes();

// ---- Memory ----

// Figures of the unit's memory status record, in bytes (load in percent). The unit's fields are
// 32 bits wide, so every figure is clamped to 0xFFFFFFFF. Physical memory and the page file come
// from /proc/meminfo (available memory and swap); the process's virtual space is the 2 GiB a
// program had on the unit, less what this process has resident.
struct MemoryStatus {
    std::uint32_t loadPercent = 0;
    std::uint32_t totalPhysical = 0;
    std::uint32_t availablePhysical = 0;
    std::uint32_t totalPageFile = 0;
    std::uint32_t availablePageFile = 0;
    std::uint32_t totalVirtual = 0;
    std::uint32_t availableVirtual = 0;
};
MemoryStatus memoryStatus();

// The division of the unit's memory between storage (the object store) and programs, in pages.
// The layer holds it: by default 32 MiB in 4096-byte pages, 2048 for storage and 6144 for
// programs. Setting the storage share gives the programs the rest.
struct MemoryDivision {
    std::uint32_t storagePages = 0;
    std::uint32_t programPages = 0;
    std::uint32_t pageSize = 0;
};
MemoryDivision memoryDivision();
// False, with nothing changed, for 0 pages or more than the whole memory less one page.
bool setStoragePages(std::uint32_t pages);
// Back to the default division, or a storage share of the test's choice, 0 included (tests: a
// unit whose system image set none).
void resetMemoryDivision(std::uint32_t storagePages = 2048);

}  // namespace host
