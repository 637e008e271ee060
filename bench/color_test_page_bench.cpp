// One frame of the Color Test page (four ramps of exact palette squares, each looked up in the
// palette and filled with a brush of its own) as a multiple of a full-screen copy (within 20).
#include "bench/support/screen_copy.h"
#include "setup_pages/color_test_page.h"

#include "base/gdi_resources.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_ColorTestPageFrame(benchmark::State& state)
{
    loadSystemPalette();
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    ColorTestPage page(0, 0, 399, 239);
    int squares = 0;
    for (int ramp = 0; ramp < 4; ++ramp) squares += colorTestSquares(ramp);
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        page.draw(dc);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["multiple_of_screen_copy"] = ns / copy;
    state.counters["squares"] = squares;
    deleteGdiResources();
}
BENCHMARK(BM_ColorTestPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
