/*
 * Tests BinaryReader in two roles: reading a file through a buffer that grows, and acting as an
 * in-memory block created by readBlock from a length-prefixed run of bytes. It also checks how
 * block lengths are checked and how a block holding a size word and a zlib stream is inflated.
 * UnitRoot gives each test its own unit root containing a "FlashFX Disk" folder and points the
 * host options at it. That lets host::File open "\FlashFX Disk\data.bin" inside that root. The
 * helpers build the byte layouts, and each case overwrites data.bin before opening it again.
 */
#include "base/persist/binary_reader.h"
#include "host/files.h"
#include "host/options.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies the value in host byte order; the expectations read it back as little-endian.
std::vector<std::uint8_t> le32(std::int32_t v)
{
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

struct UnitRoot {
    fs::path root;
    UnitRoot()
    {
        // Test name plus process id keeps roots of separate tests and runs apart.
        root = fs::temp_directory_path() /
               ("rz-br-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // Clears anything a crashed earlier run left behind.
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "host");
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
    }
    ~UnitRoot() { fs::remove_all(root); }
    void write(const std::vector<std::uint8_t>& bytes)
    {
        // The stream truncates on open, so every call replaces the whole file.
        std::ofstream(root / "fs" / "FlashFX Disk" / "data.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    host::File open()
    {
        return host::File::open(L"\\FlashFX Disk\\data.bin", host::Access::read, host::Share::read,
                                host::Disposition::openExisting);
    }
};

// Builds a 4-byte size word followed by a zlib stream. The size word is taken as given, so cases
// can make it disagree with the real data length.
std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& data, std::int32_t sizeWord)
{
    // compressBound is the worst-case size; the vector is cut down to the length compress reports.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(len);
    EXPECT_EQ(compress(out.data(), &len, data.data(), static_cast<uLong>(data.size())), Z_OK);
    out.resize(len);
    const std::vector<std::uint8_t> size = le32(sizeWord);
    std::vector<std::uint8_t> block(size.size() + out.size());
    std::copy(size.begin(), size.end(), block.begin());
    std::copy(out.begin(), out.end(), block.begin() + static_cast<std::ptrdiff_t>(size.size()));
    return block;
}

TEST(BinaryReader, FileReaderGrowsAndReadsNestedBlocks)
{
    UnitRoot unit;
    // Layout: int32 (4 bytes), uint16 (2), a block length of 4000 (4), then 4000 bytes of payload,
    // 4010 bytes in all.
    std::vector<std::uint8_t> bytes = le32(0x01020304);
    bytes.push_back(0x34);
    bytes.push_back(0x12);
    const auto big = std::vector<std::uint8_t>(4000, 0xAB);
    auto len = le32(4000);
    bytes.insert(bytes.end(), len.begin(), len.end());
    bytes.insert(bytes.end(), big.begin(), big.end());
    unit.write(bytes);
    host::File f = unit.open();
    ASSERT_TRUE(f);
    BinaryReader r(&f, 1024);
    std::int32_t v = 0;
    std::uint16_t s = 0;
    ASSERT_TRUE(r.readInt32(&v));
    EXPECT_EQ(v, 0x01020304);
    ASSERT_TRUE(r.readUInt16(&s));
    EXPECT_EQ(s, 0x1234);
    // Nothing unread is buffered after six bytes, so the reader fetched only what these reads
    // asked for.
    EXPECT_EQ(r.position(), 6);
    EXPECT_EQ(r.available(), 0u);
    std::unique_ptr<BinaryReader> block;
    ASSERT_TRUE(r.readBlock(block));
    EXPECT_EQ(r.capacity(), 4096u);  // 1024 -> 2048 -> 4096 before asking the file
    ASSERT_TRUE(block);
    EXPECT_EQ(block->available(), 4000u);
    std::vector<std::uint8_t> got(4000);
    ASSERT_TRUE(block->readBytes(got.data(), got.size()));
    EXPECT_EQ(got, big);
    std::uint8_t one;
    EXPECT_FALSE(block->readBytes(&one, 1));
    EXPECT_FALSE(r.readBytes(&one, 1)) << "end of file";

    ASSERT_TRUE(r.seek(4));
    EXPECT_EQ(r.position(), 4);
    ASSERT_TRUE(r.readUInt16(&s));
    EXPECT_EQ(s, 0x1234);
}

TEST(BinaryReader, BlockLengthsOutOfRange)
{
    UnitRoot unit;
    struct Case {
        std::int32_t length;
        std::size_t extra;  // bytes present after the length
        bool ok;
    };
    // Zero makes an empty block. Negative lengths and a length of 0x1000000 are refused, as is a
    // length longer than the bytes that follow it.
    const Case cases[] = {
        {0, 0, true}, {-1, 0, false}, {0x1000000, 0, false}, {10, 4, false} /* claims more than is there */,
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = le32(c.length);
        bytes.resize(bytes.size() + c.extra, 7);
        unit.write(bytes);
        host::File f = unit.open();
        BinaryReader r(&f, 64);
        // Starts out non-null, so the check below shows that a refused length resets it to null.
        auto out = std::make_unique<BinaryReader>(1);
        EXPECT_EQ(r.readBlock(out), c.ok) << c.length;
        EXPECT_EQ(out != nullptr, c.ok) << c.length;
        if (c.ok) {
            EXPECT_EQ(out->available(), 0u);
            std::uint8_t b;
            EXPECT_FALSE(out->readBytes(&b, 1));
        }
    }
    // A truncated length leaves out as it was.
    unit.write({1, 2});
    host::File f = unit.open();
    BinaryReader r(&f, 64);
    auto out = std::make_unique<BinaryReader>(1);
    BinaryReader* before = out.get();
    EXPECT_FALSE(r.readBlock(out));
    EXPECT_EQ(out.get(), before);
}

TEST(BinaryReader, MemoryReaderInflates)
{
    UnitRoot unit;
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    struct Case {
        std::vector<std::uint8_t> block;
        int status;
    };
    auto corrupt = compressed(data, 300);
    // Offsets 10 and 11 fall past the size word and the zlib header, inside the compressed data.
    corrupt[10] ^= 0xFF;
    corrupt[11] ^= 0xFF;
    const Case cases[] = {
        {compressed(data, 300), BinaryReader::kOk},
        {compressed(data, 400), BinaryReader::kBadData},  // inflates short of its size word
        {compressed(data, 200), BinaryReader::kBadData},  // does not fit its size word
        {compressed(data, -5), BinaryReader::kBadData},
        {compressed(data, 0x1000000), BinaryReader::kBadData},
        {corrupt, BinaryReader::kBadData},
        {{1, 2}, BinaryReader::kBadData},  // not even a size word
    };
    for (const Case& c : cases) {
        // Each case is wrapped in an outer length, so readBlock yields a memory reader whose bytes
        // are exactly c.block.
        std::vector<std::uint8_t> file = le32(static_cast<std::int32_t>(c.block.size()));
        file.insert(file.end(), c.block.begin(), c.block.end());
        unit.write(file);
        host::File f = unit.open();
        BinaryReader r(&f, 16);
        std::unique_ptr<BinaryReader> block;
        // readBlock succeeds even for the two-byte case; only inflate judges the contents.
        ASSERT_TRUE(r.readBlock(block));
        EXPECT_EQ(block->inflate(), c.status);
        if (c.status == BinaryReader::kOk) {
            EXPECT_EQ(block->available(), 300u);
            EXPECT_EQ(block->position(), 0);
            std::vector<std::uint8_t> got(300);
            ASSERT_TRUE(block->readBytes(got.data(), got.size()));
            EXPECT_EQ(got, data);
        } else {
            // The compressed bytes stay readable.
            EXPECT_EQ(block->available(), c.block.size());
            std::vector<std::uint8_t> got(c.block.size());
            ASSERT_TRUE(block->readBytes(got.data(), got.size()));
            EXPECT_EQ(got, c.block);
        }
    }
    BinaryReader memory(8);
    EXPECT_FALSE(memory.seek(0));
}

// A block read past its end stays as it was: a block whose reading has begun is not at its size
// word, and inflating it is refused even after a read that failed for want of bytes.
TEST(BinaryReader, ABlockReadPastItsEndIsNotInflatedFromThere)
{
    UnitRoot unit;
    std::vector<std::uint8_t> data(40, 0x33);
    const std::vector<std::uint8_t> inner = compressed(data, 40);
    // The outer block begins with a nested length it cannot satisfy. The failed nested read still
    // consumes those 4 bytes, which leaves the reader at position 4.
    std::vector<std::uint8_t> outer = le32(0x7000);  // a length the block does not hold
    outer.insert(outer.end(), inner.begin(), inner.end());
    std::vector<std::uint8_t> file = le32(static_cast<std::int32_t>(outer.size()));
    file.reserve(file.size() + outer.size());
    file.insert(file.end(), outer.begin(), outer.end());
    unit.write(file);
    host::File f = unit.open();
    BinaryReader r(&f, 16);
    std::unique_ptr<BinaryReader> block, nested;
    ASSERT_TRUE(r.readBlock(block));
    EXPECT_FALSE(block->readBlock(nested));
    EXPECT_EQ(block->position(), 4);
    EXPECT_EQ(block->available(), inner.size());
    EXPECT_EQ(block->inflate(), BinaryReader::kBadData);
    std::vector<std::uint8_t> got(inner.size());
    ASSERT_TRUE(block->readBytes(got.data(), got.size()));
    EXPECT_EQ(got, inner);
}

// A file reader's buffer holds whatever its reads left there, not a block: a read that failed
// for want of bytes can leave a size word and a stream at its start, which must not replace the
// file's bytes.
TEST(BinaryReader, AFileReaderDoesNotInflate)
{
    UnitRoot unit;
    std::vector<std::uint8_t> data(50, 0x5A);
    unit.write(compressed(data, 50));
    host::File f = unit.open();
    BinaryReader r(&f, 16);
    std::vector<std::uint8_t> tooMany(1000);
    EXPECT_FALSE(r.readBytes(tooMany.data(), tooMany.size()));  // buffers the whole file
    const std::size_t available = r.available();
    // The refusal leaves the buffered bytes and the position unchanged.
    EXPECT_EQ(r.inflate(), BinaryReader::kBadData);
    EXPECT_EQ(r.available(), available);
    EXPECT_EQ(r.position(), 0);
    std::int32_t sizeWord = 0;
    ASSERT_TRUE(r.readInt32(&sizeWord));
    EXPECT_EQ(sizeWord, 50) << "still the file's own bytes";
}

}  // namespace
