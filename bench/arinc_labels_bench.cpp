// The ARINC 429 label decoder per received word, against the module link's line rate (115200
// baud, 6 bytes per word message, 10 bits a byte: 1920 words a second), and one turn of the
// transmit schedule. Neither may allocate.
#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "io/arinc_word.h"
#include "settings/nav_source_settings.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Masks value to the field width b - a + 1 and shifts it to start at bit a - 1, with SSM at bits
// 29-30 and the label byte from arincLabelByte. For example, (19, 26, 0x81) gives mask 0xFF and a
// shift of 18. A negative -300 in a 13-bit field is stored as 7892.
std::uint32_t word(unsigned label, unsigned ssm, int a, int b, std::int32_t value)
{
    const std::uint32_t mask = (1u << (b - a + 1)) - 1u;
    return arincLabelByte(static_cast<std::uint8_t>(label)) | (ssm & 3u) << 29 |
           (static_cast<std::uint32_t>(value) & mask) << (a - 1);
}

void BM_DecodeWord(benchmark::State& state)
{
    // The decoded data is cleared here and again at the end, so neither earlier nor later runs see
    // this run's values.
    resetArincData();
    gArincGpsInput = 1;
    ARINC arinc;
    const std::vector<std::uint32_t> words = {
        word(034, 3, 19, 26, 0x81), word(0173, 3, 17, 29, 512),   word(0174, 3, 17, 29, -300),
        word(0222, 3, 17, 29, 1500), word(0116, 3, 11, 29, -900), word(0117, 3, 15, 29, 40),
        word(0121, 3, 15, 29, 2000), word(0326, 3, 14, 29, 256),  word(0327, 3, 14, 29, 2400),
        word(0130, 3, 11, 29, 0x2A05), word(0132, 3, 11, 29, 0x1F3), word(0275, 3, 9, 9, 0)};
    const std::uint64_t before = bench::allocationCount();
    std::size_t i = 0;
    for (auto _ : state) {
        arinc.decodeWord(words[i], 0);
        // Cycles through the 12 words in order.
        i = i + 1 == words.size() ? 0 : i + 1;
    }
    state.counters["allocs_per_word"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    // The iteration-invariant rate multiplies by iterations and divides by elapsed time, giving
    // decoded words per second divided by 1920.
    state.counters["x_line_rate"] = benchmark::Counter(1.0 / 1920.0, benchmark::Counter::kIsIterationInvariantRate);
    resetArincData();
    gArincGpsInput = 0;
}
BENCHMARK(BM_DecodeWord);

void BM_TransmitTurn(benchmark::State& state)
{
    ArincTransmitBlock block;
    block.headingValid = block.rollValid = block.pitchValid = block.airspeedValid = 1;
    block.heading = 1.0f;
    block.roll = 0.1f;
    const std::uint64_t before = bench::allocationCount();
    host::Tick now = 100000;
    for (auto _ : state) {
        // Constructed inside the loop, so each turn starts fresh instead of from the previous
        // turn's schedule.
        ArincLabelState schedule;  // every label due
        ArincDueWords due;
        // The block tick matches now, so every turn sees a block that has just arrived.
        block.blockTick = now;
        benchmark::DoNotOptimize(buildDueArincWords(schedule, block, now, due));
        benchmark::DoNotOptimize(due.count);
        now += 66;
    }
    state.counters["allocs_per_turn"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TransmitTurn);

}  // namespace
