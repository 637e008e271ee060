// test-label: threads
// Saving recordings on the save thread: STOP saves to the USB drive, a save waits for the drive
// and PLAY cancels that wait, a write that fails half-way keeps the recording (and shows the
// STATUS line) until a later save succeeds, the file time and size limits, and the automatic
// start and stop in each mode with the 30000 ms rule and one save per stop condition.
#include "dulink/demo_files.h"

#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"
#include "host/files.h"
#include "host/time.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "support/demo_records.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

class DemoSaveTest : public UnitRootFixture {
protected:
    std::unique_ptr<host::ManualClock> clock;
    DemoRecorder* recorder = nullptr;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock = std::make_unique<host::ManualClock>(100000);
        std::filesystem::create_directories(usb());
        resetDemoRecordingSettings();
        gCurrentPage.store(PageId::Pfd);
        createDemoRecorder();
        recorder = gDemoRecorder;
        ASSERT_NE(recorder, nullptr);
    }
    void TearDown() override
    {
        joinDemoSearchThread();
        destroyDemoRecorder();
        gCurrentPage.store(PageId::Pfd);
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        gUseDateTimeFilename.store(1);
        gMaxFileSizeMb.store(6);
        gMaxFileTimeMinutes.store(0);
        gAutomaticStartStop.store(0);
        gDemoSaveFailed.store(0);
        clock.reset();
        UnitRootFixture::TearDown();
    }
    void recordSome(const std::string& bytes)
    {
        recorder->record(3, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
    }
    std::string held() const
    {
        const std::vector<std::uint8_t> b = recorder->copyRecordedBytes();
        return {b.begin(), b.end()};
    }
    // Polls in real time (bounded, about 20 s under load) until the condition holds; the manual
    // clock stands still.
    static bool within(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
    // The save ends without the clock: once gDemoSaving is back to 0 its thread only returns,
    // so the join cannot hang; a save that never ends fails the test instead.
    static void saveDone()
    {
        ASSERT_TRUE(within([] { return gDemoSaving.load() == 0; })) << "the save never ended";
        joinDemoSaveThread();
    }
};

TEST_F(DemoSaveTest, StopSavesTheRecordingToTheDrive)
{
    recorder->startRecording();
    recordSome("$GPRMC");
    const std::string recorded = held();
    ASSERT_FALSE(recorded.empty());
    demoStopKey();
    saveDone();
    EXPECT_EQ(gDemoSaving.load(), 0);
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
    EXPECT_EQ(held(), "");  // saved and freed
    // STOP while idle does nothing.
    demoStopKey();
    saveDone();
    EXPECT_FALSE(std::filesystem::exists(usb() / "DEMO0001.LOG"));
}

TEST_F(DemoSaveTest, ASaveWaitingForTheDriveIsCancelledByPlay)
{
    std::filesystem::remove_all(usb());
    recorder->startRecording();
    recordSome("abc");
    const std::string recorded = held();
    demoStopKey();
    EXPECT_EQ(gDemoSaving.load(), 1);
    // The clock moves only once the thread waits, so its polls really see the time pass.
    ASSERT_TRUE(within([] { return demoSavesWaitingForDrive() == 1; }));
    clock->advance(3000);
    ASSERT_TRUE(within([] { return demoSavesWaitingForDrive() == 1; }));
    EXPECT_EQ(gDemoSaving.load(), 1);  // still waiting
    // PLAY cancels the wait and wakes the thread: it ends with the clock standing still.
    openSelectDemoPage();
    EXPECT_EQ(gDemoSaving.load(), 0);
    saveDone();
    EXPECT_EQ(demoSavesWaitingForDrive(), 0u);
    EXPECT_EQ(held(), recorded);  // the data stays in memory
    cancelDemoSelect();
}

TEST_F(DemoSaveTest, AWriteFailingHalfWayKeepsTheRecording)
{
    recorder->startRecording();
    recordSome(std::string(400, 'x'));
    const std::string recorded = held();
    host::setWriteBudget(host::Volume::usb, 100);
    demoStopKey();
    saveDone();
    EXPECT_EQ(gDemoSaveFailed.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(usb() / "DEMO0000.LOG"));  // the incomplete file is gone
    EXPECT_EQ(held(), recorded);
    // The next STOP tries again, under the same name.
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    demoStopKey();
    saveDone();
    EXPECT_EQ(gDemoSaveFailed.load(), 0);
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
}

// A file that cannot even be made fails the save as a failed write does: said in the STATUS window,
// the recording kept, and the next STOP tries again under the same name. The process may open no
// more files while the save runs (a refusal other than "the name exists", as a drive that takes no
// new file gives).
TEST_F(DemoSaveTest, AFileThatCannotBeMadeIsAFailedSave)
{
    recorder->startRecording();
    recordSome("$GPRMC");
    const std::string recorded = held();
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // the next descriptor is past the limit
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    demoStopKey();
    saveDone();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(gDemoSaveFailed.load(), 1);
    EXPECT_EQ(held(), recorded);
    EXPECT_TRUE(std::filesystem::is_empty(usb()));
    demoStopKey();
    saveDone();
    EXPECT_EQ(gDemoSaveFailed.load(), 0);
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
}

TEST_F(DemoSaveTest, FileTimeLimitSavesPartsAndTheRecordingGoesOn)
{
    gMaxFileTimeMinutes.store(1);
    recorder->startRecording();
    recordSome("one");
    clock->advance(59999);
    recorder->checkSaveLimits();
    EXPECT_EQ(gDemoSaving.load(), 0);
    clock->advance(1);
    recorder->checkSaveLimits();
    saveDone();
    EXPECT_NE(usbFile("DEMO0000.LOG").find("one"), std::string::npos);
    EXPECT_EQ(gDemoRecording.load(), 1);
    recordSome("two");
    clock->advance(60000);
    recorder->checkSaveLimits();
    saveDone();
    const std::string part = usbFile("DEMO0000+1.LOG");
    EXPECT_NE(part.find("two"), std::string::npos);
    EXPECT_EQ(part.find("one"), std::string::npos);
    // Time 0: no time limit.
    gMaxFileTimeMinutes.store(0);
    clock->advance(600000);
    recorder->checkSaveLimits();
    EXPECT_EQ(gDemoSaving.load(), 0);
}

TEST_F(DemoSaveTest, FileSizeLimit)
{
    gMaxFileSizeMb.store(1);
    recorder->startRecording();
    const std::string block(60000, 'z');
    while (recorder->recordedBytes() < 1048576u - 70000u) recordSome(block);
    recorder->checkSaveLimits();
    EXPECT_EQ(gDemoSaving.load(), 0);
    recordSome(block);
    recordSome(block);
    recorder->checkSaveLimits();
    saveDone();
    EXPECT_GE(std::filesystem::file_size(usb() / "DEMO0000.LOG"), 1048576u);
    EXPECT_LT(recorder->recordedBytes(), 1048576u);
}

TEST_F(DemoSaveTest, ALimitSaveThatKeepsFailingWaitsLongerEachTimeUpToAMinute)
{
    gMaxFileTimeMinutes.store(1);
    recorder->startRecording();
    recordSome(std::string(400, 'x'));
    host::setWriteBudget(host::Volume::usb, 100);
    clock->advance(60000);
    // Each failure doubles the wait, 1 s up to 60 s; a frame within it starts no save.
    const std::uint32_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    // (The save thread may end before the test looks: the doubled wait shows that a save ran.)
    for (std::uint32_t wait : waits) {
        SCOPED_TRACE(wait);
        recorder->checkSaveLimits();
        saveDone();
        EXPECT_EQ(gDemoSaveFailed.load(), 1);
        EXPECT_EQ(recorder->saveRetryDelayMs(), wait) << "a save ran and failed";
        clock->advance(wait - 1);
        recorder->checkSaveLimits();
        saveDone();
        EXPECT_EQ(recorder->saveRetryDelayMs(), wait) << "no attempt within the wait";
        clock->advance(1);
    }
    // Once the wait is over a save that succeeds ends the waiting; STOP saves at once, whatever the
    // wait.
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    recorder->checkSaveLimits();
    saveDone();
    EXPECT_EQ(gDemoSaveFailed.load(), 0);
    EXPECT_EQ(recorder->saveRetryDelayMs(), 0u);
    ASSERT_TRUE(std::filesystem::exists(usb() / "DEMO0000.LOG"));
    recordSome("more");
    host::setWriteBudget(host::Volume::usb, 10);
    clock->advance(60000);
    recorder->checkSaveLimits();
    saveDone();
    EXPECT_EQ(recorder->saveRetryDelayMs(), 1000u);
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    demoStopKey();
    saveDone();
    EXPECT_EQ(gDemoSaveFailed.load(), 0);
    EXPECT_EQ(recorder->saveRetryDelayMs(), 0u);
}

TEST_F(DemoSaveTest, AutomaticStartAndStopByMode)
{
    auto conditions = [&](bool start, bool stop) {
        for (int i = 0; i < 15; ++i) {
            recorder->countEngineStart(start);
            recorder->countEngineStop(stop);
        }
    };
    // Start and Stop: started by the conditions; stopped and saved only 30000 ms after the start.
    gAutomaticStartStop.store(kAutoRecordStartAndStop);
    conditions(true, false);
    recorder->autoRecord();
    ASSERT_EQ(gDemoRecording.load(), 1);
    conditions(false, true);
    clock->advance(29999);
    recorder->autoRecord();
    EXPECT_EQ(gDemoRecording.load(), 1);
    EXPECT_EQ(gDemoSaving.load(), 0);
    clock->advance(1);
    recorder->autoRecord();
    EXPECT_EQ(gDemoRecording.load(), 0);
    saveDone();
    EXPECT_TRUE(std::filesystem::exists(usb() / "DEMO0000.LOG"));
    // One save per stop condition.
    recorder->autoRecord();
    saveDone();
    EXPECT_FALSE(std::filesystem::exists(usb() / "DEMO0001.LOG"));

    // Start still holding: saved, not stopped.
    conditions(true, false);
    recorder->autoRecord();
    ASSERT_EQ(gDemoRecording.load(), 1);
    clock->advance(30000);
    for (int i = 0; i < 15; ++i) recorder->countEngineStop(true);
    recorder->autoRecord();
    saveDone();
    EXPECT_EQ(gDemoRecording.load(), 1);
    EXPECT_TRUE(std::filesystem::exists(usb() / "DEMO0001.LOG"));
    recorder->stopRecording();

    // Stop only: never started automatically, a manual recording is stopped and saved.
    gAutomaticStartStop.store(kAutoRecordStopOnly);
    conditions(true, false);
    recorder->autoRecord();
    EXPECT_EQ(gDemoRecording.load(), 0);
    recorder->startRecording();
    conditions(false, true);
    clock->advance(30000);
    recorder->autoRecord();
    saveDone();
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_TRUE(std::filesystem::exists(usb() / "DEMO0002.LOG"));

    // Start only: started, never stopped.
    gAutomaticStartStop.store(kAutoRecordStartOnly);
    conditions(true, false);
    recorder->autoRecord();
    EXPECT_EQ(gDemoRecording.load(), 1);
    conditions(false, true);
    clock->advance(60000);
    recorder->autoRecord();
    EXPECT_EQ(gDemoRecording.load(), 1);
    EXPECT_EQ(gDemoSaving.load(), 0);
    recorder->stopRecording();
}

}  // namespace
