// test-label: threads
// The calibration copy rules (which images a unit takes), the summary comparison, the upload's
// queue and its 20 s limit, on the manual clock with the test playing the unit.

#include "ahrs_test_support.h"

#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_software_upload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// ---- summary comparison ---------------------------------------------------------------------------

struct CompareCase {
    // mine is changed in place by compareMagCalSummary; state and newer are its expected fields
    // afterwards. In each row that turns state into 3, newer becomes the other summary's unit
    // identification, which is 2.
    const char* name;
    MagCalSummary mine;
    MagCalSummary other;
    std::uint8_t state;
    std::uint16_t newer;
};

// Arguments follow the field order; newer keeps MagCalSummary's own initial value, which the rows
// that leave it unchanged expect to be 0.
MagCalSummary summary(std::uint16_t unit, std::uint16_t mag, std::uint8_t state, std::uint8_t count, std::uint16_t stamp)
{
    MagCalSummary s;
    s.unitIdentification = unit;
    s.magnetometerIdentification = mag;
    s.state = state;
    s.count = count;
    s.stamp = stamp;
    return s;
}

// The lambda at the end names each instance after its name field, so those names must be unique
// and usable as test names.
class CompareSummary : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareSummary, Table)
{
    // GetParam gives a const reference, so the summary is copied before compareMagCalSummary
    // changes it.
    const CompareCase& c = GetParam();
    MagCalSummary mine = c.mine;
    compareMagCalSummary(mine, c.other);
    EXPECT_EQ(mine.state, c.state);
    EXPECT_EQ(mine.newer, c.newer);
}

// By the case names, state 0 is none, 1 no calibration, 2 valid, 3 newer elsewhere and 4 conflict.
// For example, HigherCountElsewhere has mine at count 3 and other at count 4, giving state 3 with
// newer 2. With equal counts, different stamps (5 against 6) give 4. A different magnetometer (9
// against 8) or a unit identification of 0 leaves mine as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareSummary,
    ::testing::Values(
        CompareCase{"NoCalibrationSeesValid", summary(1, 9, 1, 0, 0), summary(2, 9, 2, 1, 5), 3, 2},
        CompareCase{"NoCalibrationSeesConflict", summary(1, 9, 1, 0, 0), summary(2, 9, 4, 1, 5), 3, 2},
        CompareCase{"NoCalibrationIgnoresNoCalibration", summary(1, 9, 1, 0, 0), summary(2, 9, 1, 0, 0), 1, 0},
        CompareCase{"OtherMagnetometer", summary(1, 9, 1, 0, 0), summary(2, 8, 2, 1, 5), 1, 0},
        CompareCase{"MineNone", summary(0, 9, 0, 0, 0), summary(2, 9, 2, 1, 5), 0, 0},
        CompareCase{"EqualCountsAndStampsStay", summary(1, 9, 2, 3, 5), summary(2, 9, 2, 3, 5), 2, 0},
        CompareCase{"DifferentStampsConflict", summary(1, 9, 2, 3, 5), summary(2, 9, 2, 3, 6), 4, 0},
        CompareCase{"HigherCountElsewhere", summary(1, 9, 2, 3, 5), summary(2, 9, 2, 4, 6), 3, 2},
        CompareCase{"ConflictSeesHigherCount", summary(1, 9, 4, 3, 5), summary(2, 9, 2, 4, 6), 3, 2},
        CompareCase{"ConflictStays", summary(1, 9, 4, 3, 5), summary(2, 9, 2, 3, 6), 4, 0},
        CompareCase{"NewerStays", summary(1, 9, 3, 3, 5), summary(2, 9, 2, 9, 6), 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MagCalSummaryBytes, RoundTripAndLength)
{
    // The encoding is little-endian with the unit identification first, so 0x1234 starts with
    // 0x34, 0x12; a 9-byte buffer is refused and leaves state at its default of 0.
    MagCalSummary s = summary(0x1234, 0x0B55, 3, 7, 0xBEEF);
    s.newer = 0x2A17;
    std::uint8_t bytes[kMagCalSummarySize];
    s.encode(bytes);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    MagCalSummary t;
    EXPECT_FALSE(t.decode(bytes, 9));
    EXPECT_EQ(t.state, 0);
    ASSERT_TRUE(t.decode(bytes, sizeof bytes));
    EXPECT_EQ(t.newer, 0x2A17);
    EXPECT_EQ(t.stamp, 0xBEEF);
}

// ---- write rules ----------------------------------------------------------------------------------

class CalibrationWriteRules : public ::testing::Test {
protected:
    // The unit and the image are set up to match on magnetometer (0x0B55), count (2 each) and
    // version byte 54, so each rule test below changes just one of them.
    void SetUp() override
    {
        createAhrsUnits();
        unit = gAhrsUnits[1];
        ASSERT_TRUE(unit->attachWriter(&port));
        unit->unitIdentification = 0x2A18;
        unit->magnetometerIdentification = 0x0B55;
        unit->calibrationStamp = 0x1F03;
        unit->calibrationValidByte = 128;
        unit->calibrationCount = 2;
        unit->versionBytes[0] = 0;
        unit->versionBytes[1] = 54;
        // The counting pattern wraps at 256; the two writes after it replace the fields the write
        // rules look at.
        for (std::size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<std::uint8_t>(i);
        writeLe16(image + calimage::kMagnetometerIdentification, 0x0B55);
        image[calimage::kCount] = 2;
    }
    void TearDown() override { destroyAhrsUnits(); }

    // True when the write thread started (its first read command goes out); the thread is then
    // stopped.
    bool takes(std::size_t size = kAhrsCalibrationImageSize)
    {
        unit->startParameterWrite(image, size);
        // The thread waits for its first reply on the manual clock: still running when started.
        const bool started = unit->copyThreadRunning();
        unit->stopCopyThreads();
        return started;
    }

    host::ManualClock clock{1000};
    TestSerialPort port;
    AhrsUnit* unit = nullptr;
    std::uint8_t image[kAhrsCalibrationImageSize];
};

// The image count of 2 equals the unit's calibrationCount, and an equal count is enough.
TEST_F(CalibrationWriteRules, EqualCountIsWritten) { EXPECT_TRUE(takes()); }

TEST_F(CalibrationWriteRules, HigherTargetCountRefuses)
{
    // The unit already counts 3 against the image's 2.
    unit->calibrationCount = 3;
    EXPECT_FALSE(takes());
}

TEST_F(CalibrationWriteRules, OtherMagnetometerRefuses)
{
    writeLe16(image + calimage::kMagnetometerIdentification, 0x0B56);
    EXPECT_FALSE(takes());
}

TEST_F(CalibrationWriteRules, OldSoftwareRefuses)
{
    // One below the 54 set in SetUp.
    unit->versionBytes[1] = 53;
    EXPECT_FALSE(takes());
}

TEST_F(CalibrationWriteRules, UnknownWordsRefuse)
{
    unit->calibrationStamp = -1;
    EXPECT_FALSE(takes());
}

TEST_F(CalibrationWriteRules, OnlyWholeImages)
{
    // An image from another display is written into the unit only when it is exactly 370 bytes.
    EXPECT_FALSE(takes(369));
    EXPECT_FALSE(takes(371));
    // A null image of full size starts no thread either.
    unit->startParameterWrite(nullptr, kAhrsCalibrationImageSize);
    EXPECT_FALSE(unit->copyThreadRunning());
}

TEST_F(CalibrationWriteRules, ShutDownWithCopyThreadsRunningIsClean)
{
    // Both the write thread and a delayed read thread are left waiting on a clock that never
    // advances.
    unit->startParameterWrite(image, sizeof image);
    gAhrsUnits[0]->unitIdentification = 1;
    unit->startDelayedParameterRead();
    EXPECT_TRUE(unit->copyThreadRunning());
    destroyAhrsUnits();  // joins the waiting threads without any clock advance
    // Recreated so TearDown's destroyAhrsUnits has units to destroy.
    createAhrsUnits();
}

// ---- upload queue ---------------------------------------------------------------------------------

AhrsUpgradeRecord* mRecord()
{
    // A 64-byte 'M' record of zeros, whose size equals its capacity.
    auto* r = new AhrsUpgradeRecord;
    r->type = 'M';
    r->size = 64;
    r->capacity = 64;
    r->data.reset(new std::uint8_t[64]());
    return r;
}

class UploadQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        createAhrsUnits();
        unit = gAhrsUnits[0];
        // The same port serves as reader and writer, and its read timeout of 100 is the step the
        // TearDown ticker advances by.
        port.setReadTimeout(100);
        ASSERT_TRUE(unit->attachWriter(&port));
        ASSERT_TRUE(unit->attachReader(&port));
    }
    void TearDown() override
    {
        // The reader waits for its reads on the manual clock: keep it moving until the units are gone.
        std::atomic<bool> done{false};
        // Advancing by the read timeout every millisecond lets each blocked read end, so the
        // reader thread can see it is being stopped.
        std::thread ticker([&] {
            while (!done.load()) {
                clock.advance(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        destroyAhrsUnits();
        done.store(true);
        ticker.join();
    }

    host::ManualClock clock{1000};
    TestSerialPort port;
    AhrsUnit* unit = nullptr;
    // Written by the unit's upload threads while the test polls them, hence atomic.
    std::atomic<std::int32_t> first{0}, second{0};
    std::atomic<float> progress1{0}, progress2{0};
};

TEST_F(UploadQueue, NoBootLoaderWithin20sThenTheSecondUploadRuns)
{
    unit->startSoftwareUpgrade(mRecord(), &first, &progress1);
    EXPECT_TRUE(unit->isSoftwareUpgradePending());
    // A second upload for the same unit waits until the first has ended.
    auto queued = std::async(std::launch::async, [&] { unit->startSoftwareUpgrade(mRecord(), &second, &progress2); });
    // Still blocked after 50 ms of real time: the second upload waits behind the first.
    EXPECT_EQ(queued.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Steps of 10 allow up to 50 s of manual clock for the first upload to reach the initiating
    // state, where restartRequest is 1.
    for (int i = 0; i < 5000 && first.load() != kAhrsUploadInitiating; ++i) {
        clock.advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(first.load(), kAhrsUploadInitiating);
    EXPECT_EQ(unit->restartRequest.load(), 1u);
    const host::Tick asked = clock.now();
    // Steps of 50 allow up to 1000 s; the status must change to no boot loader only after at least
    // 20000 ms from when the restart was asked, and restartRequest then drops back to 0.
    for (int i = 0; i < 20000 && first.load() == kAhrsUploadInitiating; ++i) {
        clock.advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(first.load(), kAhrsUploadNoBootLoader);
    EXPECT_GE(host::ageMs(clock.now(), asked), 20000u);
    EXPECT_EQ(unit->restartRequest.load(), 0u);
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(second.load(), kAhrsUploadQueued);
    // A silent read while a record list is queued sends the boot-loader start.
    port.takeWritten();
    // Each step of 100 looks only at bytes 2 and 4 of what was written during it; if nothing
    // matches after 2000 steps, the assert on the last one fails.
    for (int i = 0; i < 2000; ++i) {
        clock.advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Bytes w = port.takeWritten();
        if (w.size() >= 6 && w[2] == 0 && w[4] == 1) break;
        ASSERT_LT(i, 1999) << "no boot start";
    }
}

}  // namespace
