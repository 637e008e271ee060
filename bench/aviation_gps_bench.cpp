// The aviation-format GPS reader's throughput as a multiple of its 9600 bit/s line: one block a
// navigator sends each second (position, leg, status, annunciators and a route of eight waypoints
// with their kinds), read, published and marked for the link per iteration, with the heap
// allocations per block (expected 0).

#include "sensors/aviation_reader.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

class BlockSource final : public AviationByteSource {
public:
    explicit BlockSource(const std::string& text) : text_(text) {}
    void rewind() { at_ = 0; }
    bool next(std::uint8_t& byte) override
    {
        if (at_ >= text_.size()) return false;
        byte = static_cast<std::uint8_t>(text_[at_++]);
        return true;
    }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

std::string waypoint(int position, int flags, const char* name, int latDeg, int latHundredths, int lonDeg,
                     int lonHundredths)
{
    std::string s = "w00";
    s.push_back(static_cast<char>(position | flags));
    std::string id(name);
    id.resize(5, ' ');
    s += id;
    s.push_back(static_cast<char>(latDeg));
    s.push_back(static_cast<char>(latHundredths / 100));
    s.push_back(static_cast<char>(latHundredths % 100));
    s.push_back(static_cast<char>(128));
    s.push_back(static_cast<char>(lonDeg));
    s.push_back(static_cast<char>(lonHundredths / 100));
    s.push_back(static_cast<char>(lonHundredths % 100));
    return s + "00\r";
}

std::string secondOfData()
{
    std::string b = "\x02";
    for (const char* r : {"z04500", "QE152", "AN 47 3012", "BW 122 1544", "C347", "D132", "E00254", "GR0012",
                          "I3471", "KPAE", "L3468", "S-----", "T---------", "l000731", "aOB-O-F", "cvR012", "v-U---"})
        b += std::string(r) + "\r";
    const char* names[] = {"KSEA", "SEA", "PAE", "KPAE", "BLI", "KBLI", "CARRO", "YVR"};
    for (int i = 0; i < 8; ++i)
        b += waypoint(i + 1, (i == 3 ? 32 : 0) | (i == 7 ? 64 : 0), names[i], 47 + i / 2, 1000 + 300 * i, 122,
                      1800 - 100 * i);
    b += "tavnaaavv\r";
    return b + "\x03";
}

void BM_AviationReaderSecondOfData(benchmark::State& state)
{
    initGps();
    GpsReceiver* receiver = gGpsReceivers[0];
    const std::string second = secondOfData();
    BlockSource source(second);
    AviationReader reader(*receiver);
    reader.readBlock(source);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        source.rewind();
        reader.readBlock(source);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(iterations * second.size()));
    state.counters["allocs_per_block"] = static_cast<double>(bench::allocationCount() - before) / iterations;
    // Seconds of 9600 bit/s line per second of work (10 bits a byte; one block a second).
    state.counters["x_line_rate_9600"] = benchmark::Counter(static_cast<double>(second.size()) / 960.0,
                                                            benchmark::Counter::kIsIterationInvariantRate);
    shutdownGps();
}
BENCHMARK(BM_AviationReaderSecondOfData);

}  // namespace
