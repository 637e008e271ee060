// One frame of the SELECT DEMO page with its list found (25 recordings, flash files first, the
// list scrolled to its end), as a multiple of a full-screen copy (within 20).
#include "bench/support/screen_copy.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class DemoSelectBenchRoot {
public:
    DemoSelectBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-demo-select-bench-" + std::to_string(::getpid()));
        const std::filesystem::path flash = root_ / "fs" / "FlashFX Disk";
        const std::filesystem::path usb = root_ / "fs" / "Hard Disk";
        std::filesystem::create_directories(flash);
        std::filesystem::create_directories(usb);
        for (int i = 0; i < 5; ++i) std::ofstream(flash / ("DEMO" + std::to_string(1000 + i) + ".LOG")) << "x";
        for (int i = 0; i < 20; ++i)
            std::ofstream(usb / ("DEMO-20261215-1200" + std::to_string(10 + i) + ".LOG")) << "x";
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~DemoSelectBenchRoot() { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

void BM_SelectDemoPageFrame(benchmark::State& state)
{
    static DemoSelectBenchRoot root;
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    // Frames until both searches have ended (bounded); then the page only draws its list.
    for (int i = 0; i < 2000 && demoSearchState() != kDemoSearchDone; ++i) drawDemoSelectPage(dc, 0, 0, 399, 239);
    joinDemoSearchThread();
    if (demoFileListCopy().size() != 25u) state.SkipWithError("the search did not find the 25 recordings");
    for (int i = 0; i < 24; ++i) selectDemoKnob(2);  // to the last file: the list scrolls
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawDemoSelectPage(dc, 0, 0, 399, 239);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["multiple_of_screen_copy"] = ns / copy;
    deleteGdiResources();
}
BENCHMARK(BM_SelectDemoPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
