// The FIS-B METAR and TAF text parsers and the satellite METAR and TAF store feeds. Reports per
// second for typical texts and for the worst 417-character texts (a record buffer full of weather
// groups that backtrack), with "line_x" the multiple of the 115200-baud line (11520 bytes a
// second) that the parser keeps up with on text alone; the store feeds in bytes per second as the
// same multiple.
#include "traffic_wx/metar_store.h"
#include "traffic_wx/report_parsers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double kLineBytesPerSecond = 11520.0;

const char* const kMetar = "METAR KPIT 091955Z COR 22015G25KT 3/4SM R28L/2600FT TSRA OVC010CB 18/16 A2992 RMK SLP045 T01820159=";
const char* const kTaf =
    "TAF KPIT 091730Z 0918/1024 15005KT 5SM HZ FEW020 WS010/31022KT FM091930 30015G25KT 3SM SHRA OVC015 "
    "TEMPO 0920/0922 1/2SM +TSRA OVC008CB FM100100 27008KT 5SM SHRA BKN020 OVC040 PROB30 1004/1007 1SM -RA "
    "BR FM101015 18005KT 6SM -SHRA OVC020 BECMG 1013/1015 P6SM SKC=";

// The METAR parser's worst 417 characters (tests/data/fuzz/metar_parser/worst_metar_417).
std::string worstMetar()
{
    std::string s = "METAR KSEA 121853Z 18010KT 10SM";
    while (s.size() + 9 < 417) s += " TSRATSRA";
    s.resize(416);
    s += "!";
    return s;
}

// The TAF parser's worst 417 characters: long runs of run-together weather elements that split
// in many ways, never closed by a valid ending (tests/data/fuzz/taf_parser/worst_taf_417).
std::string worstTaf()
{
    std::string s = "TAF KSEA 121130Z 1212/1312 18010KT P6SM";
    while (s.size() < 416) s += " RARARARARARARARATSRATSRATSRATSRA";
    s.resize(416);
    s += "!";
    return s;
}

template <class Parser, class Report>
void parseLoop(benchmark::State& state, const std::string& text)
{
    Parser parser;
    for (auto _ : state) {
        Report* r = Report::create();
        r->text = text;
        parser.setReport(r);
        benchmark::DoNotOptimize(parser.parse());
        Report::releaseRef(r);
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size());
    state.counters["reports_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["line_x"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_MetarParse(benchmark::State& state) { parseLoop<MetarParser, MetarReport>(state, kMetar); }
void BM_MetarParseWorst417(benchmark::State& state) { parseLoop<MetarParser, MetarReport>(state, worstMetar()); }
void BM_TafParse(benchmark::State& state) { parseLoop<TafParser, TafReport>(state, kTaf); }
void BM_TafParseWorst(benchmark::State& state) { parseLoop<TafParser, TafReport>(state, worstTaf()); }

void put16(std::vector<std::uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

std::vector<std::uint8_t> metarProduct(int reports)
{
    std::vector<std::uint8_t> b = {0, 0, 1, 0};
    put16(b, static_cast<unsigned>(reports));
    const std::string text = kMetar;
    for (int i = 0; i < reports; ++i) {
        put16(b, static_cast<unsigned>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        b.insert(b.end(), {1, 'K', static_cast<std::uint8_t>('A' + i / 676 % 26), static_cast<std::uint8_t>('A' + i / 26 % 26),
                           static_cast<std::uint8_t>('A' + i % 26), 9, 19, 55, 2});
        for (unsigned v : {220u, 15u, 25u, 361u, 0u}) put16(b, v);
        b.insert(b.end(), {1, 0, 3, 4, 1, '2', '8', 'L', 0, 0});
        put16(b, 2600);
        put16(b, 0);
        b.insert(b.end(), {1, 6, 2});
        put16(b, 10);
        b.insert(b.end(), {1, 0, 7, 2, 18, 16});
        put16(b, 2992);
    }
    return b;
}

void BM_MetarStoreFeed(benchmark::State& state)
{
    const std::vector<std::uint8_t> product = metarProduct(1000);
    const auto chunk = static_cast<std::size_t>(state.range(0));
    MetarStore store;
    for (auto _ : state) {
        store.beginUpdate();
        for (std::size_t at = 0; at < product.size(); at += chunk)
            store.feed(product.data() + at, std::min(chunk, product.size() - at));
        benchmark::DoNotOptimize(store.arrivingCount());
    }
    state.counters["line_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(product.size()) / kLineBytesPerSecond,
        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MetarParse);
BENCHMARK(BM_MetarParseWorst417);
BENCHMARK(BM_TafParse);
BENCHMARK(BM_TafParseWorst);
BENCHMARK(BM_MetarStoreFeed)->Arg(1)->Arg(64)->Arg(4096);
