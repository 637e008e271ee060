// The map's airspace layer over 200 airspaces around the sample start (47.45N 122.31W) on the
// 400 x 240 picture at range 50, each outline a ring of arcs and segments or a circle:
//
// - one warm render (the caches built: scale, rotate and draw only), as a multiple of one
//   full-screen copy ("copies"), with heap allocations per render;
// - one render after an origin reset (every cache rebuilt from the records), the same way.

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/airspace_layer.h"
#include "map/map_view.h"
#include "navdb/airspace_record.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <new>

namespace airspace_layer_bench {

constexpr float kAirspaceBenchLat = 47.45f;
constexpr float kAirspaceBenchLon = -122.31f;
constexpr int kAirspaceBenchCount = 200;

// Airspace i: every third a circle, the others four arcs joined by segments.
NavRecord* makeBenchAirspace(int i)
{
    static const char kLetters[] = {'R', 'P', 'M', 'A', 'W', 'R', 'C'};
    const float lat = kAirspaceBenchLat + static_cast<float>((i % 20) - 10) * 0.06f;
    const float lon = kAirspaceBenchLon + static_cast<float>((i / 20) - 5) * 0.09f;
    auto* r = new SpecialUseAirspaceRecord("BENCH", "ZSE", "Bench area", "KBEN", kLetters[i % 7], 'B', "", 0, nullptr,
                                           4000 + 500 * (i % 9), kAltitudeMsl, 0, kAltitudeAgl, "");
    const float radius = 2.0f + static_cast<float>(i % 5);
    if (i % 3 == 0) {
        r->addBoundaryElement(new BoundaryCircle(lat, lon, radius));
    } else {
        for (int q = 0; q < 4; ++q) {
            const float a = 90.0f * static_cast<float>(q);
            r->addBoundaryElement(new BoundaryArc(lat, lon, radius, a + 10.0f, a + 80.0f, 1));
            const float b = (a + 80.0f) * 0.017453292f, c = (a + 100.0f) * 0.017453292f;
            const float k = radius / 60.0f, cosLat = std::cos(lat * 0.017453292f);
            r->addBoundaryElement(new BoundarySegment(lat + std::cos(b) * k, lon + std::sin(b) * k / cosLat,
                                                      lat + std::cos(c) * k, lon + std::sin(c) * k / cosLat));
        }
    }
    r->computeBounds();
    return r;
}

struct AirspaceBenchScene {
    std::unique_ptr<host::DrawContext> dc;
};

AirspaceBenchScene& airspaceBenchScene()
{
    // Never destroyed: the view's list holds the records until exit.
    static AirspaceBenchScene& scene = *new AirspaceBenchScene;
    if (!scene.dc) {
        scene.dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*scene.dc);
        setCurrentPage(PageId::Map);
        initMapView(*scene.dc, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        setOwnPosition(kAirspaceBenchLat, kAirspaceBenchLon);
        updateMapCentre();
        setMapScale(50);
        MapView& v = gMapView;
        v.airspaceRecords = new NavRecord*[kAirspaceBenchCount];
        for (int i = 0; i < kAirspaceBenchCount; ++i) v.airspaceRecords[i] = makeBenchAirspace(i);
        v.airspaceCount = kAirspaceBenchCount;
        v.rebuildStage.store(0);
    }
    return scene;
}

void renderAirspaces(host::DrawContext& dc)
{
    gMapView.frameCounter.fetch_add(1);
    drawAirspaceLayer(dc, 0, 0, 0, 0);
}

template <bool Reset>
void BM_AirspaceLayer(benchmark::State& state)
{
    host::DrawContext& dc = *airspaceBenchScene().dc;
    renderAirspaces(dc);  // caches made and built
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    double ns = 0;
    for (auto _ : state) {
        if (Reset) {
            state.PauseTiming();
            resetLayerCacheOrigin(&gMapView.airspaceOrigin);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        renderAirspaces(dc);
        benchmark::ClobberMemory();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    ns /= static_cast<double>(state.iterations());
    state.counters["airspaces"] = gMapView.airspaceCount;
    state.counters["copies"] = ns / copy;
    state.counters["allocs_per_render"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK_TEMPLATE(BM_AirspaceLayer, false)->Name("BM_AirspaceLayerWarm")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_AirspaceLayer, true)->Name("BM_AirspaceLayerAfterOriginReset")->Unit(benchmark::kMicrosecond);

}  // namespace airspace_layer_bench
