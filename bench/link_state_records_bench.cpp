// State records over the display link: one writer turn that packs a full state mask (every state
// bit, the approach mode GPSV so that key 51 travels too) into its 0x02 message, queues and frames
// it, from the mark to the bytes on a port that only counts them; and the receive arm applying
// such a message from another unit.
#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "dulink/link_masks.h"
#include "settings/ahrs_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include "host/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A port that takes every write whole and only tallies it: bytes_ sums the bytes, writes_ counts
// the calls, and reads always return zero bytes. Because written is set to the full count, the
// writer never sees a short write.
class CountingOutput : public SerialPort {
public:
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override { return count = 0, true; }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        // Marks the buffer pointer as used so the write call is not optimised away.
        benchmark::DoNotOptimize(bytes);
        bytes_ += count;
        ++writes_;
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1; }
    std::uint64_t bytes_ = 0;
    std::uint64_t writes_ = 0;
};

void BM_PackFullStateMaskInOneWriterTurn(benchmark::State& state)
{
    host::ManualClock clock(100000);
    // The link reaches the saver through the global, so a local saver is put in its place and the
    // previous pointer is put back at the end.
    StateSaver saver(L"\\BenchState\\State.dat", L"\\BenchState\\State.bak");
    StateSaver* previous = gStateSaver;
    gStateSaver = &saver;
    // Set so that the approach-mode record travels with the other state; it is stored back to 0 at
    // the end.
    gApproachMode.store(4);
    // The id is 1 only while the link is constructed and is reset to 0 right after.
    gInterDisplayLinkId.store(1);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    CountingOutput port;
    link->bindWritePort(&port);
    link->writerStart();
    // The hello is written before the baseline is taken, so the loop's check counts only state
    // messages.
    link->writerTurn();  // the hello
    const std::uint64_t before = port.writes_;
    for (auto _ : state) {
        // The full state mask is marked every turn, so each turn packs the whole record set again.
        link->markDirty(kLinkStateRecordBits);
        link->writerTurn();
    }
    // Each turn has to produce exactly one write; any other count marks the run as failed.
    if (port.writes_ - before != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("not one message a turn");
    // Both totals include the hello, so the average is over every frame the port received.
    state.counters["frame_bytes"] = static_cast<double>(port.bytes_) / static_cast<double>(port.writes_);
    // The link is destroyed here, before port (declared after it) goes out of scope.
    link.reset();
    gApproachMode.store(0);
    gStateSaver = previous;
}
BENCHMARK(BM_PackFullStateMaskInOneWriterTurn);

void BM_ReceiveFullStateMessage(benchmark::State& state)
{
    host::ManualClock clock(100000);
    StateSaver saver(L"\\BenchState\\State.dat", L"\\BenchState\\State.bak");
    StateSaver* previous = gStateSaver;
    gStateSaver = &saver;
    gInterDisplayLinkId.store(2);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    // The payload is a run of NUL-terminated "key=value" texts, one per state record.
    std::vector<std::uint8_t> payload;
    for (const char* r : {"18=128", "12=29.920000", "3=1.500000", "4=4500", "35=-2147483648", "7=4 4", "13=90", "14=500",
                          "30=100", "31=-500", "2=0", "24=0", "50=0", "25=1", "49=0", "32=0", "93=0", "34=0", "11=20.500000",
                          "54=0", "26=0.500000", "29=0.500000", "27=0.500000", "28=0.500000"}) {
        for (const char* c = r; *c; ++c) payload.push_back(static_cast<std::uint8_t>(*c));
        payload.push_back(0);
    }
    // The same payload is applied on every iteration.
    for (auto _ : state) link->receiveStateRecords(payload.data(), payload.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    link.reset();
    gStateSaver = previous;
}
BENCHMARK(BM_ReceiveFullStateMessage);

}  // namespace
