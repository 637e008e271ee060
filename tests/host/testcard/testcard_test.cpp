#include "host/draw_context.h"
#include "host/palette.h"
#include "host/picture.h"
#include "support/golden.h"
#include "tools/testcard/test_card.h"

#include <gtest/gtest.h>

namespace {

host::PictureRef drawCard(host::PictureRef picture)
{
    host::DrawContext dc(picture);
    testcard::drawTestCard(dc);
    return picture;
}

// The reviewed card: every pen, brush and font of the drawing table, rotated text, the special
// characters, a keyed 8-bit picture, a pattern brush, both text modes and a clip rectangle.
TEST(TestCard, MatchesTheReviewedPicture)
{
    const auto card = drawCard(host::Picture::makeRgb32(testcard::kWidth, testcard::kHeight));
    EXPECT_TRUE(golden::matches(card->view(), "testcard"));
}

// Every colour of the card is a palette entry, so drawing it into an 8-bit picture (the paletted
// drawing paths: nearest index, keyed and plain copies between 8-bit pictures, 8-bit patterns)
// gives the same picture as the 32-bit one.
TEST(TestCard, EightBitPictureShowsTheSameCard)
{
    const auto rgb = drawCard(host::Picture::makeRgb32(testcard::kWidth, testcard::kHeight));
    for (auto order : {host::RowOrder::BottomUp, host::RowOrder::TopDown}) {
        const auto indexed = drawCard(host::Picture::makeIndexed8(testcard::kWidth, testcard::kHeight, order));
        int differing = 0;
        for (int y = 0; y < testcard::kHeight; ++y)
            for (int x = 0; x < testcard::kWidth; ++x)
                if (indexed->colourAt(x, y) != rgb->colourAt(x, y) && differing++ == 0)
                    ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
        EXPECT_EQ(differing, 0);
    }
}

// The card leaves the context as it found it.
TEST(TestCard, RestoresTheContext)
{
    host::DrawContext dc(host::Picture::makeRgb32(testcard::kWidth, testcard::kHeight));
    const auto pen = host::Pen::solid(2, host::rgb(1, 2, 3));
    const auto brush = host::Brush::solid(host::rgb(4, 5, 6));
    const auto font = host::createFont({L"Times", -13, 0, 400});
    dc.selectPen(pen);
    dc.selectBrush(brush);
    dc.selectFont(font);
    dc.setTextColour(host::rgb(7, 8, 9));
    dc.setBackgroundColour(host::rgb(10, 11, 12));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.setClip({5, 6, 300, 200});
    testcard::drawTestCard(dc);
    EXPECT_EQ(dc.pen(), pen);
    EXPECT_EQ(dc.brush(), brush);
    EXPECT_EQ(dc.font(), font);
    EXPECT_EQ(dc.textColour(), host::rgb(7, 8, 9));
    EXPECT_EQ(dc.backgroundColour(), host::rgb(10, 11, 12));
    EXPECT_EQ(dc.backgroundMode(), host::BackgroundMode::Transparent);
    ASSERT_TRUE(dc.clip().has_value());
    EXPECT_EQ(*dc.clip(), (host::Rect{5, 6, 300, 200}));
}

}  // namespace
