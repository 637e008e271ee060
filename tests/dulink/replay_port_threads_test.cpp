// test-label: threads
// A replay port whose reader has started but does not read slows the playback: each byte that
// finds the ring full waits up to 1000 ms for room, then counts as an overflow. A reader waits up
// to its read time-out and gets the bytes fed meanwhile.
#include "dulink/replay_port.h"

#include "host/thread.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(ReplayPortThreads, UnreadStartedPortSlowsTheFeedBy1000msPerByte)
{
    host::ManualClock clock;
    ReplayPort port;
    ASSERT_TRUE(port.startInput());
    for (int i = 0; i < 128; ++i) port.feed(static_cast<std::uint8_t>(i));
    ASSERT_EQ(port.overflowCount(), 0u);
    std::atomic<host::Tick> began{0};
    std::atomic<host::Tick> ended{0};
    host::Thread feeder("ReplayFeeder", [&] {
        began.store(host::tick());
        port.feed(0xAA);
        ended.store(host::tick());
    });
    while (ended.load() == 0) clock.advance(250);
    ASSERT_TRUE(host::acquired(feeder.wait()));
    EXPECT_GE(host::ageMs(ended.load(), began.load()), 1000u);
    EXPECT_EQ(port.overflowCount(), 1u);
    EXPECT_EQ(port.receivedCount(), 129u);
}

TEST(ReplayPortThreads, ReaderGetsBytesFedWhileItWaits)
{
    host::ManualClock clock;
    ReplayPort port;
    ASSERT_TRUE(port.startInput());
    std::atomic<std::uint32_t> got{0xFFFF};
    std::atomic<bool> timedOut{false};
    host::Thread reader("ReplayReader", [&] {
        std::uint8_t b[8];
        std::uint32_t n = 0;
        // Nothing comes: the read returns after its time-out with 0 bytes.
        timedOut.store(port.read(b, sizeof b, n) && n == 0);
        while (n == 0) port.read(b, sizeof b, n);
        got.store(n);
    });
    while (!timedOut.load() && !reader.finished()) clock.advance(100);
    EXPECT_TRUE(timedOut.load());
    port.feed(7);
    port.feed(8);
    while (!reader.finished()) clock.advance(100);
    ASSERT_TRUE(host::acquired(reader.wait()));
    EXPECT_GE(got.load(), 1u);
}

}  // namespace
