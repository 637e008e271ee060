// test-label: threads
#include "base/byte_fifo.h"

#include "host/thread.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(ByteFifo, HoldsOneHundredTwentyEightAndCountsTheOverflow)
{
    ByteFifo fifo;
    // One put past the capacity of 128: the byte that finds the FIFO full is dropped and counted
    // as an overflow, and the bytes already held stay.
    for (int i = 0; i < 129; ++i) fifo.put(static_cast<std::uint8_t>(i));
    EXPECT_EQ(fifo.heldCount(), 128u);
    EXPECT_EQ(fifo.overflowCount(), 1u);
    EXPECT_EQ(fifo.receivedCount(), 129u);

    std::uint8_t out[200];
    std::uint32_t n = 0;
    ASSERT_TRUE(fifo.read(out, sizeof out, n));
    ASSERT_EQ(n, 128u);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(out[i], i);  // the first 128 kept, the last dropped
    fifo.resetReceivedCount();
    EXPECT_EQ(fifo.receivedCount(), 0u);
    EXPECT_EQ(fifo.overflowCount(), 1u);  // never cleared
}

TEST(ByteFifo, SmallReadLeavesTheRestAndWrappedBytesComeBackInOrder)
{
    ByteFifo fifo;
    // A zero timeout lets a read of an empty FIFO return at once, so the last read of this test
    // cannot hang.
    fifo.setReadTimeout(0);
    std::uint8_t out[128];
    std::uint32_t n = 0;
    for (int i = 0; i < 100; ++i) fifo.put(0);
    ASSERT_TRUE(fifo.read(out, 100, n));  // read index now 100
    // The first 28 of these fill slots 100 to 127 and the other 32 wrap to slots 0 to 31, so the
    // reads below cross the wrap.
    for (int i = 0; i < 60; ++i) fifo.put(static_cast<std::uint8_t>(i + 1));  // wraps at 128

    ASSERT_TRUE(fifo.read(out, 10, n));
    ASSERT_EQ(n, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], i + 1);
    ASSERT_TRUE(fifo.read(out, sizeof out, n));  // data still signalled: no wait
    ASSERT_EQ(n, 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(out[i], i + 11);
    // Nothing is held and the timeout is zero: the read returns true with no bytes rather than
    // false.
    ASSERT_TRUE(fifo.read(out, sizeof out, n));
    EXPECT_EQ(n, 0u);
}

TEST(ByteFifo, SilentReadReturnsTrueWithNothingAfterItsTimeOut)
{
    // The read's timeout counts on this manual clock, so it can only expire as the loop below
    // advances it.
    host::ManualClock clock(1000);
    ByteFifo fifo;
    std::atomic<bool> done{false};
    std::atomic<host::Tick> started{0}, ended{0};
    bool result = false;
    // 99 is a sentinel value, so the check that n is 0 shows the timed-out read wrote its count.
    std::uint32_t n = 99;
    host::Thread reader("reader", [&] {
        std::uint8_t b[4];
        started = host::tick();
        result = fifo.read(b, sizeof b, n);
        ended = host::tick();
        done = true;
    });
    // Each pass moves the clock on 1 ms until the reader's wait gives up; the age check then shows
    // that the default wait lasted at least 1000 ms of this clock.
    while (!done.load()) {
        clock.advance(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    reader.wait(host::kInfinite);
    EXPECT_TRUE(result);
    EXPECT_EQ(n, 0u);
    EXPECT_GE(host::ageMs(ended.load(), started.load()), 1000u);
}

TEST(ByteFifo, ProducerAndConsumerUnderStressKeepOrderAndCount)
{
    ByteFifo fifo;
    fifo.setReadTimeout(50);
    constexpr std::uint32_t kBytes = 50000;
    std::vector<std::uint8_t> got;
    got.reserve(kBytes);
    std::atomic<bool> producing{true};
    host::Thread consumer("consumer", [&] {
        // A buffer of 37 bytes, which does not divide 128, makes the reads end at shifting points
        // around the wrap.
        std::uint8_t b[37];
        for (;;) {
            std::uint32_t n = 0;
            fifo.read(b, sizeof b, n);
            got.insert(got.end(), b, b + n);
            if (n == 0 && !producing.load()) break;
        }
    });
    std::uint32_t sent = 0;
    while (sent < kBytes) {
        // Putting only while the FIFO has room keeps the overflow count at zero, so any lost byte
        // shows up as a count or order failure.
        if (fifo.heldCount() < ByteFifo::kSize) fifo.put(static_cast<std::uint8_t>(sent++ * 7));
    }
    producing = false;
    ASSERT_EQ(consumer.wait(60000), host::WaitResult::Signalled);
    EXPECT_EQ(fifo.overflowCount(), 0u);
    EXPECT_EQ(fifo.receivedCount(), kBytes);
    ASSERT_EQ(got.size(), kBytes);
    for (std::uint32_t i = 0; i < kBytes; ++i) {
        if (got[i] != static_cast<std::uint8_t>(i * 7)) {
            FAIL() << "byte " << i << " out of order";
        }
    }
}

TEST(ByteFifo, CancelEndsAWaitingReadAndANewReaderForgetsAnUntakenOne)
{
    host::ManualClock clock(0);  // never advanced: only the cancel can end the wait
    ByteFifo fifo;
    std::uint8_t out[8];
    std::uint32_t n = 99;
    std::atomic<bool> done{false};
    host::Thread reader("fifo reader", [&] {
        EXPECT_TRUE(fifo.read(out, sizeof out, n));
        done = true;
    });
    // The pause gives the reader time to start waiting; a cancel that came before its read would
    // still end it, as the next part shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fifo.cancelRead();
    ASSERT_EQ(reader.wait(host::kInfinite), host::WaitResult::Signalled);
    EXPECT_TRUE(done);
    EXPECT_EQ(n, 0u);

    // Untaken: the next read does not wait.
    fifo.cancelRead();
    n = 99;
    ASSERT_TRUE(fifo.read(out, sizeof out, n));
    EXPECT_EQ(n, 0u);

    // Forgotten: the next read waits for bytes again.
    fifo.cancelRead();
    fifo.dropCancel();
    done = false;
    n = 99;
    host::Thread second("fifo reader 2", [&] {
        EXPECT_TRUE(fifo.read(out, sizeof out, n));
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(done);
    fifo.put(7);
    ASSERT_EQ(second.wait(host::kInfinite), host::WaitResult::Signalled);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(out[0], 7);

    // With bytes held, dropCancel leaves them readable.
    fifo.put(8);
    fifo.cancelRead();
    fifo.dropCancel();
    // With a zero timeout, a byte lost by dropCancel would make this read return 0 at once instead
    // of blocking.
    fifo.setReadTimeout(0);
    ASSERT_TRUE(fifo.read(out, sizeof out, n));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(out[0], 8);
    // The clock never moved, so every read above ended by a cancel or by bytes, never by its
    // timeout.
    EXPECT_EQ(clock.now(), 0u);
}
