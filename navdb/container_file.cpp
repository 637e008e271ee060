/*
 * Reads a block directory and single zlib-compressed cell blocks from a host::File. The directory
 * is a count byte followed by 9-byte entries (kind, then little-endian stored and unpacked sizes),
 * each followed directly by its stored data. loadCellBlock reads, inflates and indexes one block.
 */
#include "navdb/container_file.h"

#include <zlib.h>

#include <new>

namespace container_file {

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool readExact(host::File& file, void* data, std::size_t size)
{
    // A zero-size read succeeds even on a closed file.
    if (size == 0) return true;
    if (!file.isOpen()) return false;
    const host::IoResult r = file.read(data, size);
    return r.ok && r.bytes == size;
}

bool seekTo(host::File& file, std::int64_t offset)
{
    return offset >= 0 && file.isOpen() && file.seek(offset, host::SeekFrom::start).has_value();
}

bool unpackExact(const std::vector<std::uint8_t>& stored, std::vector<std::uint8_t>& out, std::uint32_t unpacked)
{
    try {
        out.resize(unpacked);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uLongf length = unpacked;
    const int rc = uncompress(out.data(), &length, stored.data(), static_cast<uLong>(stored.size()));
    // Success needs both Z_OK and exactly the promised unpacked size.
    return rc == Z_OK && length == unpacked;
}

bool readStored(host::File& file, std::vector<std::uint8_t>& stored, std::uint32_t size)
{
    try {
        stored.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return readExact(file, stored.data(), size);
}

bool readCellDirectory(host::File& file, std::int64_t offset, std::vector<BlockPlace>& places)
{
    places.clear();
    std::uint8_t count = 0;
    if (!seekTo(file, offset) || !readExact(file, &count, 1)) return false;
    try {
        places.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::int64_t at = offset + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t e[9];
        if (!readExact(file, e, sizeof e)) return false;
        BlockPlace place;
        place.kind = e[0];
        place.storedSize = le32(e + 1);
        place.unpackedSize = le32(e + 5);
        // Data starts right after its entry, and the next entry follows the data. Example:
        // directory at 100, first entry at 101, data at 110, and a stored size of 50 puts the next
        // entry at 160.
        place.dataOffset = at + 9;
        at = place.dataOffset + place.storedSize;
        if (!seekTo(file, at)) return false;
        places.push_back(place);
    }
    return true;
}

bool loadCellBlock(host::File& file, std::int64_t dataOffset, std::uint32_t storedSize, std::uint32_t unpackedSize,
                   std::uint32_t maxBytes, CellBlockBytes& block)
{
    if (dataOffset <= 0 || !file.isOpen()) return false;
    // Both sizes are capped before any buffer is allocated.
    if (storedSize > maxBytes || unpackedSize > maxBytes) return false;
    std::vector<std::uint8_t> packed;
    if (!seekTo(file, dataOffset) || !readStored(file, packed, storedSize)) return false;
    if (!unpackExact(packed, block.bytes, unpackedSize)) return false;
    // A false result here still leaves the inflated bytes in block.bytes.
    return block.indexRecords();
}

}  // namespace container_file
