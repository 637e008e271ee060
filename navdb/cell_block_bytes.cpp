/*
 * Locates the point table, the box table and each record body inside a cell block's unpacked
 * bytes, checking every size before recording it.
 */
#include "navdb/cell_block_bytes.h"

#include <new>

namespace {

std::uint32_t cellBlockLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool CellBlockBytes::indexRecords()
{
    const std::uint64_t size = bytes.size();
    if (size < 8) return false;
    const std::uint64_t records = cellBlockLe32(bytes.data());
    const std::uint64_t boxed = cellBlockLe32(bytes.data() + 4);
    if (boxed > records) return false;
    // 64-bit arithmetic keeps these sums from wrapping. Example with 10 records, 4 boxed: points
    // end at 8 + 8 * 6 = 56 and boxes end at 56 + 16 * 4 = 120.
    const std::uint64_t boxesStart = 8 + 8 * (records - boxed);
    std::uint64_t at = boxesStart + 16 * boxed;
    // Each record takes at least its one-byte length prefix.
    if (at > size || records > size - at) return false;
    try {
        bodyAt.resize(records);
        bodyLength.resize(records);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint64_t i = 0; i < records; ++i) {
        // Length prefix: the variable-length integer, at most 3 bytes.
        std::uint32_t length = 0;
        int used = 0;
        for (;;) {
            if (at >= size || used == 3) return false;
            const std::uint8_t byte = bytes[at++];
            // Seven bits per byte, low bits first, with the top bit marking more bytes. Example:
            // 0x85 0x01 gives 5 | 1 << 7 = 133.
            length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * used);
            ++used;
            if (!(byte & 0x80)) break;
        }
        if (length > size - at) return false;
        bodyAt[i] = static_cast<std::uint32_t>(at);
        bodyLength[i] = length;
        at += length;
    }
    // The counts are set only after every body has been checked.
    n = static_cast<std::uint32_t>(records);
    b = static_cast<std::uint32_t>(boxed);
    boxesAt = static_cast<std::uint32_t>(boxesStart);
    return true;
}
