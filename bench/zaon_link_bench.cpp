// The Zaon detector's frame search over a stream of frames with garbage between them, per byte and
// as a multiple of its 9600-baud line (960 bytes a second), with no heap allocation; and the
// display link's device and plan messages: the detector traffic (0x12) and engine data (0x0F)
// builders and arms per message, a plan slot of 20 long waypoints (0x0A) and a user waypoint
// table of 50 (0x0D) through their arms, and the whole plan set built from a full plan store.
#include "bench/support/allocation_counter.h"
#include "dulink/du_link.h"
#include "dulink/link_message_builders.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"
#include "sim/zaon_sim.h"
#include "traffic_wx/zaon_link.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds 40 frames, each with targets in slots 0 and 2 and slot 1 left zeroed, and after every
// fourth frame, ten times in all, three bytes that are not a frame.
std::vector<std::uint8_t> zaonBenchStream()
{
    std::vector<std::uint8_t> s;
    for (int i = 0; i < 40; ++i) {
        std::array<sim::ZaonSimTarget, 3> t{};
        // Slot 0 moves with i: its range field runs from 10 to 49 and its bearing field cycles
        // through 0 to 35.
        t[0] = {.rangeTenths = static_cast<std::uint8_t>(10 + i), .further = 3, .altitudeHundreds = 5, .above = true,
                .bearingTens = static_cast<std::uint8_t>(i % 36), .alert = 1};
        t[2] = {.rangeTenths = 30, .further = -1, .altitudeHundreds = 255, .above = false, .bearingTens = 27, .alert = 0};
        const auto f = sim::ZaonSim::wireFrame(sim::ZaonSim::plainData(0, t, {1, 2, 3, 4, 0x76, 0}));
        s.insert(s.end(), f.begin(), f.end());
        if (i % 4 == 0)
            for (std::uint8_t g : {0x13, 0x05, 0x11}) s.push_back(g);
    }
    return s;
}

void BM_ZaonFrameSearch(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    ZaonLink link;
    const std::vector<std::uint8_t> stream = zaonBenchStream();
    // One whole pass before counting, so anything the link sets up on first use is not charged to
    // the search.
    link.receive(stream.data(), stream.size(), nullptr);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // Fed in 64-byte reads, so frames can straddle read boundaries; the last read takes
        // whatever is left, under 64 bytes.
        for (std::size_t at = 0; at < stream.size(); at += 64) {
            const std::size_t n = stream.size() - at < 64 ? stream.size() - at : 64;
            link.receive(stream.data() + at, n, nullptr);
        }
    }
    // Any allocation during the timed reads fails the benchmark.
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation in the frame search");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["x_9600_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 960.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZaonFrameSearch);

// Builds a DULink while gInterDisplayLinkId holds id, then sets the global back to 0; the arms
// here use 2 and the plan set build uses 1.
std::unique_ptr<DULink> benchLink(int id)
{
    gInterDisplayLinkId.store(id);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    return link;
}

void BM_ZaonTrafficBuildAndArm(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    auto link = benchLink(2);
    std::uint8_t message[kLinkZaonMessage];
    for (auto _ : state) {
        // Built each iteration with the current tick, then handled and read back through
        // deviceCopies().zaon(), so one pass is build, arm and read.
        encodeZaonTrafficMessage(1, host::tick(), message);
        link->handleMessage(message, sizeof message);
        link->deviceCopies().zaon();
    }
}
BENCHMARK(BM_ZaonTrafficBuildAndArm);

void BM_EngineDataBuildAndArm(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    auto link = benchLink(2);
    // Only N1 and fuel remaining are set; the other fields keep their defaults.
    EngineData r;
    r.turbineN1 = 2345;
    r.fuelRemaining = 40.0f;
    std::uint8_t message[kLinkEngineMessage];
    for (auto _ : state) {
        encodeEngineDataMessage(1, r, false, false, message);
        link->handleMessage(message, sizeof message);
    }
}
BENCHMARK(BM_EngineDataBuildAndArm);

// A 20-waypoint slot with 63-byte descriptions (the 17 + 3 split) through the arm and the install.
void BM_PlanSlotArm(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    gPlansLoaded.store(1);
    gShareInternalFlightPlan.store(1);
    std::vector<std::vector<std::uint8_t>> messages;
    for (int part = 0; part < 2; ++part) {
        // Two messages with the same 9-byte header: the first carries waypoints 0 to 16, the
        // second 17 to 19, each 22 item bytes and 63 description bytes, so 9 + 17 x 85 = 1454 and
        // 9 + 3 x 85 = 264 bytes.
        std::vector<std::uint8_t> m = {1, 0xFF, 10, 0x0A, 0, 1, 5, 0, 20};
        for (int i = part * 17; i < (part == 0 ? 17 : 20); ++i) {
            const std::uint8_t item[22] = {0, static_cast<std::uint8_t>(i), 0, 'W', 'P', 'T', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0, 0, 0x30, 0x42, 0, 0, 0xB0, 0xC2, 1, 63};
            m.insert(m.end(), item, item + 22);
            m.insert(m.end(), 63, 'd');
        }
        messages.push_back(m);
    }
    auto link = benchLink(2);
    std::vector<std::uint8_t> scratch;
    for (auto _ : state) {
        for (const auto& m : messages) {
            // handleMessage takes a mutable buffer, so each call gets a fresh copy and every
            // iteration sees the same bytes.
            scratch = m;
            link->handleMessage(scratch.data(), scratch.size());
        }
        // Both parts are handled before the install, once per iteration.
        link->applyReceivedPlans();
    }
    // Two messages per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
    {
        // The store is emptied under gPlanMutex and the plans-loaded flag is cleared, so later
        // benchmarks start without these plans.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
    }
    gPlansLoaded.store(0);
}
BENCHMARK(BM_PlanSlotArm);

// The whole plan set (27 slots; 25 saved plans of 20 waypoints) built into messages.
void BM_FlightPlanSetBuild(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        for (SavedPlan& p : gSavedPlans) {
            PlanWaypoint* tail = nullptr;
            // Twenty waypoints per saved plan, doubly linked: each new one points back at the tail
            // and becomes the tail's next, or the head when the list is empty.
            for (int i = 0; i < 20; ++i) {
                auto* w = new PlanWaypoint;
                w->setIdent("WPT");
                w->setDescription("A DESCRIPTION OF THIRTY BYTES.");
                w->previous = tail;
                (tail ? tail->next : p.head) = w;
                tail = w;
            }
            std::strcpy(p.name, "PLAN");
        }
    }
    auto link = benchLink(1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The queue's growth across the build is the set's size in bytes.
        const std::uint32_t before = link->queuedBytes();
        benchmark::DoNotOptimize(buildFlightPlanSet(*link, 1));
        bytes += link->queuedBytes() - before;
        link = benchLink(1);  // empties the queue
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Bytes per set over 11520, the byte rate of a 115200-baud line at ten bits a byte: a
    // 23040-byte set takes 2 seconds.
    state.counters["line_seconds_per_set"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations() ? state.iterations() : 1) / 11520.0;
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    emptyPlanStore();
}
BENCHMARK(BM_FlightPlanSetBuild);

void BM_UserWaypointTableArm(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    gPlansLoaded.store(1);
    // One message holding a table of 50 items of 20 bytes after its 8-byte header, 1008 bytes in
    // all.
    std::vector<std::uint8_t> m = {1, 0xFF, 10, 0x0D, 0, 1, 0, 50};
    for (int i = 0; i < 50; ++i) {
        // Identifiers are 'U', a letter and a digit: i = 0 gives UA0, and i = 27 gives UB1.
        const std::uint8_t item[20] = {0, static_cast<std::uint8_t>(i), 'U', static_cast<std::uint8_t>('A' + i % 26),
                                       static_cast<std::uint8_t>('0' + i / 26), 0, 0, 0, 0, 0x30, 0x42, 0, 0, 0xB0, 0xC2,
                                       0, 0, 3, 0x20, 0};
        m.insert(m.end(), item, item + 20);
    }
    auto link = benchLink(2);
    std::vector<std::uint8_t> scratch;
    for (auto _ : state) {
        scratch = m;
        link->handleMessage(scratch.data(), scratch.size());
    }
    // Clears the table and the loaded flag for the benchmarks that follow.
    clearUserWaypoints();
    gPlansLoaded.store(0);
}
BENCHMARK(BM_UserWaypointTableArm);

}  // namespace
