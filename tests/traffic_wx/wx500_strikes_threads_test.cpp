// test-label: threads
// The WX-500 strike store shared by its threads: the reader thread stores and counts the strikes
// of a stream of messages while the UI thread clears them (CLEAR WX500) and reads the fault list,
// and the map walks the rings and reads the rates, the rings and rates always under the strike
// mutex. Afterwards one more message lands whole in the emptied rings.
#include "support/feed_port.h"
#include "support/wx500_frames.h"
#include "traffic_wx/wx500.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace wx500_strikes_threads_test {

// Records in a ring, walked as the map walks it (the caller holds the strike mutex).
std::uint32_t walkRing(const Wx500StrikeRing& ring)
{
    std::uint32_t n = 0;
    for (std::uint32_t i = ring.oldest; i != ring.next && n <= ring.capacity; ++n) {
        (void)ring.at(i).secondRange;
        if (++i == ring.capacity) i = 0;
    }
    return n;
}

TEST(Wx500StrikesThreads, TheReaderStoresWhileTheUiClearsAndTheMapReads)
{
    WX500 wx;
    FeedPort port;
    // Each message: an I group and three strikes, ahead, behind and ahead, and a fault now and then.
    for (int i = 0; i < 300; ++i)
        port.feed(wx500Frame(i % 7 == 0 ? "%IRA@@\r%E16\r%S010010020\r%S020180030\r%S030300040\r"
                                        : "%IPA@@\r%S010010020\r%S020180030\r%S030300040\r"));
    wx.attachReader(&port);
    ASSERT_TRUE(wx.hasReader());
    const host::Tick start = host::tick();
    int turns = 0;
    while (!port.drained() && host::ageMs(host::tick(), start) < 10000) {
        {
            std::lock_guard<host::Mutex> hold(wx.strikeMutex);
            EXPECT_LE(walkRing(wx.aheadRing), wx.aheadRing.capacity);
            EXPECT_LE(walkRing(wx.behindRing), wx.behindRing.capacity);
            (void)wx.testStrike.tick;
        }
        (void)wx.strikeRate(12, 2);
        (void)wx.faultCount();
        (void)wx.faultCode(0);
        if (++turns % 20 == 0) wx.clearStrikes();
    }
    ASSERT_TRUE(port.drained());
    // A marker message after the stream: once it is applied, the stream was.
    port.feed(wx500Frame("%IPB@@\r"));
    while (wx.modeLetter() != 'B' && host::ageMs(host::tick(), start) < 10000) std::this_thread::yield();
    ASSERT_EQ(wx.modeLetter(), 'B');
    wx.clearStrikes();
    port.feed(wx500Frame("%IPA@@\r%S010010020\r%S020180030\r%S030300040\r"));
    bool landed = false;
    while (!landed && host::ageMs(host::tick(), start) < 10000) {
        std::this_thread::yield();
        std::lock_guard<host::Mutex> hold(wx.strikeMutex);
        landed = wx.aheadRing.next == 2;
    }
    ASSERT_TRUE(landed);
    {
        std::lock_guard<host::Mutex> hold(wx.strikeMutex);
        EXPECT_EQ(walkRing(wx.aheadRing), 2u);
        EXPECT_EQ(walkRing(wx.behindRing), 1u);
        EXPECT_EQ(wx.behindRing.at(0).secondRange, 30u);
    }
    wx.detachReader();
    EXPECT_FALSE(wx.hasReader());
}

}  // namespace wx500_strikes_threads_test
