// The moving map: one render pass and one page frame with no layers on the 400 x 240 picture, each
// as a multiple of one full-screen copy ("copies") with its heap allocations per pass; projectToMap
// per point against computeFlatRange ("flat_ranges"); transformLayerPoints per point against
// projectToMapUnclipped per point ("projections", what the layer caches save).
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/map_page.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace map_render_bench {

// Builds the shared 400 x 240 map context on the first call and returns the same one after that,
// so the page, the map view and the valid own position at 47N 8E are set up once for all four
// benchmarks here.
host::DrawContext& mapContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        // The view is set to the corners 0,0 and 399,239, which is the whole picture.
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::Map);
        initMapView(*dc, 0, 0, 399, 239);
        setOwnPosition(47.0f, 8.0f);
        gPositionValid.store(1);
        gHeadingValid.store(1);
    }
    return *dc;
}

template <class Step>
void perPassAgainstCopy(benchmark::State& state, Step step)
{
    host::DrawContext& dc = mapContext();
    step(dc);  // the first call makes what later calls reuse
    // The copy time is measured after the warm-up call, and every pass time is divided by it.
    const double copy = bench::fullScreenCopyNs();
    // The counter is read after the warm-up, so allocations made by the first call do not count
    // toward allocs_per_pass.
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step(dc);
        // This keeps the compiler from dropping the pass's writes to the picture as unused.
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    // For example, 1000 passes in 5,000,000 ns give 5000 ns per pass, and with a 500 ns copy that
    // makes copies = 10.
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_pass"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}

void BM_RenderMapContent(benchmark::State& state)
{
    perPassAgainstCopy(state, [](host::DrawContext& dc) { renderMapContent(dc); });
}
BENCHMARK(BM_RenderMapContent);

void BM_DrawMapPage(benchmark::State& state)
{
    perPassAgainstCopy(state, [](host::DrawContext& dc) { drawMapPage(dc); });
}
BENCHMARK(BM_DrawMapPage);

std::vector<std::pair<float, float>> points()
{
    std::vector<std::pair<float, float>> out;
    // This is a 16 x 16 grid. i % 16 steps latitude by 0.02 from 46.84 to 47.14, and i / 16 steps
    // longitude by 0.03 from 7.76 to 8.21, around the own position set in mapContext.
    for (int i = 0; i < 256; ++i) out.emplace_back(47.0f + (i % 16) * 0.02f - 0.16f, 8.0f + (i / 16) * 0.03f - 0.24f);
    return out;
}

void BM_ProjectToMapPerPoint(benchmark::State& state)
{
    mapContext();
    updateMapCentre();
    const auto pts = points();
    // The baseline runs 200 rounds over the 256 points, 51,200 computeFlatRange calls from own
    // position. It runs outside the timed loop, so the benchmark's own time covers only
    // projectToMap.
    const auto flatStart = std::chrono::steady_clock::now();
    // The ranges are summed and passed to DoNotOptimize so the baseline calls are not optimised
    // away.
    double sink = 0.0;
    for (int round = 0; round < 200; ++round)
        for (const auto& [lat, lon] : pts) sink += computeFlatRange(47.0f, 8.0f, lat, lon, nullptr);
    benchmark::DoNotOptimize(sink);
    const double flatNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - flatStart).count() / (200.0 * pts.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& [lat, lon] : pts) {
            int x = 0, y = 0;
            benchmark::DoNotOptimize(projectToMap(lat, lon, &x, &y));
        }
    }
    const double perPoint = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                            (static_cast<double>(state.iterations()) * pts.size());
    // For example, 30 ns per projectToMap point against a 15 ns flat range gives flat_ranges = 2.
    state.counters["flat_ranges"] = perPoint / flatNs;
}
BENCHMARK(BM_ProjectToMapPerPoint);

void BM_TransformLayerPointsPerPoint(benchmark::State& state)
{
    mapContext();
    updateMapCentre();
    const auto pts = points();
    // The origin is reset before the transform is made from it. The offsets are computed once
    // here, outside any timing, so the timed loop only turns stored offsets into screen points.
    LayerCacheOrigin origin;
    resetLayerCacheOrigin(&origin);
    LayerTransform transform;
    makeLayerTransform(&transform, &origin);
    std::vector<LayerOffset> offsets(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        toLayerOffset(&transform, pts[i].first, pts[i].second, &offsets[i].x, &offsets[i].y);
    std::vector<LayerPoint> screen(pts.size());
    // The baseline is 51,200 unclipped projections of the same points, averaged per point.
    const auto projStart = std::chrono::steady_clock::now();
    for (int round = 0; round < 200; ++round)
        for (const auto& [lat, lon] : pts) {
            int x = 0, y = 0;
            projectToMapUnclipped(lat, lon, &x, &y);
            benchmark::DoNotOptimize(x);
        }
    const double projectNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - projStart).count() / (200.0 * pts.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each iteration converts all 256 stored offsets into screen.
        transformLayerPoints(&transform, offsets.data(), screen.data(), static_cast<int>(offsets.size()));
        benchmark::ClobberMemory();
    }
    const double perPoint = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                            (static_cast<double>(state.iterations()) * pts.size());
    // A value below 1 means a point from a stored offset costs less than projecting it again.
    state.counters["projections"] = perPoint / projectNs;
}
BENCHMARK(BM_TransformLayerPointsPerPoint);

}  // namespace map_render_bench
