// The AHRS reader's work per packet: framing, decoding and the two-unit combination, for two units;
// and the framing alone against the line rate. Heap allocations are counted per packet.

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_framer.h"
#include "sensors/ahrs_units.h"

#include "bench/support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one framed packet: the two sync bytes, the type, the data, then a checksum that is the
// low byte of the complement of type plus every data byte, with the sync bytes left out. For type
// 253 with data {50}, the sum is 303 (0x12F), so the checksum is 0xD0.
Bytes packet(std::uint8_t type, const Bytes& data)
{
    Bytes p{0x7F, 0xFF, type};
    unsigned sum = type;
    for (std::uint8_t b : data) {
        p.push_back(b);
        sum += b;
    }
    p.push_back(static_cast<std::uint8_t>(~sum));
    return p;
}

// Big-endian, and negatives go out in two's complement through the uint16 cast. For example, -1000
// becomes 0xFC18 and is sent as FC 18.
void put16(Bytes& b, int v)
{
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// An attitude packet of a 0.70 unit with its extension; roll, pitch and heading move with i.
Bytes attitude(int i)
{
    Bytes d{0};
    put16(d, (i * 37) % 2000 - 1000);
    put16(d, (i * 11) % 900 - 450);
    // The range is -32768..32767, so the value always fits the 16-bit field without wrapping.
    put16(d, (i * 53) % 65536 - 32768);
    put16(d, 5000 + 3500 + i % 50);
    put16(d, (i % 200) - 100);
    put16(d, 2000 + i % 30);
    put16(d, 0);
    put16(d, 0);
    put16(d, 1000 + i % 20);
    // The extension follows the packet's own checksum and carries a second checksum. That one
    // starts from type 254 and covers the data and the extension bytes, but not the first
    // checksum.
    Bytes p = packet(254, d);
    Bytes e;
    put16(e, (i * 53) % 65536 - 32768);
    e.push_back(0);
    e.push_back(0);
    unsigned sum = 254;
    for (std::uint8_t b : d) sum += b;
    for (std::uint8_t b : e) sum += b;
    e.push_back(static_cast<std::uint8_t>(~sum));
    p.insert(p.end(), e.begin(), e.end());
    return p;
}

Bytes status()
{
    Bytes d{50};
    put16(d, 1380);
    put16(d, 500);
    put16(d, 330);
    d.insert(d.end(), {0, 0, 0, 150, 0, 70, 0, 0, 9, 0});
    return packet(253, d);
}

constexpr int kStreamPackets = 256;
constexpr double kPacketPeriodMs = 20.0;  // attitude packets at 50 per second
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

void BM_AhrsPacketTwoUnits(benchmark::State& state)
{
    createAhrsUnits();
    gAhrs1Current = 1;
    gAhrs2Current = 1;
    // Each unit gets its own stream. The second is built from attitude(i + 1), so the two units
    // never decode identical bytes in the same iteration.
    std::vector<Bytes> stream[2];
    for (int k = 0; k < 2; ++k) {
        // The status packet is processed before the timed loop, so its cost stays out of the
        // measurement.
        const Bytes s = status();
        gAhrsUnits[k]->processReceived(s.data(), s.size());
        for (int i = 0; i < kStreamPackets; ++i) stream[k].push_back(attitude(i + k));
    }
    std::size_t i = 0;
    std::uint64_t packets = 0;
    // Counted after the streams are built, so only allocations made while processing packets
    // count.
    const std::uint64_t allocationsBefore = bench::allocationCount();
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const Bytes& p = stream[k][i];
            gAhrsUnits[k]->processReceived(p.data(), p.size());
        }
        i = (i + 1) % kStreamPackets;
        packets += 2;
    }
    const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
    benchmark::DoNotOptimize(gAhrsData.snapshot().roll);
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / static_cast<double>(packets);
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    // The rate of packets / 50, inverted, is elapsed seconds × 50 / packets, which is the time per
    // packet as a share of the 20 ms period. At 10 µs a packet that is 0.0005.
    state.counters["period_fraction"] = benchmark::Counter(
        static_cast<double>(packets) / (1000.0 / kPacketPeriodMs),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The units are destroyed only after the snapshot is read, since the snapshot comes from what
    // they published.
    destroyAhrsUnits();
}
BENCHMARK(BM_AhrsPacketTwoUnits);

class NullSink : public AhrsFramer::Sink {
public:
    bool extensionExpected() const override { return true; }
    // Folds the type byte and length of each framed packet into sum, so the framing work cannot be
    // optimised away.
    void packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t) override { sum += packet[2] + n; }
    void checksumFailed() override { ++errors; }
    std::uint64_t sum = 0;
    std::uint64_t errors = 0;
};

void BM_AhrsFramingThroughput(benchmark::State& state)
{
    Bytes stream;
    for (int i = 0; i < kStreamPackets; ++i) {
        const Bytes p = attitude(i);
        stream.insert(stream.end(), p.begin(), p.end());
        // Adds a status packet after attitude packets 0, 20, …, 240, which is 13 in all, so the
        // framer meets mixed types.
        if (i % 20 == 0) {
            const Bytes s = status();
            stream.insert(stream.end(), s.begin(), s.end());
        }
    }
    AhrsFramer framer;
    NullSink sink;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        while (at < stream.size()) {
            auto space = framer.space();
            // A chunk is at most 48 bytes, and never more than the framer's free space or what is
            // left of the stream.
            const std::size_t n = std::min<std::size_t>({space.size(), stream.size() - at, 48});
            std::copy_n(stream.begin() + static_cast<long>(at), n, space.begin());
            // The copied bytes are committed first, then scanned. A scan before received(n) would
            // not see them.
            framer.received(n);
            framer.scan(sink);
            at += n;
        }
        bytes += stream.size();
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Bytes per second divided by 11520, the line's bytes per second at 10 bits a byte.
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(bytes) / kLineBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["checksum_errors"] = static_cast<double>(sink.errors);
}
BENCHMARK(BM_AhrsFramingThroughput);

}  // namespace
