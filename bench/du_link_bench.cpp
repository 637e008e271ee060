// The display-unit link: the reader's path (de-framing, FCS, acceptance and the hello arm) over a
// block of frames that unit 2 handles and does not relay (each addressed to it), as a multiple of
// the 115200-baud line (11520 bytes a second) and with no heap allocation; the writer's framing
// (escaping and FCS) of a 1500-byte message; and marks from four threads against a running
// writer turn, as the cost of one mark.
#include "bench/support/allocation_counter.h"
#include "bench/support/bounded_wait.h"
#include "dulink/du_link.h"
#include "dulink/link_frame.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include "host/thread.h"
#include "host/wait.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// 64 hellos from unit 1 to unit 2 with changing serials (escapes among them), then a frame with
// a payload of 200 bytes of type 0x1F: a unit with nothing to do for it, addressed to unit 2.
std::vector<std::uint8_t> readerBlock()
{
    std::vector<std::uint8_t> block;
    std::uint8_t frame[kLinkFrameBufferSize];
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t hello[7] = {1, 2, 10, 0x00, 1, static_cast<std::uint8_t>(0x7D + i % 3), static_cast<std::uint8_t>(i)};
        const std::size_t n = encodeLinkFrame(hello, sizeof hello, frame);
        block.insert(block.end(), frame, frame + n);
    }
    std::vector<std::uint8_t> data(204);
    data[0] = 1, data[1] = 2, data[2] = 10, data[3] = 0x1F;
    for (std::size_t i = 4; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37);
    const std::size_t n = encodeLinkFrame(data.data(), data.size(), frame);
    block.insert(block.end(), frame, frame + n);
    return block;
}

void BM_LinkReaderPath(benchmark::State& state)
{
    gInterDisplayLinkId.store(2);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    const std::vector<std::uint8_t> block = readerBlock();
    link->receiveBytes(block.data(), block.size());  // the serial table fills once
    const std::uint32_t validBefore = gLinkValidFrameCount.load();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        link->receiveBytes(block.data(), block.size());
        benchmark::ClobberMemory();
    }
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation on the reader's path");
    if (link->queuedBytes() != 0) state.SkipWithError("a message was relayed");
    if (gLinkValidFrameCount.load() - validBefore != 65 * state.iterations()) state.SkipWithError("frames lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
    state.counters["x_115200_baud"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(block.size()) / 11520.0, benchmark::Counter::kIsRate);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * 65, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkReaderPath);

void BM_LinkFrameBuilding(benchmark::State& state)
{
    std::vector<std::uint8_t> message(kLinkMaxMessage);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 13);  // 1 in 128 escaped
    std::uint8_t frame[kLinkFrameBufferSize];
    std::size_t n = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        n = encodeLinkFrame(message.data(), message.size(), frame);
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(n);
    }
    if (bench::allocationCount() != before) state.SkipWithError("heap allocation while framing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
    state.counters["frame_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_LinkFrameBuilding);

// The link and its writer thread, shared by the four marking threads.
DULink* gBenchLink = nullptr;
std::atomic<bool> gBenchWriterRunning{false};
host::Thread* gBenchWriter = nullptr;

void BM_LinkMarksAgainstTheWriter(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        gBenchLink = new DULink;
        gBenchWriterRunning.store(true);
        gBenchWriter = new host::Thread("bench writer", [] {
            gBenchLink->writerStart();
            while (gBenchWriterRunning.load()) gBenchLink->writerTurn();
        });
    }
    const unsigned bit = 1u << state.thread_index();
    for (auto _ : state) gBenchLink->markDirty(bit);
    if (state.thread_index() == 0) {
        gBenchWriterRunning.store(false);
        gBenchLink->markDirty(0);  // ends the writer's wait
        if (!host::acquired(gBenchWriter->wait(30000))) bench::stuck("the link writer did not end");
        delete gBenchWriter;
        delete gBenchLink;
        gBenchWriter = nullptr;
        gBenchLink = nullptr;
    }
    state.counters["marks"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkMarksAgainstTheWriter)->Threads(4)->UseRealTime();

}  // namespace
