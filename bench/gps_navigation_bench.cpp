// The GPS and navigation-source work: the NMEA-0183 reader's throughput as a multiple of the
// 4800 bit/s line rate (one second of a receiver's sentences per iteration, committed and
// published), and updateNavigationAndSteering per frame with a localizer and GPS data present.
// Both report the heap allocations per iteration (expected 0; PGRMT's version text is the one
// allocation the reader makes, and it is not in the mix).

#include "io/arinc_labels.h"
#include "pfd/navigation_source.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/nmea_reader.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::string sentence(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    static const char hex[] = "0123456789ABCDEF";
    return "$" + body + "*" + hex[(x >> 4) & 15] + hex[x & 15] + "\r\n";
}

void BM_NmeaReaderSecondOfSentences(benchmark::State& state)
{
    initGps();
    GpsReceiver* receiver = gGpsReceivers[0];
    std::string second;
    second += sentence("GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    second += sentence("GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    second += sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    second += sentence("GPGSV,3,1,11,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
    second += sentence("GPGSV,3,2,11,15,10,100,30,16,50,200,30,17,30,010,20,18,05,005,10");
    second += sentence("GPGSV,3,3,11,19,40,083,46,20,17,308,41,21,07,344,39");
    second += sentence("GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V");
    second += sentence("PGRME,15.0,M,45.0,M,25.0,M");
    NmeaReader reader(*receiver);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(second.data());
    reader.feed(bytes, second.size());
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) reader.feed(bytes, second.size());
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(iterations * second.size()));
    state.counters["allocs_per_iter"] = static_cast<double>(bench::allocationCount() - before) / iterations;
    // Seconds of 4800 bit/s line per second of work: one iteration is one second of sentences
    // when they fit the line (10 bits a byte).
    state.counters["x_line_rate_4800"] =
        benchmark::Counter(static_cast<double>(second.size()) / 480.0, benchmark::Counter::kIsIterationInvariantRate);
    shutdownGps();
}
BENCHMARK(BM_NmeaReaderSecondOfSentences);

void BM_UpdateNavigationAndSteering(benchmark::State& state)
{
    initGps();
    gArincVorIlsInputs = 1;
    gArincGpsInput = 1;
    gNavSource = kNavGps1;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        const host::Tick now = host::tick();
        gArincData.navFrequencyKhz = 110300;
        gArincData.navFrequencyValid = 1;
        gArincData.navFrequencyTick = now;
        gArincData.locValid = 1;
        gArincData.locTick = now;
        gArincData.crossTrackTick = now;
        gArincData.lateralScale = 1.0f;
        gArincData.lateralScaleTick = now;
        updateNavigationAndSteering();
        benchmark::DoNotOptimize(gCdi.lateralDeviation.load());
    }
    state.counters["allocs_per_iter"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    shutdownGps();
}
BENCHMARK(BM_UpdateNavigationAndSteering);

}  // namespace
