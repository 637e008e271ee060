// The ADS-B receiver's GDL 90 path over a recorded second of traffic (heartbeat, ownship, 20
// traffic reports, UAT basic and long reports, 1090ES frames and two 432-byte uplinks) through
// the framer, the CRC, the dispatcher and the traffic store, as a multiple of the 115200-baud line
// (11520 bytes a second), with no heap allocation per message once the store has grown; and the
// GTX 330 reader's parser over message 140 with 30 targets at its 9600-baud line (960 bytes a
// second).
#include "bench/support/allocation_counter.h"
#include "sim/gdl90_sim.h"
#include "sim/gtx330_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/traffic_store.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Turns a string of hex digit pairs into bytes, two digits per byte: "0AFF" gives {0x0A, 0xFF}. A
// lone trailing digit is dropped because the loop needs both characters.
std::vector<std::uint8_t> benchHex(const char* hex)
{
    std::vector<std::uint8_t> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// Frames one message with the simulator's framer and adds the framed bytes to the end of the
// stream.
void benchAppend(std::vector<std::uint8_t>& s, const std::vector<std::uint8_t>& message)
{
    const std::vector<std::uint8_t> f = sim::Gdl90Sim::frame(message);
    s.insert(s.end(), f.begin(), f.end());
}

// Builds the whole second as one flat byte stream of framed messages, in the order below; it is
// rebuilt on each run of BM_Gdl90Stream.
std::vector<std::uint8_t> benchGdl90Second()
{
    std::vector<std::uint8_t> s;
    benchAppend(s, {0, 0x81, 0x01, 0x10, 0x20, 0x10, 0x20});
    benchAppend(s, sim::Gdl90Sim::trafficReport(10, 0, 0xACE124, 47.5, -122.3, 5000, 120, 0, 90, true, "OWN"));
    // The twenty reports differ in address (0xA00000 + i), in both coordinates by steps of 0.01,
    // and in the sixth argument by steps of 100.
    for (int i = 0; i < 20; ++i)
        benchAppend(s, sim::Gdl90Sim::trafficReport(20, 0, 0xA00000 + static_cast<std::uint32_t>(i), 47.5 + 0.01 * i,
                                                    -122.3 + 0.01 * i, 3000 + 100 * i, 100, 64, 45, true, "TFC"));
    for (const char* es : {"8D40621D58C382D690C8AC2863A7", "8D40621D58C386435CC412692AD6", "8D4840D6202CC371C32CE0576098",
                           "8D485020994409940838175B284F"}) {
        // Each 1090ES frame is sent as a message whose first byte is 106, followed by the frame's
        // bytes.
        std::vector<std::uint8_t> m = {106};
        const auto b = benchHex(es);
        m.insert(m.end(), b.begin(), b.end());
        benchAppend(s, m);
    }
    std::vector<std::uint8_t> basic = {30, 0, 0, 0, 0x00, 0xAB, 0xCD, 0xEF, 0x24, 0x68, 0xAC, 0x46, 0x8A, 0xCE, 0x0F, 0x18, 0x00, 0x06, 0x54, 0x00, 0x06, 0x00};
    benchAppend(s, basic);
    // The long report starts as a copy of the 22-byte basic one, with two bytes changed and zeros
    // added up to 38 bytes.
    std::vector<std::uint8_t> longReport = basic;
    longReport[0] = 31;
    longReport[4] = 0x08;
    longReport.resize(38, 0);
    benchAppend(s, longReport);
    for (int u = 0; u < 2; ++u) {
        // Each uplink is a 4-byte head plus 432 bytes of i * 7 kept to 8 bits (i = 40 gives 280,
        // stored as 24), so it is 436 bytes before framing.
        std::vector<std::uint8_t> uplink = {7, 0x10, 0x20, 0x30};
        for (int i = 0; i < 432; ++i) uplink.push_back(static_cast<std::uint8_t>(i * 7));
        benchAppend(s, uplink);
    }
    return s;
}

void BM_Gdl90Stream(benchmark::State& state)
{
    // A static, so the clock is made on the first run and kept for every later run of this
    // function.
    static host::ManualClock clock(50000);
    // The store is emptied before and after, so each run starts from an empty store and leaves
    // nothing behind.
    clearTrafficStore();
    ADSB adsb;
    const std::vector<std::uint8_t> stream = benchGdl90Second();
    adsb.receive(stream.data(), stream.size());  // the store grows now
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // The stream goes in slices of at most 880 bytes, the last slice taking what remains, so a
        // frame may be cut across two receive calls.
        for (std::size_t at = 0; at < stream.size(); at += 880) {
            const std::size_t n = stream.size() - at < 880 ? stream.size() - at : 880;
            adsb.receive(stream.data() + at, n);
        }
        host::clock::advance(1000);
    }
    // Counted from after the warm-up receive to the end of the loop. Any allocation in that span
    // fails the run, including one made while advancing the clock.
    const std::uint64_t allocations = bench::allocationCount() - before;
    if (allocations != 0) state.SkipWithError("heap allocation while decoding");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    // Stream bytes per second of run time over the line's 11520 bytes a second. A value of 40
    // means bytes are taken 40 times as fast as the line delivers them.
    state.counters["x_115200_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 11520.0, benchmark::Counter::kIsRate);
    clearTrafficStore();
}
BENCHMARK(BM_Gdl90Stream);

void BM_Gtx330Stream(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    Gtx330Link link;
    // Thirty targets whose values step with i: distance 0 to 87 eighths, bearing 0 to 348 degrees,
    // altitude -15 to 14 hundreds.
    std::vector<sim::Gtx330SimTarget> targets(30);
    for (int i = 0; i < 30; ++i) {
        targets[static_cast<std::size_t>(i)].distanceEighths = static_cast<std::uint8_t>(i * 3);
        targets[static_cast<std::size_t>(i)].bearingDeg = static_cast<std::uint16_t>(i * 12);
        targets[static_cast<std::size_t>(i)].altitudeHundreds = static_cast<std::int16_t>(i - 15);
    }
    const std::vector<std::uint8_t> frame = sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(4, 0, targets));
    // This first receive comes before counting starts, so any one-time allocation stays out of the
    // check.
    link.receive(frame.data(), frame.size(), nullptr);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        link.receive(frame.data(), frame.size(), nullptr);
        host::clock::advance(1000);
    }
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation while parsing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
    // Each pass is one whole frame, so this is frame bytes per run second against the line's 960
    // bytes a second.
    state.counters["x_9600_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(frame.size()) / 960.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gtx330Stream);

}  // namespace
