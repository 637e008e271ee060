// Geodesy calls (the map and databases make one per record) and paletted-picture drawing on a
// 400 x 240 picture. Each drawing figure is also given as a ratio to a plain memset of the
// picture, the floor of any full-picture operation.
#include "base/geo/geodesy.h"
#include "base/raster/dib8.h"
#include "base/raster/point_list.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

// The picture size used by every drawing benchmark in this file.
constexpr int kW = 400, kH = 240;

double memsetNs()
{
    // Measured once on the first call as the mean of 2000 memsets, then shared by every x_memset
    // counter.
    static const double ns = [] {
        Dib8 dib(kW, kH);
        const int rounds = 2000;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            // The fill value changes with each round (i & 0xFF).
            std::memset(dib.bits(), i & 0xFF, static_cast<std::size_t>(dib.size()));
            benchmark::DoNotOptimize(dib.bits());
        }
        const auto t1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds;
    }();
    return ns;
}

template <class F>
void drawBench(benchmark::State& state, F draw)
{
    Dib8 dib(kW, kH);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw(dib);
        benchmark::DoNotOptimize(dib.bits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    // x_memset is ns per draw over the memset time, so 1.0 costs as much as filling the picture
    // once.
    state.counters["x_memset"] = ns / memsetNs();
}

void BM_Memset(benchmark::State& state) { drawBench(state, [](Dib8& d) { std::memset(d.bits(), 1, static_cast<std::size_t>(d.size())); }); }
// The centre-to-corner distance is about 233 (the square root of 200 squared plus 120 squared), so
// a radius of 240 covers the whole picture.
void BM_FillCircleFull(benchmark::State& state) { drawBench(state, [](Dib8& d) { d.fillCircle(200, 120, 240, 3); }); }
void BM_NoDataHatch(benchmark::State& state) { drawBench(state, [](Dib8& d) { d.fillNoDataHatch(); }); }
void BM_ThickArc(benchmark::State& state)
{
    drawBench(state, [](Dib8& d) { d.drawThickArc(200, 120, 110, 90, 1u << 28, 7u << 28, 5); });
}
void BM_PolygonFullScreen(benchmark::State& state)
{
    PointList list;
    // Five points, the last at the centre; close() is called before the list is filled.
    for (auto [x, y] : {std::pair{0, 0}, {399, 10}, {380, 239}, {5, 230}, {200, 120}}) list.add(x, y);
    list.close();
    drawBench(state, [&](Dib8& d) { d.fillPolygon(list, 7); });
}
void BM_FloodFill(benchmark::State& state)
{
    drawBench(state, [](Dib8& d) {
        // The picture is cleared each iteration, so every flood fill starts from one uniform area
        // instead of one already filled with 9.
        std::memset(d.bits(), 0, static_cast<std::size_t>(d.size()));
        d.floodFill(10, 10, 9);
    });
}

void BM_GreatCircle(benchmark::State& state)
{
    float lat = 45.0f;
    double course = 0;
    for (auto _ : state) {
        // The latitude moves a little each iteration, so the inputs are never the same twice.
        lat += 0.0001f;
        benchmark::DoNotOptimize(computeGreatCircle(lat, -120.0f, 46.5f, -118.25f, &course));
    }
    // Items processed equal iterations, so the reported rate is calls per second.
    state.SetItemsProcessed(state.iterations());
}
void BM_FlatRange(benchmark::State& state)
{
    float lat = 45.0f;
    double angle = 0;
    for (auto _ : state) {
        lat += 0.0001f;
        benchmark::DoNotOptimize(computeFlatRange(lat, -120.0f, 46.5f, -118.25f, &angle));
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_Destination(benchmark::State& state)
{
    for (auto _ : state) {
        // Reset inside the loop because computeDestination writes its result back through these
        // pointers.
        float lat = 45.0f, lon = -120.0f;
        computeDestination(42.0, 1.0, &lat, &lon);
        benchmark::DoNotOptimize(lat);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Memset);
BENCHMARK(BM_FillCircleFull);
BENCHMARK(BM_NoDataHatch);
BENCHMARK(BM_ThickArc);
BENCHMARK(BM_PolygonFullScreen);
BENCHMARK(BM_FloodFill);
BENCHMARK(BM_GreatCircle);
BENCHMARK(BM_FlatRange);
BENCHMARK(BM_Destination);
