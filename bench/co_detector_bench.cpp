// The carbon-monoxide detector reader's path per sentence: the "$PCOG452" parser and the stores
// into the link, fed a detector's usual second (CO, CP, CT, SN, SW and two unit records) in the
// reader's 128-byte reads, against the 9600-baud line (960 bytes a second); and the parser alone,
// byte by byte. No heap allocation per sentence.
#include "io/co_guardian_link.h"
#include "io/co_sentence_parser.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// One second of the detector's reports.
std::string reportMix(int& sentences)
{
    sentences = 7;
    return "$PCOG452CO 00012\r\n"
           "$PCOG452CP 0-0120\r\n"
           "$PCOG452CT +021-005\r\n"
           "$PCOG452SN 452 012345\r\n"
           "$PCOG452SW 1.07\r\n"
           "$PCOGH1 00100072097000000000000000" "0042\r\n"
           "$PCOGH2 00100064098000000000000000" "0043\r\n";
}

void BM_CoReaderPerSentence(benchmark::State& state)
{
    CoGuardianLink link;
    int perMix = 0;
    const std::string mix = reportMix(perMix);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mix.data());
    std::uint64_t sentences = 0;
    std::uint64_t wireBytes = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        for (std::size_t i = 0; i < mix.size(); i += CoGuardianLink::kReadMax)
            link.receive(bytes + i, std::min<std::size_t>(CoGuardianLink::kReadMax, mix.size() - i), nullptr);
        sentences += static_cast<std::uint64_t>(perMix);
        wireBytes += mix.size();
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    benchmark::DoNotOptimize(link.coPpm.load());
    if (link.lgPid[1].load() != 43) state.SkipWithError("the unit records were not stored");
    state.counters["allocs_per_sentence"] = static_cast<double>(allocations) / static_cast<double>(sentences);
    state.counters["sentences"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
    // Multiple of the 9600-baud line (10 bits a byte on the wire).
    state.counters["x_line_rate"] =
        benchmark::Counter(static_cast<double>(wireBytes) / 960.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoReaderPerSentence);

void BM_CoParserBytes(benchmark::State& state)
{
    CoSentenceParser parser;
    int perMix = 0;
    const std::string mix = reportMix(perMix);
    std::uint64_t completed = 0;
    std::uint64_t wireBytes = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        for (const char c : mix) completed += parser.push(static_cast<std::uint8_t>(c));
        wireBytes += mix.size();
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    benchmark::DoNotOptimize(completed);
    state.counters["allocs_per_sentence"] =
        completed ? static_cast<double>(allocations) / static_cast<double>(completed) : 0.0;
    state.counters["x_line_rate"] =
        benchmark::Counter(static_cast<double>(wireBytes) / 960.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoParserBytes);

}  // namespace
