// The drawing context's state: defaults, selection, recording.
#include "host/draw_context.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using host::Brush;
using host::DrawContext;
using host::Pen;
using host::Picture;
using host::Point;
using host::rgb;

TEST(DrawContext, Defaults)
{
    DrawContext dc;
    EXPECT_EQ(dc.pen(), Pen::blackPen());
    EXPECT_EQ(dc.brush(), Brush::whiteBrush());
    EXPECT_EQ(dc.font(), host::stockFont());
    EXPECT_EQ(dc.textColour(), rgb(0, 0, 0));
    EXPECT_EQ(dc.backgroundColour(), rgb(255, 255, 255));
    EXPECT_EQ(dc.backgroundMode(), host::BackgroundMode::Opaque);
    EXPECT_FALSE(dc.clip());
    EXPECT_EQ(dc.position(), (Point{0, 0}));
    ASSERT_TRUE(dc.picture());
    EXPECT_EQ(dc.picture()->width(), 1);
    // A rectangle reaching outside the 1 x 1 picture has to be clipped to it.
    dc.drawRectangle({-5, -5, 5, 5});  // draws into its own 1 x 1 picture without harm
}

TEST(DrawContext, SelectReturnsTheDisplacedObjectAndIgnoresNull)
{
    auto pic = Picture::makeRgb32(4, 4);
    DrawContext dc;
    const host::PictureRef own = dc.picture();
    // Each select returns the object it displaced; a null select returns null and leaves the
    // current selection, as the getter lines show.
    EXPECT_EQ(dc.selectPicture(pic), own);
    EXPECT_EQ(dc.selectPicture(nullptr), nullptr);
    EXPECT_EQ(dc.picture(), pic);

    const host::PenRef red = Pen::solid(2, rgb(255, 0, 0));
    EXPECT_EQ(dc.selectPen(red), Pen::blackPen());
    EXPECT_EQ(dc.selectPen(nullptr), nullptr);
    EXPECT_EQ(dc.pen(), red);

    EXPECT_EQ(dc.selectBrush(Brush::hollowBrush()), Brush::whiteBrush());
    EXPECT_EQ(dc.selectBrush(nullptr), nullptr);
    EXPECT_EQ(dc.brush(), Brush::hollowBrush());

    const host::FontRef big = host::createFont({L"Tahoma", -20, 0, 700, 0});
    EXPECT_EQ(dc.selectFont(big), host::stockFont());
    EXPECT_EQ(dc.selectFont(nullptr), nullptr);  // a null table entry keeps the font
    EXPECT_EQ(dc.font(), big);
    dc.drawTextAt(0, 0, L"still draws");

    EXPECT_EQ(dc.setTextColour(rgb(1, 2, 3)), rgb(0, 0, 0));
    EXPECT_EQ(dc.setBackgroundColour(rgb(4, 5, 6)), rgb(255, 255, 255));
    EXPECT_EQ(dc.setBackgroundMode(host::BackgroundMode::Transparent), host::BackgroundMode::Opaque);
    // setPosition returns the old position, and drawLineTo moves the position to its end point, so
    // the next line continues from (7, 9).
    EXPECT_EQ(dc.setPosition({3, 4}), (Point{0, 0}));
    dc.drawLineTo({7, 9});
    EXPECT_EQ(dc.position(), (Point{7, 9}));
}

TEST(DrawContext, CompatiblePicturesTakeTheSelectedFormat)
{
    DrawContext dc;
    // A fresh context's own picture is Rgb32; after an Indexed8 top-down picture is selected,
    // compatible pictures copy both its format and its row order, and a zero width yields null.
    EXPECT_EQ(dc.makeCompatiblePicture(400, 240)->format(), host::PixelFormat::Rgb32);
    dc.selectPicture(Picture::makeIndexed8(4, 4, host::RowOrder::TopDown));
    auto p = dc.makeCompatiblePicture(8, 2);
    EXPECT_EQ(p->format(), host::PixelFormat::Indexed8);
    EXPECT_EQ(p->rowOrder(), host::RowOrder::TopDown);
    EXPECT_FALSE(dc.makeCompatiblePicture(0, 2));
}

TEST(DrawContext, AbsurdCoordinatesAndWidthsAreHarmless)
{
    auto pic = Picture::makeRgb32(8, 8);
    DrawContext dc(pic);
    // These extremes make differences such as right minus left overflow int; the test passes as
    // long as no call crashes or writes outside the 8 x 8 picture.
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    dc.selectPen(Pen::solid(kMax, rgb(255, 0, 0)));
    dc.drawEllipse({kMin, kMin, kMax, kMax});
    dc.drawRectangle({kMin, kMin, kMax, kMax});
    dc.setPosition({kMin, kMin});
    dc.drawLineTo({kMax, kMax});
    const Point far[] = {{kMin, 0}, {kMax, 3}, {0, kMax}};
    dc.drawPolygon(far);
    dc.selectPen(Pen::blackPen());
    dc.drawEllipse({kMin, kMin, kMax, kMax});
    dc.setPosition({kMin, kMax});
    dc.drawLineTo({kMax, kMin});
    // The context copies from itself, with both the offsets and the sizes at the limits.
    dc.copyFrom(kMax, kMax, kMax, kMax, dc, kMin, kMin);
    dc.copyFrom(kMin, kMin, kMax, kMax, dc, kMax, kMax);
    host::Rect r{kMin, kMin, kMax, kMax};
    dc.drawTextInRect(L"far\nout", r, host::dt::kCenter | host::dt::kWordBreak);
    dc.drawTextAt(kMax, kMin, L"x");
    SUCCEED();
}

TEST(DrawContext, StockObjects)
{
    EXPECT_TRUE(Pen::nullPen()->isNull());
    EXPECT_EQ(Pen::whitePen()->colour(), rgb(255, 255, 255));
    EXPECT_EQ(Pen::blackPen()->width(), 1);
    EXPECT_TRUE(Brush::hollowBrush()->isHollow());
    EXPECT_EQ(Brush::blackBrush()->colour(), rgb(0, 0, 0));
    EXPECT_EQ(Brush::whiteBrush()->colour(), rgb(255, 255, 255));
    // A dashed pen comes out 1 wide whatever width is asked, and a requested width of 0 is raised
    // to 1.
    EXPECT_EQ(Pen::make(host::PenStyle::Dashed, 5, 0)->width(), 1);
    EXPECT_EQ(Pen::solid(0, 0)->width(), 1);
}

TEST(DrawContext, RecorderSeesCallsWithTheSelectedStateAndDrawingGoesOn)
{
    auto pic = Picture::makeRgb32(20, 20);
    DrawContext dc(pic);
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);

    const host::PenRef pen = Pen::solid(3, rgb(255, 0, 0));
    dc.selectPen(pen);
    dc.setClip({0, 0, 10, 10});
    dc.setPosition({1, 1});
    dc.drawLineTo({5, 1});
    dc.clearClip();
    dc.setTextColour(rgb(0, 255, 0));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const Point tri[] = {{0, 0}, {4, 0}, {0, 4}};
    dc.drawPolygon(tri);
    const host::BrushRef blue = Brush::solid(rgb(0, 0, 255));
    dc.fillWithBrush({10, 10, 12, 12}, blue);
    host::Rect r{0, 0, 100, 20};
    dc.drawTextInRect(L"Hi", r, host::dt::kSingleLine | host::dt::kCalcRect);

    // Only the four drawing calls are recorded; selecting, clipping, positioning and colour or
    // mode changes leave no entry of their own.
    EXPECT_EQ(rec->summaries(),
              "line(1, 1, 5, 1)\n"
              "polygon(0, 0, 4, 0, 0, 4)\n"
              "fillWithBrush(10, 10, 12, 12)\n"
              "drawTextInRect(0, 0, 100, 20, 1056, \"Hi\")\n");
    const auto calls = rec->calls();
    ASSERT_EQ(calls.size(), 4u);
    // Each call keeps the state at its moment: the line drawn while clipped and opaque, the
    // polygon after clearClip with green text, transparent mode and the default white brush, and
    // the fill with the brush passed to it rather than the selected one.
    EXPECT_EQ(calls[0].pen, pen);
    EXPECT_EQ(calls[0].clip, (host::Rect{0, 0, 10, 10}));
    EXPECT_EQ(calls[0].backgroundMode, host::BackgroundMode::Opaque);
    EXPECT_FALSE(calls[1].clip);
    EXPECT_EQ(calls[1].textColour, rgb(0, 255, 0));
    EXPECT_EQ(calls[1].backgroundMode, host::BackgroundMode::Transparent);
    EXPECT_EQ(calls[1].brush, Brush::whiteBrush());
    EXPECT_EQ(calls[2].brush, blue);
    EXPECT_EQ(calls[3].font, host::stockFont());
    EXPECT_EQ(calls[3].text, L"Hi");

    // Recording does not stop drawing: (3, 1) lies on the 3-wide red line from (1, 1) to (5, 1),
    // and (11, 11) lies inside the 10 to 12 fill.
    EXPECT_EQ(dc.pixelAt(3, 1), rgb(255, 0, 0));     // the line was drawn
    EXPECT_EQ(dc.pixelAt(11, 11), rgb(0, 0, 255));   // and the fill

    // Attaching null detaches the recorder, so the next line adds no entry.
    dc.attachRecorder(nullptr);
    dc.drawLineTo({0, 0});
    EXPECT_EQ(rec->calls().size(), 4u);
}

}  // namespace
