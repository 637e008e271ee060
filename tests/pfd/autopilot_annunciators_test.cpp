// The autopilot and navigation annunciators through the recorded drawing: the 5 s inverted flash
// only for changes the system made, no engagement suffix without a servo link, "GPS%d LOST" only
// after 2000 ms, the column width shrinking back to 150 pixels, unnumbered "GPS"/"VOR", the NAV1
// and NAV2 glideslopes of the vertical strip, and the empty active place with steering mode 0.

#include "app/frame_flags.h"
#include "app/frame_flight_logic.h"
#include "app/gdi_resources.h"
#include "app/page_id.h"
#include "app/paint_frame.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_state_values.h"
#include "pfd/servo_link.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class AnnunciatorStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(100000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        gAnnunciatorsHidden = 0;  // an earlier test's AOA gauge may have left "PUSH" alone
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        ASSERT_EQ(gServoLink.load(), nullptr);
        savedPage_ = currentPage();
        setCurrentPage(PageId::Pfd);
        gLateralAutopilotFunctions = 1;
        gVerticalAutopilotFunctions = 1;
        gStripRight = 0;
        gNavSource = kNavGps1;
        gPositionValid = 1;
        gDestinationValid = 0;
        gLostGps = 0;
        gLostGpsTick = 0;
        gBlinkOn = 1;
        gLateralModeTick = 0;
        gNavSourceAutoTick = 0;
    }
    void TearDown() override
    {
        gPositionValid = 0;
        gLostGps = 0;
        gHeadingMode = 0;
        gNavSource = kNavGps1;
        gGlidepathCoupled = 0;
        gApproachMode = kApproachOff;
        gCdi.source = 0;
        gCdi.kind = 0;
        gCdi.showOnPfdScales = false;
        gVerticalSteeringMode = 0;
        gBlinkOn = 0;
        setCurrentPage(savedPage_);
        dc_->attachRecorder(nullptr);
        deleteGdiResources();
    }

    // The texts of this draw, in order.
    std::vector<host::DrawCall> column()
    {
        recorder_->clear();
        drawAutopilotModeStrip(*dc_, {30, 40, 300, 200});
        return recorder_->calls();
    }
    static const host::DrawCall* findText(const std::vector<host::DrawCall>& calls, const std::wstring& text)
    {
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextAt" && c.text == text) return &c;
        return nullptr;
    }
    static bool anyTextStartingWith(const std::vector<host::DrawCall>& calls, const std::wstring& prefix)
    {
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextAt" && c.text.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    PageId savedPage_ = PageId::Boot;
};

TEST_F(AnnunciatorStripTest, NoSuffixWithoutAServoLinkAndUnnumberedGps)
{
    const auto calls = column();
    EXPECT_NE(findText(calls, L"A/P ENAV"), nullptr);
    EXPECT_NE(findText(calls, L"GPS-CRS 360"), nullptr);  // one GPS: no digit
    gNavSource = kNavNav1;
    EXPECT_NE(findText(column(), L"VOR"), nullptr);
}

TEST_F(AnnunciatorStripTest, SystemChangesFlashInvertedForFiveSeconds)
{
    const host::Colour green = host::rgb(0, 255, 0);
    gLateralModeTick = host::tick();
    const auto flashing = column();
    const host::DrawCall* box = findText(flashing, L"A/P ENAV");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textColour, green);  // inverted: the source colour on black
    gBlinkOn = 0;
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
    gBlinkOn = 1;
    clock_->advance(5000);
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
    gLateralModeTick = 0;  // a pilot's change notes no tick
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
}

TEST_F(AnnunciatorStripTest, LostGpsShownAfterTwoSeconds)
{
    gLostGps = 1;
    gLostGpsTick = host::tick();
    clock_->advance(1999);
    EXPECT_FALSE(anyTextStartingWith(column(), L"GPS1 LOST"));
    clock_->advance(1);
    EXPECT_NE(findText(column(), L"GPS1 LOST"), nullptr);
}

TEST_F(AnnunciatorStripTest, ColumnWidthShrinksBackTo150)
{
    gStripRight = 30 + 260;  // a wide text of the last frame
    column();
    EXPECT_EQ(gStripRight.load(), 30 + 150);
    setCurrentPage(PageId::PfdMap);
    column();
    EXPECT_EQ(gStripRight.load(), 30 + 120);
}

struct GlideslopeCase {
    const char* name;
    int source;
    const wchar_t* guidance;
    host::Colour altitudeBox;
};

class VerticalStripGlideslopeTest : public AnnunciatorStripTest, public ::testing::WithParamInterface<GlideslopeCase> {};

TEST_P(VerticalStripGlideslopeTest, CoupledGlideslopeColours)
{
    const GlideslopeCase& c = GetParam();
    gGlidepathCoupled = 1;
    gApproachMode = kApproachIls;
    gCdi.source = c.source;
    gCdi.kind = kNavKindLocalizer;
    gNavSource = c.source;
    gAltitudePresets[kDecisionAltitude] = 1200;
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    const auto calls = recorder_->calls();
    EXPECT_NE(findText(calls, c.guidance), nullptr);
    EXPECT_NE(findText(calls, L"VNAV"), nullptr);
    // The decision altitude's box: the fill just before its text.
    const host::DrawCall* fill = nullptr;
    for (const host::DrawCall& call : calls) {
        if (call.name == "fillWithBrush") fill = &call;
        if (call.name == "drawTextAt" && call.text == L"1200") break;
    }
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(fill->brush);
    EXPECT_EQ(fill->brush->colour(), c.altitudeBox);
    gAltitudePresets[kDecisionAltitude] = kAltitudePresetUnset;
}

INSTANTIATE_TEST_SUITE_P(Annunciators, VerticalStripGlideslopeTest,
                         ::testing::Values(GlideslopeCase{"Nav1OnWhite", kNavNav1, L"G/S", host::rgb(255, 255, 255)},
                                           GlideslopeCase{"Nav2OnDarkBlue", kNavNav2, L"G/S2", host::rgb(0, 0, 102)}),
                         [](const ::testing::TestParamInfo<GlideslopeCase>& info) { return std::string(info.param.name); });

TEST_F(AnnunciatorStripTest, SteeringModeZeroLeavesTheActivePlaceEmpty)
{
    gVerticalSteeringMode = 0;
    gVerticalRateSelection = 4;
    gVerticalSpeedCommand = -500;
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    auto calls = recorder_->calls();
    const host::DrawCall* vs = findText(calls, L"VS-500");
    ASSERT_NE(vs, nullptr);  // in the armed column, left of the active one
    EXPECT_LT(vs->args[0], 330 - 40);
    setCurrentPage(PageId::PfdMap);  // the armed column is the Pfd page's
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    EXPECT_EQ(findText(recorder_->calls(), L"VS-500"), nullptr);
    gVerticalRateSelection = 1;
}

}  // namespace
