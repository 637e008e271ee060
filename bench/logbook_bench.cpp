// The logbook: Logbook::exportCsv of 500 entries against a plain write of the same bytes (the
// export also reads the file back), and one frame of the LOGBOOK page as a multiple of a
// full-screen copy (within 20).
#include "bench/support/screen_copy.h"
#include "dulink/logbook.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Makes a unit root in the temporary folder and points the host options at it before the Logbook
// is built, then fills the book to kMaxEntries.
class LogbookBenchRoot {
public:
    LogbookBenchRoot()
    {
        // The process id in the folder name keeps concurrent runs apart.
        root_ = std::filesystem::temp_directory_path() / ("rz-logbook-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
        book = std::make_unique<Logbook>();
        for (std::uint32_t i = 0; i < Logbook::kMaxEntries; ++i) {
            LogbookEntry e;
            // Departures are 7200 s apart and each flight lasts 4000 s, with hours rising by 11
            // over the flight.
            e.departureTime = 1700000000u + i * 7200u;
            std::strcpy(e.origin, "KSEA");
            e.departureFuel = 500;
            e.departureHours = static_cast<std::int32_t>(10000 + i);
            e.arrivalTime = e.departureTime + 4000;
            std::strcpy(e.destination, "KPDX");
            e.arrivalFuel = 400;
            e.arrivalHours = static_cast<std::int32_t>(10011 + i);
            e.length = 4000;
            e.flightRules = 1;
            e.passengers = 2;
            e.fuelAdded = 150;
            e.oilAdded = 5;
            book->appendEntry(e);
        }
    }
    // The logbook is released before its folder is removed.
    ~LogbookBenchRoot()
    {
        book.reset();
        std::filesystem::remove_all(root_);
    }
    std::string path(const char* name) const { return (root_ / name).string(); }
    std::unique_ptr<Logbook> book;

private:
    std::filesystem::path root_;
};

// Built on first use and shared by all three benchmarks; it is destroyed at exit.
LogbookBenchRoot& logbookRoot()
{
    static LogbookBenchRoot root;
    return root;
}

void BM_ExportCsv500(benchmark::State& state)
{
    LogbookBenchRoot& r = logbookRoot();
    for (auto _ : state) {
        // The mode "wb+" truncates the file on each iteration and leaves it readable, so the
        // export can read it back.
        std::FILE* f = std::fopen(r.path("Logbook.csv").c_str(), "wb+");
        // The exported count stays 0 when the export is run with all: only the first one saves.
        benchmark::DoNotOptimize(r.book->exportCsv(f, true));
        std::fclose(f);
    }
}
BENCHMARK(BM_ExportCsv500)->Unit(benchmark::kMicrosecond);

// The same bytes in one plain write: the ratio of the two is the export's cost.
void BM_PlainWriteOfTheCsv(benchmark::State& state)
{
    LogbookBenchRoot& r = logbookRoot();
    std::string text = std::string(Logbook::csvHeader()) + "\n";
    {
        // The expected text is built under the book's mutex from the same header and line
        // functions the export uses.
        std::lock_guard lock(r.book->mutex());
        for (std::uint32_t i = 0; i < r.book->count(); ++i) text += Logbook::csvLine(r.book->entry(i)) + "\n";
    }
    for (auto _ : state) {
        std::FILE* f = std::fopen(r.path("Plain.csv").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainWriteOfTheCsv)->Unit(benchmark::kMicrosecond);

void BM_LogbookPageFrame(benchmark::State& state)
{
    LogbookBenchRoot& r = logbookRoot();
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    r.book->selectNewest();
    // The copy time is measured before the timer starts, so it stays out of the frame average.
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each frame is cleared to black before drawing; the fill is part of the measured time.
        dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        r.book->drawPage(dc, 0, 0, 399, 239);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    // For example, 2,000,000 ns per frame against a 100,000 ns copy gives 20.
    state.counters["multiple_of_screen_copy"] = ns / copy;
    // Pairs with createGdiResources above.
    deleteGdiResources();
}
BENCHMARK(BM_LogbookPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
