// The in-process serial line (a "virtual" port): bytes put on the far end and read on the system's
// side in blocks of several sizes, the same while a second thread keeps the line full, and the
// other direction. Every figure is given in bytes per second and, as counter x_115200, as a
// multiple of what a real line at 115200 baud carries (11520 bytes/s).
#include "host/options.h"
#include "host/serial.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte

// COM1 on the virtual backend, opened, with nothing left on the line from an earlier run.
class VirtualPort {
public:
    VirtualPort()
    {
        host::HostOptions o;
        o.com[0] = "virtual";
        o.com[1] = "none";
        o.com[2] = "none";
        host::setOptions(o);
        farEnd = host::serialFarEnd(L"COM1:");
        port = host::SerialDevice::open(L"COM1:");
        if (port) {
            port->purge();
            std::uint8_t sink[4096];
            while (farEnd->read(sink, 0) > 0) {
            }
        }
    }
    ~VirtualPort()
    {
        port.reset();
        host::setOptions(host::HostOptions{});
    }
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    std::shared_ptr<host::SerialEndpoint> farEnd;
    std::unique_ptr<host::SerialDevice> port;
};

// Times the benchmark loop on the wall clock, for the x_115200 figure.
class RateClock {
public:
    RateClock() : start_(std::chrono::steady_clock::now()) {}
    void report(benchmark::State& state, std::int64_t bytes) const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        state.SetBytesProcessed(bytes);
        if (seconds > 0)
            state.counters["x_115200"] = static_cast<double>(bytes) / seconds / kLineBytesPerSecond;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// One block written on the far end, then read on the system's side (drain profile, 4 KiB reads)
// until all of it has come.
void BM_FarEndToSystem(benchmark::State& state)
{
    VirtualPort line;
    if (!line.port) {
        state.SkipWithError("COM1: did not open");
        return;
    }
    line.port->setReadProfile(host::SerialReadProfile::drain);
    const auto block = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> out(block, 0x5A);
    std::vector<std::uint8_t> in(4096);
    std::int64_t bytes = 0;
    const RateClock clock;
    for (auto _ : state) {
        if (line.farEnd->write(out) != block) {
            state.SkipWithError("the far end dropped bytes");
            break;
        }
        std::size_t got = 0;
        while (got < block) {
            std::size_t n = 0;
            if (!line.port->read(in, n) || n == 0)
                break;
            got += n;
        }
        if (got < block) {
            state.SkipWithError("the system's side read too little");
            break;
        }
        benchmark::DoNotOptimize(in.data());
        bytes += static_cast<std::int64_t>(block);
    }
    clock.report(state, bytes);
}
BENCHMARK(BM_FarEndToSystem)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->Arg(32768);

// A thread keeps writing 256-byte blocks on the far end while the system's side reads (normal
// profile, 4 KiB reads): the line's rate when both ends are busy. The writer never puts more on
// the line than the 64 KiB receive buffer holds (it counts what the reader took), so no byte is
// dropped; the overruns counter shows that.
void BM_FarEndToSystemStreaming(benchmark::State& state)
{
    VirtualPort line;
    if (!line.port) {
        state.SkipWithError("COM1: did not open");
        return;
    }
    constexpr std::int64_t kBlock = 256;
    constexpr std::int64_t kRoom = 64 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> taken{0};
    std::thread writer([&] {
        const std::vector<std::uint8_t> out(kBlock, 0xA5);
        std::int64_t put = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (put - taken.load(std::memory_order_acquire) + kBlock > kRoom) {
                std::this_thread::yield();
                continue;
            }
            put += static_cast<std::int64_t>(line.farEnd->write(out));
        }
    });
    std::vector<std::uint8_t> in(4096);
    std::int64_t bytes = 0;
    const RateClock clock;
    for (auto _ : state) {
        std::size_t n = 0;
        if (!line.port->read(in, n)) {
            state.SkipWithError("the system's side failed");
            break;
        }
        benchmark::DoNotOptimize(in.data());
        bytes += static_cast<std::int64_t>(n);
        taken.store(bytes, std::memory_order_release);
    }
    stop = true;
    writer.join();
    clock.report(state, bytes);
    state.counters["overruns"] = static_cast<double>(line.farEnd->overruns());
}
BENCHMARK(BM_FarEndToSystemStreaming)->UseRealTime();

// The other direction: a block written by the system's side, taken from the far end.
void BM_SystemToFarEnd(benchmark::State& state)
{
    VirtualPort line;
    if (!line.port) {
        state.SkipWithError("COM1: did not open");
        return;
    }
    const auto block = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> out(block, 0x3C);
    std::vector<std::uint8_t> in(4096);
    std::int64_t bytes = 0;
    const RateClock clock;
    for (auto _ : state) {
        std::size_t written = 0;
        if (!line.port->write(out, written)) {
            state.SkipWithError("the system's write failed");
            break;
        }
        std::size_t got = 0;
        while (got < block) {
            const std::size_t n = line.farEnd->read(in, 0);
            if (n == 0)
                break;
            got += n;
        }
        if (got < block) {
            state.SkipWithError("the far end read too little");
            break;
        }
        benchmark::DoNotOptimize(in.data());
        bytes += static_cast<std::int64_t>(block);
    }
    clock.report(state, bytes);
}
BENCHMARK(BM_SystemToFarEnd)->Arg(1)->Arg(256)->Arg(4096);

}  // namespace
