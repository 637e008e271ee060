// The drawing layer on the 400 x 240 back buffer: clearing, copying, a full-screen polygon, text
// runs and a synthetic busy page. Each figure is also given as a ratio to the full-screen copy
// (counter x_copy), the frame's own per-frame cost.
#include "host/draw_context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The width and height of every picture in this file, matching the back buffer.
constexpr int kW = 400, kH = 240;

// Copies the whole kW x kH area of src to the top-left corner of dst.
void copyScreen(host::DrawContext& dst, const host::Picture& src) { dst.copyFrom(0, 0, kW, kH, src, 0, 0); }

double copyNs()
{
    // The static is measured only on the first call and then reused, so every x_copy counter
    // divides by the same figure.
    static const double ns = [] {
        auto src = host::Picture::makeRgb32(kW, kH);
        auto dst = host::Picture::makeRgb32(kW, kH);
        host::DrawContext dc(dst);
        const int rounds = 500;
        double best = 1e300;
        // Five batches of 500 copies; the fastest batch's mean is kept, so one interrupted batch
        // does not raise it. A best batch of 25 ms gives 25000000 / 500 = 50000 ns.
        for (int batch = 0; batch < 5; ++batch) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < rounds; ++i) {
                copyScreen(dc, *src);
                // Marking the picture's bits as used keeps the copies from being optimised away.
                benchmark::DoNotOptimize(dst->bits());
            }
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds);
        }
        return best;
    }();
    return ns;
}

template <class F>
void drawBench(benchmark::State& state, F draw)
{
    auto picture = host::Picture::makeRgb32(kW, kH);
    host::DrawContext dc(picture);
    // The loop is timed with steady_clock around all iterations, so x_copy includes the loop's own
    // overhead.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw(dc);
        benchmark::DoNotOptimize(picture->bits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    // x_copy is ns per draw over copyNs, so 1.0 costs as much as one full-screen copy. Any
    // first-time measurement in copyNs happens after t1, outside the timed span.
    state.counters["x_copy"] = ns / copyNs();
}

void BM_ClearBackBuffer(benchmark::State& state)
{
    drawBench(state, [](host::DrawContext& dc) { dc.fillArea({0, 0, kW, kH}, host::AreaOp::Black); });
}

void BM_CopyBackBuffer(benchmark::State& state)
{
    auto src = host::Picture::makeRgb32(kW, kH);
    drawBench(state, [&](host::DrawContext& dc) { copyScreen(dc, *src); });
}

void BM_CopyEightBitToBackBuffer(benchmark::State& state)
{
    // The source is 8-bit indexed while the destination is RGB32, so this copy crosses pixel
    // formats.
    auto src = host::Picture::makeIndexed8(kW, kH);
    drawBench(state, [&](host::DrawContext& dc) { copyScreen(dc, *src); });
}

void BM_KeyedCopyEightBit(benchmark::State& state)
{
    auto src = host::Picture::makeIndexed8(kW, kH);
    // Sets every third byte of each row to 255, so the source holds a mix of values for the keyed
    // copy.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; x += 3)
            src->rowBytes(y)[x] = 255;
    drawBench(state, [&](host::DrawContext& dc) { dc.copyKeyedFrom(0, 0, kW, kH, *src, 0, 0, 0); });
}

void BM_FullScreenPolygon(benchmark::State& state)
{
    // The four outer vertices lie past all four edges, so the polygon is clipped to the whole
    // screen; the fifth point sits at the centre.
    const host::Point pts[] = {{-10, -10}, {410, -5}, {405, 250}, {-5, 245}, {200, 120}};
    drawBench(state, [&](host::DrawContext& dc) {
        dc.selectBrush(host::Brush::blackBrush());
        dc.drawPolygon(pts);
    });
}

void BM_HundredTextRuns(benchmark::State& state)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back(L"ALT " + std::to_wstring(1000 + i * 37));
    drawBench(state, [&](host::DrawContext& dc) {
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        dc.setTextColour(host::rgb(255, 255, 255));
        for (int i = 0; i < 100; ++i)
            dc.drawTextAt((i % 5) * 80, (i / 5) * 12, texts[static_cast<std::size_t>(i)]);
    });
}

void BM_BusyPage(benchmark::State& state)
{
    // About what a busy map or flight page draws: 300 lines, 50 filled polygons, 80 text runs.
    const host::PenRef thin = host::Pen::solid(1, host::rgb(0, 255, 0));
    const host::PenRef wide = host::Pen::solid(3, host::rgb(255, 0, 255));
    const host::BrushRef brush = host::Brush::solid(host::rgb(0, 0, 128));
    const host::FontRef font = host::createFont({L"Tahoma", -11, 0, 700, 0});
    std::vector<std::wstring> labels;
    for (int i = 0; i < 80; ++i)
        labels.push_back(L"WPT" + std::to_wstring(i));
    // A fixed-seed linear congruential generator, so every run draws the same shapes; next(range)
    // takes the bits above the lowest 8, modulo range.
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    struct Seg {
        host::Point a, b;
    };
    std::vector<Seg> segs;
    for (int i = 0; i < 300; ++i)
        segs.push_back({{next(kW), next(kH)}, {next(kW), next(kH)}});
    std::vector<std::vector<host::Point>> polys;
    for (int i = 0; i < 50; ++i) {
        // x and y stay below kW - 40 and kH - 40, so the pentagon, whose offsets reach 35 and 38,
        // stays on screen.
        const int x = next(kW - 40), y = next(kH - 40);
        polys.push_back({{x, y}, {x + 30, y + 5}, {x + 35, y + 30}, {x + 10, y + 38}, {x + 2, y + 20}});
    }
    drawBench(state, [&](host::DrawContext& dc) {
        dc.fillArea({0, 0, kW, kH}, host::AreaOp::Black);
        dc.selectBrush(brush);
        dc.selectPen(thin);
        for (const auto& p : polys)
            dc.drawPolygon(p);
        for (std::size_t i = 0; i < segs.size(); ++i) {
            // Every fourth segment uses the 3-pixel pen, which makes the loop switch pens within
            // the frame.
            dc.selectPen(i % 4 == 0 ? wide : thin);
            dc.setPosition(segs[i].a);
            dc.drawLineTo(segs[i].b);
        }
        dc.selectFont(font);
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        dc.setTextColour(host::rgb(255, 255, 255));
        for (int i = 0; i < 80; ++i)
            dc.drawTextAt((i % 8) * 50, (i / 8) * 24, labels[static_cast<std::size_t>(i)]);
    });
}

BENCHMARK(BM_ClearBackBuffer);
BENCHMARK(BM_CopyBackBuffer);
BENCHMARK(BM_CopyEightBitToBackBuffer);
BENCHMARK(BM_KeyedCopyEightBit);
BENCHMARK(BM_FullScreenPolygon);
BENCHMARK(BM_HundredTextRuns);
BENCHMARK(BM_BusyPage);

}  // namespace
