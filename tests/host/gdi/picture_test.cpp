// Pictures and copies between them.
#include "art_support.h"

#include "host/draw_context.h"
#include "host/palette.h"

#include <gtest/gtest.h>

namespace {

using gdi_test::art;
using host::DrawContext;
using host::Picture;
using host::rgb;

constexpr host::Colour kRed = rgb(255, 0, 0);
constexpr host::Colour kBlue = rgb(0, 0, 255);
constexpr host::Colour kGreen = rgb(0, 255, 0);
constexpr host::Colour kBlack = rgb(0, 0, 0);

TEST(Picture, LayoutOfBothFormats)
{
    // The expected stride rounds a row of 10 one-byte pixels up to 12 bytes, a multiple of four,
    // so 3 rows take 36 bytes. Because the rows are stored bottom-up, screen row 0 is stored row
    // 2, two strides past bits().
    auto p8 = Picture::makeIndexed8(10, 3);  // bottom-up by default
    ASSERT_TRUE(p8);
    EXPECT_EQ(p8->stride(), 12);
    EXPECT_EQ(p8->sizeBytes(), 36u);
    EXPECT_EQ(p8->rowBytes(0), p8->bits() + 2 * 12);  // pixel (0, 0) is in the last stored row
    // With a height of 3 and bottom-up rows, the first stored row is screen row 2. No table of its
    // own was given, so colourAt looks the index up in the system palette.
    p8->bits()[0] = 7;                                 // first stored row = bottom screen row
    EXPECT_EQ(p8->valueAt(0, 2), 7u);
    EXPECT_EQ(p8->colourAt(0, 2), host::systemPalette()[7]);

    // Top-down, screen row 1 starts one stride after bits(): 5 pixels round up to 8 bytes.
    auto top = Picture::makeIndexed8(5, 2, host::RowOrder::TopDown);
    EXPECT_EQ(top->stride(), 8);
    EXPECT_EQ(top->rowBytes(1), top->bits() + 8);

    auto p32 = Picture::makeRgb32(3, 2);
    DrawContext dc(p32);
    dc.plot({2, 1}, rgb(0x11, 0x22, 0x33));
    const host::FrameView v = p32->view();
    EXPECT_EQ(v.width, 3);
    EXPECT_EQ(v.height, 2);
    // at() returns the packed 0xRRGGBB value, so rgb(0x11, 0x22, 0x33) reads back as 0x112233.
    EXPECT_EQ(v.at(2, 1), 0x112233u);
    EXPECT_EQ(v.at(0, 0), 0u);  // a new picture is black
    // Only a 32-bit picture has a packed view; an indexed one gives a null pixel pointer.
    EXPECT_EQ(p8->view().pixels, nullptr);
}

TEST(Picture, RefusesBadSizes)
{
    // Zero width, zero height, a negative side, one past kMaxSide and a height of 1 << 30 must
    // each make both factories return an empty reference.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 5}, {Picture::kMaxSide + 1, 1}, {1, 1 << 30}}) {
        EXPECT_FALSE(Picture::makeRgb32(w, h)) << w << "x" << h;
        EXPECT_FALSE(Picture::makeIndexed8(w, h)) << w << "x" << h;
    }
}

TEST(Picture, OwnColourTableIsUsedForColoursAndMatching)
{
    // Only entries 1 and 2 are set. Plotting rgb(250, 0, 0) is expected to match entry 2 (200, 0,
    // 0) of this table, not an entry of the system palette.
    host::ColourTable table{};
    table[1] = rgb(10, 20, 30);
    table[2] = rgb(200, 0, 0);
    auto p = Picture::makeIndexed8(2, 1, host::RowOrder::TopDown, table);
    EXPECT_FALSE(p->usesSystemPalette());
    DrawContext dc(p);
    dc.plot({0, 0}, rgb(250, 0, 0));
    EXPECT_EQ(p->valueAt(0, 0), 2u);
    EXPECT_EQ(p->colourAt(0, 0), rgb(200, 0, 0));
}

// Four pixels: red, black, blue, black.
host::PictureRef sourceRgb32()
{
    // Both copy sources hold the same four colours, so every format pair is expected to give the
    // same result.
    auto p = Picture::makeRgb32(4, 1);
    DrawContext dc(p);
    dc.plot({0, 0}, kRed);
    dc.plot({2, 0}, kBlue);
    return p;
}

host::PictureRef sourceIndexed8()
{
    auto p = Picture::makeIndexed8(4, 1);
    // Indices come from nearestPaletteIndex, so converting them back gives red and blue.
    p->rowBytes(0)[0] = host::nearestPaletteIndex(kRed);
    p->rowBytes(0)[2] = host::nearestPaletteIndex(kBlue);
    return p;  // pixels 1 and 3 are index 0, black
}

host::PictureRef greenDest(host::PixelFormat format)
{
    // Six pixels wide: a 4-pixel copy to x = 1 leaves one green pixel on each side.
    auto p = format == host::PixelFormat::Rgb32 ? Picture::makeRgb32(6, 1) : Picture::makeIndexed8(6, 1);
    DrawContext(p).fillSolid(p->bounds(), kGreen);
    return p;
}

// expected is the destination written out by art: g green, r red, # black, b blue.
struct CopyCase {
    const char* name;
    host::PixelFormat from;
    host::PixelFormat to;
    bool keyed;
    const char* expected;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class Copies : public testing::TestWithParam<CopyCase> {};

TEST_P(Copies, ConvertAndSkipTheKey)
{
    const CopyCase& c = GetParam();
    auto src = c.from == host::PixelFormat::Rgb32 ? sourceRgb32() : sourceIndexed8();
    auto dst = greenDest(c.to);
    DrawContext dc(dst);
    // A keyed copy skips every source pixel equal to kBlack, so green shows through at destination
    // x = 2 and x = 4.
    if (c.keyed)
        dc.copyKeyedFrom(1, 0, 4, 1, *src, 0, 0, kBlack);
    else
        dc.copyFrom(1, 0, 4, 1, *src, 0, 0);
    EXPECT_EQ(art(*dst), c.expected) << c.name;
}

// The third argument names each instance after its case, such as
// Copies/ConvertAndSkipTheKey/keyed_32_to_8.
INSTANTIATE_TEST_SUITE_P(Gdi, Copies,
                         testing::Values(CopyCase{"32_to_32", host::PixelFormat::Rgb32, host::PixelFormat::Rgb32, false, "gr#b#g"},
                                         CopyCase{"8_to_32", host::PixelFormat::Indexed8, host::PixelFormat::Rgb32, false, "gr#b#g"},
                                         CopyCase{"32_to_8", host::PixelFormat::Rgb32, host::PixelFormat::Indexed8, false, "gr#b#g"},
                                         CopyCase{"8_to_8", host::PixelFormat::Indexed8, host::PixelFormat::Indexed8, false, "gr#b#g"},
                                         CopyCase{"keyed_32_to_32", host::PixelFormat::Rgb32, host::PixelFormat::Rgb32, true, "grgbgg"},
                                         CopyCase{"keyed_8_index_0_to_32", host::PixelFormat::Indexed8, host::PixelFormat::Rgb32, true, "grgbgg"},
                                         CopyCase{"keyed_32_to_8", host::PixelFormat::Rgb32, host::PixelFormat::Indexed8, true, "grgbgg"},
                                         CopyCase{"keyed_8_to_8", host::PixelFormat::Indexed8, host::PixelFormat::Indexed8, true, "grgbgg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Copies, ThirtyTwoToEightMatchesThroughThePalette)
{
    auto src = Picture::makeRgb32(2, 1);
    DrawContext sdc(src);
    sdc.plot({0, 0}, rgb(250, 5, 5));
    sdc.plot({1, 0}, rgb(1, 2, 3));
    auto dst = Picture::makeIndexed8(2, 1);
    // This overload of copyFrom takes the source DrawContext itself. Each pixel is expected to
    // become the nearest palette index of its colour.
    DrawContext(dst).copyFrom(0, 0, 2, 1, sdc, 0, 0);
    EXPECT_EQ(dst->valueAt(0, 0), host::nearestPaletteIndex(rgb(250, 5, 5)));
    EXPECT_EQ(dst->valueAt(1, 0), host::nearestPaletteIndex(rgb(1, 2, 3)));
}

TEST(Copies, AreCutToSourceDestinationAndClip)
{
    auto src = sourceRgb32();
    auto dst = greenDest(host::PixelFormat::Rgb32);
    DrawContext dc(dst);
    // The destination starts at x = -1, so source pixel 0 (red) falls off the left. The requested
    // width of 10 is cut to the 4 source pixels, so only destination x 0 to 2 change.
    dc.copyFrom(-1, 0, 10, 1, *src, 0, 0);  // the first source pixel lands outside; source ends at 4
    EXPECT_EQ(art(*dst), "#b#ggg");

    auto dst2 = greenDest(host::PixelFormat::Rgb32);
    DrawContext dc2(dst2);
    // Destination x 0 and 1 would read source x -2 and -1, so they stay green; destination x 2 to
    // 5 get source x 0 to 3.
    dc2.copyFrom(0, 0, 6, 1, *src, -2, 0);  // source pixels before 0 are not copied
    EXPECT_EQ(art(*dst2), "ggr#b#");

    auto dst3 = greenDest(host::PixelFormat::Rgb32);
    DrawContext dc3(dst3);
    // Only destination x 2 and 3 lie in the clip. Source pixel 2 (blue) is copied, and source
    // pixel 3 is black, so the key skips it.
    dc3.setClip({2, 0, 4, 1});
    dc3.copyKeyedFrom(0, 0, 4, 1, *src, 0, 0, kBlack);
    EXPECT_EQ(art(*dst3), "ggbggg");
}

TEST(Copies, OverlappingCopyWithinOnePicture)
{
    auto p = sourceRgb32();
    DrawContext dc(p);
    // The source and destination overlap, moving right by one. "rr#b" shows that each pixel was
    // read before being overwritten, not a smear of red across the row.
    dc.copyFrom(1, 0, 3, 1, dc, 0, 0);
    EXPECT_EQ(art(*p), "rr#b");
    // Moving left by one, from "rr#b": destination 0 to 2 get source 1 to 3 (r, #, b), and pixel 3
    // keeps its b.
    dc.copyFrom(0, 0, 3, 1, dc, 1, 0);
    EXPECT_EQ(art(*p), "r#bb");
}

}  // namespace
