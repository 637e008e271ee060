// The flight recorder's entry for device readers: DemoRecorder::record of a 64-byte read, alone and
// from 17 reader threads at once, as the cost of one call and the longest a reader waited against
// the 100 ms bound after which it would lose its bytes. The recording is emptied whenever it passes
// 32 MB, under the recorder's lock as a file save would (that wait counts too).
#include "dulink/demo_recorder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace {

constexpr std::uint32_t kBenchRecordBytes = 64;
constexpr std::uint32_t kBenchEmptyAt = 32u << 20;

DemoRecorder& benchRecorder()
{
    static DemoRecorder* recorder = [] {
        gDemoRecording.store(1);
        gDemoSaving.store(0);
        return new DemoRecorder;
    }();
    return *recorder;
}

std::atomic<std::int64_t> gBenchLongestWaitNs{0};

void BM_DemoRecord(benchmark::State& state)
{
    DemoRecorder& recorder = benchRecorder();
    if (state.thread_index() == 0) gBenchLongestWaitNs.store(0);
    std::uint8_t bytes[kBenchRecordBytes];
    for (std::uint32_t i = 0; i < kBenchRecordBytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 11 + state.thread_index());
    const int channel = state.thread_index() % 17 + 1;
    std::int64_t longest = 0;
    std::uint32_t n = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        recorder.record(channel, bytes, kBenchRecordBytes);
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
        if (took > longest) {
            longest = took;
            std::int64_t seen = gBenchLongestWaitNs.load();
            while (longest > seen && !gBenchLongestWaitNs.compare_exchange_weak(seen, longest)) {
            }
        }
        if ((++n & 1023) == 0 && recorder.recordedBytes() > kBenchEmptyAt) {
            std::lock_guard lock(recorder.mutex());
            if (recorder.recordedBytes() > kBenchEmptyAt) recorder.freeChunks();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (kBenchRecordBytes + kDemoHeaderSize));
    // Every thread's loop has ended here: the first thread reports the longest of them all.
    const bool reports = state.thread_index() == 0;
    state.counters["longest_wait_ms"] = reports ? static_cast<double>(gBenchLongestWaitNs.load()) / 1e6 : 0.0;
    state.counters["bound_ms"] = reports ? static_cast<double>(kDemoRecordWaitMs) : 0.0;
}
BENCHMARK(BM_DemoRecord)->Threads(1)->Threads(17)->UseRealTime();

}  // namespace
