// The SET COMM FREQUENCY page: drawSetComPage per frame for a large towered airport (14 groups, 24
// frequencies, the list built once and then only walked), as a multiple of one full-screen copy
// ("copies"), with its heap allocations per frame ("allocs_per_frame": the row texts are built in
// strings, as the page's text buffer).
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/frequency_lists.h"
#include "map/map_pages.h"
#include "navdb/airport_codes.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "plan/map_selection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace frequency_lists_bench {

int gFrequencyBenchDatabaseWord = 0;  // the page only tests the database pointer for null

host::DrawContext& frequencyBenchContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        gNavDatabase.store(reinterpret_cast<NavDatabase*>(&gFrequencyBenchDatabaseWord));
        gOwnLat = 47.0f;
        gOwnLon = -122.0f;
        auto* a = new AirportRecord(nullptr, "INTERNATIONAL", "KBIG", nullptr, nullptr, 47.2f, -122.0f, 400.0f, 100, 0, 0, 2);
        const std::uint8_t types[] = {kFreqAtis, kFreqCld, kFreqGnd, kFreqTwr, kFreqDep,  kFreqAppDep, kFreqApp,
                                      kFreqCtaf, kFreqAwos, kFreqAsos, kFreqFss, kFreqCntr, kFreqUnicom, kFreqArr};
        float mhz = 118.0f;
        for (std::uint8_t type : types) {
            const float values[2] = {mhz, mhz + 0.5f};
            a->addFrequency(std::make_unique<AirportFrequency>(type, type == kFreqUnicom ? "UNICOM" : nullptr, values,
                                                               type == kFreqTwr || type == kFreqApp ? 2 : 1));
            mhz += 1.025f;
        }
        selectMapRecord(a);
        a->release();
        setCurrentPage(PageId::SetComFreq);
    }
    return *dc;
}

void BM_DrawSetComPage(benchmark::State& state)
{
    host::DrawContext& dc = frequencyBenchContext();
    drawSetComPage(dc, 0, 0, 399, 239);  // builds the list once
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawSetComPage(dc, 0, 0, 399, 239);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
    state.counters["rows"] = gComFrequencyList.rowCount.load();
}
BENCHMARK(BM_DrawSetComPage);

}  // namespace frequency_lists_bench
