// test-label: threads
#include "io/mux_channel_port.h"
#include "io/pic_controller.h"
#include "io/serial_mux.h"

#include "host/thread.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The physical side of the link as the multiplexer sees it: records what is written.
class RecordingPort : public SerialPort {
public:
    // Counts each start and returns inputStartResult, so a test can make the link fail to start.
    bool startInput() override { ++inputStarts; return inputStartResult; }
    bool stopInput() override { ++inputStops; return true; }
    bool startOutput() override { ++outputStarts; return true; }
    bool stopOutput() override { return true; }
    // Returns no data after a 5 ms sleep and counts each call. This gives the demultiplexer a
    // steady stream of reads that the lock test can count.
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override
    {
        reads.fetch_add(1);
        count = 0;
        host::sleep(5);
        return true;
    }
    // Keeps each write and its tick under the mutex, and always reports the whole count as
    // written.
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        std::lock_guard lock(mutex);
        writes.emplace_back(bytes, bytes + count);
        writeTicks.push_back(host::tick());
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }

    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<host::Tick> writeTicks;
    std::atomic<std::uint32_t> reads{0};
    bool inputStartResult = true;
    int inputStarts = 0;
    int inputStops = 0;
    int outputStarts = 0;
};

// A timeout of 0 makes the read return only what is already buffered, up to 256 bytes.
std::vector<std::uint8_t> readAll(SerialMux& mux, std::uint32_t channel)
{
    mux.setChannelReadTimeout(channel, 0);
    std::uint8_t b[256];
    std::uint32_t n = 0;
    mux.readChannel(channel, b, sizeof b, n);
    return {b, b + n};
}

}  // namespace

TEST(SerialMux, EncodesChannelBytesForTheLink)
{
    SerialMux mux;
    RecordingPort link;
    mux.attachWriter(&link);
    std::uint32_t written = 0;
    const std::uint8_t a5 = 0xA5;
    ASSERT_TRUE(mux.writeChannel(3, &a5, 1, written));
    EXPECT_EQ(written, 1u);
    const std::uint8_t v35 = 0x35;
    ASSERT_TRUE(mux.writeChannel(0, &v35, 1, written));
    ASSERT_EQ(link.writes.size(), 2u);
    // Bits 7-5 of each link byte carry the channel, bit 4 marks the high nibble and bits 3-0 carry
    // the nibble. So 0xA5 on channel 3 becomes 0x7A (011, 1, A) followed by 0x65 (011, 0, 5).
    EXPECT_EQ(link.writes[0], (std::vector<std::uint8_t>{0x7A, 0x65}));
    // Channel 0 sends a single byte holding the low 5 bits: 0x35 & 0x1F = 0x15.
    EXPECT_EQ(link.writes[1], (std::vector<std::uint8_t>{0x15}));  // cut to 5 bits
    mux.detachWriter();
    // After the writer is detached, channel writes fail.
    EXPECT_FALSE(mux.writeChannel(3, &a5, 1, written));  // no physical output
}

TEST(SerialMux, DecodesTheLinkIntoChannelFifos)
{
    struct Case {
        std::vector<std::uint8_t> wire;
        std::uint32_t channel;
        std::vector<std::uint8_t> expected;
        std::uint32_t received;
    };
    const Case cases[] = {
        {{0x7A, 0x65}, 3, {0xA5}, 1},
        {{0x65}, 3, {}, 0},                    // a low nibble alone is dropped and not counted
        {{0x7A, 0x7B, 0x65}, 3, {0xB5}, 1},    // a second high nibble replaces the first
        {{0x1F}, 0, {31}, 1},
        {{0x7A, 0xDB, 0x65, 0xC4}, 3, {0xA5}, 1},  // channels interleave freely
    };
    // A fresh mux for each case stops FIFOs and counters from carrying over between cases.
    for (const Case& c : cases) {
        SerialMux mux;
        mux.demultiplex(c.wire.data(), static_cast<std::uint32_t>(c.wire.size()));
        EXPECT_EQ(readAll(mux, c.channel), c.expected);
        EXPECT_EQ(mux.channelReceivedCount(c.channel), c.received);
    }
    SerialMux mux;
    // Reuses the last case's wire: 0xDB (channel 6, high nibble B) and 0xC4 (channel 6, low nibble
    // 4) join to give 0xB4 on channel 6.
    const std::uint8_t interleaved[] = {0x7A, 0xDB, 0x65, 0xC4};
    mux.demultiplex(interleaved, 4);
    EXPECT_EQ(readAll(mux, 6), (std::vector<std::uint8_t>{0xB4}));
}

TEST(SerialMux, BytesForChannelsBeyondTheCountAreSkipped)
{
    // A count of 4 keeps channels 0 to 3; higher channels have no port, and their bytes are
    // dropped on decode.
    SerialMux mux(4);
    const std::uint8_t wire[] = {0xBA, 0xA5, 0xFF, 0x7A, 0x65};  // channel 5 and 7, then channel 3
    mux.demultiplex(wire, sizeof wire);
    EXPECT_EQ(readAll(mux, 3), (std::vector<std::uint8_t>{0xA5}));
    EXPECT_EQ(mux.channelPort(5), nullptr);
    std::uint32_t n = 0;
    std::uint8_t b[4];
    EXPECT_FALSE(mux.readChannel(5, b, sizeof b, n));
}

TEST(SerialMux, AFullChannelDropsOnlyItsOwnBytes)
{
    SerialMux mux;
    std::vector<std::uint8_t> wire;
    // 130 complete bytes for channel 1. Each one is counted as received, and 2 overflow, so the
    // FIFO kept 128 of them.
    for (int i = 0; i < 130; ++i) {
        wire.push_back(0x30 | 0x01);  // channel 1, high nibble 1
        wire.push_back(0x20 | 0x02);  // channel 1, low nibble 2
    }
    // Channel 0 with value 5 is still delivered after channel 1 has filled.
    wire.push_back(0x05);
    mux.demultiplex(wire.data(), static_cast<std::uint32_t>(wire.size()));
    EXPECT_EQ(mux.channelOverflowCount(1), 2u);
    EXPECT_EQ(mux.channelReceivedCount(1), 130u);
    EXPECT_EQ(readAll(mux, 0), (std::vector<std::uint8_t>{5}));
}

TEST(SerialMux, ChannelInputFailsWhenTheLinkDoesNotStart)
{
    SerialMux mux;
    EXPECT_FALSE(mux.startChannelInput(1));  // nothing attached
    RecordingPort link;
    link.inputStartResult = false;
    mux.attachReader(&link);
    // The failure to start the link reaches the channel. No reader is counted and demultiplexing
    // stays off.
    EXPECT_FALSE(mux.channelPort(1)->startInput());
    EXPECT_FALSE(mux.demultiplexing());
    EXPECT_EQ(mux.readerCount(), 0u);

    link.inputStartResult = true;
    ASSERT_TRUE(mux.channelPort(1)->startInput());
    EXPECT_TRUE(mux.demultiplexing());
    ASSERT_TRUE(mux.channelPort(2)->startInput());
    // The second channel joins the running link without starting it again.
    EXPECT_EQ(link.inputStarts, 2);  // the first channel started the link once more
    mux.channelPort(1)->stopInput();
    EXPECT_TRUE(mux.demultiplexing());
    mux.channelPort(2)->stopInput();
    EXPECT_FALSE(mux.demultiplexing());
    // The link is stopped only once, when the last counted channel stops.
    EXPECT_EQ(link.inputStops, 1);
    EXPECT_TRUE(mux.stopChannelInput(2));  // a stop with none counted changes nothing
    EXPECT_EQ(link.inputStops, 1);
    mux.detachReader();
}

// The firmware loader takes the input lock while the demultiplexer reads a busy link: it gets the
// lock when the read under way ends, not after some later read.
TEST(SerialMux, AThreadWaitingForTheRawLinkGetsItAfterTheReadUnderWay)
{
    SerialMux mux;
    RecordingPort link;
    mux.attachReader(&link);
    ASSERT_TRUE(mux.startChannelInput(1));
    while (link.reads.load() < 2) std::this_thread::yield();
    // Repeated for 20 rounds because each round depends on timing. Rounds whose timing does not
    // fit are skipped, not failed.
    for (int round = 0; round < 20; ++round) {
        std::atomic<std::uint32_t> readsWhenTaken{0};
        std::atomic<bool> taken{false};
        std::thread taker([&] {
            mux.inputLock().wait(host::kInfinite);
            readsWhenTaken = link.reads.load();
            taken = true;
            mux.inputLock().release();
        });
        while (mux.inputLock().waiting() == 0 && !taken.load()) std::this_thread::yield();
        const bool sawItWait = !taken.load();
        const std::uint32_t readsWhenWaiting = link.reads.load();
        taker.join();
        // A round is judged only if the wait was observed and reads moved on. At most one read,
        // the one already under way, may finish before the taker gets the lock.
        if (sawItWait && readsWhenTaken.load() > readsWhenWaiting) {
            EXPECT_LE(readsWhenTaken.load() - readsWhenWaiting, 1u) << "round " << round;
        }
    }
    mux.stopChannelInput(1);
    mux.detachReader();
}

TEST(SerialMux, ChannelRatesGoToTheCoprocessorUartsOnce)
{
    // Channel ports program their rates through gPicController, so it must exist before any
    // channel starts.
    createPicController();
    SerialMux mux;
    RecordingPort link;
    mux.attachReader(&link);
    mux.attachWriter(&link);
    MuxChannelPort* port2 = mux.channelPort(2);
    port2->setBaud(9600);
    ASSERT_TRUE(port2->startInput());
    // The rate of channel 2 appears on coprocessor UART 1.
    EXPECT_EQ(gPicController.load()->uartRate(1), 9600u);
    port2->setBaud(4800);
    ASSERT_TRUE(port2->startOutput());  // the reader already programmed the rate
    EXPECT_EQ(gPicController.load()->uartRate(1), 9600u);
    for (std::uint32_t c : {0u, 5u, 6u, 7u}) {
        mux.channelPort(c)->setBaud(2400);
        ASSERT_TRUE(mux.channelPort(c)->startOutput());
    }
    // UART 1 keeps the 9600 of channel 2; each other UART reads 1200 after the 2400 requests on
    // channels 0, 5, 6 and 7.
    for (int u = 0; u < 4; ++u) EXPECT_EQ(gPicController.load()->uartRate(u), u == 1 ? 9600u : 1200u);
    EXPECT_FALSE(gPicController.load()->setChannelBaud(4, 9600));
    mux.detachReader();
    mux.detachWriter();
    destroyPicController();
}

TEST(MuxChannelPort, PacesWritesToTheChannelRateAcrossCalls)
{
    // Host time follows this manual clock, which starts at 1000, so the pacing pauses pass only as
    // the loop below advances it.
    host::ManualClock clock(1000);
    RecordingPort link;
    SerialMux mux;
    mux.attachWriter(&link);
    MuxChannelPort* port = mux.channelPort(1);
    port->baud = 9600;  // 320000 / 9600 = 33 ms per 32 bytes
    ASSERT_TRUE(port->startOutput());

    std::atomic<int> phase{0};
    host::Thread writer("writer", [&] {
        std::vector<std::uint8_t> data(70, 0x11);
        std::uint32_t written = 0;
        // 70 bytes go out as 32 + 32 + 6. Channel 1 needs two link bytes per data byte, which
        // gives link writes of 64, 64 and 12.
        port->write(data.data(), 70, written);
        phase = written == 70 ? 1 : -1;
        std::vector<std::uint8_t> more(26, 0x22);
        port->write(more.data(), 26, written);
        phase = written == 26 ? 2 : -2;
    });
    // Advances the clock 1 ms every 200 µs until the writer finishes both calls or reports a short
    // write.
    while (phase.load() < 2 && phase.load() >= 0) {
        clock.advance(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(writer.wait(10000), host::WaitResult::Signalled);
    ASSERT_EQ(phase.load(), 2);
    // The second call sends its 26 bytes as one write of 52 link bytes, which makes four link
    // writes in all.
    ASSERT_EQ(link.writes.size(), 4u);
    EXPECT_EQ(link.writes[0].size(), 64u);  // 32 data bytes as nibble pairs
    EXPECT_EQ(link.writes[1].size(), 64u);
    EXPECT_EQ(link.writes[2].size(), 12u);
    EXPECT_EQ(link.writes[3].size(), 52u);
    // Each full chunk of 32 bytes waits at least 33 ms of clock time before the next chunk goes
    // out.
    EXPECT_GE(host::ageMs(link.writeTicks[1], link.writeTicks[0]), 33u);
    EXPECT_GE(host::ageMs(link.writeTicks[2], link.writeTicks[1]), 33u);
    // 6 bytes carried over + 26 = 32: one more pause after the second write's chunk, before it returns.
    EXPECT_GE(host::ageMs(clock.now(), link.writeTicks[3]), 33u);
}
