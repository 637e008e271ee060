// The autopilot and navigation annunciators through the recorded drawing: the 5 s inverted flash
// only for changes the system made, no engagement suffix without a servo link, "GPS%d LOST" only
// after 2000 ms, the column width shrinking back to 150 pixels, unnumbered "GPS"/"VOR", the NAV1
// and NAV2 glideslopes of the vertical strip, and the empty active place with steering mode 0;
// the re-alignment and RAIM warnings, the GPS box's plan texts, "SAP-ARM" only while a runway is
// advised, and the lateral strip's wide boxes, GNAV, CRS HLD and SAP items.

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "navdb/airport_record.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "plan/flight_plan.h"
#include "sensors/ahrs_data.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class AnnunciatorStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests move this clock forward by exact amounts to cross each time threshold;
        // host::tick() readings taken after an advance reflect it, as the lost-GPS and
        // re-alignment tests rely on.
        clock_ = std::make_unique<host::ManualClock>(100000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        gAnnunciatorsHidden = 0;  // an earlier test's AOA gauge may have left "PUSH" alone
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        // Precondition: no servo link is installed, because the suffix and annunciator texts
        // depend on one. Only TwoStripsLeaveTheDigitalAirspeedUncovered installs a link, and it
        // stores nullptr again before it ends.
        ASSERT_EQ(gServoLink.load(), nullptr);
        // The page is saved here and restored in TearDown, so a test that switches pages does not
        // change the page the next test starts on.
        savedPage_ = currentPage();
        setCurrentPage(PageId::Pfd);
        // These defaults give the baseline the tests build on: one function per axis, GPS1 as
        // source, a valid position, no destination, no lost GPS, blink phase on and no system-made
        // mode or source change.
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
    // Every global a test may touch is reset here, because the strips read shared frame state and
    // a value left behind would change later tests' drawings. The GPS records are written under
    // the same mutexes the tests use.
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
        gAhrsCurrent = 0;
        gAhrsData.publish(AhrsData{});
        {
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav.integrityFlags = 0;
        }
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination.destination.text[0] = 0;
        }
        gWaypointHoldState = 0;
        gInternalPlanIsSource = 0;
        gSapState = 0;
        gSapCaptured = 0;
        gRunwayChoiceState = 0;
        gAdvisedRunwayEnd = nullptr;
        gDeadReckoning = 0;
        gGpsSteering = 0;
        gArincGpsInput = 0;
        gArincData.rollSteeringTick = 0;
        gCdi.lateralValid = false;
        gCdi.isLocalizer = false;
        gCdi.frequency = 0;
        gDemoMode = 0;
        gRollSteeringMissing = 0;
        setCurrentPage(savedPage_);
        dc_->attachRecorder(nullptr);
        deleteGdiResources();
    }

    // The lateral strip's draw.
    std::vector<host::DrawCall> lateral()
    {
        // The recorder stays attached for the whole test, so it is cleared first; the returned
        // calls then hold only this one lateral draw, with its origin at x = 30, y = 40.
        recorder_->clear();
        // Tests tell the columns apart by x: a fill starting at 30 is the left (active) column,
        // and a text with x above 40 is the right (armed) one.
        drawLateralModeStrip(*dc_, 30, 40);
        return recorder_->calls();
    }
    // The texts of this draw, in order.
    std::vector<host::DrawCall> column()
    {
        recorder_->clear();
        // The strip's left edge is 30, which is why ColumnWidthShrinksBackTo150 expects
        // gStripRight to be 30 + 150 on Pfd.
        drawAutopilotModeStrip(*dc_, {30, 40, 300, 200});
        return recorder_->calls();
    }
    // Returns the first drawTextAt whose text matches exactly, or nullptr. The pointer points into
    // the given vector, so it is only valid while that vector lives; inside a single full
    // expression that also holds for a temporary column().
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

// Without a servo link the lateral text carries no engagement suffix, and with a single GPS the
// source is written without a digit.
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
    // Setting the tick to now marks a change made by the system. The flash then needs this tick to
    // be recent and gBlinkOn set; the checks below clear one condition at a time.
    gLateralModeTick = host::tick();
    const auto flashing = column();
    const host::DrawCall* box = findText(flashing, L"A/P ENAV");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textColour, green);  // inverted: the source colour on black
    gBlinkOn = 0;
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
    gBlinkOn = 1;
    // After exactly 5000 ms the flash is already over, so the window is shorter than 5000 ms.
    clock_->advance(5000);
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
    gLateralModeTick = 0;  // a pilot's change notes no tick
    EXPECT_NE(findText(column(), L"A/P ENAV")->textColour, green);
}

TEST_F(AnnunciatorStripTest, LostGpsShownAfterTwoSeconds)
{
    // gLostGps picks the receiver number in the text: 1 gives "GPS1 LOST", and 2 gives "GPS2 LOST"
    // in the page test.
    gLostGps = 1;
    gLostGpsTick = host::tick();
    // At 1999 ms no text starting with the warning appears; one more millisecond reaches 2000, and
    // the warning is drawn.
    clock_->advance(1999);
    EXPECT_FALSE(anyTextStartingWith(column(), L"GPS1 LOST"));
    clock_->advance(1);
    EXPECT_NE(findText(column(), L"GPS1 LOST"), nullptr);
}

TEST_F(AnnunciatorStripTest, ColumnWidthShrinksBackTo150)
{
    // The column starts 260 pixels wide. A single draw with nothing wide in it brings gStripRight
    // back to 30 + 150 on Pfd, and to 30 + 120 on PfdMap.
    gStripRight = 30 + 260;  // a wide text of the last frame
    column();
    EXPECT_EQ(gStripRight.load(), 30 + 150);
    setCurrentPage(PageId::PfdMap);
    column();
    EXPECT_EQ(gStripRight.load(), 30 + 120);
}

// One glideslope case: the receiver that is both CDI and navigation source, the guidance text
// expected for it, and the colour of the decision altitude's box.
struct GlideslopeCase {
    const char* name;
    int source;
    const wchar_t* guidance;
    host::Colour altitudeBox;
};

// This combines the strip fixture with gtest parameters, so each GlideslopeCase runs with the same
// setup and teardown.
class VerticalStripGlideslopeTest : public AnnunciatorStripTest, public ::testing::WithParamInterface<GlideslopeCase> {};

TEST_P(VerticalStripGlideslopeTest, CoupledGlideslopeColours)
{
    const GlideslopeCase& c = GetParam();
    gGlidepathCoupled = 1;
    gApproachMode = kApproachIls;
    gCdi.source = c.source;
    gCdi.kind = kNavKindLocalizer;
    gNavSource = c.source;
    // The preset value 1200 is what the vertical strip prints as the decision altitude's text; the
    // loop below finds that box by this text.
    gAltitudePresets[kDecisionAltitude] = 1200;
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    const auto calls = recorder_->calls();
    EXPECT_NE(findText(calls, c.guidance), nullptr);
    EXPECT_NE(findText(calls, L"VNAV"), nullptr);
    // The decision altitude's box: the fill just before its text.
    const host::DrawCall* fill = nullptr;
    // Each fill seen replaces the previous one, so when "1200" is reached, fill holds the last
    // fill drawn before that text.
    for (const host::DrawCall& call : calls) {
        if (call.name == "fillWithBrush") fill = &call;
        if (call.name == "drawTextAt" && call.text == L"1200") break;
    }
    ASSERT_NE(fill, nullptr);
    ASSERT_TRUE(fill->brush);
    EXPECT_EQ(fill->brush->colour(), c.altitudeBox);
    gAltitudePresets[kDecisionAltitude] = kAltitudePresetUnset;
}

// The name generator returns each case's name field, so the runs show up as
// Annunciators/VerticalStripGlideslopeTest.Nav1OnWhite and .Nav2OnDarkBlue.
INSTANTIATE_TEST_SUITE_P(Annunciators, VerticalStripGlideslopeTest,
                         ::testing::Values(GlideslopeCase{"Nav1OnWhite", kNavNav1, L"G/S", host::rgb(255, 255, 255)},
                                           GlideslopeCase{"Nav2OnDarkBlue", kNavNav2, L"G/S2", host::rgb(0, 0, 102)}),
                         [](const ::testing::TestParamInfo<GlideslopeCase>& info) { return std::string(info.param.name); });

TEST_F(AnnunciatorStripTest, SteeringModeZeroLeavesTheActivePlaceEmpty)
{
    gVerticalSteeringMode = 0;
    // With steering mode 0 the rate selection 4 and a command of -500 give "VS-500". It is drawn
    // only in the armed column, and that column exists only on page Pfd.
    gVerticalRateSelection = 4;
    gVerticalSpeedCommand = -500;
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    auto calls = recorder_->calls();
    const host::DrawCall* vs = findText(calls, L"VS-500");
    ASSERT_NE(vs, nullptr);  // in the armed column, left of the active one
    // The active column begins at the strip's right edge 330 minus 40; the text stands left of it.
    EXPECT_LT(vs->args[0], 330 - 40);
    setCurrentPage(PageId::PfdMap);  // the armed column is the Pfd page's
    recorder_->clear();
    drawVerticalModeStrip(*dc_, 330, 20);
    EXPECT_EQ(findText(recorder_->calls(), L"VS-500"), nullptr);
    // The rate selection goes back to 1 because TearDown does not reset it.
    gVerticalRateSelection = 1;
}

TEST_F(AnnunciatorStripTest, AhrsUnreliableWhileRealigningForFiveMinutes)
{
    gAhrsCurrent = 1;
    AhrsData d;
    // Align phase 3 with a packet at this tick starts the warning. It lasts until 300000 ms after
    // the packet: 299999 still shows it and 300000 does not.
    d.alignPhase = 3;
    d.lastAlignPacketTick = host::tick();
    gAhrsData.publish(d);
    const auto calls = column();
    const host::DrawCall* text = findText(calls, L"AHRS UNRELIABLE");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textColour, host::rgb(255, 255, 0));
    clock_->advance(299999);
    EXPECT_NE(findText(column(), L"AHRS UNRELIABLE"), nullptr);
    clock_->advance(1);
    EXPECT_EQ(findText(column(), L"AHRS UNRELIABLE"), nullptr);
    d.lastAlignPacketTick = host::tick();
    // Phase 1 with a fresh packet does not show the warning.
    d.alignPhase = 1;  // the first alignment is not a re-alignment
    gAhrsData.publish(d);
    EXPECT_EQ(findText(column(), L"AHRS UNRELIABLE"), nullptr);
    d.alignPhase = 3;
    gAhrsData.publish(d);
    // Phase 3 and a fresh packet again, but with gAhrsCurrent cleared the warning is not drawn.
    gAhrsCurrent = 0;
    EXPECT_EQ(findText(column(), L"AHRS UNRELIABLE"), nullptr);
}

TEST_F(AnnunciatorStripTest, RaimBoxesByIntegrityBits)
{
    // Bit 0 alone or together with bit 1 gives "RAIM UNAVAIL", and bit 1 alone gives "RAIM WARN",
    // so bit 0 wins when both are set.
    for (auto [bits, text] : std::vector<std::pair<int, const wchar_t*>>{{1, L"RAIM UNAVAIL"}, {3, L"RAIM UNAVAIL"},
                                                                          {2, L"RAIM WARN"}}) {
        {
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav.integrityFlags = static_cast<std::uint8_t>(bits);
        }
        EXPECT_NE(findText(column(), text), nullptr) << bits;
    }
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.integrityFlags = 0;
    }
    EXPECT_FALSE(anyTextStartingWith(column(), L"RAIM"));
}

TEST_F(AnnunciatorStripTest, GpsBoxNamesThePlan)
{
    gDestinationValid = 1;
    {
        std::lock_guard lock(gGpsDestinationMutex);
        // The destination has six characters, but the box shows only the first five ("GPS-KPDXA")
        // once the internal plan is the source.
        std::snprintf(gGpsDestination.destination.text, sizeof gGpsDestination.destination.text, "KPDXAB");
    }
    EXPECT_NE(findText(column(), L"GPS-FP"), nullptr);  // an outside navigator's plan
    gInternalPlanIsSource = 1;
    EXPECT_NE(findText(column(), L"GPS-KPDXA"), nullptr);
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.destination.text[0] = 0;
    }
    // With the internal plan as source and an empty destination text, the box reads "GPS-IFP".
    EXPECT_NE(findText(column(), L"GPS-IFP"), nullptr);
    gWaypointHoldState = 1;
    // A waypoint hold takes precedence over the plan's name in the GPS box.
    EXPECT_NE(findText(column(), L"GPS-HOLD"), nullptr);
}

TEST_F(AnnunciatorStripTest, SapArmOnlyWhileARunwayIsAdvised)
{
    gSapState = 1;
    EXPECT_NE(findText(column(), L"SAP"), nullptr);
    // Only while gAdvisedRunwayEnd is non-null does an armed entry starting with "SAP-ARM" appear;
    // gSapCaptured removes it again.
    EXPECT_FALSE(anyTextStartingWith(column(), L"SAP-ARM"));
    RunwayEnd end;
    gAdvisedRunwayEnd = &end;
    EXPECT_TRUE(anyTextStartingWith(column(), L"SAP-ARM"));
    gSapCaptured = 1;
    EXPECT_FALSE(anyTextStartingWith(column(), L"SAP-ARM"));
    gAdvisedRunwayEnd = nullptr;
}

// With an approach mode set the synthetic approach's entry stands as text alone (red for
// "SAP-INHIBIT", white otherwise), with no box under it; without one it is a box with black text.
TEST_F(AnnunciatorStripTest, TheSapEntryGivesWayToASetApproach)
{
    // Each case pairs an approach mode and dead reckoning with the text expected, whether a box is
    // drawn under it and the text colour.
    struct Case { int approach; int deadReckoning; const wchar_t* text; bool boxed; host::Colour colour; };
    const Case cases[] = {
        {kApproachIls, 1, L"SAP-INHIBIT", false, host::rgb(255, 0, 0)},
        {kApproachIls, 0, L"SAP-DISP", false, host::rgb(255, 255, 255)},
        {kApproachOff, 1, L"SAP-INHIBIT", true, host::rgb(0, 0, 0)},
        {kApproachOff, 0, L"SAP", true, host::rgb(0, 0, 0)},
    };
    gSapState = 1;
    for (const Case& c : cases) {
        gApproachMode = c.approach;
        gDeadReckoning = c.deadReckoning;
        const auto calls = column();
        // This scans for the index of the first drawTextAt with the expected text; the call just
        // before it decides whether a box was drawn.
        std::size_t i = 0;
        while (i < calls.size() && !(calls[i].name == "drawTextAt" && calls[i].text == c.text)) ++i;
        ASSERT_LT(i, calls.size()) << c.approach << " " << c.deadReckoning;
        EXPECT_EQ(calls[i].textColour, c.colour) << c.approach << " " << c.deadReckoning;
        // "Boxed" means the draw call directly before the text is a rectangle.
        EXPECT_EQ(i > 0 && calls[i - 1].name == "rectangle", c.boxed) << c.approach << " " << c.deadReckoning;
    }
}

TEST_F(AnnunciatorStripTest, SapStateIsTheTargetsState)
{
    // Setting gSapState is seen as gSapTarget.state under its mutex, and clearing the target's
    // state is seen back through gSapState, so the two share one value.
    gSapState = 1;
    {
        std::lock_guard lock(gSapTarget.mutex);
        EXPECT_EQ(gSapTarget.state, 1);
        gSapTarget.state = 0;
    }
    EXPECT_EQ(gSapState.load(), 0);
}

// A wide box spans both columns: its fill starts at the origin and ends right of the active column.
static const host::DrawCall* fillBefore(const std::vector<host::DrawCall>& calls, const std::wstring& text)
{
    // The last fill drawn before the text is returned; nullptr means the text never appeared or no
    // fill came before it.
    const host::DrawCall* fill = nullptr;
    for (const host::DrawCall& call : calls) {
        if (call.name == "fillWithBrush") fill = &call;
        if (call.name == "drawTextAt" && call.text == text) return fill;
    }
    return nullptr;
}

TEST_F(AnnunciatorStripTest, LateralStripWideBoxes)
{
    gDeadReckoning = 1;
    gLastPositionFixTick = host::tick();
    // Dead reckoning for 75000 ms since the last fix shows as 75 s, 01:15, in a red box beginning
    // at the strip origin.
    clock_->advance(75000);
    const auto calls = lateral();
    const host::DrawCall* fill = fillBefore(calls, L"NO GPS 01:15");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->brush->colour(), host::rgb(255, 0, 0));
    EXPECT_EQ(fill->args[0], 30);
    const int wideRight = fill->args[2];
    const host::DrawCall* reference = fillBefore(calls, L"360\u00b0");
    ASSERT_NE(reference, nullptr);  // the GPS course slot (no destination)
    // The wide box reaches past the right edge of the GPS course slot's fill ("360°", course 0),
    // so it covers both columns.
    EXPECT_GT(wideRight, reference->args[2]);
    gDeadReckoning = 0;

    gNavSource = kNavNav1;
    gCdi.lateralValid = false;
    EXPECT_NE(findText(lateral(), L"VOR-CRS"), nullptr);
    // With NAV2 as source and its localizer on the scales but no lateral validity, the text is
    // "LOC2-HDG". With validity it becomes "LOC2", and in HDG mode no course box is drawn.
    gNavSource = kNavNav2;  // its stable localizer on the scales
    gCdi.showOnPfdScales = true;
    gCdi.source = kNavNav2;
    gCdi.isLocalizer = true;
    EXPECT_NE(findText(lateral(), L"LOC2-HDG"), nullptr);
    gCdi.lateralValid = true;
    const auto valid = lateral();
    EXPECT_EQ(findText(valid, L"LOC2-HDG"), nullptr);
    EXPECT_NE(findText(valid, L"LOC2"), nullptr);
    gHeadingMode = 1;  // HDG mode: no course box
    gCdi.lateralValid = false;
    EXPECT_EQ(findText(lateral(), L"LOC2-HDG"), nullptr);
}

// The source row names the navigation source; the kind on the scales names it only while the
// scales show that source. With GPS1 selected and "Show GPS CDI on Loc/GS" off the scales show
// the NAV1 localizer before a capture while the GPS steers: the row reads "GPS", green.
TEST_F(AnnunciatorStripTest, TheSourceRowNamesTheNavigationSource)
{
    const struct {
        const char* name;
        int navSource;
        int cdiSource;
        int kind;
        bool onScales;
        const wchar_t* text;
        host::Colour colour;
    } cases[] = {
        {"GPS1, the NAV1 localizer on the scales", kNavGps1, kNavNav1, kNavKindLocalizer, true, L"GPS", host::rgb(0, 255, 0)},
        {"GPS1, the NAV1 localizer not yet stable", kNavGps1, kNavNav1, kNavKindLocalizer, false, L"GPS", host::rgb(0, 255, 0)},
        {"GPS1 on the scales", kNavGps1, kNavGps1, kNavKindGps, true, L"GPS", host::rgb(0, 255, 0)},
        {"NAV1, its localizer on the scales", kNavNav1, kNavNav1, kNavKindLocalizer, true, L"LOC", host::rgb(255, 255, 255)},
        {"NAV1, its VOR", kNavNav1, kNavNav1, kNavKindVor, false, L"VOR", host::rgb(255, 255, 255)},
        {"NAV1, its VOR on the localizer scales", kNavNav1, kNavNav1, kNavKindVor, true, L"VOR", host::rgb(255, 255, 255)},
        {"NAV2, its localizer on the scales", kNavNav2, kNavNav2, kNavKindLocalizer, true, L"LOC2", host::rgb(0, 255, 255)},
    };
    // A valid destination gives the GPS source a course to steer. Each case sets the same lateral
    // validity, and only the source, the CDI's source and kind, and the scales flag vary.
    gDestinationValid = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gNavSource = c.navSource;
        gCdi.source = c.cdiSource;
        gCdi.kind = c.kind;
        gCdi.isLocalizer = c.kind == kNavKindLocalizer;
        gCdi.showOnPfdScales = c.onScales;
        gCdi.lateralValid = true;
        const auto calls = lateral();
        const host::DrawCall* fill = fillBefore(calls, c.text);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->args[0], 30) << "the left column";
        EXPECT_EQ(fill->brush->colour(), c.colour);
        // Whenever GPS1 is the navigation source, the localizer on the scales adds no "LOC" or
        // "LOC1" text, even though the CDI's source is NAV1.
        if (c.navSource == kNavGps1) {
            EXPECT_EQ(findText(calls, L"LOC"), nullptr);
            EXPECT_EQ(findText(calls, L"LOC1"), nullptr);
        }
    }
}

TEST_F(AnnunciatorStripTest, GnavGreenOnlyWithARollSteeringCommand)
{
    gDestinationValid = 1;
    gGpsSteering = 1;
    auto calls = lateral();
    const host::DrawCall* gnav = findText(calls, L"GNAV");
    ASSERT_NE(gnav, nullptr);
    // Without a roll steering command, GNAV stands in the right-hand column and ENAV is also
    // drawn.
    EXPECT_GT(gnav->args[0], 30 + 10);  // armed on the right: no command
    EXPECT_NE(findText(calls, L"ENAV"), nullptr);
    // An ARINC GPS input with a roll steering value stamped at this tick counts as a command. GNAV
    // then moves left with a green fill and ENAV is gone.
    gArincGpsInput = 1;
    gArincData.rollSteering = 0.1f;
    gArincData.rollSteeringTick = host::tick();
    calls = lateral();
    gnav = findText(calls, L"GNAV");
    ASSERT_NE(gnav, nullptr);
    const host::DrawCall* fill = fillBefore(calls, L"GNAV");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->args[0], 30);
    EXPECT_EQ(fill->brush->colour(), host::rgb(0, 255, 0));
    EXPECT_EQ(findText(calls, L"ENAV"), nullptr);
}

TEST_F(AnnunciatorStripTest, CourseHoldAndSapItems)
{
    gDestinationValid = 1;
    gWaypointHoldState = 1;
    // The value is in radians; 30 degrees is written with three digits as "030°".
    gSelectedCourse = 0.5235988f;  // 30 degrees
    auto calls = lateral();
    EXPECT_NE(findText(calls, L"CRS HLD"), nullptr);
    EXPECT_NE(findText(calls, L"030\u00b0"), nullptr);
    gWaypointHoldState = 0;
    gSapState = 1;
    {
        std::lock_guard lock(gSapTarget.mutex);
        // The target name is appended to "SAP": an armed SAP gives "SAP28R" on the right, and a
        // captured one with a valid position moves left in green.
        std::snprintf(gSapTarget.name, sizeof gSapTarget.name, "28R");
    }
    calls = lateral();
    const host::DrawCall* sap = findText(calls, L"SAP28R");
    ASSERT_NE(sap, nullptr);
    EXPECT_GT(sap->args[0], 30 + 10);  // armed: right
    gSapCaptured = 1;
    calls = lateral();
    const host::DrawCall* fill = fillBefore(calls, L"SAP28R");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->args[0], 30);  // captured with a valid position: left, green
    EXPECT_EQ(fill->brush->colour(), host::rgb(0, 255, 0));
    EXPECT_NE(findText(calls, L"SAP"), nullptr);  // the reference: no advised airport
    {
        std::lock_guard lock(gSapTarget.mutex);
        gSapTarget.name[0] = 0;
    }
}

// The lambdas write globals, and the resets after the page loop clear all of them before the next
// case runs.
TEST_F(AnnunciatorStripTest, LateralStripRightBoxesStandOnThePfdPageOnly)
{
    // Each setup and the right-hand box it gives; off the Pfd page only the lost-GPS warning stays.
    const struct {
        const char* name;
        std::function<void()> set;
        const wchar_t* right;
        bool everyPage;
    } cases[] = {
        {"HDG mode moves the source right", [] { gHeadingMode = 1; }, L"GPS", false},
        {"GNAV armed without a command", [] { gDestinationValid = 1; gGpsSteering = 1; }, L"GNAV", false},
        {"armed approach", [] { gNavSource = kNavNav2; gCdi.source = kNavNav2; gCdi.lateralValid = true;
                                 gApproachMode = kApproachLoc; }, L"LOC2", false},
        {"heading hold moves the mode right", [] { gHeadingHoldMode = 1; gDestinationValid = 1; }, L"ENAV", false},
        {"GPS lost", [] { gLostGps = 2; gLostGpsTick = host::tick() - 2000; }, L"GPS2 LOST", true},
    };
    for (const auto& c : cases) {
        for (PageId page : {PageId::Pfd, PageId::PfdMap, PageId::PfdHsi, PageId::PfdEngine}) {
            // The setup is run again for every page; re-running it does not change the state.
            c.set();
            setCurrentPage(page);
            const auto calls = lateral();
            const host::DrawCall* box = findText(calls, c.right);
            // The expectation per page: the box is drawn on Pfd, and on other pages only when the
            // case is marked everyPage (the lost-GPS warning).
            const bool shown = page == PageId::Pfd || c.everyPage;
            EXPECT_EQ(box != nullptr, shown) << c.name << " on page " << static_cast<int>(page);
            if (box) {
                EXPECT_GT(box->args[0], 30 + 10) << c.name;  // in the right-hand column
            }
        }
        gHeadingMode = 0;
        gHeadingHoldMode = 0;
        gDestinationValid = 0;
        gGpsSteering = 0;
        gNavSource = kNavGps1;
        gCdi.source = 0;
        gCdi.lateralValid = false;
        gApproachMode = kApproachOff;
        gLostGps = 0;
    }
}

TEST_F(AnnunciatorStripTest, ArmedApproachColoursOnTheRight)
{
    gNavSource = kNavNav2;
    gCdi.source = kNavNav2;
    gCdi.lateralValid = true;
    gApproachMode = kApproachLoc;
    const auto calls = lateral();
    const host::DrawCall* fill = fillBefore(calls, L"LOC2");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->brush->colour(), host::rgb(0, 255, 255));
    gApproachMode = kApproachOff;
}

// The two strips on page Pfd with the autopilot holding heading: "HDG HLD" and "LA/P-ON" stand
// in the lateral strip's active column, whole, and no box of either strip covers the digital
// airspeed beside the tape (at either airspeed display size).
TEST_F(AnnunciatorStripTest, TwoStripsLeaveTheDigitalAirspeedUncovered)
{
    // The airspeed tape geometry read below is computed here; SetUp does not initialise it in this
    // fixture.
    initPfdGeometry(*dc_);
    ServoLink link;
    // The link is marked as having a remote side and given a roll state record, so the strip draws
    // "LA/P-ON". The link lives on the stack, so it is unhooked at the end of the test.
    link.noteRemotePresence();
    const std::uint8_t rollEngaged[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    link.acceptRemoteState(kServoRoll, rollEngaged);
    gServoLink.store(&link);
    gApAnnunciatorTwoStrips = 1;
    gHeadingMode = 1;
    gHeadingHoldMode = 1;
    for (int large : {0, 1}) {
        gAirspeedDisplaySize = large;
        const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
        // The box around the digital airspeed grows with the display size. At large = 1 it runs
        // from t.right + 11 to t.right + 65, and from referenceOffset - 14 to referenceOffset +
        // 23.
        const host::Rect airspeed{t.right + 11, t.referenceOffset - 14, t.right + 52 + 13 * large,
                                  t.referenceOffset + 13 + 10 * large};
        recorder_->clear();
        drawAutopilotAnnunciators(*dc_, gPfdFullGeometry, gPfdAltitudeBox);
        const auto calls = recorder_->calls();
        ASSERT_NE(findText(calls, L"HDG HLD"), nullptr) << "display size " << large;
        ASSERT_NE(findText(calls, L"LA/P-ON"), nullptr) << "display size " << large;
        for (const host::DrawCall& c : calls) {
            if (c.name != "fillWithBrush" && c.name != "rectangle" && c.name != "drawTextAt") continue;
            host::Rect r{static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), 0, 0};
            // A text call records only its origin, so its extent is measured with the font it was
            // drawn in; fills and rectangles record both corners.
            if (c.name == "drawTextAt") {
                dc_->selectFont(c.font);
                const host::Size size = dc_->textExtent(c.text);
                r.right = r.left + size.cx;
                r.bottom = r.top + size.cy;
            } else {
                r.right = static_cast<int>(c.args[2]);
                r.bottom = static_cast<int>(c.args[3]);
            }
            // The comparisons are strict, so a box that only touches the airspeed box's edge does
            // not count as covering it.
            const bool overlaps = r.left < airspeed.right && airspeed.left < r.right && r.top < airspeed.bottom &&
                                  airspeed.top < r.bottom;
            EXPECT_FALSE(overlaps) << c.summary() << " over the airspeed box, display size " << large;
        }
    }
    // The display size, strip mode and heading hold are not reset by TearDown, so they are cleared
    // here along with the servo link.
    gAirspeedDisplaySize = 0;
    gApAnnunciatorTwoStrips = 0;
    gHeadingHoldMode = 0;
    gServoLink.store(nullptr);
}

}  // namespace
