// The raw GPS capture: writing 5 MB of captured bytes to a file against a plain write of the same
// bytes, and the worst time of a 256-byte capture (the NMEA reader's block) while another thread
// writes the capture to a file (the reader never waits: a busy capture drops the block), with the
// allocations per 4088 bytes captured.
#include "sensors/gps_receiver.h"
#include "bench/support/allocation_counter.h"

#include "host/file.h"
#include "host/options.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kCaptureBenchBytes = 5 * 1024 * 1024;
constexpr std::size_t kCaptureBlock = 256;

class CaptureBenchRoot {
public:
    CaptureBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-gpscapture-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~CaptureBenchRoot() { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

CaptureBenchRoot& captureBenchRoot()
{
    static CaptureBenchRoot root;
    return root;
}

host::File createCaptureFile()
{
    return host::File::open(L"\\FlashFX Disk\\GPS1.LOG", host::Access::write, host::Share::none,
                            host::Disposition::createAlways);
}

void BM_WriteCaptureToFile(benchmark::State& state)
{
    captureBenchRoot();
    std::vector<std::uint8_t> block(kCaptureBlock, 0x24);
    for (auto _ : state) {
        state.PauseTiming();
        auto gps = std::make_unique<GpsReceiver>(0);
        for (std::size_t n = 0; n < kCaptureBenchBytes; n += kCaptureBlock) gps->captureBytes(block.data(), block.size());
        host::File f = createCaptureFile();
        state.ResumeTiming();
        benchmark::DoNotOptimize(gps->writeCaptureToFile(f));
        state.PauseTiming();
        gps.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCaptureBenchBytes);
}
BENCHMARK(BM_WriteCaptureToFile)->Unit(benchmark::kMillisecond);

// The same bytes in one plain write: the ratio of the two is the capture's cost.
void BM_CapturePlainWriteSameBytes(benchmark::State& state)
{
    captureBenchRoot();
    std::vector<std::uint8_t> bytes(kCaptureBenchBytes, 0x24);
    for (auto _ : state) {
        host::File f = createCaptureFile();
        benchmark::DoNotOptimize(f.write(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCaptureBenchBytes);
}
BENCHMARK(BM_CapturePlainWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_CaptureBytesBesideFileWrite(benchmark::State& state)
{
    captureBenchRoot();
    GpsReceiver gps(0);
    gps.setCaptureEnabled(true);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            host::File f = createCaptureFile();
            gps.writeCaptureToFile(f);
        }
    });
    std::vector<std::uint8_t> block(kCaptureBlock, 0x24);
    double worstUs = 0;
    std::uint64_t offered = 0;
    const std::uint64_t allocationsBefore = bench::allocationCount();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gps.captureBytes(block.data(), block.size());
        const auto t1 = std::chrono::steady_clock::now();
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(t1 - t0).count());
        offered += kCaptureBlock;
    }
    const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
    stop.store(true);
    writer.join();
    state.counters["worst_capture_us"] = worstUs;
    // Includes the writer thread's stages; the captures alone make one per chunk.
    state.counters["allocations_per_4088_bytes"] =
        offered ? static_cast<double>(allocations) * GpsCaptureChunk::kDataBytes / static_cast<double>(offered) : 0.0;
}
BENCHMARK(BM_CaptureBytesBesideFileWrite);

}  // namespace
