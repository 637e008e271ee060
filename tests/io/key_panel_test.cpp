// test-label: threads
#include "io/key_panel.h"

#include "base/byte_fifo.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

// Bytes 0 to 18 each have their own event from the table, and every byte from 19 to 255 gives 18;
// for example byte 0 gives 18, byte 11 gives 0 and byte 200 gives 18.
TEST(KeyPanel, TranslatesEveryPanelByte)
{
    const int expected[19] = {18, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 0, 1, 14, 15, 2, 3, 16, 17};
    for (int b = 0; b < 19; ++b) EXPECT_EQ(panelByteToEvent(static_cast<std::uint8_t>(b)), expected[b]) << b;
    for (int b = 19; b < 256; ++b) EXPECT_EQ(panelByteToEvent(static_cast<std::uint8_t>(b)), 18) << b;
}

namespace {

// The panel's thread appends (event, previous) pairs here while the test thread reads them, so
// every access takes this mutex.
std::mutex gEventsMutex;
std::vector<std::pair<int, int>> gEvents;

void recordEvent(int event, int previous)
{
    std::lock_guard lock(gEventsMutex);
    gEvents.emplace_back(event, previous);
}

// A panel channel: a FIFO the test fills.
class FifoPort : public SerialPort {
public:
    // Only the first start after a stop succeeds: started_ goes from 0 to 1 and returns true, and
    // later starts see a nonzero count and return false.
    bool startInput() override { return !started_++; }
    bool stopInput() override { started_ = 0; return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* b, std::uint32_t max, std::uint32_t& n) override { return fifo.read(b, max, n); }
    // The panel channel is input only, so a write reports zero bytes and fails.
    bool write(const std::uint8_t*, std::uint32_t, std::uint32_t& w) override { w = 0; return false; }
    std::uint32_t receivedCount() override { return fifo.receivedCount(); }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t ms) override { fifo.setReadTimeout(ms); }
    std::uint32_t overflowCount() override { return fifo.overflowCount(); }
    std::uint32_t readTimeout() const override { return fifo.readTimeout(); }
    ByteFifo fifo;

private:
    int started_ = 0;
};

}  // namespace

TEST(KeyPanel, DeliversEventsInOrderWithThePreviousOne)
{
    {
        std::lock_guard lock(gEventsMutex);
        gEvents.clear();
    }
    auto eventCount = [] {
        std::lock_guard lock(gEventsMutex);
        return gEvents.size();
    };
    FifoPort port;
    // A 20 ms read time-out makes each read return even when the FIFO is empty, so the panel's
    // loop keeps coming around.
    port.fifo.setReadTimeout(20);
    {
        KeyPanel panel(&recordEvent);
        panel.attachReader(&port);
        ASSERT_TRUE(panel.running());
        // Bytes 2, 1, 0 and 25 map to events 4, 5, 18 and 18, with 25 going through the catch-all
        // for bytes above 18.
        for (std::uint8_t b : {2, 1, 0, 25}) port.fifo.put(b);
        // Generous bounds: a busy machine may leave the panel's thread waiting for a while.
        const host::Tick start = host::tick();
        while (eventCount() < 4 && host::ageMs(host::tick(), start) < 30000) host::sleep(1);
        // This snapshot is taken after all four events have arrived, so any later rise in turns
        // happens with no bytes queued.
        const std::uint32_t turns = panel.turns();
        const host::Tick silent = host::tick();
        while (panel.turns() == turns && host::ageMs(host::tick(), silent) < 30000) host::sleep(1);
        EXPECT_GT(panel.turns(), turns);  // a silent panel keeps turning
    }
    // The panel has already been destroyed at the end of the block above, so no thread can append
    // while the list is compared.
    std::lock_guard lock(gEventsMutex);
    // Each pair carries the event before it, and the first one gets 18: 4 after 18, 5 after 4, 18
    // after 5, then 18 after 18.
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{{4, 18}, {5, 4}, {18, 5}, {18, 18}}));
}
