/*
 * Tests writePng and readPng. A FrameView whose stride is wider than its width is written without
 * the padding and read back pixel for pixel. The top byte of a 32-bit pixel is dropped. Headers
 * that declare sizes out of range are refused before any pixel data is read. Bad files and bad
 * views fail with a message and leave the target Image as it was.
 */
#include "host/png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

namespace {

TEST(Png, RoundTripKeepsEveryPixelAndDropsPadding)
{
    TempDir dir;
    // 3 x 2 picture in rows of 5 pixels; the padding must not reach the file.
    const host::Pixel32 rows[] = {0x000000, 0xFFFFFF, 0x123456, 0xDEAD, 0xBEEF,   //
                                  0xFF0000, 0x00FF00, 0x0000FF, 0xDEAD, 0xBEEF};
    // The view is pixels, width 3, height 2 and stride 5, counted in pixels per row.
    const host::FrameView view{rows, 3, 2, 5};
    std::string error;
    ASSERT_TRUE(host::writePng(view, dir / "a.png", error)) << error;
    // A successful write leaves no .part file beside the picture.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
    host::Image img;
    ASSERT_TRUE(host::readPng(dir / "a.png", img, error)) << error;
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(img.at(x, y), view.at(x, y)) << x << "," << y;
}

TEST(Png, HighByteOfAPixelIsIgnored)
{
    TempDir dir;
    const host::Pixel32 px[] = {0xFF102030};
    std::string error;
    ASSERT_TRUE(host::writePng({px, 1, 1, 1}, dir / "x.png", error)) << error;
    host::Image img;
    ASSERT_TRUE(host::readPng(dir / "x.png", img, error)) << error;
    // 0xFF102030 reads back as 0x102030: only the three colour bytes are kept.
    EXPECT_EQ(img.at(0, 0), 0x102030u);
}

// A PNG that declares a size and holds no pixel data.
void writeHeaderOnly(const std::string& path, std::uint32_t w, std::uint32_t h)
{
    // Appends a 32-bit value in big-endian order, as PNG stores every length, size and CRC.
    auto be = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string ihdr = "IHDR";
    be(ihdr, w);
    be(ihdr, h);
    // The five IHDR bytes after the size are bit depth 8, colour type 2 (RGB) and zero for
    // compression, filter and interlace.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    // The eight-byte PNG signature starts the file.
    std::string file = "\x89PNG\r\n\x1a\n";
    // 13 is the IHDR data length: two 4-byte sizes plus the 5 bytes above.
    be(file, 13);
    file += ihdr;
    // The chunk CRC covers the type and the data, 4 + 13 = 17 bytes.
    be(file, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), 17)));
    // The IDAT chunk's length is zero, so its CRC covers only its 4-byte type.
    be(file, 0);  // an empty IDAT: the header is read up to here
    file += "IDAT";
    be(file, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)));
    std::ofstream(path, std::ios::binary) << file;
}

TEST(Png, RefusesHugePicturesBeforeReadingThem)
{
    TempDir dir;
    std::string error;
    host::Image img;
    writeHeaderOnly(dir / "wide.png", 20000, 1);
    // A width of 20000 is refused as out of range, and so is 5000 x 5000 (25 million pixels), both
    // from the header alone.
    EXPECT_FALSE(host::readPng(dir / "wide.png", img, error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    writeHeaderOnly(dir / "big.png", 5000, 5000);
    EXPECT_FALSE(host::readPng(dir / "big.png", img, error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    writeHeaderOnly(dir / "small.png", 4, 4);  // sound header, no pixel data
    EXPECT_FALSE(host::readPng(dir / "small.png", img, error));
    // A sound header with no pixel data still fails, and the empty Image stays empty.
    EXPECT_EQ(img.width, 0);
}

TEST(Png, BadInputGivesAMessageAndKeepsTheTarget)
{
    TempDir dir;
    std::string error;
    host::Image img(2, 2, 0x112233);

    // Missing, empty, garbage and truncated files.
    EXPECT_FALSE(host::readPng(dir / "missing.png", img, error));
    EXPECT_NE(error.find("missing.png"), std::string::npos);
    std::ofstream(dir / "empty.png").close();
    EXPECT_FALSE(host::readPng(dir / "empty.png", img, error));
    std::ofstream(dir / "junk.png") << "this is not a picture at all, just words";
    EXPECT_FALSE(host::readPng(dir / "junk.png", img, error));
    const host::Pixel32 px[16] = {};
    ASSERT_TRUE(host::writePng({px, 4, 4, 4}, dir / "good.png", error)) << error;
    const auto size = std::filesystem::file_size(dir / "good.png");
    std::filesystem::copy_file(dir / "good.png", dir / "cut.png");
    // Dropping the last 20 bytes cuts the end off a valid file, so reading must fail part-way.
    std::filesystem::resize_file(dir / "cut.png", size - 20);
    EXPECT_FALSE(host::readPng(dir / "cut.png", img, error));
    // After every failed read above, the 2 x 2 image still holds its first contents.
    EXPECT_EQ(img.width, 2);  // the target is untouched by every failure
    EXPECT_EQ(img.at(1, 1), 0x112233u);

    // Malformed views and a missing folder.
    EXPECT_FALSE(host::writePng({nullptr, 4, 4, 4}, dir / "n.png", error));
    EXPECT_FALSE(host::writePng({px, 4, 4, 3}, dir / "s.png", error));
    EXPECT_FALSE(host::writePng({px, 0, 4, 4}, dir / "z.png", error));
    EXPECT_FALSE(host::writePng({px, 4, 4, 4}, dir / "no/such/folder/p.png", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
