// The engine page: one frame of the full page in each of the six modes and of the two split
// strips, as a multiple of one full-screen copy ("copies", within 20 wanted) with its heap
// allocations per frame; and EnginePage::update per record (allocations per record: none wanted).
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "engine/engine_page.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "sensors/engine_data.h"
#include "settings/engine_state_values.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace engine_page_bench {

// Builds a synthetic engine record whose RPM, EGT and CHT cycle with i, so consecutive calls
// differ: for i = 105, rpm is 2300 + 5 = 2305, egt[1] is 1350 + (105 + 7) % 80 = 1382 and cht[2]
// is 330 + (105 + 6) % 30 = 351, while the other fields stay fixed.
EngineData record(int i)
{
    EngineData d;
    d.rpm = static_cast<std::int16_t>(2300 + i % 100);
    for (int c = 0; c < 4; ++c) {
        d.egt[c] = static_cast<std::int16_t>(1350 + (i + 7 * c) % 80);
        d.cht[c] = static_cast<std::int16_t>(330 + (i + 3 * c) % 30);
    }
    d.oilTemp = 190;
    d.oilPressure = 62;
    d.fuelFlow = 9.5f;
    d.volts = 13.9f;
    d.aux[0] = 235;
    d.aux[1] = 5;
    d.aux[2] = 12;
    d.receiveTick = host::tick();
    return d;
}

// Made once per process on first call and shared by both benchmarks, in this order: GDI resources,
// engine data marked valid, record 0 published, then the page created, laid out and updated.
host::DrawContext& pageContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        gEngineDataValid.store(1);
        gEngineData.publish(record(0));
        createEnginePage();
        gEnginePage->layout(*dc);
        gEnginePage->update();
    }
    return *dc;
}

void BM_EnginePageFrame(benchmark::State& state)
{
    // The registrations below pair variant 0 with modes 0 to 5, and variants 1 and 2 with mode 0
    // only.
    const int variant = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    host::DrawContext& dc = pageContext();
    gEngineDisplayMode.store(mode);
    gEnginePage->layout(dc);
    // One untimed draw after the mode change and re-layout, so the timed loop and the allocation
    // snapshot start from a frame already drawn in this mode.
    drawEnginePage(dc, variant);
    // The copy is measured before the allocation snapshot, so its own allocations are not counted.
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawEnginePage(dc, variant);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    // Wall time per frame over one full-screen copy: a frame of 1.2 ms against a copy of 0.1 ms
    // gives 12.
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}
BENCHMARK(BM_EnginePageFrame)
    ->ArgNames({"variant", "mode"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Args({0, 5})
    ->Args({1, 0})
    ->Args({2, 0});

void BM_EnginePageUpdate(benchmark::State& state)
{
    pageContext();
    gEngineDisplayMode.store(0);
    int i = 0;
    gEngineData.publish(record(i));
    gEnginePage->update();
    const std::uint64_t allocations = bench::allocationCount();
    for (auto _ : state) {
        // Pre-increment gives every iteration a new record; the update for record 0 ran before the
        // allocation snapshot.
        gEngineData.publish(record(++i));
        gEnginePage->update();
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_record"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EnginePageUpdate);

}  // namespace engine_page_bench
