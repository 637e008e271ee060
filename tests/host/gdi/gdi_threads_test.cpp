// test-label: threads
// Shared pens, brushes and fonts used by several drawing threads at once, each with its own
// context; and a picture drawn on one thread while another copies it.
#include "host/draw_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using host::DrawContext;
using host::Picture;
using host::Point;
using host::rgb;

TEST(GdiThreads, SharedObjectsOwnContexts)
{
    const host::PenRef pen = host::Pen::solid(3, rgb(255, 0, 0));
    const host::BrushRef brush = host::Brush::solid(rgb(0, 0, 255));
    const host::FontRef font = host::createFont({L"Tahoma", -11, 0, 700, 0});
    std::vector<host::PictureRef> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(i % 2 ? Picture::makeIndexed8(64, 48) : Picture::makeRgb32(64, 48));

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            DrawContext dc(pictures[static_cast<std::size_t>(i)]);
            dc.selectPen(pen);
            dc.selectBrush(brush);
            dc.selectFont(font);
            for (int n = 0; n < 30; ++n) {
                const Point tri[] = {{1, 1}, {60, 5}, {20, 40}};
                dc.drawPolygon(tri);
                dc.drawEllipse({5, 5, 40, 30});
                dc.drawTextAt(2, 30, L"ALT 1500");
                host::Rect r{0, 0, 64, 48};
                dc.drawTextInRect(L"W", r, host::dt::kCalcRect);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& p : pictures)
        EXPECT_EQ(p->colourAt(30, 10), rgb(0, 0, 255));
}

TEST(GdiThreads, CopyWhileAnotherThreadDraws)
{
    // As the upgrade console: one thread writes lines, another copies the picture, no lock.
    auto console = Picture::makeRgb32(100, 60);
    auto screen = Picture::makeRgb32(100, 60);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        DrawContext dc(console);
        dc.setTextColour(rgb(255, 255, 255));
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        for (int n = 0; n < 40; ++n) {
            dc.fillArea(console->bounds(), host::AreaOp::Black);
            dc.drawTextAt(0, (n * 7) % 50, L"Copying files");
        }
        done = true;
    });
    DrawContext ui(screen);
    int copies = 0;
    while (!done.load() || copies == 0) {
        ui.copyFrom(0, 0, 100, 60, *console, 0, 0);
        ++copies;
    }
    writer.join();
    EXPECT_GT(copies, 0);
}

}  // namespace
