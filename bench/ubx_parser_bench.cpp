// The UBX recogniser and GPS1's handlers over one second of a receiver in this system's
// configuration (250 ms period: position, status and velocity four times, precision, solution,
// time and 12 satellites once, the monitor reports every 2.5 s, SBAS every 5 s), as a multiple of
// the 38400 baud line (3840 bytes a second), with no heap allocation per frame.

#include "bench/support/allocation_counter.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/ubx_parser.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Wraps a payload in a UBX frame: two sync bytes, class, id, a little-endian 16-bit length, the
// payload and two checksum bytes. An 18-byte payload makes a 26-byte frame.
void put(std::vector<std::uint8_t>& out, std::uint8_t cls, std::uint8_t id, std::vector<std::uint8_t> payload)
{
    const std::size_t n = payload.size();
    std::vector<std::uint8_t> f{0xB5, 0x62, cls, id, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t a = 0, b = 0;
    // Two running sums, each kept to 8 bits, over every byte from the class through the payload.
    // Starting at index 2 leaves out the sync bytes.
    for (std::size_t i = 2; i < f.size(); ++i) a = static_cast<std::uint8_t>(a + f[i]), b = static_cast<std::uint8_t>(b + a);
    f.push_back(a);
    f.push_back(b);
    out.insert(out.end(), f.begin(), f.end());
}

// Writes v little-endian at offset at: 2500 (0x09C4) becomes C4 09 00 00. The vector must already
// hold at + 4 bytes.
void le32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Five seconds of the stream (the SBAS period), so that every rate is whole.
std::vector<std::uint8_t> recordedStream(int& seconds)
{
    seconds = 5;
    std::vector<std::uint8_t> s;
    // Twenty epochs of 250 ms make the five seconds. Every epoch sends three frames; epochs 0, 4,
    // 8, 12 and 16 add four (once a second); epochs 0 and 10 add three (every 2.5 s); epoch 0 adds
    // one for the five seconds.
    for (int epoch = 0; epoch < 20; ++epoch) {
        std::vector<std::uint8_t> pos(28), status(16), vel(36);
        // The first value grows by 10 per epoch, so no two position frames are identical.
        le32(pos, 4, static_cast<std::uint32_t>(115166670 + epoch * 10));
        le32(pos, 8, 481173000);
        le32(pos, 20, 2500);
        status[4] = 3, status[5] = 3;
        le32(vel, 16, 5200), le32(vel, 20, 5144), le32(vel, 24, 8440000), le32(vel, 28, 40), le32(vel, 32, 90000);
        put(s, 0x01, 0x02, pos);
        put(s, 0x01, 0x03, status);
        put(s, 0x01, 0x12, vel);
        if (epoch % 4 == 0) {
            std::vector<std::uint8_t> dop(18), sol(52), time(20), sv(8 + 12 * 12);
            dop[6] = 150, dop[10] = 200, dop[12] = 90;
            sol[47] = 9;
            time[12] = 0xE0, time[13] = 0x07, time[14] = 7, time[15] = 2, time[19] = 7;
            sv[4] = 12;
            for (int c = 0; c < 12; ++c) sv[8 + 12 * c + 1] = static_cast<std::uint8_t>(c + 1), sv[8 + 12 * c + 3] = 4;
            put(s, 0x01, 0x04, dop);
            put(s, 0x01, 0x06, sol);
            put(s, 0x01, 0x21, time);
            put(s, 0x01, 0x30, sv);
        }
        if (epoch % 10 == 0) {
            put(s, 0x0A, 0x01, std::vector<std::uint8_t>(24));
            put(s, 0x0A, 0x02, std::vector<std::uint8_t>(80));
            put(s, 0x0A, 0x08, std::vector<std::uint8_t>(20));
        }
        if (epoch == 0) put(s, 0x01, 0x32, std::vector<std::uint8_t>(12));
    }
    // Each frame is its payload plus 8 bytes, so the stream is 2080 + 1370 + 296 + 20 = 3766
    // bytes.
    return s;
}

void BM_UbxParserStream(benchmark::State& state)
{
    static host::ManualClock clock(50000);
    // Both globals are set before initGps runs; shutdownGps at the end pairs with that call.
    gPositionSource = 0;
    gVirtualGps2 = 0;
    initGps();
    int seconds = 0;
    const std::vector<std::uint8_t> stream = recordedStream(seconds);
    UbxParser parser(*gGpsReceivers[0]);
    parser.parse(stream.data(), stream.size());  // first use: anything made once is made now
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // In 256-byte slices the 3766-byte stream is 14 full slices and a last one of 182, so
        // frames are cut across parse calls.
        for (std::size_t at = 0; at < stream.size(); at += 256) {
            const std::size_t n = stream.size() - at < 256 ? stream.size() - at : 256;
            parser.parse(stream.data() + at, n);
        }
        clock.advance(250);
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    if (allocations != 0) state.SkipWithError("heap allocation while parsing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    // Seconds of stream handled per second of run time: each pass covers five seconds, so this is
    // passes times 5 over elapsed time.
    state.counters["line_rate_multiple"] = benchmark::Counter(
        static_cast<double>(seconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Bytes per run second over the line's 3840 bytes a second. The stream itself carries 3766 /
    // 5, about 753, bytes a second.
    state.counters["x_38400_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size()) / 3840.0,
        benchmark::Counter::kIsRate);
    shutdownGps();
}
BENCHMARK(BM_UbxParserStream);

}  // namespace
