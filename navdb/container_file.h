#pragma once
// Reading the container file that nav.db, the map databases and states.db share: little-endian
// words, exact reads and seeks, zlib-packed pieces that must unpack to exactly their declared
// size, a cell's block directory and a cell block. NavDatabase and StatesDatabase both read through
// these, so a mend in one reaches the other.

#include "navdb/cell_block_bytes.h"

#include "host/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace container_file {

std::uint32_t le32(const std::uint8_t* p);
// Exactly `size` bytes from the file's position (true at once for 0); false on a short read or a
// closed file.
bool readExact(host::File& file, void* data, std::size_t size);
// To `offset` from the start; false for a negative offset, a closed file or a failed seek.
bool seekTo(host::File& file, std::int64_t offset);
// Unpacks `stored` to exactly `unpacked` bytes, or fails (memory, bad stream, other size).
bool unpackExact(const std::vector<std::uint8_t>& stored, std::vector<std::uint8_t>& out, std::uint32_t unpacked);
// `size` stored bytes from the file's position.
bool readStored(host::File& file, std::vector<std::uint8_t>& stored, std::uint32_t size);

// One entry of a cell's block directory: the block's kind, sizes and where its stored bytes begin.
struct BlockPlace {
    std::uint8_t kind = 0;
    std::int64_t dataOffset = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t unpackedSize = 0;
};
// The directory at `offset`: a count byte, then per block its kind and two sizes (9 bytes) followed
// by its stored bytes. False when a seek or read fails.
bool readCellDirectory(host::File& file, std::int64_t offset, std::vector<BlockPlace>& places);
// A block's stored bytes read, unpacked and indexed into `block`; false (nothing to use) for no
// data offset, a size above `maxBytes`, a failed read, a stream that does not unpack to its size,
// or tables and bodies that do not fit.
bool loadCellBlock(host::File& file, std::int64_t dataOffset, std::uint32_t storedSize, std::uint32_t unpackedSize,
                   std::uint32_t maxBytes, CellBlockBytes& block);

}  // namespace container_file
