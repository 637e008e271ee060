// The satellite weather receiver's receive machine with the winds aloft and TFR decoders: one
// product cycle of the simulated receiver (winds for ten levels on a 12 x 10 grid and a TFR set of
// five records with circles, arcs and vertices), framed and escaped, fed in 128-byte reads as the
// reader thread does, as a multiple of the 115200-baud line (11520 bytes a second). The heap
// allocations per cycle are checked against the stores' own records (a winds record and its two
// grids; a TFR record, its texts and its points, and one slot array a set): the machine and the
// dispatch allocate nothing per frame.
#include "bench/support/allocation_counter.h"
#include "sim/sat_weather_sim.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct WeatherBenchCycle {
    std::vector<std::uint8_t> stream;
    std::uint64_t storeAllocations = 0;
    std::size_t frames = 0;
};

WeatherBenchCycle weatherBenchCycle()
{
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;
    WeatherBenchCycle c;
    // A simulator without a line: only its builders and products are used.
    struct NoLink final : sim::SimLink {
        std::size_t read(std::span<std::uint8_t>, std::uint32_t) override { return 0; }
        void write(std::span<const std::uint8_t>) override {}
        bool stopped() const override { return true; }
    };
    sim::SatWeatherSim receiver(std::make_unique<NoLink>(), config);
    for (const sim::SatWindsRecord& r : receiver.windRecords()) {
        const auto f = sim::SatWeatherSim::frame(9, sim::SatWeatherSim::windsPayload(r));
        c.stream.insert(c.stream.end(), f.begin(), f.end());
        c.storeAllocations += 3;
        ++c.frames;
    }
    const std::vector<sim::SatTfr> set = receiver.tfrSet();
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto f = sim::SatWeatherSim::frame(
            10, sim::SatWeatherSim::tfrPayload(receiver.tfrSetTime(), static_cast<std::uint16_t>(set.size()),
                                               static_cast<std::uint16_t>(i), set[i]));
        c.stream.insert(c.stream.end(), f.begin(), f.end());
        c.storeAllocations += 1 + (set[i].points.empty() ? 0 : 1);
        for (const std::string* t : {&set[i].identifier, &set[i].name, &set[i].type}) c.storeAllocations += t->empty() ? 0 : 1;
        ++c.frames;
    }
    c.storeAllocations += 1;  // the set's slot array
    return c;
}

void BM_WeatherReceiveMachine(benchmark::State& state)
{
    const WeatherBenchCycle cycle = weatherBenchCycle();
    Weather weather;
    gWindsAloftStore.clear();
    gTfrStore.clear();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        for (std::size_t at = 0; at < cycle.stream.size(); at += 128) {
            const std::size_t n = cycle.stream.size() - at < 128 ? cycle.stream.size() - at : 128;
            weather.receive(cycle.stream.data() + at, n);
        }
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    if (allocations > cycle.storeAllocations * state.iterations())
        state.SkipWithError("heap allocation outside the stores' records");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cycle.stream.size()));
    state.counters["frames"] = static_cast<double>(cycle.frames);
    state.counters["allocs_per_cycle"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["x_115200_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(cycle.stream.size()) / 11520.0,
        benchmark::Counter::kIsRate);
    gWindsAloftStore.clear();
    gTfrStore.clear();
}
BENCHMARK(BM_WeatherReceiveMachine);

}  // namespace
