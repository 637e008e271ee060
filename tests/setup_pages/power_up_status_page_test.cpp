// The power-up status page for scripted states: the lines it draws (recorded drawing calls), the
// backlight rule on the manual clock, leaving for the main page once the aircraft moves, and the
// program integrity check.

#include "setup_pages/maintenance_pages.h"

#include "app/back_buffer.h"
#include "app/frame_flags.h"
#include "app/gdi_resources.h"
#include "app/page_id.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "io/pic_controller.h"
#include "navdb/database_manager.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/state_saver.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class PowerUpStatusPageTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        gBackBuffer.dc->attachRecorder(recorder_);
        resetPowerUpStatusPage();
        gBrightnessOrigin.store(0);
        gNavDatabaseStatus.store(0);
        gCurrentPage.store(PageId::Status);
    }
    void TearDown() override
    {
        gBackBuffer.dc->attachRecorder(nullptr);
        deleteGdiResources();
        destroyBackBuffer();
        gProgramIntegrity.store(0);
        gBrightnessOrigin.store(0);
        gBacklightLevel.store(0);
        gAnalogDimmerAssigned.store(0);
        gPositionValid.store(0);
        gAhrsData.publish(AhrsData{});
        {
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav = GpsNavRecord{};
        }
        gCurrentPage.store(PageId::Map);
        UnitRootFixture::TearDown();
    }

    std::vector<std::wstring> drawLines()
    {
        recorder_->clear();
        drawPowerUpStatusPage(*gBackBuffer.dc);
        std::vector<std::wstring> lines;
        // Each console line is measured, then drawn: keep one of each pair.
        for (const host::DrawCall& c : recorder_->calls())
            if (!c.text.empty() && (lines.empty() || lines.back() != c.text)) lines.push_back(c.text);
        return lines;
    }
    static bool has(const std::vector<std::wstring>& lines, const std::wstring& text)
    {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    host::ManualClock clock_;
    std::shared_ptr<host::DrawRecorder> recorder_ = std::make_shared<host::DrawRecorder>();
};

}  // namespace

TEST_F(PowerUpStatusPageTest, FixedLinesAndTheIntegrityStates)
{
    gProgramIntegrity.store(0);
    std::vector<std::wstring> lines = drawLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"EFIS Vantrel Series I JL Power Up");
    EXPECT_EQ(lines[1], L"EFIS software integrity check: (running)");
    EXPECT_EQ(lines[2], L"EFIS software version: 36.00  Date: 2018-02-27");
    EXPECT_TRUE(has(lines, L"Navigation database integrity check: (running)"));
    EXPECT_TRUE(has(lines, L"Loading database..."));
    EXPECT_TRUE(has(lines, L"Speed/Distance units: Knots, nautical miles"));
    gProgramIntegrity.store(-1);
    gNavDatabaseStatus.store(-1);
    lines = drawLines();
    EXPECT_EQ(lines[1], L"EFIS software integrity check: FAIL");
    EXPECT_TRUE(has(lines, L"NO NAVIGATION DATABASE"));
    EXPECT_FALSE(has(lines, L"*** Feedback Report Generated -- Push FEED BACK for options ***"));
    put("FAULT.LOG", "x");
    lines = drawLines();
    EXPECT_TRUE(has(lines, L"*** Feedback Report Generated -- Push FEED BACK for options ***"));
}

TEST_F(PowerUpStatusPageTest, BacklightRaisedOnceAfterTenSecondsUnlessADimmerRules)
{
    struct Case {
        std::uint8_t level;
        int dimmer;
        int origin;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {63, 0, 0, 64},  // raised
        {64, 0, 0, 64},  // never lowered or touched
        {200, 0, 0, 200},
        {63, 1, 0, 63},  // an analog "Dimmer" input
        {63, 0, 2, 63},  // a brightness came over the link
    };
    for (const Case& c : cases) {
        resetPowerUpStatusPage();
        gBrightnessOrigin.store(c.origin);
        gAnalogDimmerAssigned.store(c.dimmer);
        gBacklightLevel.store(c.level);
        drawLines();
        clock_.advance(9999);
        drawLines();
        EXPECT_EQ(gBacklightLevel.load(), c.level);
        clock_.advance(1);
        drawLines();
        EXPECT_EQ(gBacklightLevel.load(), c.expected) << int(c.level) << " " << c.dimmer << " " << c.origin;
    }
    // Once per run: a later lowering stays.
    gBacklightLevel.store(10);
    gAnalogDimmerAssigned.store(0);
    drawLines();
    EXPECT_EQ(gBacklightLevel.load(), 10);
}

TEST_F(PowerUpStatusPageTest, LeavesOnAirspeedOrOnGroundSpeedWithoutAhrs)
{
    gRestoredPage.store(static_cast<int>(PageId::PfdMap));
    AhrsData ahrs;
    ahrs.packetTick = host::tick();
    ahrs.airspeedValid = true;
    ahrs.airspeed = 50.0f;
    gAhrsData.publish(ahrs);
    gPositionValid.store(1);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 90.0f;  // not used while the AHRS data is current
    }
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    ahrs.airspeed = 50.5f;
    gAhrsData.publish(ahrs);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::PfdMap);
    EXPECT_EQ(gLastPfdPage.load(), PageId::PfdMap);

    // No AHRS data for 2 s: the GPS ground speed with a valid position.
    gCurrentPage.store(PageId::Status);
    gRestoredPage.store(static_cast<int>(PageId::MapNorthUp));
    clock_.advance(2000);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 25.0f;
    }
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 25.5f;
    }
    gPositionValid.store(0);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    gPositionValid.store(1);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::MapNorthUp);
    EXPECT_EQ(gLastMapPage.load(), PageId::MapNorthUp);
}

TEST_F(PowerUpStatusPageTest, ProgramIntegrityCheck)
{
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), -1);  // missing program
    const std::string program = "the program";
    put("Riduzeru.exe", program);
    std::filesystem::create_directories(flash("CHECKSUM"));
    const std::uint32_t sum = addByteSum(0, reinterpret_cast<const unsigned char*>(program.data()), program.size());
    put("CHECKSUM/Riduzeru.exe", formatChecksumFile(static_cast<std::uint32_t>(program.size()), sum, 0));
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), 1);
    put("Riduzeru.exe", "the progran");
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), -1);
    EXPECT_EQ(drawLines()[1], L"EFIS software integrity check: FAIL");
}
