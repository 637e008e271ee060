// Plan.dat with a full store (a 100-waypoint active plan, 25 direct-to history entries, 25 saved
// plans of 20 waypoints): writing it, reading it back into the store, and a plain read of the same
// bytes in 128-byte lines for comparison (the difference is the cost of parsing and building the
// chains). No database is loaded, as on a unit without nav.db.

#include "host/file.h"
#include "host/options.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// chainOf builds a doubly linked chain of count new waypoints and returns its head, or nullptr
// when count is 0. The caller takes ownership of the nodes. Latitude steps by 0.01° and longitude
// by 0.013° from -122.
PlanWaypoint* chainOf(int count, float lat0, const char* prefix)
{
    PlanWaypoint* head = nullptr;
    PlanWaypoint* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* n = new PlanWaypoint;
        char ident[8];
        // i % 1000 keeps the number to three digits, so a one-letter prefix gives a five-character
        // ident that fits the 8-byte buffer.
        std::snprintf(ident, sizeof ident, "%s%03d", prefix, i % 1000);
        n->setIdent(ident);
        n->setDescription("A WAYPOINT OF THE BENCHMARK PLAN");
        n->lat = lat0 + static_cast<float>(i) * 0.01f;
        n->lon = -122.0f + static_cast<float>(i) * 0.013f;
        n->valid = 1;
        n->previous = tail;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

// Construction sets up a temporary unit, opens the plan files, marks the plans loaded, fills the
// store and saves it once, so a plan file exists before any benchmark reads it. The destructor
// closes the files and deletes the whole root.
class BenchStore {
public:
    BenchStore()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-plan-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
        initFlightPlanFiles();
        gPlansLoaded.store(1);
        fill();
        savePlans();
    }
    ~BenchStore()
    {
        closeFlightPlanFiles();
        std::filesystem::remove_all(root_);
    }

    static void fill()
    {
        // The store is emptied and refilled while gPlanMutex is held.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        gPlanMode = kPlanModePlan;
        gActivePlanOrigin = {1, 46.0f, -122.5f};
        gActivePlanHead = chainOf(100, 46.0f, "P");
        gActivePlanTail = planChainTail(gActivePlanHead);
        // The active waypoint is the second node, so the active leg starts at the plan's head.
        gActivePlanWaypoint = gActivePlanHead->next;
        // The history pointer is set to the tail of its 25-node chain, not the head.
        gDirectToHistory = planChainTail(chainOf(25, 45.0f, "H"));
        gDirectToWaypoint.assign(*gDirectToHistory);
        // gDirectToWaypoint is a copy of that entry with its links cleared, so it does not point
        // into the history chain.
        gDirectToWaypoint.previous = gDirectToWaypoint.next = nullptr;
        gDirectToOrigin = {1, 44.0f, -121.0f};
        // Saved plan i starts at latitude 40 + i and is named "SAVED PLAN i". snprintf bounds the
        // name to its field.
        for (int i = 0; i < kSavedPlanCount; ++i) {
            gSavedPlans[i].head = chainOf(20, 40.0f + static_cast<float>(i), "S");
            std::snprintf(gSavedPlans[i].name, sizeof gSavedPlans[i].name, "SAVED PLAN %d", i);
        }
    }

    // The path of the newest copy.
    std::filesystem::path newest() const
    {
        // When both copies exist, the one with the later write time wins, and a tie goes to
        // Plan.dat. Otherwise the one that exists is returned.
        const auto dat = root_ / "fs" / "FlashFX Disk" / "Plan.dat";
        const auto bak = root_ / "fs" / "FlashFX Disk" / "Plan.bak";
        if (!std::filesystem::exists(dat)) return bak;
        if (!std::filesystem::exists(bak)) return dat;
        return std::filesystem::last_write_time(dat) >= std::filesystem::last_write_time(bak) ? dat : bak;
    }

private:
    std::filesystem::path root_;
};

// The store is built on first use and destroyed at program exit, which is when its directory is
// removed.
BenchStore& benchStore()
{
    static BenchStore store;
    return store;
}

void BM_PlanFileWrite(benchmark::State& state)
{
    // This call only makes sure the store and its first save exist before timing starts.
    benchStore();
    for (auto _ : state) savePlans();
    // Bytes processed are the iteration count times the size of the newest saved copy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(benchStore().newest())));
}
BENCHMARK(BM_PlanFileWrite)->Unit(benchmark::kMicrosecond);

void BM_PlanFileRead(benchmark::State& state)
{
    benchStore();
    // One save before the loop means the reads see the file written from the current store.
    savePlans();
    for (auto _ : state)
        if (!readPlanFile(gPlanFiles, 0)) state.SkipWithError("Plan.dat not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(benchStore().newest())));
}
BENCHMARK(BM_PlanFileRead)->Unit(benchmark::kMicrosecond);

// The same bytes read line by line through the checked file set, without parsing: the floor.
void BM_PlanFilePlainRead(benchmark::State& state)
{
    benchStore();
    savePlans();
    char line[128];
    for (auto _ : state) {
        // The mutex is held across open, read and close, so the file set serves this caller alone
        // for the whole pass.
        std::lock_guard<host::Mutex> lock(gPlanFileMutex);
        if (!gPlanFiles->openRead(0)) state.SkipWithError("Plan.dat not opened");
        std::size_t lines = 0;
        while (gPlanFiles->readLine(line, sizeof line)) ++lines;
        gPlanFiles->close();
        // The line count is passed through DoNotOptimize so the read loop cannot be optimised
        // away.
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(benchStore().newest())));
}
BENCHMARK(BM_PlanFilePlainRead)->Unit(benchmark::kMicrosecond);

}  // namespace
