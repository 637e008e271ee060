// test-label: threads
// The carbon-monoxide detector's reader and writer threads on a scripted port: the reader binds
// with a 5000 ms data time-out and stores sentences that arrive split over reads; a port that
// fails ends the thread but stays bound until the detach; the writer sends one command per
// wake-up, so requests made while it is busy merge into one, and a request made while no writer
// was bound is dropped when one is attached.
#include "io/co_guardian_link.h"

#include "base/serial_port.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Serves queued chunks, one per read (a read with nothing queued waits briefly and returns 0
// bytes, or false once the port is told to fail). Writes are kept; while the gate is closed a
// write waits for it to open.
class ScriptedPort : public SerialPort {
public:
    bool startInput() override { return ++inputStarts, true; }
    bool stopInput() override { return ++inputStops, true; }
    bool startOutput() override { return ++outputStarts, true; }
    bool stopOutput() override { return ++outputStops, true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        std::unique_lock lock(mutex_);
        count = 0;
        changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !chunks_.empty() || failing_; });
        if (chunks_.empty()) return !failing_;
        std::string& chunk = chunks_.front();
        const std::size_t n = std::min<std::size_t>(maximum, chunk.size());
        std::copy_n(chunk.begin(), n, buffer);
        chunk.erase(0, n);
        if (chunk.empty()) chunks_.pop_front();
        count = static_cast<std::uint32_t>(n);
        ++reads_;
        changed_.notify_all();
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        std::unique_lock lock(mutex_);
        ++writersInside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return gateOpen_; });
        --writersInside_;
        writes_.emplace_back(reinterpret_cast<const char*>(bytes), count);
        written = count;
        changed_.notify_all();
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 5; }

    void queue(const std::string& chunk)
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(chunk);
        changed_.notify_all();
    }
    void fail()
    {
        std::lock_guard lock(mutex_);
        failing_ = true;
        changed_.notify_all();
    }
    void setGate(bool open)
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = open;
        changed_.notify_all();
    }
    std::vector<std::string> writes() const
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // Waits (real time, generously) until pred holds under the port's lock.
    template <class Pred>
    bool waitFor(Pred pred)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return pred(); });
    }
    bool allRead()
    {
        return waitFor([&] { return chunks_.empty(); });
    }
    bool writeWaiting()
    {
        return waitFor([&] { return writersInside_ > 0; });
    }
    bool writesReach(std::size_t n)
    {
        return waitFor([&] { return writes_.size() >= n; });
    }

    std::atomic<int> inputStarts{0}, inputStops{0}, outputStarts{0}, outputStops{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    bool failing_ = false;
    bool gateOpen_ = true;
    int writersInside_ = 0;
    int reads_ = 0;
    std::vector<std::string> writes_;
};

// Waits (real time, generously) for a condition another thread makes true.
template <class Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 4000; ++i) {
        if (pred()) return true;
        host::sleep(5);
    }
    return pred();
}

const std::string kReset = "$PCOG452RS\r\n";

TEST(CoGuardianThreads, ReaderStoresSentencesSplitOverReads)
{
    CoGuardianLink link;
    ScriptedPort port;
    link.attachReader(&port);
    ASSERT_TRUE(link.hasReader());
    EXPECT_EQ(port.inputStarts.load(), 1);
    EXPECT_EQ(port.dataTimeoutMs.load(), 5000u);
    EXPECT_NE(port.lastDataTick.load(), 0u);

    port.queue("$PCOG452CO 0");
    port.queue("1035\r\n$PCOG");
    port.queue("H2 1000009809900");
    port.queue("00000000000000012\r\n");
    ASSERT_TRUE(port.allRead());
    EXPECT_TRUE(eventually([&] { return link.lgTick[1].load() != 0; }));
    EXPECT_NE(link.coTick.load(), 0u);
    EXPECT_EQ(link.coAlarm.load(), 1u);
    EXPECT_EQ(link.coPpm.load(), 35u);
    EXPECT_EQ(link.lgSystemFailed[1].load(), 1u);
    EXPECT_EQ(link.lgHeartRate[1].load(), 98u);
    EXPECT_EQ(link.lgBloodOxygen[1].load(), 99u);
    EXPECT_EQ(link.lgPid[1].load(), 12u);

    // A failing port ends the thread; the port stays bound until the router detaches it.
    port.fail();
    host::sleep(20);
    EXPECT_TRUE(link.hasReader());
    link.detachReader();
    EXPECT_FALSE(link.hasReader());
    EXPECT_EQ(port.inputStops.load(), 1);
    EXPECT_EQ(port.dataTimeoutMs.load(), 5000u);  // the scripted port does not clear it
    // The values outlive the detach.
    EXPECT_EQ(link.coPpm.load(), 35u);
}

TEST(CoGuardianThreads, AttachingAgainDetachesFirst)
{
    ScriptedPort first, second;
    auto link = std::make_unique<CoGuardianLink>();
    link->attachReader(&first);
    link->attachWriter(&first);
    link->attachReader(&second);
    link->attachWriter(&second);
    EXPECT_EQ(first.inputStops.load(), 1);
    EXPECT_EQ(first.outputStops.load(), 1);
    link->requestReset();
    EXPECT_TRUE(second.writesReach(1));
    EXPECT_TRUE(first.writes().empty());
    // The destructor detaches both sides.
    link.reset();
    EXPECT_EQ(second.inputStops.load(), 1);
    EXPECT_EQ(second.outputStops.load(), 1);
}

TEST(CoGuardianThreads, TwoRequestsBeforeTheWriterRunsGiveOneCommand)
{
    CoGuardianLink link;
    ScriptedPort port;
    link.attachWriter(&port);
    ASSERT_TRUE(link.hasWriter());
    ASSERT_TRUE(eventually([&] { return link.resetEvent.waiting() == 1; }));

    // The first request: the writer wakes and is held inside its write.
    port.setGate(false);
    link.requestReset();
    ASSERT_TRUE(port.writeWaiting());
    // Two more while it is busy.
    link.requestReset();
    link.requestReset();
    port.setGate(true);
    ASSERT_TRUE(port.writesReach(2));
    // Back waiting with nothing pending: exactly one command for the two requests.
    ASSERT_TRUE(eventually([&] { return link.resetEvent.waiting() == 1; }));
    EXPECT_FALSE(link.resetEvent.isSet());
    EXPECT_EQ(port.writes(), (std::vector<std::string>{kReset, kReset}));

    // The detach wakes the writer without a command.
    link.detachWriter();
    EXPECT_FALSE(link.hasWriter());
    EXPECT_EQ(port.outputStops.load(), 1);
    EXPECT_EQ(port.writes().size(), 2u);
}

TEST(CoGuardianThreads, RequestWithoutWriterIsDroppedAtAttach)
{
    CoGuardianLink link;
    ScriptedPort port;
    link.requestReset();
    EXPECT_TRUE(link.resetEvent.isSet());
    link.attachWriter(&port);
    // Once the writer waits, it has seen no request: nothing was written.
    ASSERT_TRUE(eventually([&] { return link.resetEvent.waiting() == 1; }));
    EXPECT_TRUE(port.writes().empty());

    link.requestReset();
    EXPECT_TRUE(port.writesReach(1));
    EXPECT_EQ(port.writes(), std::vector<std::string>{kReset});
    link.detachWriter();
    // A request after the detach is not sent.
    link.requestReset();
    EXPECT_EQ(port.writes().size(), 1u);
}

}  // namespace
