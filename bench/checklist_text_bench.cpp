// The checklist page's per-frame text work: expandChecklistText over the eight visible items, with
// live values of the engine data, the air data and the active waypoint. It allocates nothing.
#include "base/frame_flags.h"
#include "engine/live_values.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receivers.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

constexpr const char* kItems[8] = {
    "Throttle 1000 RPM (now %0%)",
    "Oil pressure %25% psi, oil temperature %24%",
    "Fuel remaining %22% - endurance %32%",
    "Mixture RICH below 5000 ft (altitude %50%)",
    "EGT %1% %2% %3% %4%, CHT %10% %11% %12% %13%",
    "Next waypoint %69%: %71% in %70%",
    "Vertical speed %73% / %49%, heading bug %79%",
    "Flaps %66%, trim %68%, 100%% checked",
};

void BM_ExpandEightItems(benchmark::State& state)
{
    EngineData engine;
    engine.rpm = 2430;
    engine.oilTemp = 190;
    engine.oilPressure = 72;
    for (int i = 0; i < 4; ++i) engine.egt[i] = static_cast<std::int16_t>(1350 + i * 10);
    // Engine data is published and the valid flags set before the timed loop, so every frame
    // expands against the same live values.
    gEngineData.publish(engine);
    gEngineDataValid.store(1);
    gAhrsCurrent.store(1);
    {
        // The destination is written while holding gGpsDestinationMutex, and the braces release
        // the lock before the loop starts.
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign("KOSH");
        gGpsDestination.rangePresent = 1;
        gGpsDestination.range = 23.4f;
        gGpsDestination.closingSpeedPresent = 1;
        gGpsDestination.closingSpeed = 110.0f;
    }
    char out[128];
    std::uint64_t frames = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        for (const char* item : kItems) {
            // sizeof out passes the 128-byte limit of the buffer that each item is expanded into.
            expandChecklistText(item, out, sizeof out);
            benchmark::DoNotOptimize(out);
        }
        ++frames;
    }
    // The max with 1 avoids a division by zero when no frame ran.
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(std::max<std::uint64_t>(frames, 1));
}
BENCHMARK(BM_ExpandEightItems);

}  // namespace
