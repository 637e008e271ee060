// The map HSI: drawMapHsi on the MapHsi layout with a NAV1 course, deviation, vertical deviation
// and TO, and the two render-thread pointers, each per frame as a multiple of one full-screen copy
// ("copies") with its heap allocations per frame (expected 0).
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "dulink/relayed_bearings.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/map_hsi.h"
#include "map/map_view.h"
#include "pfd/navigation_source.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace map_hsi_bench {

// Builds one 400 x 240 context on the first call and keeps it for both benchmarks. It sets the
// MapHsi page and its full-circle HSI layout, then fills the globals the draws read: NAV1 as
// source, a VOR CDI with lateral 80 and vertical -40 deviation and TO, a GPS destination bearing
// of 40, and every relayed bearing at 120 marked received, valid and fresh.
host::DrawContext& hsiContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::MapHsi);
        initMapView(*dc, 0, 0, 399, 239);
        setMapLayout(*dc, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutHsi);
        gPositionValid.store(1);
        gNavSource.store(kNavNav1);
        gSelectedCourse.store(0.6f);
        gCdi.found = true;
        gCdi.kind = kNavKindVor;
        gCdi.lateralDeviation = 80;
        gCdi.lateralValid = true;
        gCdi.verticalDeviation = -40;
        gCdi.verticalValid = true;
        gCdi.to = true;
        gGpsDestination.bearingPresent = 1;
        gGpsDestination.bearing = 40.0f;
        gGpsDestinationCurrent = 1;
        for (RelayedBearing& b : gRelayedBearings) {
            b.bearing = 120.0f;
            b.received = b.valid = b.fresh = 1;
        }
    }
    return *dc;
}

// Times one step per frame against a full-screen copy and counts the heap allocations made inside
// the loop.
template <class Step>
void perFrameAgainstCopy(benchmark::State& state, Step step)
{
    host::DrawContext& dc = hsiContext();
    // One untimed call first, so any first-use work is kept out of both counters.
    step(dc);
    const double copy = bench::fullScreenCopyNs();
    // The allocation baseline is taken after the warm-up and the copy measurement, so only the
    // loop's allocations are counted.
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step(dc);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    // Nanoseconds per frame over the copy's nanoseconds; for example, 300,000 ns against 100,000
    // ns gives 3.
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}

// The HSI together with its vertical deviation scale.
void BM_DrawMapHsi(benchmark::State& state)
{
    perFrameAgainstCopy(state, [](host::DrawContext& dc) {
        drawMapHsi(dc);
        drawVerticalDeviationScale(dc);
    });
}
BENCHMARK(BM_DrawMapHsi);

// The relayed bearing pointers and the GPS course pointer, measured together.
void BM_HsiPointers(benchmark::State& state)
{
    perFrameAgainstCopy(state, [](host::DrawContext& dc) {
        drawBearingPointers(dc);
        drawGpsCoursePointer(dc);
    });
}
BENCHMARK(BM_HsiPointers);

}  // namespace map_hsi_bench
