// The state outline database on a synthetic states.db from the writer: 50 states in a 10 x 5
// grid over the middle of North America, their borders stored once in the shared point table
// (one point every 0.02 degree, slightly jittered) and each state an outline of four runs.
//
// - open with verify;
// - the state outline layer's work at range 300: an area query over a 300 nm box with
//   getRecord of every result, cold (a database just opened: cells, blocks and records load) and
//   warm, each also as a fraction of the frame's 100 ms map wait ("fraction_of_100ms").

#include "bench/support/allocation_counter.h"
#include "host/file.h"
#include "host/options.h"
#include "navdb/states_database.h"
#include "navdb/writer/states_db_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds a synthetic states.db once under a temporary unit root, then times opening it with verify
// and the 300 nm area query with a getRecord of every result, both on a freshly opened database
// (cold) and on one already queried (warm). statesBenchRoot writes the file and points the host
// layer's unit root at it on its first call, so openStatesBench calls it before opening the host
// path. closeStatesBench takes the file handle out of the database before destroying it. The query
// timings become a fraction of 100 ms per query.
const wchar_t* const kStatesBenchPath = L"\\FlashFX Disk\\states.db";
constexpr int kStatesBenchColumns = 10, kStatesBenchRows = 5;
// Each cell is 5 degrees wide and 4 high, so the 10 x 5 grid spans longitude -125 to -75 and
// latitude 25 to 45.
constexpr double kStatesBenchWest = -125, kStatesBenchSouth = 25, kStatesBenchWidth = 5, kStatesBenchHeight = 4;
// A 5-degree horizontal edge gets 250 steps (251 points) and a 4-degree vertical edge 200 steps.
constexpr double kStatesBenchStep = 0.02;

class StatesBenchRoot {
public:
    StatesBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-states-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        StatesDbWriter w;
        w.header.title = "Synthetic states";
        std::mt19937 random(31);
        // At most a fifth of a step either way, so neighbouring interior points cannot swap order
        // along an edge.
        std::uniform_real_distribution<double> jitter(-0.004, 0.004);
        // An edge from (lat0, lon0) to (lat1, lon1) as a run of new shared points.
        auto edge = [&](double lat0, double lon0, double lat1, double lon1) {
            // The step count follows the longer axis: (25,-125) to (25,-120) gives lround(5 /
            // 0.02) = 250.
            const int steps = static_cast<int>(std::lround(std::fmax(std::fabs(lat1 - lat0), std::fabs(lon1 - lon0)) /
                                                           kStatesBenchStep));
            StatesDbWriter::Run run;
            for (int i = 0; i <= steps; ++i) {
                const double t = static_cast<double>(i) / steps;
                // Ends are left unjittered so that edges meeting at a grid corner put their end
                // points at exactly the same coordinates.
                const bool corner = i == 0 || i == steps;
                const std::uint32_t index =
                    w.addSharedPointDegrees(lat0 + (lat1 - lat0) * t + (corner ? 0 : jitter(random)),
                                            lon0 + (lon1 - lon0) * t + (corner ? 0 : jitter(random)));
                // The run keeps only the first and last index that addSharedPointDegrees returned
                // for the edge.
                if (i == 0) run.start = index;
                run.end = index;
            }
            return run;
        };
        // Horizontal edges [row line j][column i] and vertical edges [row j][column line i].
        std::vector<std::vector<StatesDbWriter::Run>> across(kStatesBenchRows + 1), up(kStatesBenchRows);
        // 6 lines of 10 horizontal edges and 5 rows of 11 vertical edges; an inner edge is built
        // once and used by both cells beside it.
        for (int j = 0; j <= kStatesBenchRows; ++j)
            for (int i = 0; i < kStatesBenchColumns; ++i) {
                const double lat = kStatesBenchSouth + j * kStatesBenchHeight;
                const double lon = kStatesBenchWest + i * kStatesBenchWidth;
                across[j].push_back(edge(lat, lon, lat, lon + kStatesBenchWidth));
            }
        for (int j = 0; j < kStatesBenchRows; ++j)
            for (int i = 0; i <= kStatesBenchColumns; ++i) {
                const double lat = kStatesBenchSouth + j * kStatesBenchHeight;
                const double lon = kStatesBenchWest + i * kStatesBenchWidth;
                up[j].push_back(edge(lat, lon, lat + kStatesBenchHeight, lon));
            }
        for (int j = 0; j < kStatesBenchRows; ++j)
            for (int i = 0; i < kStatesBenchColumns; ++i) {
                const StatesDbWriter::Run bottom = across[j][i], right = up[j][i + 1];
                const StatesDbWriter::Run top = across[j + 1][i], left = up[j][i];
                // Bottom runs west to east and right south to north; top and left are given with
                // start and end swapped, so the four runs go round the cell in one direction and
                // end where they began.
                w.addOutline(0, {{{bottom, right, {top.end, top.start}, {left.end, left.start}}}});
            }
        std::string error;
        // A build failure is only printed; the file is still written and the benchmarks then stop
        // where the database fails to open.
        if (!w.build(bytes_, &error)) std::fprintf(stderr, "writer: %s\n", error.c_str());
        std::ofstream(root_ / "fs" / "FlashFX Disk" / "states.db", std::ios::binary).write(bytes_.data(), bytes_.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~StatesBenchRoot() { std::filesystem::remove_all(root_); }
    const std::string& bytes() const { return bytes_; }

private:
    std::filesystem::path root_;
    std::string bytes_;
};

StatesBenchRoot& statesBenchRoot()
{
    // Function-local static: built on the first call from any benchmark and removed by its
    // destructor at program exit.
    static StatesBenchRoot root;
    return root;
}

std::unique_ptr<StatesDatabase> openStatesBench(bool verify)
{
    statesBenchRoot();
    host::File f = host::File::open(kStatesBenchPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    auto db = std::make_unique<StatesDatabase>();
    // Both an open failure and a failed verify give nullptr, which every caller reports as
    // "states.db does not open".
    if (!db->open(f)) return nullptr;
    if (verify && !db->verify()) return nullptr;
    return db;
}

void closeStatesBench(std::unique_ptr<StatesDatabase>& db)
{
    if (!db) return;
    // The handle leaves the database first and is destroyed at the end of this function, after
    // db.reset().
    host::File back = db->takeFileHandle();
    db.reset();
}

// The layer's stage at range 300 around Kansas: the query and every record.
std::size_t statesBenchQuery300(StatesDatabase& db)
{
    const double lat = 39, lon = -95, nm = 300;
    // One nm is one minute of latitude, so 300 nm is 5 degrees of latitude; longitude degrees
    // shrink by cos 39 (about 0.777), giving about 6.43 degrees.
    const double dLat = nm / 60.0, dLon = nm / (60.0 * std::cos(lat * M_PI / 180));
    // Corners are passed north, west, south, east: about 44 N -101.4 to 34 N -88.6.
    NavQueryResultPtr result(db.queryArea(geoAngleFromLatitude(lat + dLat), geoAngleFromLongitude(lon - dLon),
                                          geoAngleFromLatitude(lat - dLat), geoAngleFromLongitude(lon + dLon), 0));
    if (!result) return 0;
    std::size_t found = 0;
    NavQueryIterator it;
    for (it.begin(*result); !it.atEnd(); it.next()) {
        if (StatesRecord* r = db.getRecord(it.cell(), 0, it.index())) {
            benchmark::DoNotOptimize(r);
            // Each record is released as soon as it is counted, so the loop holds at most one at a
            // time.
            releaseStateOutline(r);
            ++found;
        }
    }
    return found;
}

void BM_StatesDbOpenAndVerify(benchmark::State& state)
{
    statesBenchRoot();
    for (auto _ : state) {
        auto db = openStatesBench(true);
        // The timed iteration covers open, verify and close.
        if (!db) state.SkipWithError("states.db does not open");
        closeStatesBench(db);
    }
    state.counters["file_kB"] = static_cast<double>(statesBenchRoot().bytes().size()) / 1e3;
}
BENCHMARK(BM_StatesDbOpenAndVerify)->Unit(benchmark::kMillisecond);

void BM_StatesDbQuery300WithRecordsCold(benchmark::State& state)
{
    std::size_t found = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Opening stays outside the benchmark's own timing; the counter below uses only the query
        // time measured with t0.
        state.PauseTiming();
        auto db = openStatesBench(false);
        if (!db) {
            state.SkipWithError("states.db does not open");
            break;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        found = statesBenchQuery300(*db);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        closeStatesBench(db);
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(found);
    // Mean query seconds over 0.1 s: a 20 ms query gives 0.2.
    state.counters["fraction_of_100ms"] = seconds / static_cast<double>(state.iterations()) / 0.1;
}
BENCHMARK(BM_StatesDbQuery300WithRecordsCold)->Unit(benchmark::kMillisecond);

void BM_StatesDbQuery300WithRecordsWarm(benchmark::State& state)
{
    auto db = openStatesBench(false);
    if (!db) {
        state.SkipWithError("states.db does not open");
        return;
    }
    // This untimed first query loads the cells, blocks and records, so every timed query runs
    // warm.
    std::size_t found = statesBenchQuery300(*db);
    const std::uint64_t before = bench::allocationCount();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) found = statesBenchQuery300(*db);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["records"] = static_cast<double>(found);
    state.counters["fraction_of_100ms"] = seconds / static_cast<double>(state.iterations()) / 0.1;
    // Allocations counted across all timed queries divided by the iteration count; the warm-up
    // query is outside the count.
    state.counters["allocs_per_query"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    closeStatesBench(db);
}
BENCHMARK(BM_StatesDbQuery300WithRecordsWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
