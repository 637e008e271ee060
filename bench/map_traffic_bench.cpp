// Traffic on the map: the merge of full ARINC and GTX 330 tables (32 targets each, moving a little
// every frame) and the drawing of both display lists, per frame as a multiple of one full-screen
// copy ("copies") with its heap allocations per frame (expected 0).
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/map_traffic.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"
#include "traffic_wx/gtx330_link.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace map_traffic_bench {

// Builds the 400 x 240 map context once, with own position valid at 45N 7E, and returns it on
// every later call.
host::DrawContext& trafficContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::Map);
        initMapView(*dc, 0, 0, 399, 239);
        setOwnPosition(45.0f, 7.0f);
        gPositionValid.store(1);
    }
    return *dc;
}

// Every entry of both tables current, moved by the frame number.
void fillTables(int frame)
{
    // One tick stamps every target and every status field, so all the data is equally current.
    const host::Tick now = host::tick();
    for (int i = 0; i < kArincTargetCount; ++i) {
        // Both tables get identical entries at each index.
        for (RelativeTarget* table : {&gArincTargets[i], &gGtx330Targets[i]}) {
            RelativeTarget& t = *table;
            t.rangeValid = 1;
            t.bearingValid = 1;
            t.altitudeValid = 1;
            // Ranges run from 1 to 8 by i % 8, plus up to 0.09 that cycles every 10 frames. For i
            // = 3 at frame 12, the range is 1 + 3 + 0.02 = 4.02.
            t.range = 1.0f + static_cast<float>(i % 8) + 0.01f * static_cast<float>(frame % 10);
            // For example, i = 10 gives 370 % 360 = 10 degrees.
            t.bearing = static_cast<float>((i * 37) % 360);
            // This spreads altitudes from -1000 to 900 in steps of 100. For i = 5 it is 100 * (5 -
            // 10) = -500.
            t.relativeAltitude = 100 * (i % 20 - 10);
            t.threatLevel = static_cast<std::uint32_t>(i % 5);
            t.verticalTrend = static_cast<std::uint32_t>(i % 3);
            t.updateTick = now;
        }
    }
    gArincData.trafficStatusValid = 1;
    gArincData.trafficOperating = 1u << 27;
    gArincData.trafficStatusTick = now;
    gArincData.targetsTick = now;
    // This runs after the status and target ticks are set, so it sees the values just written.
    updateArincFreshness();
    gGtx330Operating = 1;
    gGtx330LastMessageTick = now;
}

void BM_TrafficMergeAndDraw(benchmark::State& state)
{
    host::DrawContext& dc = trafficContext();
    int frame = 0;
    // The lambda captures frame by reference, so each call moves the targets on by one frame.
    auto step = [&] {
        fillTables(frame++);
        updateTrafficDisplayLists();
        drawTrafficTargets(dc, 0.3f, gMapView.viewRadius.load(), gMapView.pixelsPerUnit.load(), 1,
                           gMapView.centreX.load(), gMapView.centreY.load());
    };
    // The warm-up frame runs before the copy time and the allocation count are taken, so its work
    // is not counted.
    step();
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    // For example, 2000 ns per frame against a 500 ns copy gives copies = 4.
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}
BENCHMARK(BM_TrafficMergeAndDraw);

}  // namespace map_traffic_bench
