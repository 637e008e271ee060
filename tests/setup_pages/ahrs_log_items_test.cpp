// test-label: threads
// The AHRS log lines: collect switch, save into "\FlashFX Disk", copy to "\Hard Disk".
#include "setup_pages/ahrs_log_items.h"

#include "sensors/ahrs_units.h"
#include "support/unit_root_fixture.h"

#include "host/files.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Polls every 1 ms for up to 10000 tries, about 10 s, because the item's work runs on its own
// thread. It returns whether the state was finally reached.
template <class Item>
bool waitForState(const Item& item, int state)
{
    for (int i = 0; i < 10000 && item.state() != state; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return item.state() == state;
}

// The AHRS units are created after the unit root exists and destroyed before it is torn down, so
// gAhrsUnits is valid for the whole test.
class AhrsLogLines : public UnitRootFixture {
protected:
    // Time moves only when the test advances it, so a worker's timed result display waits until
    // finishShowing steps the clock.
    host::ManualClock clock;
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        createAhrsUnits();
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        UnitRootFixture::TearDown();
    }
    // The "Hard Disk" folder stands for the USB drive. A copy fails while it is absent.
    std::filesystem::path usb(const std::string& name) const { return root / "fs" / "Hard Disk" / name; }
    void makeUsb() const { std::filesystem::create_directories(root / "fs" / "Hard Disk"); }
    // One sent packet on each unit's log.
    static void recordOnBoth()
    {
        // Recorded as sent, so each saved log holds a 0x01 direction byte before these six bytes,
        // seven bytes in all.
        const std::uint8_t packet[] = {0x7F, 0xFF, 0x05, 0x01, 0x02, 0x08};
        for (AhrsUnit* unit : gAhrsUnits) unit->recordRaw(packet, sizeof packet, true);
    }
    // Lets a worker's 4 s result time pass and the line go idle again, and its thread end (the
    // line goes idle as the body's last step; a push before the thread has ended is not taken).
    template <class Item>
    void finishShowing(Item& item)
    {
        // The worker may start its wait only after a single step of the clock: step until idle.
        for (int i = 0; i < 10000 && (item.state() != 0 || item.worker().running()); ++i) {
            // Each 100 ms step is followed by a real sleep so the worker thread can see the new
            // time and finish.
            clock.advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Both must hold, or the next execute would not be taken.
        ASSERT_EQ(item.state(), 0);
        ASSERT_FALSE(item.worker().running());
    }
};

TEST_F(AhrsLogLines, CollectSwitchesBothUnitsAndCountsTheirBlocks)
{
    std::atomic<int> bound{0};
    AhrsCollectItem collect(237, L"Collect recent AHRS data", 0, &bound);
    EXPECT_EQ(collect.valueDisplayText(), L"Off");
    collect.increment();
    EXPECT_EQ(bound.load(), 1);
    EXPECT_TRUE(gAhrsUnits[0]->isRawRecording() && gAhrsUnits[1]->isRawRecording());
    recordOnBoth();
    // One block on each unit gives two, so the count covers both units.
    EXPECT_EQ(collect.valueDisplayText(), L"On (2 blocks collected)");
    collect.decrement();
    EXPECT_EQ(collect.valueDisplayText(), L"Off");
    EXPECT_EQ(gAhrsUnits[0]->getRecordedBlockCount(), 1u);  // switching off keeps the blocks
}

TEST_F(AhrsLogLines, SaveWithRecordingOffDoesNothing)
{
    AhrsSaveLogItem save(L"Save recent AHRS data internally");
    // With recording off there is nothing to save, so the line stays idle and writes no file.
    save.execute();
    EXPECT_EQ(save.state(), AhrsSaveLogItem::kIdle);
    EXPECT_EQ(save.valueDisplayText(), L"(Change to save internally)");
    EXPECT_FALSE(std::filesystem::exists(flash("AHRS.LOG")));
}

TEST_F(AhrsLogLines, SaveWritesBothFilesThenCopyMovesThemToUsb)
{
    for (AhrsUnit* unit : gAhrsUnits) unit->setRawRecording(true);
    recordOnBoth();
    AhrsSaveLogItem save(L"Save recent AHRS data internally");
    save.execute();
    // Unit 0 is written to AHRS.LOG and unit 1 to AHRS2.LOG. A successful save clears that unit's
    // recorded blocks.
    ASSERT_TRUE(waitForState(save, AhrsSaveLogItem::kDone));
    EXPECT_EQ(save.valueDisplayText(), L"Done.");
    EXPECT_EQ(get("AHRS.LOG"), std::string("\x01\x7F\xFF\x05\x01\x02\x08", 7));
    EXPECT_EQ(get("AHRS2.LOG").size(), 7u);
    EXPECT_EQ(gAhrsUnits[0]->getRecordedBlockCount(), 0u);
    finishShowing(save);

    makeUsb();
    AhrsCopyLogItem copy(L"Copy internal AHRS data to USB");
    // The copy moves the files, so the flash copies are gone afterwards.
    copy.execute();
    ASSERT_TRUE(waitForState(copy, AhrsCopyLogItem::kDone));
    EXPECT_TRUE(std::filesystem::exists(usb("AHRS.LOG")));
    EXPECT_TRUE(std::filesystem::exists(usb("AHRS2.LOG")));
    EXPECT_FALSE(std::filesystem::exists(flash("AHRS.LOG")));
    EXPECT_FALSE(std::filesystem::exists(flash("AHRS2.LOG")));
    finishShowing(copy);

    // With nothing left on the flash, a second copy reports no data rather than failing.
    copy.execute();
    ASSERT_TRUE(waitForState(copy, AhrsCopyLogItem::kNoData));
    EXPECT_EQ(copy.valueDisplayText(), L"No data.  Save internally first.");
    finishShowing(copy);
}

TEST_F(AhrsLogLines, CopyOfOnlyTheSecondLogSucceedsAndNoUsbDriveFails)
{
    // Only the second log exists and there is no drive yet, so the copy fails and the flash file
    // stays. Once the folder exists, the second log alone is enough for success.
    put("AHRS2.LOG", "\x01\x7F");
    AhrsCopyLogItem copy(L"Copy internal AHRS data to USB");
    copy.execute();
    ASSERT_TRUE(waitForState(copy, AhrsCopyLogItem::kFailed));
    EXPECT_EQ(copy.valueDisplayText(), L"Failed.  Check USB device.");
    EXPECT_TRUE(std::filesystem::exists(flash("AHRS2.LOG")));
    finishShowing(copy);

    makeUsb();
    copy.execute();
    ASSERT_TRUE(waitForState(copy, AhrsCopyLogItem::kDone));
    EXPECT_TRUE(std::filesystem::exists(usb("AHRS2.LOG")));
    finishShowing(copy);
}

TEST_F(AhrsLogLines, UncreatableLogFileShowsSaveFailedAndKeepsTheBlocks)
{
    put("AHRS.LOG", "old");
    // A read-only AHRS.LOG cannot be rewritten, so unit 0's save fails, and its block and the old
    // contents are kept. Unit 1's log is still written and its blocks are cleared.
    ASSERT_TRUE(host::setReadOnly(L"\\FlashFX Disk\\AHRS.LOG", true));
    for (AhrsUnit* unit : gAhrsUnits) unit->setRawRecording(true);
    recordOnBoth();
    AhrsSaveLogItem save(L"Save recent AHRS data internally");
    save.execute();
    ASSERT_TRUE(waitForState(save, AhrsSaveLogItem::kSaveFailed));
    EXPECT_EQ(save.valueDisplayText(), L"Save failed.");
    EXPECT_EQ(gAhrsUnits[0]->getRecordedBlockCount(), 1u);
    EXPECT_EQ(gAhrsUnits[1]->getRecordedBlockCount(), 0u);  // AHRS2.LOG was written
    EXPECT_EQ(get("AHRS.LOG"), "old");
    finishShowing(save);
    // The flag is cleared so the fixture can remove the file.
    host::setReadOnly(L"\\FlashFX Disk\\AHRS.LOG", false);
}

}  // namespace
