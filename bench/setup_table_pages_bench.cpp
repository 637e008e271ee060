// Frames of the densest set-up pages: the Engine Performance and the Fuel Data Scale Tables grids
// with every cell set, and General Setup, whose drawing asks each of its twelve port lines for its
// conflict text. Each is reported as a ratio to a full-screen copy (the aim: within 20).
#include "base/gdi_resources.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"
#include "io/serial_ports.h"
#include "settings/settings_menu.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/engine_performance_page.h"
#include "setup_pages/fuel_scale_tables_page.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Built once by tablePagesRoot: a unit root in a temporary directory, a 400 x 240 drawing context
// with the GDI resources made on it, the set-up tree, and the three pages filled as the benchmarks
// need them.
struct TablePagesRoot {
    TablePagesRoot()
    {
        root = std::filesystem::temp_directory_path() / ("rz-table-pages-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        host::HostOptions o = host::options();
        o.unitRoot = root.string();
        host::setOptions(o);
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        initSetup(0, 0, 399, 239);
        computeEffectivePortLabels();
        auto* perf = static_cast<EnginePerformancePage*>(gEnginePerformancePage);
        // Twenty increments of each position's item, so every cell of the grid has a value to
        // draw.
        for (int p = 0; p < EnginePerformancePage::kPositions; ++p)
            for (int k = 0; k < 20; ++k) perf->itemAt(p)->increment();
        auto* fuel = static_cast<FuelScaleTablesPage*>(gFuelScaleTablesPage);
        // Each cell gets a different value, 10 * p + 5: cell 0 holds 5, cell 3 holds 35.
        for (int p = 0; p < FuelScaleTablesPage::kCells; ++p) fuel->cell(p)->setValue(10 * p + 5);
        for (int i = 0; i < gSettingsMenu->pageCount(); ++i)
            if (std::wstring(gSettingsMenu->title(i)) == L"General Setup") general = gSettingsMenu->page(i);
    }
    // Undoes the constructor in reverse order: the tree, then the context, then the GDI resources
    // and the directory. It runs at program exit, since the only instance is a function-local
    // static.
    ~TablePagesRoot()
    {
        shutdownSetup();
        dc.reset();
        deleteGdiResources();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    std::unique_ptr<host::DrawContext> dc;
    SetupPage* general = nullptr;
};

TablePagesRoot& tablePagesRoot()
{
    static TablePagesRoot r;
    return r;
}

void runFrames(benchmark::State& state, SetupPage* page)
{
    TablePagesRoot& r = tablePagesRoot();
    // Read before the loop, so the first call's one-time measurement of the copy is not timed as a
    // frame.
    const double copy = bench::fullScreenCopyNs();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The clear to black is inside the timed span, so it counts as part of each frame.
        r.dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        page->draw(*r.dc);
        total += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    // Average nanoseconds per frame over the copy: 60000 ns a frame against a 3000 ns copy gives
    // 20.
    state.counters["ratio_to_screen_copy"] = total / static_cast<double>(state.iterations()) / copy;
}

void BM_EnginePerformanceFrame(benchmark::State& state)
{
    // runFrames builds the root itself, but its argument is read before that, so without this call
    // the global would be read before initSetup.
    tablePagesRoot();
    runFrames(state, gEnginePerformancePage);
}
BENCHMARK(BM_EnginePerformanceFrame)->Unit(benchmark::kMicrosecond);

void BM_FuelDataScaleTablesFrame(benchmark::State& state)
{
    tablePagesRoot();
    runFrames(state, gFuelScaleTablesPage);
}
BENCHMARK(BM_FuelDataScaleTablesFrame)->Unit(benchmark::kMicrosecond);

void BM_GeneralSetupFrameWithConflictChecks(benchmark::State& state)
{
    // Here the argument expression builds the root before the page is read from it.
    runFrames(state, tablePagesRoot().general);
}
BENCHMARK(BM_GeneralSetupFrameWithConflictChecks)->Unit(benchmark::kMicrosecond);

}  // namespace
