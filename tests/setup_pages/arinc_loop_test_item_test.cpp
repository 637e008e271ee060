// test-label: threads
// The ARINC "Loop Test" line: its worker runs the module's output loop test (31 words, 250 ms
// apart on the manual clock) while the page draws the counts; a second start while it runs is
// refused, and once it ended a new start runs again. Leaving while it runs ends it at once.
#include "setup_pages/device_status_lines.h"

#include "host/time.h"
#include "io/arinc.h"
#include "io/arinc_firmware.h"
#include "settings/port_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

class ArincLoopLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPort = gArincModulePort.load();
        gArincModulePort = 11;
        gArinc.store(&arinc);
    }
    void TearDown() override
    {
        gArinc.store(nullptr);
        gArincModulePort = savedPort;
    }
    // Moves the clock on until the line's worker ended (each step waits a little in real time for
    // the worker to reach its next sleep).
    void runToTheEnd(ArincLoopTestItem& item)
    {
        for (int i = 0; i < 400 && item.running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock.advance(50);
        }
        item.join();
    }

    host::ManualClock clock;
    ARINC arinc;  // no module line: the words go nowhere and none comes back
    int savedPort = 0;
};

TEST_F(ArincLoopLineTest, SecondStartIsRefusedWhileTheTestRunsAndTheCountsAreDrawnMeanwhile)
{
    ArincLoopTestItem item(L"Loop Test");
    ASSERT_TRUE(item.start());
    EXPECT_FALSE(item.start()) << "refused while one runs";
    for (int i = 0; i < 20 && item.running(); ++i) {
        const std::wstring text = item.valueTextNow();  // the drawing's read, beside the worker's writes
        EXPECT_EQ(text.rfind(L"T:", 0), 0u) << text;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        clock.advance(50);
    }
    runToTheEnd(item);
    ASSERT_FALSE(item.running());
    EXPECT_EQ(item.valueTextNow(), L"T:31 Ch1:0 Ch2:0");

    ASSERT_TRUE(item.start()) << "a new run once the last ended";
    runToTheEnd(item);
    EXPECT_EQ(gArincLoopTestSent.load(), 31u);
}

TEST_F(ArincLoopLineTest, TheLineGoingAwayEndsARunningTestAtOnce)
{
    auto item = std::make_unique<ArincLoopTestItem>(L"Loop Test");
    ASSERT_TRUE(item->start());
    std::atomic<bool> gone{false};
    std::thread leaving([&] {
        item.reset();
        gone = true;
    });
    // The clock stands still: the test's pauses would never end by themselves.
    for (int i = 0; i < 5000 && !gone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool endedAtOnce = gone.load();
    while (!gone.load()) {  // a run that ignores the stop still ends, for the failure to show
        clock.advance(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    leaving.join();
    EXPECT_TRUE(endedAtOnce);
    EXPECT_LT(gArincLoopTestSent.load(), 31u);
}

}  // namespace
