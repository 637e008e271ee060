// The ARINC module's reader path per received word: link parsing, the word checksum, the bit
// permutation to ARINC order, the parity flag and the label decoder, as a multiple of what the
// 115200-baud link can carry (11520 bytes/s, 2304 five-byte word messages/s). Also the auxiliary
// channel's nibble pairs into the port-11 FIFO. No heap allocation per message.
#include "io/arinc.h"

#include "support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

constexpr double kWordsPerSecondAtLineRate = 11520.0 / 5.0;
constexpr double kBytesPerSecondAtLineRate = 11520.0;

// A word message of the module (module bit order: label number as the low byte).
std::array<std::uint8_t, 5> wordMessage(int receiver, std::uint32_t moduleWord)
{
    const std::uint8_t b1 = static_cast<std::uint8_t>(moduleWord >> 24), b2 = static_cast<std::uint8_t>(moduleWord >> 16),
                       b3 = static_cast<std::uint8_t>(moduleWord >> 8), b4 = static_cast<std::uint8_t>(moduleWord);
    const auto sum = static_cast<std::uint8_t>((b1 + b2 + b3 + b4) & 0x1F);
    return {static_cast<std::uint8_t>((receiver == 0 ? 0x40 : 0x60) | sum), b1, b2, b3, b4};
}

void BM_ArincWordReaderPath(benchmark::State& state)
{
    // The labels a navigator and a VOR/ILS receiver send, with SSM 11 (module bits 9-10) and
    // changing data.
    const unsigned labels[] = {034, 035, 075, 0100, 0116, 0117, 0121, 0122, 0125, 0173, 0174, 0202, 0222, 0260, 0274, 0326, 0327};
    std::vector<std::array<std::uint8_t, 5>> messages;
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned label = labels[i % (sizeof labels / sizeof labels[0])];
        const std::uint32_t module = label | 0x600u | ((i * 2654435761u) & 0xFFFFF800u);
        messages.push_back(wordMessage(static_cast<int>(i & 1), module));
    }
    ARINC arinc;
    std::size_t i = 0;
    std::uint64_t words = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        arinc.receiveLinkBytes(messages[i].data(), 5);
        i = (i + 1) & 255;
        ++words;
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    benchmark::DoNotOptimize(arinc.goodWordCount(0));
    state.counters["allocs_per_word"] = static_cast<double>(allocations) / static_cast<double>(words);
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(words) / kWordsPerSecondAtLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArincWordReaderPath);

void BM_ArincAuxiliaryBytes(benchmark::State& state)
{
    // 64 data bytes as 128 link bytes, then the port-11 reader drains them.
    std::vector<std::uint8_t> link;
    for (unsigned v = 0; v < 64; ++v) {
        link.push_back(static_cast<std::uint8_t>(0x10 | (v >> 4)));
        link.push_back(static_cast<std::uint8_t>(v & 0x0F));
    }
    ARINC arinc;
    arinc.startInput();
    arinc.setReadTimeout(0);
    std::uint8_t buffer[128];
    std::uint64_t bytes = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        arinc.receiveLinkBytes(link.data(), static_cast<std::uint32_t>(link.size()));
        std::uint32_t n = 0;
        arinc.read(buffer, sizeof buffer, n);
        bytes += link.size();
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(bytes) / kBytesPerSecondAtLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArincAuxiliaryBytes);

}  // namespace
