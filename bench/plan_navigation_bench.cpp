// One frame of the internal plan's navigation: the active leg of a 100-waypoint plan and the
// active route selection that copies its route, as a fraction of a full-screen copy; neither may
// allocate once the routes have grown.
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

void BM_PlanFrame100Waypoints(benchmark::State& state)
{
    // The vector owns the nodes while the plan store holds raw pointers to them. The store is
    // cleared at the end before the vector frees them.
    std::vector<std::unique_ptr<PlanWaypoint>> nodes;
    {
        std::lock_guard lock(gPlanMutex);
        PlanWaypoint* tail = nullptr;
        for (int i = 0; i < 100; ++i) {
            nodes.push_back(std::make_unique<PlanWaypoint>());
            PlanWaypoint* n = nodes.back().get();
            std::snprintf(n->ident, sizeof n->ident, "W%03d", i);
            n->valid = 1;
            // Waypoint i lies at latitude 40 + 0.2i, so waypoint 50 is at 50.0, -99.95 (50 % 7 =
            // 1). The origin at 39.9, -100 lies just before waypoint 0.
            n->lat = 40.0f + 0.2f * static_cast<float>(i);
            n->lon = -100.0f + 0.05f * static_cast<float>(i % 7);
            n->previous = tail;
            if (tail) tail->next = n;
            else gActivePlanHead = n;
            tail = n;
        }
        gActivePlanTail = tail;
        // The active waypoint is the 51st of 100, in the middle of the plan.
        gActivePlanWaypoint = nodes[50].get();
        gActivePlanOrigin.valid = 1;
        gActivePlanOrigin.lat = 39.9f;
        gActivePlanOrigin.lon = -100.0f;
        gPlanMode = 0;
        // The plan route is rebuilt while the lock is still held, after the whole chain is in
        // place.
        updatePlanRoute();
    }
    setOwnPosition(49.9f, -99.99f);  // short of waypoint 50: no sequencing
    gPositionValid = 1;
    gGroundSpeed = 120.0f;
    gInternalPlanActive = 1;
    // One untimed call of each grows the routes, so the allocation count taken below covers only
    // steady frames.
    navigateActiveLeg();
    updateActiveRoute();  // grows gActiveRoute

    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The leg result is passed through DoNotOptimize so the call is kept.
        benchmark::DoNotOptimize(navigateActiveLeg());
        updateActiveRoute();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["fraction_of_screen_copy"] = ns / copy;
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());

    // The internal plan is switched off and the store is emptied before returning. The lock is
    // released before the vector is destroyed, and by then no store pointer refers to its nodes.
    gInternalPlanActive = 0;
    std::lock_guard lock(gPlanMutex);
    gActivePlanHead = gActivePlanTail = gActivePlanWaypoint = nullptr;
    gActivePlanOrigin.valid = 0;
    updatePlanRoute();
}
BENCHMARK(BM_PlanFrame100Waypoints)->Unit(benchmark::kMicrosecond);

}  // namespace
