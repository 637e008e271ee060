#include "host/png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(Png, RoundTripKeepsEveryPixelAndDropsPadding)
{
    TempDir dir;
    // 3 x 2 picture in rows of 5 pixels; the padding must not reach the file.
    const host::Pixel32 rows[] = {0x000000, 0xFFFFFF, 0x123456, 0xDEAD, 0xBEEF,   //
                                  0xFF0000, 0x00FF00, 0x0000FF, 0xDEAD, 0xBEEF};
    const host::FrameView view{rows, 3, 2, 5};
    std::string error;
    ASSERT_TRUE(host::writePng(view, dir / "a.png", error)) << error;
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
    EXPECT_EQ(img.at(0, 0), 0x102030u);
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
    std::filesystem::resize_file(dir / "cut.png", size - 20);
    EXPECT_FALSE(host::readPng(dir / "cut.png", img, error));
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
