// One frame of the power-up status page (about a dozen console lines, a feedback report present,
// GPS 1 through the ADS-B receiver) as a multiple of a full-screen copy (within 20).
#include "bench/support/screen_copy.h"
#include "setup_pages/maintenance_pages.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"
#include "navdb/database_manager.h"
#include "settings/port_settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void BM_PowerUpStatusPageFrame(benchmark::State& state)
{
    // The unit root is a temporary directory named after the process id, holding the same
    // fs/FlashFX Disk layout as a unit.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("rz-powerup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
    // A one-line FAULT.LOG is put in place before the page is reset, so the file exists when the
    // page is drawn.
    std::ofstream(root / "fs" / "FlashFX Disk" / "FAULT.LOG") << "fault\n";
    host::HostOptions o;
    o.unitRoot = root.string();
    host::setOptions(o);
    // Program integrity, the database status and the ADS-B GPS assignment are all set before
    // resetPowerUpStatusPage.
    gProgramIntegrity.store(1);
    gNavDatabaseStatus.store(-1);
    gAdsbGpsAssignment.store(1);
    resetPowerUpStatusPage();

    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each frame starts from a black picture, so every draw begins from the same state. The
        // fill is part of the timed frame.
        dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawPowerUpStatusPage(dc);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["multiple_of_screen_copy"] = ns / copy;
    // Clean-up restores the GPS assignment to 0 and removes the root. Program integrity and the
    // database status stay as set here.
    deleteGdiResources();
    gAdsbGpsAssignment.store(0);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_PowerUpStatusPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
