// The container reader that nav.db and states.db share: a cell's block directory and a block read,
// unpacked and indexed, each refused when its bytes end early or do not unpack to their size.

#include "navdb/container_file.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

class ContainerFileTest : public UnitRootFixture {
protected:
    // Writes the bytes into the unit root's flash volume, then opens them read-only as the code
    // under test would.
    host::File openFlash(const std::string& name, const std::string& bytes)
    {
        put(name, bytes);
        return host::File::open(L"\\FlashFX Disk\\" + std::wstring(name.begin(), name.end()), host::Access::read,
                                host::Share::read, host::Disposition::openExisting);
    }
};

std::string le32Bytes(std::uint32_t v)
{
    // Little-endian: the low byte comes first.
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A cell directory at offset 4 (after a 4-byte lead) of one block of `kind` holding `unpacked`.
std::string oneBlockFile(const std::vector<std::uint8_t>& unpacked, std::uint8_t kind = 0)
{
    // compressBound is the worst case; the buffer is then cut to the size compress actually wrote.
    uLongf size = compressBound(static_cast<uLong>(unpacked.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, unpacked.data(), static_cast<uLong>(unpacked.size()));
    packed.resize(size);
    std::string out = "LEAD";
    // The directory is a block count byte followed by one 9-byte entry: kind, stored size and
    // unpacked size. The data therefore starts at 4 + 1 + 9 = 14.
    out += static_cast<char>(1);
    out += static_cast<char>(kind);
    out += le32Bytes(static_cast<std::uint32_t>(packed.size()));
    out += le32Bytes(static_cast<std::uint32_t>(unpacked.size()));
    out.append(packed.begin(), packed.end());
    return out;
}

TEST_F(ContainerFileTest, DirectoryAndBlockOfOneRecord)
{
    // One record with the 3-byte body 7, 8, 9, which bodyLength[0] reports as 3.
    const std::vector<std::uint8_t> block = NavDbWriter::blockBytes(1, 0, {{0, 0}}, {}, {{7, 8, 9}});
    const std::string bytes = oneBlockFile(block, 5);
    host::File f = openFlash("one.db", bytes);
    std::vector<container_file::BlockPlace> places;
    ASSERT_TRUE(container_file::readCellDirectory(f, 4, places));
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].kind, 5);
    EXPECT_EQ(places[0].dataOffset, 4 + 1 + 9);
    EXPECT_EQ(places[0].unpackedSize, block.size());
    CellBlockBytes b;
    ASSERT_TRUE(container_file::loadCellBlock(f, places[0].dataOffset, places[0].storedSize, places[0].unpackedSize,
                                              0xA00000, b));
    EXPECT_EQ(b.n, 1u);
    ASSERT_EQ(b.bodyLength.size(), 1u);
    EXPECT_EQ(b.bodyLength[0], 3u);
}

TEST_F(ContainerFileTest, CutOrBadBytesAreRefused)
{
    const std::vector<std::uint8_t> block = NavDbWriter::blockBytes(1, 0, {{0, 0}}, {}, {{7, 8, 9}});
    const std::string good = oneBlockFile(block);
    const std::int64_t data = 4 + 1 + 9;
    const std::uint32_t stored = static_cast<std::uint32_t>(good.size() - data);
    const std::uint32_t unpacked = static_cast<std::uint32_t>(block.size());
    std::vector<container_file::BlockPlace> places;
    CellBlockBytes b;
    {  // the directory's entry cut short
        // Cut at 10 bytes, the entry ends after its kind and the stored size, with the unpacked
        // size missing.
        host::File f = openFlash("cut.db", good.substr(0, 4 + 1 + 5));
        EXPECT_FALSE(container_file::readCellDirectory(f, 4, places));
    }
    {  // the stream cut short, then a check value changed, then a size above the limit
        host::File f = openFlash("short.db", good.substr(0, good.size() - 3));
        EXPECT_FALSE(container_file::loadCellBlock(f, data, stored, unpacked, 0xA00000, b));
        std::string bad = good;
        // The last bytes of a zlib stream hold its Adler-32 check, so flipping one fails the check
        // even though the data inflates.
        bad[bad.size() - 1] = static_cast<char>(bad[bad.size() - 1] ^ 0x5A);
        host::File g = openFlash("bad.db", bad);
        EXPECT_FALSE(container_file::loadCellBlock(g, data, stored, unpacked, 0xA00000, b));
        host::File h = openFlash("good.db", good);
        // A limit one below the real unpacked size is refused.
        EXPECT_FALSE(container_file::loadCellBlock(h, data, stored, unpacked, unpacked - 1, b));
        // Offset 0 points at the lead, which is not a zlib stream.
        EXPECT_FALSE(container_file::loadCellBlock(h, 0, stored, unpacked, 0xA00000, b));
        // Inflating to fewer bytes than declared is refused too.
        EXPECT_FALSE(container_file::loadCellBlock(h, data, stored, unpacked + 1, 0xA00000, b));
        // The same handle still loads with the right values, so the refusals above left it usable.
        EXPECT_TRUE(container_file::loadCellBlock(h, data, stored, unpacked, 0xA00000, b));
    }
}

}  // namespace
