// The frame routine: one frame of the Boot page ("Configuring..." on black) and one empty frame
// (a page that only fills black), each also given as a multiple of one full-screen copy
// (400 x 240, the frame's own copy of the back buffer) in the counter "copies".
#include "app/paint_frame.h"
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void setUpFrame()
{
    if (gBackBuffer.dc) return;
    createBackBuffer(nullptr, 400, 240);
    createGdiResources(*gBackBuffer.dc);
}

void runFrames(benchmark::State& state, PageId page)
{
    setUpFrame();
    setCurrentPage(page);
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(paintFrame(nullptr));
    const auto end = std::chrono::steady_clock::now();
    const double perFrame =
        std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(state.iterations());
    state.counters["copies"] = perFrame / copy;
}

void BM_FullScreenCopy(benchmark::State& state)
{
    host::PictureRef source = host::Picture::makeRgb32(400, 240);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    for (auto _ : state) {
        dc.copyFrom(0, 0, 400, 240, *source, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullScreenCopy);

void BM_BootFrame(benchmark::State& state) { runFrames(state, PageId::Boot); }
BENCHMARK(BM_BootFrame);

void BM_EmptyFrame(benchmark::State& state) { runFrames(state, PageId::FileBrowser); }
BENCHMARK(BM_EmptyFrame);

}  // namespace
