// test-label: threads
// "USB and Flash Card Test" on temporary volumes with the manual clock.
#include "setup_pages/storage_test_item.h"

#include "base/page_id.h"
#include "host/files.h"
#include "host/time.h"
#include "tests/support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Tests run with the setup page current. TearDown lifts the USB write budget and returns to the
// map page, so neither leaks into later tests.
class StorageTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        setCurrentPage(PageId::SetupPage);
    }
    void TearDown() override
    {
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        setCurrentPage(PageId::Map);
        UnitRootFixture::TearDown();
    }
    std::filesystem::path card() const { return root / "fs" / "Storage Card"; }

    // Runs the clock on in 1 s steps while the worker waits, until the test ended (bounded in
    // real time).
    void runToEnd(StorageTestItem& item)
    {
        // Each real millisecond moves the manual clock on by a second, so waits of tens of seconds
        // end quickly; 5000 rounds bounds the loop before join().
        for (int i = 0; i < 5000 && item.running(); ++i) {
            clock.advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        item.join();
    }
    bool waitForState(const StorageTestItem& item, int state)
    {
        // Polls the state for about two seconds of real time, and reports whether the worker
        // reached it.
        for (int i = 0; i < 2000 && item.state() != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return item.state() == state;
    }
    void expectNoTestFiles() const
    {
        EXPECT_FALSE(std::filesystem::exists(usb() / "USBTEST"));
        EXPECT_FALSE(std::filesystem::exists(card() / "FCTEST"));
    }

    host::ManualClock clock;
};

}  // namespace

TEST(StoragePattern, ValuesInOrderHighByteFirst)
{
    std::vector<std::uint8_t> block(StorageTestItem::kBlockBytes);
    // The block is filled with 16-bit big-endian counters from 0: offset 0x1FE holds 255 (00 FF),
    // offset 0x200 holds 256 (01 00), and the last pair holds 65535, so a block is at least
    // 0x20000 bytes.
    StorageTestItem::fillPattern(block.data());
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 1);
    EXPECT_EQ(block[0x1FE], 0x00);
    EXPECT_EQ(block[0x1FF], 0xFF);
    EXPECT_EQ(block[0x200], 0x01);
    EXPECT_EQ(block[0x1FFFE], 0xFF);
    EXPECT_EQ(block[0x1FFFF], 0xFF);
}

TEST_F(StorageTest, BothVolumesPassAndTheTestFilesAreGone)
{
    std::filesystem::create_directories(usb());
    std::filesystem::create_directories(card());
    StorageTestItem item(L"USB and Flash Card Test");
    EXPECT_EQ(item.text(), L"(Change to start)");
    item.increment();
    runToEnd(item);
    EXPECT_EQ(item.text(), L"USB:OK FC:OK");
    expectNoTestFiles();
}

TEST_F(StorageTest, NoUsbDriveFor90SecondsStillTestsTheCard)
{
    std::filesystem::create_directories(card());
    StorageTestItem item(L"USB and Flash Card Test");
    item.execute();
    // Without a USB directory the worker stops in the waiting state before anything is written.
    ASSERT_TRUE(waitForState(item, StorageTestItem::kWaitingForUsb));
    EXPECT_EQ(item.text(), L"Waiting for USB device...");
    // Once the clock passes the wait, USB is marked N/I and the card is still tested.
    runToEnd(item);
    EXPECT_EQ(item.text(), L"USB:N/I FC:OK");
    expectNoTestFiles();
}

TEST_F(StorageTest, LeavingTheSetupPageWhileWaitingEndsTheTest)
{
    StorageTestItem item(L"USB and Flash Card Test");
    item.increment();
    ASSERT_TRUE(waitForState(item, StorageTestItem::kWaitingForUsb));
    // Leaving the setup page ends the wait; the line keeps its waiting text because no result was
    // written.
    setCurrentPage(PageId::Map);
    runToEnd(item);
    EXPECT_FALSE(item.running());
    EXPECT_EQ(item.text(), L"Waiting for USB device...");
}

TEST_F(StorageTest, AUsbDriveThatFillsUpFailsAndTheCardIsStillTested)
{
    std::filesystem::create_directories(usb());
    std::filesystem::create_directories(card());
    // Room for three blocks and 100 bytes, so writing the fourth block to USB fails while the card
    // gets its full test.
    host::setWriteBudget(host::Volume::usb, 3u * StorageTestItem::kBlockBytes + 100);
    StorageTestItem item(L"USB and Flash Card Test");
    item.increment();
    runToEnd(item);
    EXPECT_EQ(item.text(), L"USB:FAIL FC:OK");
    expectNoTestFiles();
}

TEST_F(StorageTest, AByteChangedBetweenThePassesFails)
{
    std::filesystem::create_directories(card());
    StorageTestItem item(L"USB and Flash Card Test");
    std::filesystem::create_directories(usb());
    // After the card's write pass, one byte at offset 77 of block 5 is changed, so only the
    // read-back pass can catch it.
    item.afterWritePass = [&](int state) {
        if (state != StorageTestItem::kWritingCard) return;
        std::fstream f(card() / "FCTEST", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5 * StorageTestItem::kBlockBytes + 77);
        f.put('\x5A');
    };
    item.increment();
    runToEnd(item);
    EXPECT_EQ(item.text(), L"USB:OK FC:FAIL");
    expectNoTestFiles();
}

TEST_F(StorageTest, DestroyingTheItemWhileItWaitsEndsTheWorker)
{
    auto item = std::make_unique<StorageTestItem>(L"USB and Flash Card Test");
    item->increment();
    ASSERT_TRUE(waitForState(*item, StorageTestItem::kWaitingForUsb));
    // No clock advance happens here, so the test can only end if destruction stops the waiting
    // worker and joins it.
    item.reset();  // joins without the clock moving on
    SUCCEED();
}
