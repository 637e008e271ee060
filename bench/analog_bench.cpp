// The analog input board's per-frame work: the frame search over a stream read in chunks, and
// AnalogInputBoard::processFrame with every function assigned. Neither may allocate per frame.
// The line rate: a 37-byte frame on a multiplexed channel is 74 link bytes, 740 bits at 115200
// baud, so the link carries at most about 156 frames a second.
#include "io/analog_frame_search.h"
#include "io/analog_input_board.h"
#include "settings/analog_input_settings.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// About 155.7 frames a second.
constexpr double kFramesPerSecondAtLineRate = 115200.0 / 740.0;

// The frame is the header FE FF FE, each word big-endian, then the low 16 bits of the word sum,
// big-endian. With 16 words that is 3 + 32 + 2 = 37 bytes. A sum of 0x1A2B3 is sent as A2 B3.
std::vector<std::uint8_t> frameBytes(const AnalogWords& w)
{
    std::vector<std::uint8_t> b{0xFE, 0xFF, 0xFE};
    std::uint32_t sum = 0;
    for (std::uint16_t v : w) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
        sum += v;
    }
    b.push_back(static_cast<std::uint8_t>(sum >> 8));
    b.push_back(static_cast<std::uint8_t>(sum));
    return b;
}

AnalogWords words(int i)
{
    AnalogWords w{840, 927, 940, 512, 30, 498, 30, 600, 50, 50, 50, 50, 50, 50, 50, 50};
    // Word 3 sweeps 412..611 over each 200 frames.
    w[3] = static_cast<std::uint16_t>(512 + (i % 200) - 100);
    // Sets one of words 8..15 to 400 during the first eight frames of each 16, and leaves it at 50
    // in the other eight. For example, i = 3 gives w[11] = 400, while i = 11 leaves w[11] at 50.
    w[8 + i % 8] = i % 16 < 8 ? 400 : 50;
    return w;
}

void report(benchmark::State& state, std::uint64_t frames, std::uint64_t allocations)
{
    // The max with 1 keeps the division defined when no frame was counted.
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(std::max<std::uint64_t>(frames, 1));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(frames) / kFramesPerSecondAtLineRate, benchmark::Counter::kIsRate);
}

void BM_AnalogProcessFrame(benchmark::State& state)
{
    const int functions[8] = {1, 3, 14, 5, 7, 6, 16, 12};
    for (int i = 0; i < kAnalogInputCount; ++i) gAnalogFunction[i] = functions[i];
    for (auto& f : gAnalogFilterFactor) f = 4;
    AnalogInputBoard board;
    AnalogCalibration cal;
    cal.analogScale = 1220;
    cal.locZero = 512;
    cal.locScale = 2000;
    cal.glsZero = 498;
    cal.glsScale = 2100;
    cal.powerMonitorScale = 15000;
    cal.fiveVoltReference = 5000;
    std::vector<AnalogWords> stream;
    for (int i = 0; i < 256; ++i) stream.push_back(words(i));
    std::size_t i = 0;
    std::uint64_t frames = 0;
    // Each frame arrives 50 ticks after the previous one.
    host::Tick now = 1000;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        board.processFrame(stream[i], cal, now);
        now += 50;
        i = (i + 1) % stream.size();
        ++frames;
    }
    report(state, frames, bench::allocationCount() - before);
    benchmark::DoNotOptimize(gBusVoltage[0].load());
    // Puts the globals back to no function and a filter factor of 1, so later benchmarks do not
    // inherit the assignments.
    for (auto& f : gAnalogFunction) f = 0;
    for (auto& f : gAnalogFilterFactor) f = 1;
}
BENCHMARK(BM_AnalogProcessFrame);

void BM_AnalogFrameSearch(benchmark::State& state)
{
    // Frames with two noise bytes between them, read in chunks of 64 bytes.
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 64; ++i) {
        const std::vector<std::uint8_t> f = frameBytes(words(i));
        stream.insert(stream.end(), f.begin(), f.end());
        stream.push_back(0x12);
        stream.push_back(0x34);
    }
    AnalogFrameSearch search;
    AnalogFrameBytes frame{};
    AnalogWords w{};
    std::size_t at = 0;
    std::uint64_t frames = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        const std::span<std::uint8_t> room = search.space();
        // The chunk is bounded by the search's room, by 64, and by the stream's remainder. At the
        // end, at wraps to 0 and the stream replays.
        const std::size_t n = std::min({room.size(), std::size_t{64}, stream.size() - at});
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
        search.added(n);
        at = at + n == stream.size() ? 0 : at + n;
        // One chunk can finish no frame or several. Only frames that decodeAnalogFrame accepts are
        // counted.
        while (search.next(frame)) {
            if (decodeAnalogFrame(frame, w)) ++frames;
        }
    }
    report(state, frames, bench::allocationCount() - before);
    benchmark::DoNotOptimize(w);
}
BENCHMARK(BM_AnalogFrameSearch);

}  // namespace
