// The AHRS set-up pages: one frame of the "AHRS Maintenance" page and one of the True Airspeed
// Corrections page over the flight display, each also as a multiple of one full-screen copy
// (counter "copies", to stay within 20); and applyAirspeedCorrection over eight points, which the
// AHRS thread runs on every attitude packet without touching the heap (counter "allocations").
#include "app/paint_frame.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/options.h"
#include "sensors/ahrs_data.h"
#include "sensors/airspeed_conversions.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/tas_corrections_page.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

void setUpAhrsPagesFrame()
{
    if (gBackBuffer.dc) return;
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("rz-ahrs-pages-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
    host::HostOptions o = host::options();
    o.unitRoot = root.string();
    host::setOptions(o);
    createBackBuffer(nullptr, 400, 240);
    createGdiResources(*gBackBuffer.dc);
    initSetup(0, 0, 399, 239);
    AhrsData d;
    d.softwareMinor = 49;
    d.roll = 0.1f;
    d.heading = 1.0f;
    d.airspeed = 150.0f;
    gAhrsData.publish(d);
    gAhrsCurrent = 1;
    for (int i = 0; i < kTasCalPoints; ++i) {
        gTasCalIas[i] = 800 + 100 * i;
        gTasCalCorrection[i] = i * 3 - 10;
    }
    rebuildTasCorrectionTable();
}

void runAhrsPageFrames(benchmark::State& state)
{
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(paintFrame(nullptr));
    const auto end = std::chrono::steady_clock::now();
    state.counters["copies"] =
        std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(state.iterations()) / copy;
}

void BM_AhrsMaintenanceFrame(benchmark::State& state)
{
    setUpAhrsPagesFrame();
    gAhrsMaintenancePage->activate();
    setCurrentPage(PageId::SetupPage);
    runAhrsPageFrames(state);
}
BENCHMARK(BM_AhrsMaintenanceFrame);

void BM_TasCorrectionsOverFlightDisplay(benchmark::State& state)
{
    setUpAhrsPagesFrame();
    gTasCorrectionsPage->activate();
    runAhrsPageFrames(state);
    gTasCorrectionsPage->deactivate();
}
BENCHMARK(BM_TasCorrectionsOverFlightDisplay);

void BM_ApplyAirspeedCorrectionEightPoints(benchmark::State& state)
{
    setUpAhrsPagesFrame();
    float v = 60.0f;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(applyAirspeedCorrection(v));
        v = v > 250.0f ? 60.0f : v + 0.7f;
    }
    state.counters["allocations"] = static_cast<double>(bench::allocationCount() - before);
}
BENCHMARK(BM_ApplyAirspeedCorrectionEightPoints);

}  // namespace
