// The autopilot GPS output's heaviest compositions, per call, as a share of the writer's one-second
// cycle: GPRMB in the runway case for an aircraft 5 nm from the runway end (every point out along
// the centreline lies behind it, so the walk goes round the globe to its end), and a full
// aviation-format block with 31 route records. Neither allocates.
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "io/autopilot_gps_writer.h"
#include "plan/route.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

namespace {

void report(benchmark::State& state, std::uint64_t allocationsBefore)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(bench::allocationCount() - allocationsBefore) / iterations;
    // Share of the writer's 1000 ms cycle one call takes.
    state.counters["share_of_cycle"] =
        benchmark::Counter(iterations * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SendRmbRunwayWalkRoundTheGlobe(benchmark::State& state)
{
    gNavSource = 0;
    gSapCaptured = 1;
    gPositionValid = 1;
    gLateralApMode = 0;
    gApproachCaptured = 0;
    setOwnPosition(0.0f, 0.0f);
    AdvisedRunwayGeometry runway;
    runway.finalCourse = 90.0f;
    runway.runwayEndLon = 5.0f / 60.0f;
    storeAdvisedRunwayGeometry(runway);
    AutopilotGpsWriter writer;  // not attached: the sentence is composed, not written
    char scratch[AutopilotGpsWriter::kTextSize];
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        writer.sendRmb(scratch);
        benchmark::DoNotOptimize(scratch);
    }
    report(state, before);
    gSapCaptured = 0;
}
BENCHMARK(BM_SendRmbRunwayWalkRoundTheGlobe);

void BM_AviationBlockWith31RouteRecords(benchmark::State& state)
{
    gNavSource = 0;
    gSapCaptured = 0;
    gPositionValid = 1;
    gDestinationValid = 1;
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign("WP20");
        gGpsDestination.range = 12.5f, gGpsDestination.rangePresent = 1;
        gGpsDestination.bearing = 45.0f, gGpsDestination.bearingPresent = 1;
    }
    {
        std::lock_guard lock(gActiveRoute);
        for (int i = 0; i < 40; ++i) {
            const std::string name = "WP" + std::to_string(i + 1);
            gActiveRoute.setWaypoint(i, name.c_str(), 10.0f + i * 0.5f, -20.0f - i * 0.25f);
        }
        gActiveRoute.setActiveIndex(19);
    }
    AutopilotGpsWriter writer;
    std::uint8_t block[AutopilotGpsWriter::kBlockSize];
    std::size_t length = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        length = writer.composeAviationBlock(block);
        benchmark::DoNotOptimize(block);
    }
    report(state, before);
    state.counters["bytes"] = static_cast<double>(length);
    std::lock_guard lock(gActiveRoute);
    gActiveRoute.clear();
}
BENCHMARK(BM_AviationBlockWith31RouteRecords);

}  // namespace
