#pragma once
// Reading a whole upgrade file (AHRS and servo software) into memory, and its little-endian words.

#include "host/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The file's bytes from its start. False when it cannot be positioned, is empty or larger than
// maxBytes, memory runs out, or a read fails; a file that ends early gives what it holds.
bool readUpgradeFileBytes(host::File& file, std::size_t maxBytes, std::vector<std::uint8_t>& out);

inline std::uint32_t loadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
