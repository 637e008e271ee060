// The radio reader's path per sentence: the "$PMRR" parser and the commit into the radio object,
// fed a radio's usual mix of sentences in 64-byte reads, against the 9600-baud line rate (960
// bytes a second); and the writer's sentence building. No heap allocation per sentence.
#include "io/radio_link.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

std::string sentence(char letter, const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    std::string s = "$PMRR";
    s += letter;
    s += body;
    s += static_cast<char>(0x30 + ((sum >> 4) & 0x0F));
    s += static_cast<char>(0x30 + (sum & 0x0F));
    return s + "\r\n";
}

// One second of an SL30's reports at five a second, with the slow ones once.
std::string reportMix(int& sentences)
{
    std::string s;
    sentences = 0;
    for (int i = 0; i < 5; ++i) {
        s += sentence('V', "21" + std::string(1, static_cast<char>('0' + i)) + "505:8");
        s += sentence('V', "22V123") + sentence('V', "23V1234") + sentence('V', "24V0010");
        sentences += 4;
    }
    s += sentence('V', "20") + sentence('V', "25VISEA ") + sentence('V', "28=<EVN") + sentence('V', "29I") +
         sentence('V', "301234R") + sentence('V', "310042E");
    sentences += 6;
    return s;
}

void BM_RadioReaderPerSentence(benchmark::State& state)
{
    RadioLink link(0);
    int perMix = 0;
    const std::string mix = reportMix(perMix);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mix.data());
    std::uint64_t sentences = 0;
    std::uint64_t wireBytes = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        for (std::size_t i = 0; i < mix.size(); i += 64) link.receive(bytes + i, std::min<std::size_t>(64, mix.size() - i), nullptr);
        sentences += static_cast<std::uint64_t>(perMix);
        wireBytes += mix.size();
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    int cdi = 0;
    benchmark::DoNotOptimize(link.getCdi(cdi));
    state.counters["allocs_per_sentence"] = static_cast<double>(allocations) / static_cast<double>(sentences);
    state.counters["sentences"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
    // Multiple of the 9600-baud line (10 bits a byte on the wire).
    state.counters["x_line_rate"] =
        benchmark::Counter(static_cast<double>(wireBytes) / 960.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RadioReaderPerSentence);

void BM_RadioBuildSentence(benchmark::State& state)
{
    char out[64];
    std::uint64_t built = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RadioLink::buildSentence('V', "23SEA ><", 8, out, sizeof out));
        ++built;
    }
    state.counters["allocs_per_sentence"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(built);
}
BENCHMARK(BM_RadioBuildSentence);

}  // namespace
