#include "host/font.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Font, StockFontDrawsAndMeasures)
{
    const FontRef font = stockFont();
    ASSERT_TRUE(font);
    const FontMetrics m = font->metrics();
    EXPECT_EQ(m.height, m.ascent + m.descent);
    int pixels = 0;
    font->render(L"W", 0, 0, [&](int, int, int length) { pixels += length; });
    EXPECT_GT(pixels, 0);
    EXPECT_GT(font->extent(L"W").cx, 0);
}

}  // namespace
}  // namespace host
