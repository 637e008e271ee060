// test-label: threads
// The WX-500 strike store shared by its threads: the reader thread stores and counts the strikes
// of a stream of messages while the UI thread clears them (CLEAR WX500) and reads the fault list,
// and the map walks the rings and reads the rates, the rings and rates always under the strike
// mutex. Afterwards one more message lands whole in the emptied rings.
#include "io/serial_port.h"
#include "support/wx500_frames.h"
#include "traffic_wx/wx500.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace wx500_strikes_threads_test {

// A port whose reads hand out the messages the test queued, one per read, or nothing after a
// millisecond.
class FeedPort : public SerialPort {
public:
    void push(const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.push_back(bytes);
    }
    bool drained()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return queue_.empty();
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!queue_.empty()) {
                std::string& front = queue_.front();
                count = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, front.size()));
                std::copy_n(front.begin(), count, buffer);
                front.erase(0, count);
                if (front.empty()) queue_.pop_front();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    bool write(const std::uint8_t*, std::uint32_t count, std::uint32_t& written) override
    {
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1; }

private:
    std::mutex mutex_;
    std::deque<std::string> queue_;
};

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
        port.push(wx500Frame(i % 7 == 0 ? "%IRA@@\r%E16\r%S010010020\r%S020180030\r%S030300040\r"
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
    port.push(wx500Frame("%IPB@@\r"));
    while (wx.modeLetter() != 'B' && host::ageMs(host::tick(), start) < 10000) std::this_thread::yield();
    ASSERT_EQ(wx.modeLetter(), 'B');
    wx.clearStrikes();
    port.push(wx500Frame("%IPA@@\r%S010010020\r%S020180030\r%S030300040\r"));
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
