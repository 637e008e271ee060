// The co-processor link on an in-process line: "COM2:", the receive thread, the demultiplexer and
// the eight channel FIFOs, with a consumer per channel that keeps up; and the time from a panel
// byte on the line to the key panel's handler.
#include "base/byte_fifo.h"
#include "io/internal_serial_port.h"
#include "io/key_panel.h"
#include "io/mux_channel_port.h"
#include "io/serial_mux.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/thread.h"
#include "host/wait.h"

#include "bench/support/bounded_wait.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Link {
    Link()
    {
        host::HostOptions o = host::options();
        o.com[1] = "virtual";
        host::setOptions(o);
        farEnd = host::serialFarEnd(L"COM2:");
        mux.attachReader(&com2);
        mux.attachWriter(&com2);
    }
    ~Link()
    {
        mux.detachReader();
        mux.detachWriter();
    }
    std::shared_ptr<host::SerialEndpoint> farEnd;
    InternalSerialPort com2{L"COM2:"};
    SerialMux mux{8};
};

// 100 ms of the link at 115200 baud (1152 bytes on the wire), spread over all eight channels.
std::vector<std::uint8_t> wireBlock(std::uint64_t& dataBytes)
{
    std::vector<std::uint8_t> wire;
    dataBytes = 0;
    std::uint8_t v = 0;
    while (wire.size() + 2 <= 1152) {
        const int channel = static_cast<int>(wire.size() / 2 % 8);
        const std::uint8_t top = static_cast<std::uint8_t>(channel << 5);
        if (channel == 0) {
            wire.push_back(top | (v & 0x1F));
        } else {
            wire.push_back(top | 0x10 | (v >> 4));
            wire.push_back(top | (v & 0x0F));
        }
        ++dataBytes;
        ++v;
    }
    return wire;
}

void BM_MuxFullRateAllChannels(benchmark::State& state)
{
    Link link;
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> consumed{0};
    std::vector<host::Thread> consumers;
    for (std::uint32_t c = 0; c < 8; ++c) {
        MuxChannelPort* port = link.mux.channelPort(c);
        port->startInput();
        port->setReadTimeout(20);
        consumers.emplace_back("consumer", [&, port] {
            std::uint8_t b[128];
            while (running.load()) {
                std::uint32_t n = 0;
                port->read(b, sizeof b, n);
                consumed += n;
            }
        });
    }
    std::uint64_t perBlock = 0;
    const std::vector<std::uint8_t> block = wireBlock(perBlock);
    std::uint64_t expected = 0;
    // A channel FIFO that finds itself full drops the byte and counts it, as a UART would; a wire
    // byte the line could not take loses at most one data byte. Every data byte sent is read or
    // dropped.
    const auto dropped = [&] {
        std::uint64_t n = link.farEnd->overruns();
        for (std::uint32_t c = 0; c < 8; ++c) n += link.mux.channelOverflowCount(c);
        return n;
    };
    for (auto _ : state) {
        link.farEnd->write(block);
        expected += perBlock;
        const bool ended = bench::waitUntil(
            state, [&] { return consumed.load() + dropped() >= expected; },
            [&] {
                return "sent " + std::to_string(expected) + " data bytes, consumers read " + std::to_string(consumed.load()) +
                       ", dropped " + std::to_string(dropped());
            });
        if (!ended) break;
    }
    std::uint32_t overflow = 0;
    for (std::uint32_t c = 0; c < 8; ++c) overflow += link.mux.channelOverflowCount(c);
    state.counters["overflow"] = overflow;
    state.counters["line_overruns"] = static_cast<double>(link.farEnd->overruns());
    state.counters["data_bytes_per_s"] = benchmark::Counter(static_cast<double>(expected), benchmark::Counter::kIsRate);
    state.counters["wire_bytes"] = benchmark::Counter(static_cast<double>(block.size()), benchmark::Counter::kIsIterationInvariantRate);
    // How many times faster than the link itself (11520 wire bytes a second).
    state.counters["link_speed_multiple"] =
        benchmark::Counter(static_cast<double>(block.size()) / 11520.0, benchmark::Counter::kIsIterationInvariantRate);
    running = false;
    // A consumer's read gives up after 20 ms and then sees the flag.
    for (auto& t : consumers)
        if (!host::acquired(t.wait(30000))) bench::stuck("a channel consumer did not end");
    for (std::uint32_t c = 0; c < 8; ++c) link.mux.channelPort(c)->stopInput();
}
BENCHMARK(BM_MuxFullRateAllChannels)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The FIFO alone: 128 bytes put, then read back in one read (one producer and consumer, no waits).
void BM_ByteFifoPutAndRead(benchmark::State& state)
{
    ByteFifo fifo;
    fifo.setReadTimeout(0);
    std::uint8_t b[128];
    for (auto _ : state) {
        for (int i = 0; i < 128; ++i) fifo.put(static_cast<std::uint8_t>(i));
        std::uint32_t n = 0;
        fifo.read(b, sizeof b, n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_ByteFifoPutAndRead);

std::atomic<int> gKeyEvents{0};
void countKey(int, int) { gKeyEvents.fetch_add(1, std::memory_order_release); }

void BM_KeyPressToHandler(benchmark::State& state)
{
    Link link;
    KeyPanel panel(&countKey);
    panel.attachReader(link.mux.channelPort(0));
    const std::uint8_t press = 0x02;  // soft key 1 pressed, channel 0
    for (auto _ : state) {
        const int before = gKeyEvents.load(std::memory_order_acquire);
        link.farEnd->write({&press, 1});
        if (!bench::waitUntil(
                state, [&] { return gKeyEvents.load(std::memory_order_acquire) != before; },
                [&] { return "no key event " + std::to_string(state.iterations()) + " presses in"; }))
            break;
    }
    panel.detachReader();
}
BENCHMARK(BM_KeyPressToHandler)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
