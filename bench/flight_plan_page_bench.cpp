// One frame of the flight-plan page's legs table: a 25-waypoint active plan flown from a valid
// position with the attitude overlay behind it, as a ratio to a full-screen copy ("copies").
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "plan/flight_plan.h"
#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"
#include "sensors/air_data_values.h"

#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

void BM_LegsTableFrame(benchmark::State& state)
{
    // A 400 x 240 RGB32 picture, matching the inclusive bounds 0,0 to 399,239 passed to
    // drawFlightPlanPages; the GDI resources are created on it before any drawing.
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    // These globals are set before the plan is built: a valid own position, a ground speed, a
    // current attitude source with the overlay shown, and the legs view of the page.
    gPositionValid.store(1);
    setOwnPosition(44.0f, -88.0f);
    gGroundSpeed.store(120.0f);
    gAhrsCurrent.store(1);
    gPlanPfdShown.store(1);
    gPlanViewChoice.store(1);
    gFlightPlanPageState.store(kPlanPageLegs);
    {
        // The plan globals are shared, so the list is built, and later emptied, under gPlanMutex.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        PlanWaypoint* tail = nullptr;
        // Builds a 25-node doubly linked list. For example, node 7 is "WP07" at latitude 44.0 +
        // 1.4 = 45.4 and longitude -88.0 + 0.1 * 2 = -87.8, since longitude cycles over five
        // values.
        for (int i = 0; i < 25; ++i) {
            auto* node = new PlanWaypoint;
            char ident[8];
            std::snprintf(ident, sizeof ident, "WP%02d", i);
            node->setIdent(ident);
            node->lat = 44.0f + 0.2f * static_cast<float>(i);
            node->lon = -88.0f + 0.1f * static_cast<float>(i % 5);
            node->valid = 1;
            node->previous = tail;
            // The first node becomes the head, and each later one is linked from the previous
            // tail.
            if (tail)
                tail->next = node;
            else
                gActivePlanHead = node;
            tail = node;
        }
        gActivePlanTail = tail;
        // The active waypoint is the third node, WP02; this needs at least three nodes, which the
        // 25 built here give.
        gActivePlanWaypoint = gActivePlanHead->next->next;
        gPlanMode = kPlanModePlan;
        updatePlanRoute();
        rebuildActiveLegs();
    }
    // One untimed draw comes first, so that work done only on a first frame is not counted.
    drawFlightPlanPages(dc, 0, 0, 399, 239);
    const double copy = bench::fullScreenCopyNs();
    // The allocation baseline is taken after that draw, so only allocations made inside the loop
    // count.
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawFlightPlanPages(dc, 0, 0, 399, 239);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    // copies is the mean ns per frame over one full-screen copy; 300000 ns per frame against a
    // 50000 ns copy gives 6.
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        releaseShownChain();
        emptyPlanStore();
    }
    deleteGdiResources();
}
BENCHMARK(BM_LegsTableFrame);

}  // namespace
