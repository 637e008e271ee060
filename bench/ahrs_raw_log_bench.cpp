// The raw AHRS packet log: writing 5 MB to a file against a plain write of the same bytes, and the
// worst time of an append (a received 27-byte attitude packet) while another thread writes the log
// to a file, with the allocations per append (one chunk per 4088 bytes, nothing else).
#include "sensors/ahrs_raw_log.h"
#include "bench/support/allocation_counter.h"

#include "host/file.h"
#include "host/options.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kLogBytes = 5 * 1024 * 1024;
constexpr std::size_t kPacket = 27;

class BenchRoot {
public:
    BenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-ahrslog-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~BenchRoot() { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

BenchRoot& benchRoot()
{
    static BenchRoot root;
    return root;
}

host::File create()
{
    return host::File::open(L"\\FlashFX Disk\\AHRS.LOG", host::Access::write, host::Share::none,
                            host::Disposition::createAlways);
}

void fill(AhrsRawLog& log)
{
    std::uint8_t packet[kPacket] = {0x7F, 0xFF, 254};
    for (std::size_t n = 0; n < kLogBytes; n += kPacket + 1) log.append(packet, kPacket, false);
}

void BM_WriteRecordingToFile(benchmark::State& state)
{
    benchRoot();
    for (auto _ : state) {
        state.PauseTiming();
        AhrsRawLog log;
        fill(log);
        host::File f = create();
        state.ResumeTiming();
        benchmark::DoNotOptimize(log.writeTo(f));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLogBytes);
}
BENCHMARK(BM_WriteRecordingToFile)->Unit(benchmark::kMillisecond);

// The same bytes in one plain write: the ratio of the two is the log's cost.
void BM_PlainWriteSameBytes(benchmark::State& state)
{
    benchRoot();
    std::vector<std::uint8_t> bytes(kLogBytes, 0x5A);
    for (auto _ : state) {
        host::File f = create();
        benchmark::DoNotOptimize(f.write(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLogBytes);
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

// Appends beside a thread that keeps writing the log to a file: the worst append, and the
// allocations per 4088 bytes appended.
void BM_RecordRawBesideFileWrite(benchmark::State& state)
{
    benchRoot();
    AhrsRawLog log;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            host::File f = create();
            log.writeTo(f);
        }
    });
    std::uint8_t packet[kPacket] = {0x7F, 0xFF, 254};
    double worstUs = 0;
    std::uint64_t appended = 0;
    const std::uint64_t allocationsBefore = bench::allocationCount();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        log.append(packet, kPacket, true);
        const auto t1 = std::chrono::steady_clock::now();
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(t1 - t0).count());
        appended += kPacket + 1;
    }
    const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
    stop.store(true);
    writer.join();
    state.counters["worst_append_us"] = worstUs;
    // Includes the writer thread's staging buffers; the appends alone make one per chunk.
    state.counters["allocations_per_4088_bytes"] =
        appended ? static_cast<double>(allocations) * AhrsRecordChunk::kDataBytes / static_cast<double>(appended) : 0.0;
}
BENCHMARK(BM_RecordRawBesideFileWrite);

}  // namespace
