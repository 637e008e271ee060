#pragma once
// Damage to a writer-made nav.db's tables that every size and zlib check lets through: a cell's
// offset moved onto a zero byte of its own directory (the high byte of its first block's stored
// size, which reads as an empty directory), its first block's kind byte changed, or the offset of
// the identifier index zeroed (which reads as a file without one). The file must carry an
// identifier index naming records of that cell.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

enum class NavDbTableDamage { offsetOntoZeroByte, kindByteChanged, identIndexOffsetZeroed };

// The first used cell of the file, damaged; the bytes unchanged when it has none (a failure).
inline std::string damagedNavDbTables(std::string bytes, NavDbTableDamage damage)
{
    // Magic, version, flags, the date fields (10 bytes from version 3 on, else 4), the title and,
    // with flag bit 0, 16 bytes.
    std::uint32_t version = 0, flags = 0;
    std::memcpy(&version, bytes.data() + 8, 4);
    std::memcpy(&flags, bytes.data() + 12, 4);
    const std::size_t titleAt = 16 + (version >= 3 ? 10 : 4);
    const std::size_t offsetsAt = titleAt + 1 + static_cast<std::uint8_t>(bytes[titleAt]) + ((flags & 1) ? 16 : 0);
    if (damage == NavDbTableDamage::identIndexOffsetZeroed) {
        // The word after the 2048 cell offsets.
        std::uint32_t offset = 0;
        std::memcpy(&offset, bytes.data() + offsetsAt + 4 * 2048, 4);
        EXPECT_NE(offset, 0u) << "the file has no identifier index";
        std::memset(bytes.data() + offsetsAt + 4 * 2048, 0, 4);
        return bytes;
    }
    for (std::uint32_t cell = 0; cell < 2048; ++cell) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, bytes.data() + offsetsAt + 4 * cell, 4);
        if (offset == 0) continue;
        if (damage == NavDbTableDamage::kindByteChanged) {
            bytes[offset + 1] = static_cast<char>(bytes[offset + 1] ^ 0x01);
        } else {
            EXPECT_EQ(bytes[offset + 5], '\0') << "the first block's stored size is not small";
            offset += 5;
            std::memcpy(bytes.data() + offsetsAt + 4 * cell, &offset, 4);
        }
        return bytes;
    }
    ADD_FAILURE() << "no used cell";
    return bytes;
}
