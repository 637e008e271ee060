// The WX-500's receive machine over a stream of messages as the simulated detector sends them
// (status, heading, ten strikes, now and then a trigger count, a version and a spoilt message), in
// bytes per second and as a multiple of its 9600-baud line (960 bytes a second), with the strikes
// stored and counted; no heap allocation once the strike rings have reached their size. A second
// benchmark runs the command message build of a full set of commands.
#include "bench/support/allocation_counter.h"
#include "sim/wx500_sim.h"
#include "traffic_wx/wx500.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One message a second: what the detector sends in weather mode.
std::vector<std::string> wx500BenchMessages()
{
    std::vector<std::string> out;
    for (int i = 0; i < 60; ++i) {
        std::string g = "%IPA\x58\x54\r%H" + std::to_string(1000 + i) + "\r";
        for (int k = 0; k < 10; ++k)
            g += sim::Wx500Sim::strikeGroup(static_cast<unsigned>(20 + (i + k) % 180),
                                            static_cast<unsigned>((i * 7 + k * 31) % 360), static_cast<unsigned>(30 + k));
        if (i % 10 == 0) g += "%T01234\r%VB2.10a\r";
        out.push_back(sim::Wx500Sim::frame(g, i % 20 == 19 ? 1 : 0));
    }
    return out;
}

void BM_Wx500ReceiveMachine(benchmark::State& state)
{
    host::ManualClock clock(50000);
    WX500 wx;
    wx.ensureStrikeRings();
    const std::vector<std::string> messages = wx500BenchMessages();
    std::size_t bytesPerPass = 0;
    for (const std::string& m : messages) bytesPerPass += m.size();
    auto pass = [&] {
        for (const std::string& m : messages) {
            wx.receive(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
            clock.advance(1000);
        }
    };
    // Four minutes of strikes: the rings grow until their first block is three minutes old and
    // are recycled from then on.
    for (int i = 0; i < 4; ++i) pass();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) pass();
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation in the receive machine");
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(bytesPerPass);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_9600_baud"] = benchmark::Counter(bytes / 960.0, benchmark::Counter::kIsRate);
    state.counters["messages"] = benchmark::Counter(static_cast<double>(state.iterations() * messages.size()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Wx500ReceiveMachine);

void BM_Wx500CommandMessage(benchmark::State& state)
{
    host::ManualClock clock(50000);
    WX500 wx;
    std::uint8_t out[kWx500CommandMessageMax];
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        wx.setMode('C');
        wx.setAntennaMount('T');
        wx.setStabilization('E');
        wx.requestDataPage('V');
        wx.queueClearCommand();
        benchmark::DoNotOptimize(wx.takeCommandMessage(out, sizeof out));
    }
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation in the command message");
}
BENCHMARK(BM_Wx500CommandMessage);

}  // namespace
