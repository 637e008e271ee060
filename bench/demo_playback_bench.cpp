// Playing a 6 MB recording through the replay ports with the ticks ignored (as a chunk of demo
// data from another display is played): the record parser, the text records and the replay ports'
// rings, drained by their reader after every record. Counter x_plain_read: the time as a multiple
// of a plain read of the same bytes from a file in 256 KB blocks.
#include "dulink/demo_record_parser.h"
#include "dulink/replay_port.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The target size is 6 MiB (6291456 bytes). The generator stops after the step that reaches it, so
// the reserve adds 512 bytes for the records that run past.
constexpr std::size_t kRecordingBytes = 6u * 1024u * 1024u;

std::vector<std::uint8_t> makeRecording()
{
    std::vector<std::uint8_t> out;
    out.reserve(kRecordingBytes + 512);
    std::uint32_t tick = 60000;
    // Each record is a channel byte, the tick as four big-endian bytes, the data length as four
    // big-endian bytes, then the data; tick 60020 is written 00 00 EA 74.
    auto put = [&](int channel, const std::string& data) {
        out.push_back(static_cast<std::uint8_t>(channel));
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(tick >> s));
        const auto n = static_cast<std::uint32_t>(data.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
        out.insert(out.end(), data.begin(), data.end());
    };
    const std::string ahrs(42, '\x55');
    const std::string gps = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    int i = 0;
    while (out.size() < kRecordingBytes) {
        // Each step advances the tick by 20 and writes a 42-byte record on channel 1. Every 10th
        // step adds the GPS sentence on channel 3 and every 500th a text record on channel 8; for
        // example, step 500 gives 4=3500.
        tick += 20;
        put(1, ahrs);
        if (++i % 10 == 0) put(3, gps);
        if (i % 500 == 0) put(8, "4=" + std::to_string(3000 + i % 1000));
    }
    return out;
}

// Routes bytes by channel: 7 and 8 fill the text record and 1 to 19 feed their replay port. At the
// last byte of any other record below 20, that port is drained through the 128-byte block and the
// bytes are added to drained.
class PortSink final : public DemoRecordSink {
public:
    PortSink()
    {
        for (auto& p : ports) p = std::make_unique<ReplayPort>();
        // Every port gets a zero read timeout before any read; the drain loop ends when read fails
        // or returns no bytes.
        for (auto& p : ports) p->setReadTimeout(0);
    }
    void recordBegins(int) override { text.clear(); }
    bool tickRead(std::uint32_t) override { return true; }
    void emptyRecord(int) override {}
    void dataByte(int channel, std::uint8_t byte, bool last) override
    {
        if (channel == 7 || channel == 8) {
            text.add(byte);
        } else if (channel > 0 && channel < 20) {
            ports[channel]->feed(byte);
        }
        if (last && channel < 20 && channel != 7 && channel != 8) {
            std::uint32_t n = 0;
            while (ports[channel]->read(block, sizeof block, n) && n > 0) drained += n;
        }
    }
    std::unique_ptr<ReplayPort> ports[20];
    DemoTextRecord text;
    std::uint8_t block[128];
    std::uint64_t drained = 0;
};

double plainReadSeconds(const std::vector<std::uint8_t>& recording)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "rz-demo-bench.LOG";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(recording.data(), 1, recording.size(), f);
        std::fclose(f);
    }
    std::vector<std::uint8_t> buffer(262144);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
            }
            std::fclose(f);
        }
        // The fastest of the five rounds is kept as the baseline.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(path);
    return best;
}

void BM_PlayRecordingThroughReplayPorts(benchmark::State& state)
{
    const std::vector<std::uint8_t> recording = makeRecording();
    const double plain = plainReadSeconds(recording);
    PortSink sink;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh parser per run starts at a record boundary, while the sink and its drained total
        // persist across runs.
        DemoRecordParser parser;
        for (std::uint8_t b : recording) parser.feed(b, sink);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        benchmark::DoNotOptimize(sink.drained);
    }
    state.SetBytesProcessed(runs * static_cast<std::int64_t>(recording.size()));
    // Mean seconds per run over the plain read's seconds; a 0.12 s run against a 0.004 s read
    // gives 30.
    if (runs > 0 && plain > 0) state.counters["x_plain_read"] = total / static_cast<double>(runs) / plain;
}
BENCHMARK(BM_PlayRecordingThroughReplayPorts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
