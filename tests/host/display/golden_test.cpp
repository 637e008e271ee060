/*
 * Tests compareWithGolden, which writes a picture as the golden when its update flag is true. When
 * the flag is false it compares against the stored golden, and on a mismatch it writes
 * name.actual.png and name.diff.png into the output folder and leaves the golden unchanged. Each
 * fixture test works in a fresh TempDir whose goldens subfolder does not exist yet. The last test
 * checks a committed golden through the support helper golden::matches.
 */
#include "host/golden.h"
#include "host/png.h"
#include "support/golden.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

class Golden : public ::testing::Test {
protected:
    TempDir dir;
    // A 4 x 3 picture all in one colour, so any changed pixel is easy to find and count.
    host::Image picture{4, 3, 0x204080};
    std::string golden() const { return dir / "goldens/page.png"; }
    std::string out() const { return dir / "out"; }
};

TEST_F(Golden, UpdateWritesTheGoldenAndAnEqualPictureMatches)
{
    // Passing true writes the golden, which creates the goldens folder as needed; the result must
    // report a match.
    const auto w = host::compareWithGolden(picture.view(), golden(), out(), true);
    ASSERT_TRUE(w.match) << w.message;
    const auto r = host::compareWithGolden(picture.view(), golden(), out(), false);
    EXPECT_TRUE(r.match) << r.message;
    // A match leaves no actual picture in the output folder.
    EXPECT_FALSE(std::filesystem::exists(out() + "/page.actual.png"));
}

TEST_F(Golden, MismatchWritesActualAndDifferenceAndLeavesTheGolden)
{
    ASSERT_TRUE(host::compareWithGolden(picture.view(), golden(), out(), true).match);
    host::Image changed = picture;
    // Only the low byte of one pixel changes by one, so exactly one pixel differs.
    changed.at(2, 1) = 0x204081;
    const auto r = host::compareWithGolden(changed.view(), golden(), out(), false);
    EXPECT_FALSE(r.match);
    EXPECT_EQ(r.differingPixels, 1u);
    EXPECT_NE(r.message.find("(2, 1)"), std::string::npos) << r.message;

    std::string error;
    host::Image actual, diff, kept;
    ASSERT_TRUE(host::readPng(out() + "/page.actual.png", actual, error)) << error;
    ASSERT_TRUE(host::readPng(out() + "/page.diff.png", diff, error)) << error;
    ASSERT_TRUE(host::readPng(golden(), kept, error)) << error;
    EXPECT_EQ(actual.pixels, changed.pixels);
    EXPECT_EQ(kept.pixels, picture.pixels);
    // The diff marks differing pixels in pure red.
    EXPECT_EQ(diff.at(2, 1), 0xFF0000u);
    // Equal pixels are dimmed to a quarter per channel: 0x20, 0x40 and 0x80 become 0x08, 0x10 and
    // 0x20.
    EXPECT_EQ(diff.at(0, 0), 0x081020u);  // equal pixels are dimmed
}

TEST_F(Golden, SizeMismatchAndMissingGoldenFail)
{
    ASSERT_TRUE(host::compareWithGolden(picture.view(), golden(), out(), true).match);
    const host::Image wider(5, 3, 0x204080);
    auto r = host::compareWithGolden(wider.view(), golden(), out(), false);
    EXPECT_FALSE(r.match);
    // The wider picture has one more column of 3 rows. Those 3 pixels count as differing, even
    // though the shared area is equal.
    EXPECT_EQ(r.differingPixels, 3u);  // the extra column
    EXPECT_NE(r.message.find("sizes"), std::string::npos) << r.message;
    host::Image diff;
    std::string error;
    ASSERT_TRUE(host::readPng(out() + "/page.diff.png", diff, error));
    // Pixels that lie outside the golden's size are marked magenta in the diff.
    EXPECT_EQ(diff.at(4, 0), 0xFF00FFu);

    r = host::compareWithGolden(picture.view(), dir / "goldens/none.png", out(), false);
    EXPECT_FALSE(r.match);
    // A missing golden fails, and the message names the variable that turns on updating. The
    // actual picture is still written, but no golden is created.
    EXPECT_NE(r.message.find("RZ_UPDATE_GOLDENS"), std::string::npos) << r.message;
    EXPECT_TRUE(std::filesystem::exists(out() + "/none.actual.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "goldens/none.png"));
}

// The committed golden below was reviewed: an 8 x 8 checkerboard of 4-pixel squares, black and
// white, with one red pixel at (1, 6) and a blue one at (6, 1).
TEST(GoldenFiles, ACommittedGoldenMatches)
{
    host::Image p(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p.at(x, y) = ((x / 4) ^ (y / 4)) ? 0xFFFFFF : 0x000000;
    p.at(1, 6) = 0xFF0000;
    p.at(6, 1) = 0x0000FF;
    EXPECT_TRUE(golden::matches(p.view(), "host/display/checker"));
}

}  // namespace
