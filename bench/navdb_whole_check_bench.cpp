// The start-up check of nav.db: the spot check alone (open and the trial loads of two cells) and
// with the whole-body check after it (every block, quadrant table and index unpacked and checked),
// on the sample's nav.db (its regional airport tables with the invented hazards, as
// scripts/prepare-navdb builds it) and on a nation-wide one (the whole public airport tables
// beside the clone, no box; skipped, not failed, when they are not there). Both built once with navdb-build's
// library code into a unit root in the temporary folder; the page cache holds the files after the
// first pass, so the figures are the check's own work, not the flash's.

#include "host/file.h"
#include "host/options.h"
#include "navdb/nav_database.h"
#include "tools/navdb-build/navdb_build.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path wholeCheckSharedData()
{
    if (const char* env = std::getenv("RZ_OURAIRPORTS_DIR")) return env;
    for (const fs::path& c : {fs::path(RZ_SOURCE_DIR) / ".." / "shared" / "data" / "ourairports",
                              fs::path(RZ_SOURCE_DIR) / ".." / ".." / "shared" / "data" / "ourairports"})
        if (fs::exists(c / navdbbuild::kAirportsFile)) return c;
    return {};
}

class WholeCheckRoot {
public:
    WholeCheckRoot()
    {
        root_ = fs::temp_directory_path() / ("rz-whole-check-bench-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "fs" / "FlashFX Disk");
        build(fs::path(RZ_SOURCE_DIR) / "sample" / "ourairports", true, "sample.db", sampleSize_);
        const fs::path shared = wholeCheckSharedData();
        if (!shared.empty()) build(shared, false, "nation.db", nationSize_);
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~WholeCheckRoot() { fs::remove_all(root_); }
    std::size_t size(bool nation) const { return nation ? nationSize_ : sampleSize_; }

private:
    void build(const fs::path& data, bool hazards, const char* name, std::size_t& size)
    {
        navdbbuild::SourceTables tables;
        navdbbuild::BuildOptions options;
        options.inventedHazards = hazards;
        navdbbuild::BuildCounts counts;
        std::string bytes, error;
        if (!navdbbuild::readSourceTables(data.string(), tables, &error) ||
            !navdbbuild::buildNavDb(tables, options, bytes, &counts, &error)) {
            std::fprintf(stderr, "navdb-build (%s): %s\n", data.c_str(), error.c_str());
            return;
        }
        std::fprintf(stderr, "%s from %s: %u airports, %u navaids, %.2f MB\n", name, data.c_str(), counts.airports,
                     counts.navaids, static_cast<double>(bytes.size()) / 1e6);
        std::ofstream(root_ / "fs" / "FlashFX Disk" / name, std::ios::binary).write(bytes.data(), bytes.size());
        size = bytes.size();
    }

    fs::path root_;
    std::size_t sampleSize_ = 0;
    std::size_t nationSize_ = 0;
};

WholeCheckRoot& wholeCheckRoot()
{
    static WholeCheckRoot root;
    return root;
}

// Open and spot check, then (whole) the whole-body check, as the nav worker does at start-up.
void BM_NavDbStartUpCheck(benchmark::State& state)
{
    const bool nation = state.range(0) != 0;
    const bool whole = state.range(1) != 0;
    WholeCheckRoot& root = wholeCheckRoot();
    if (root.size(nation) == 0) {
        // Not a failure: a clone on its own has only the sample's regional tables (run-bench counts
        // an error starting with "skipped:" as skipped).
        state.SkipWithError(nation ? "skipped: no US-wide airport tables (../shared/data/ourairports or RZ_OURAIRPORTS_DIR)"
                                   : "no airport tables for this database");
        return;
    }
    const std::wstring path = nation ? L"\\FlashFX Disk\\nation.db" : L"\\FlashFX Disk\\sample.db";
    for (auto _ : state) {
        host::File f = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
        auto db = std::make_unique<NavDatabase>();
        bool ok = db->open(f) && db->verify();
        if (whole) ok = ok && db->checkWhole();
        if (!ok) state.SkipWithError("the database does not pass");
        host::File back = db->takeFileHandle();
        benchmark::DoNotOptimize(ok);
    }
    state.counters["file_MB"] = static_cast<double>(root.size(nation)) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(root.size(nation)));
}
BENCHMARK(BM_NavDbStartUpCheck)
    ->ArgNames({"nation", "whole"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
