// The magnetometer calibration page on the manual clock, the test playing the unit.

#include "ahrs_test_support.h"

#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/flight_data.h"
#include "sensors/mag_cal_page.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the unit's magnetometer reply: x and three zero words (8 bytes), zero padding to byte 26,
// three copies of the stability value (to byte 32), padding to byte 35, then the correction byte
// at offset 35, so the payload is 36 bytes. The tests vary only x and stability.
Bytes magnetometerPacket(int x, int stability = 100)
{
    Bytes d;
    appendI16(d, x);
    appendI16(d, 0);
    appendI16(d, 0);
    appendI16(d, 0);  // heading
    d.resize(26, 0);
    for (int k = 0; k < 3; ++k) appendI16(d, stability);
    d.resize(35, 0);
    d.push_back(0xFE);  // stored correction -2
    return ahrsTestPacket(251, d);
}

class MagCalPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT_TRUE ends the test here if the buffer cannot be made, before GDI resources are
        // created on its DC.
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        resetMenuEngine();
        createAhrsUnits();
        unit = gAhrsUnits[0];
        // LostUnitShowsNoValidData clears gAhrs1Current alone and gets kNoResult, so the page's
        // results depend on this flag being set.
        gAhrs1Current = 1;
        gAhrs1AuxCurrent = 1;
        // Version 0.54 is at or above 0.50, so the default flow asks the orientation question (see
        // QuestionsByVersion).
        software(0, 54);
        send(attitudePacket(AttitudeWords{.flags = 0x04}));
        openMagCalPage(0);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the page closes before the units it reads
        // are destroyed, and the back buffer goes last.
        closeMagCalPage();
        destroyAhrsUnits();
        gAhrs1Current = 0;
        gAhrs1AuxCurrent = 0;
        deleteGdiResources();
        destroyBackBuffer();
    }
    void send(const Bytes& b) { unit->processReceived(b.data(), b.size()); }
    // d9 defaults to 0x10, so every status packet reports airspeed invalid unless a test passes 0.
    // d7 is 0 unless CalibratedUnitShowsComplete passes 0x04 to flag a failed calibration.
    void software(std::uint8_t major, std::uint8_t minor, std::uint8_t d7 = 0, std::uint8_t d9 = 0x10)
    {
        StatusBytes s;
        s.major = major;
        s.minor = minor;
        s.d7 = d7;
        s.d9 = d9;  // bit 4: airspeed invalid (the aircraft on the ground)
        send(statusPacket(s));
    }
    // One page update drawn into the back buffer. The page's timing follows clock, which only
    // moves when a test advances it.
    void frame() { updateMagCalPage(*gBackBuffer.dc); }
    int message() { return gMagCalPage->message; }
    int result() { return gMagCalPage->result; }

    // A start at 1000 rather than 0 keeps any reference tick the page takes apart from 0, the
    // reset value UnsteadySensorsStartTheWaitAgain expects.
    host::ManualClock clock{1000};
    AhrsUnit* unit = nullptr;
};

TEST_F(MagCalPageTest, OpensWithItsMenuOnPage15)
{
    EXPECT_EQ(currentPage(), PageId::MagCal);
    ASSERT_NE(gMagCalPage, nullptr);
    frame();
    EXPECT_EQ(message(), 0);
}

TEST_F(MagCalPageTest, StartWithInterferenceIsRefused)
{
    software(0, 30);
    // Fifteen packets with x = 9000 raise the interference counter. The ASSERT makes sure it is
    // non-zero before the start is tried.
    for (int i = 0; i < 15; ++i) send(magnetometerPacket(9000));
    ASSERT_NE(unit->interferenceCounter(), 0);
    // With interference counted, the start is refused at once with message 17 and no prompt.
    startMagCalibration();
    EXPECT_EQ(message(), 17);
    EXPECT_EQ(MagCalPage::messageText(17), L"Calibration Refused - Bad Magnetic Field");
    EXPECT_FALSE(isMagCalPrompt());
}

TEST_F(MagCalPageTest, QuestionsByVersion)
{
    // 0.50 and later: the orientation question first.
    startMagCalibration();
    EXPECT_EQ(message(), 1);
    // On 0.54, YES to the first prompt leads to message 4, the orientation question.
    answerMagCalPrompt(MagCalPage::kPromptSure, true);
    EXPECT_EQ(message(), 4);
    EXPECT_TRUE(isMagCalPrompt());
    answerMagCalPrompt(MagCalPage::kPromptOrientation, true);
    EXPECT_EQ(message(), 2);
    // NO goes back to the start.
    answerMagCalPrompt(MagCalPage::kPromptNorth, false);
    EXPECT_EQ(message(), 0);
    EXPECT_FALSE(isMagCalPrompt());

    // Older software: only about pointing north.
    software(0, 49);
    startMagCalibration();
    answerMagCalPrompt(MagCalPage::kPromptSure, true);
    EXPECT_EQ(message(), 2);
}

TEST_F(MagCalPageTest, ValidAirspeedWarnsAndTheRefusalComes10sAfterTheCommand)
{
    // d9 = 0 clears the airspeed-invalid bit, so after the north answer the page inserts the
    // airspeed prompt (11) before the wait (3).
    software(0, 54, 0, 0);  // airspeed valid
    startMagCalibration();
    answerMagCalPrompt(MagCalPage::kPromptSure, true);
    answerMagCalPrompt(MagCalPage::kPromptOrientation, true);
    answerMagCalPrompt(MagCalPage::kPromptNorth, true);
    EXPECT_EQ(message(), 11);
    answerMagCalPrompt(MagCalPage::kPromptAirspeed, true);
    EXPECT_EQ(message(), 3);
    // Still sensors for 12 s: the command goes out.
    send(magnetometerPacket(1500));
    frame();
    for (int i = 0; i < 12; ++i) {
        clock.advance(1000);
        send(magnetometerPacket(1500, 105));
        frame();
    }
    ASSERT_EQ(message(), 5);
    EXPECT_EQ(unit->magCalCommand.load(), 1u);
    // The unit does not start: refused 10 s after the command.
    clock.advance(9999);
    frame();
    EXPECT_EQ(message(), 5);
    clock.advance(1);
    frame();
    EXPECT_EQ(message(), 16);
    EXPECT_EQ(MagCalPage::messageText(16), L"Calibration Refused - Airspeed Too High");
}

TEST_F(MagCalPageTest, UnsteadySensorsStartTheWaitAgain)
{
    startMagCalibration();
    answerMagCalPrompt(MagCalPage::kPromptSure, true);
    answerMagCalPrompt(MagCalPage::kPromptOrientation, true);
    answerMagCalPrompt(MagCalPage::kPromptNorth, true);
    // The baseline of 100 is taken on this frame. 6 s later a reading of 111 restarts the wait, so
    // even 12 s after the baseline the page is still at 3 and the reference tick is back to 0.
    send(magnetometerPacket(1500, 100));
    frame();
    clock.advance(6000);
    send(magnetometerPacket(1500, 111));  // 11 away from the baseline
    frame();
    clock.advance(6000);
    frame();
    EXPECT_EQ(message(), 3);
    EXPECT_EQ(gMagCalPage->stabilityReferenceTick, 0u);
}

TEST_F(MagCalPageTest, StopWithin5sWithoutFailureIsAnAbort)
{
    // Raising 0x20 shows message 7. Clearing it after 4999 ms, under 5 s and with no failure flag,
    // gives 12. The second run lasts 60 s and ends with 0.
    send(attitudePacket(AttitudeWords{.flags = 0x04 | 0x20}));  // calibrating
    frame();
    EXPECT_EQ(message(), 7);
    clock.advance(4999);
    send(attitudePacket(AttitudeWords{.flags = 0x04}));
    frame();
    EXPECT_EQ(message(), 12);

    // A run that lasts ends quietly.
    send(attitudePacket(AttitudeWords{.flags = 0x04 | 0x20}));
    frame();
    clock.advance(60000);
    send(attitudePacket(AttitudeWords{.flags = 0x04}));
    frame();
    EXPECT_EQ(message(), 0);
}

TEST_F(MagCalPageTest, CalibratedUnitShowsComplete)
{
    // A magnetometer packet from a unit that reports no failure gives result 22. Setting d7 to
    // 0x04 then gives 21.
    send(magnetometerPacket(1500));
    frame();
    EXPECT_EQ(result(), 22);
    EXPECT_EQ(MagCalPage::messageText(22), L"Calibration Complete");
    // A failed calibration flag shows its result instead.
    software(0, 54, 0x04);
    frame();
    EXPECT_EQ(result(), 21);
}

TEST_F(MagCalPageTest, LostUnitShowsNoValidData)
{
    gAhrs1Current = 0;
    frame();
    EXPECT_EQ(result(), MagCalPage::kNoResult);
    EXPECT_EQ(message(), 0);  // the stored message stays; the page shows message 9
}

TEST_F(MagCalPageTest, GoldenPageWithTraces)
{
    send(magnetometerPacket(1500));
    {
        // The traces are written under magCalPageMutex so that the writes do not interleave with a
        // page update.
        std::lock_guard lock(magCalPageMutex());
        for (int i = 0; i < 360; ++i) {
            // 0.017453292 converts degrees to radians, so index i is heading i. The error stays
            // within ±110 and the correction within ±60, both inside the int8 range.
            const double a = i * 0.017453292;
            gMagCalPage->errorTrace[i] = static_cast<std::int8_t>(std::lround(90.0 * std::sin(a) + 20.0 * std::cos(3 * a)));
            gMagCalPage->correctionTrace[i] = static_cast<std::int8_t>(std::lround(-60.0 * std::sin(a + 0.5)));
        }
    }
    // A black fill first makes the golden image independent of earlier buffer contents.
    gBackBuffer.dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    frame();
    EXPECT_TRUE(golden::matches(gBackBuffer.bitmap->view(), "sensors/mag-cal-traces"));
}

TEST_F(MagCalPageTest, TracesAndExit)
{
    send(magnetometerPacket(1500));
    frame();
    // Heading 0: the error (magnetometer heading 0 - AHRS heading 0) is 0, the correction -2.
    EXPECT_EQ(gMagCalPage->correctionTrace[0], -2);
    // Clearing zeroes the correction trace at once, without waiting for a frame.
    clearMagCalibration();
    EXPECT_EQ(gMagCalPage->correctionTrace[0], 0);
    // Exit only raises gMagCalCloseRequest. The page is destroyed on the next frame, after which
    // gMagCalPage is null.
    exitMagCalibration();
    EXPECT_EQ(gMagCalCloseRequest.load(), 1);
    frame();
    EXPECT_EQ(gMagCalPage, nullptr);
}

}  // namespace
