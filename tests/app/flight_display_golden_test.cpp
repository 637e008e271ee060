// Reviewed pictures of whole flight-display pages drawn through the frame's page dispatch, so the
// attitude indicator, the three tapes, the wind vector, the speed and data boxes and their draw
// order are checked together: page Pfd in level cruise with both data boxes, page Pfd in a
// climbing turn (speed bugs, selected and decision altitude, preset, trend vector, the "Heading
// select" box), page Pfd with the AHRS not current, the split page PfdEngine in cruise, page Pfd
// with the side widgets (VSI, g-meter, AOA gauge with the pitch limit indicator) and a message,
// page Pfd with a fixture nav.db's runways and the synthetic approach's HITS frames, and page Pfd
// with the ILS needles.
#include "app/page_dispatch.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "engine/flap_trim_positions.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/files.h"
#include "host/options.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/aoa_indicator.h"
#include "pfd/approach_deviation.h"
#include "pfd/approach_runway.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/data_fields.h"
#include "pfd/heading_select_tick.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_messages.h"
#include "pfd/pfd_runways.h"
#include "pfd/runway_advisory.h"
#include "pfd/runway_candidates.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data.h"
#include "sensors/air_data_values.h"
#include "sensors/angle_of_attack.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "support/golden.h"
#include "support/gps_loss.h"

#include "../map/map_record_bodies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace flight_display_golden_test {

constexpr float kFdgRadPerDegree = 0.017453292f;
constexpr float kFdgFeetPerSecondPerKnot = 1.6878099f;

// The flight state one picture shows; everything else stays at its start-up value.
struct FdgFlight {
    float rollDeg = 0.0f, pitchDeg = 2.0f;
    float knots = 120.0f, trendFtPerS2 = 0.0f;
    int altitude = 6500;
    int verticalSpeed = 0;
    float headingDeg = 90.0f, trackDeg = 92.0f;
};

class FlightDisplayGoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(500000);
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        initPfdGeometry(*gBackBuffer.dc);
        savedMenuMode_ = menuMode();
        setMenuMode(0);
        gPositionValid.store(1);
        gHeadingValid.store(1);
        gMagneticHeadingValid.store(1);
        gGroundSpeed.store(126.0f);
        gWindValid.store(1);
        gWindIndicatorMode.store(2);
        gDigitalHeadCrossWindDisplay.store(1);
        gWindDirection.store(60.0f * kFdgRadPerDegree);
        gWindSpeed.store(14.0f);
        gSelectedAltitude.store(6500);
        gHeadingBug.store(90.0f * kFdgRadPerDegree);
        gSelectedCourse.store(95.0f * kFdgRadPerDegree);
        gDataBoxes.store(0);
        gStripRight.store(0);  // the annunciator column's width of an earlier picture
        while (acknowledgeNextAlert() != 0) {
        }  // messages an earlier picture (or repetition) left waiting for ACK
    }
    void TearDown() override
    {
        gDataBoxes.store(1);
        for (std::atomic<int>* cell : dataBoxCells()) cell->store(0);
        gDestinationValid.store(0);
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
        }
        gSpeedBug1X.store(0);
        gSpeedBug3G.store(0);
        gAltitudePresets[kDecisionAltitude].store(kAltitudePresetUnset);
        gAltitudePresets[kPresetAltitude].store(kAltitudePresetUnset);
        gVerticalSteeringMode.store(0);
        gVerticalSpeedCommand.store(0);
        gHeadingSelectTick.store(0);
        gPositionValid.store(0);
        gHeadingValid.store(0);
        gMagneticHeadingValid.store(0);
        gWindValid.store(0);
        gWindIndicatorMode.store(1);
        gDigitalHeadCrossWindDisplay.store(0);
        gAhrsCurrent.store(0);
        gAhrsData.publish(AhrsData{});
        setMenuMode(savedMenuMode_);
        setCurrentPage(PageId::Boot);
        deleteGdiResources();
        destroyBackBuffer();
    }

    static std::array<std::atomic<int>*, 8> dataBoxCells()
    {
        return {&gLeftBoxUpperLeftEntry,  &gLeftBoxUpperRightEntry,  &gLeftBoxLowerLeftEntry,  &gLeftBoxLowerRightEntry,
                &gRightBoxUpperLeftEntry, &gRightBoxUpperRightEntry, &gRightBoxLowerLeftEntry, &gRightBoxLowerRightEntry};
    }

    // Publishes the AHRS packet of the flight and derives the frame's values from it.
    static void fly(const FdgFlight& f)
    {
        AhrsData data;
        data.attitudeValid = true;
        data.altitudeValid = true;
        data.airspeedValid = true;
        data.alignPhase = 2;
        data.softwareMajor = 1;
        data.roll = data.rollRaw = data.rollFilterState = f.rollDeg * kFdgRadPerDegree;
        data.pitch = data.pitchRaw = f.pitchDeg * kFdgRadPerDegree;
        data.heading = data.headingRaw = f.headingDeg * kFdgRadPerDegree;
        data.airspeed = f.knots * kFdgFeetPerSecondPerKnot;
        data.airspeedTrend = f.trendFtPerS2;
        data.pressureAltitude = data.pressureAltitudeRaw = f.altitude;
        data.verticalSpeed = static_cast<std::int16_t>(f.verticalSpeed);
        data.normalAcceleration = 1.0f;
        data.outsideAirTemp = 41;
        gAhrsData.publish(data);
        gAhrsCurrent.store(1);
        computeAirData();
        gTrueHeading.store(f.headingDeg * kFdgRadPerDegree);
        gTrack.store(f.trackDeg * kFdgRadPerDegree);
    }

    // A flight plan leg to KOSH, 42.5 nm ahead at 118 kt closing, for the data boxes.
    static void destinationAhead()
    {
        GpsWaypoint w;
        w.valid = true;
        w.destination.assign("KOSH");
        w.rangePresent = w.closingSpeedPresent = w.bearingPresent = 1;
        w.range = 42.5f;
        w.closingSpeed = 118.0f;
        w.bearing = 93.0f;
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination = w;
        }
        gDestinationValid.store(1);
    }

    // Draws the page twice (the first frame lays the tapes out for it), as the frame does.
    host::FrameView draw(PageId page)
    {
        setCurrentPage(page);
        drawPage(*gBackBuffer.dc, page, host::tick());
        drawPage(*gBackBuffer.dc, page, host::tick());
        return gBackBuffer.bitmap->view();
    }

    std::unique_ptr<host::ManualClock> clock_;
    int savedMenuMode_ = 0;
};

TEST_F(FlightDisplayGoldenTest, PagePfdLevelCruiseWithBothDataBoxes)
{
    fly({});
    destinationAhead();
    gDataBoxes.store(1);
    gLeftBoxUpperLeftEntry.store(kFieldLabelDestination);
    gLeftBoxUpperRightEntry.store(kFieldLabelEte);
    gLeftBoxLowerLeftEntry.store(kFieldDestinationId);
    gLeftBoxLowerRightEntry.store(kFieldDestinationEte);
    gRightBoxUpperLeftEntry.store(kFieldLabelRange);
    gRightBoxUpperRightEntry.store(kFieldLabelBearing);
    gRightBoxLowerLeftEntry.store(kFieldDestinationRange);
    gRightBoxLowerRightEntry.store(kFieldDestinationBearing);
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-cruise"));
}

TEST_F(FlightDisplayGoldenTest, PagePfdClimbingTurnWithBugsAndHeadingSelect)
{
    fly({.rollDeg = 20.0f, .pitchDeg = 8.0f, .knots = 95.0f, .trendFtPerS2 = 1.5f, .altitude = 4630,
         .verticalSpeed = 500, .headingDeg = 150.0f, .trackDeg = 146.0f});
    gSpeedBug1X.store(75);
    gSpeedBug3G.store(110);
    gSelectedAltitude.store(5500);
    gAltitudePresets[kDecisionAltitude].store(4400);
    gAltitudePresets[kPresetAltitude].store(8000);
    gVerticalSteeringMode.store(4);
    gVerticalSpeedCommand.store(500);
    gHeadingBug.store(190.0f * kFdgRadPerDegree);
    gHeadingSelectTick.store(host::tick());
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-climbing-turn"));
}

TEST_F(FlightDisplayGoldenTest, PagePfdWithTheAhrsNotCurrentShowsDashes)
{
    fly({});
    gAhrsCurrent.store(0);
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-ahrs-not-current"));
}

TEST_F(FlightDisplayGoldenTest, SplitPagePfdEngineInCruise)
{
    fly({});
    EXPECT_TRUE(golden::matches(draw(PageId::PfdEngine), "pfd/page-pfd-engine-cruise"));
}

// The annunciators of an ILS approach: the single column while the localizer is armed in HDG mode,
// and the two strips once the NAV1 localizer and glideslope are captured and coupled.
class FlightDisplayAnnunciatorGoldenTest : public FlightDisplayGoldenTest {
protected:
    void TearDown() override
    {
        gNavApStatusStyle.store(0);
        gApAnnunciatorTwoStrips.store(0);
        gHeadingMode.store(0);
        gApproachMode.store(kApproachOff);
        gApproachCaptured.store(0);
        gGlidepathCoupled.store(0);
        gNavSource.store(kNavGps1);
        gCdi.source.store(0);
        gCdi.kind.store(0);
        gCdi.isLocalizer.store(false);
        gCdi.showOnPfdScales.store(false);
        gCdi.lateralValid.store(false);
        gCdi.frequency.store(0);
        gAltitudePresets[kMissedApproachAltitude].store(kAltitudePresetUnset);
        FlightDisplayGoldenTest::TearDown();
    }
    // Descending at 90 kt on a NAV1 ILS whose glideslope is captured and coupled, shown in the
    // two-strip style (decision altitude 1200, missed approach and selected altitude 3000).
    void flyCoupledNav1IlsWithTwoStrips()
    {
        fly({.pitchDeg = -2.0f, .knots = 90.0f, .altitude = 1800, .verticalSpeed = -480});
        gNavApStatusStyle.store(2);  // "Version 2": two strips
        gNavSource.store(kNavNav1);
        gCdi.source.store(kNavNav1);
        gCdi.kind.store(kNavKindLocalizer);
        gCdi.isLocalizer.store(true);
        gCdi.showOnPfdScales.store(true);
        gCdi.lateralValid.store(true);
        gCdi.frequency.store(110300);
        gApproachMode.store(kApproachIls);
        gApproachCaptured.store(1);
        gGlidepathCoupled.store(1);
        gSelectedAltitude.store(3000);
        gAltitudePresets[kDecisionAltitude].store(1200);
        gAltitudePresets[kMissedApproachAltitude].store(3000);
    }
};

TEST_F(FlightDisplayAnnunciatorGoldenTest, PagePfdSingleColumnWithHdgAndIlsArmed)
{
    fly({});
    destinationAhead();
    gHeadingMode.store(1);
    gHeadingBug.store(95.0f * kFdgRadPerDegree);
    gApproachMode.store(kApproachIls);
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-annunciators-column"));
}

TEST_F(FlightDisplayAnnunciatorGoldenTest, PagePfdTwoStripsWithACoupledNav1Glideslope)
{
    flyCoupledNav1IlsWithTwoStrips();
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-annunciators-strips"));
}

// In the two-strip style the vertical strip stands over the top of the vertical speed scale, on
// page Pfd and beside it on a split page: its upper labels ("3" and "1" of 3,000 ft/min) stand
// clear of the strip's boxes, just below them while still above the next tick down, else left out
// with their marks under the strip.
TEST_F(FlightDisplayAnnunciatorGoldenTest, VerticalSpeedLabelsStandClearOfTheVerticalStrip)
{
    struct Case {
        const char* what;
        PageId page;
        bool coupled;  // three rows (altitude, G/S, VNAV), else the altitude row alone
        bool three, one;  // the upper "3" and "1" drawn
    };
    const Case cases[] = {{"glideslope coupled", PageId::Pfd, true, false, true},
                          {"altitude row alone (no vertical autopilot functions)", PageId::Pfd, false, true, true},
                          {"split page, glideslope coupled", PageId::PfdEngine, true, true, false},
                          {"split page, altitude row alone", PageId::PfdEngine, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VsiGeometry& vsi = c.page == PageId::Pfd ? gVsiGeometry : gVsiGeometrySplit;
        fly({.pitchDeg = -2.0f, .knots = 90.0f, .altitude = 1800, .verticalSpeed = -480});
        gNavApStatusStyle.store(2);  // "Version 2": two strips
        gNavSource.store(kNavNav1);
        gCdi.source.store(kNavNav1);
        gCdi.kind.store(kNavKindLocalizer);
        gCdi.isLocalizer.store(c.coupled);
        gCdi.showOnPfdScales.store(c.coupled);
        gApproachMode.store(c.coupled ? kApproachIls : kApproachOff);
        gApproachCaptured.store(c.coupled ? 1 : 0);
        gGlidepathCoupled.store(c.coupled ? 1 : 0);
        gSelectedAltitude.store(3000);
        gVerticalAutopilotFunctions.store(c.coupled ? 1 : 0);
        draw(c.page);
        auto recorder = std::make_shared<host::DrawRecorder>();
        gBackBuffer.dc->attachRecorder(recorder);
        drawPage(*gBackBuffer.dc, c.page, host::tick());
        gBackBuffer.dc->attachRecorder(nullptr);
        gVerticalAutopilotFunctions.store(1);
        const host::Rect cover = gVerticalStripCover.box;
        ASSERT_FALSE(cover.empty());
        bool three = false, one = false;
        for (const host::DrawCall& call : recorder->calls()) {
            if (call.name != "drawTextAt" || call.font != gGdi.fonts[2] || call.args[0] != vsi.x0 - 8 ||
                call.args[1] >= vsi.centreRow)
                continue;
            gBackBuffer.dc->selectFont(call.font);
            const host::Size size = gBackBuffer.dc->textExtent(call.text);
            const int x = static_cast<int>(call.args[0]), y = static_cast<int>(call.args[1]);
            EXPECT_TRUE((host::Rect{x, y, x + size.cx, y + size.cy}.intersect(cover).empty()))
                << "\"" << char(call.text[0]) << "\" at row " << y << " under the strip to row " << cover.bottom;
            const int next = call.text == L"3" ? vsi.centreRow - 45 : vsi.centreRow - 15;
            EXPECT_LT(y + size.cy / 2, next) << "above the next tick down";
            three = three || call.text == L"3";
            one = one || call.text == L"1";
        }
        EXPECT_EQ(three, c.three);
        EXPECT_EQ(one, c.one);
    }
}

// Page Pfd with the gauges beside the attitude: the VSI in a climb, the g-meter switched on, the
// AOA gauge at its first red chevron with the pitch limit indicator, and the altitude alert box.
class FlightDisplaySideGoldenTest : public FlightDisplayGoldenTest {
protected:
    void TearDown() override
    {
        gGMeterMode.store(0);
        gAngleAttackAoa.store(0);
        gPitchLimitIndicator.store(0);
        gAoaPitchOffset.store(-151);
        gPitchLimitShown.store(false);
        gAngleOfAttack.store(0.0f);
        gAltitudeAlertTick.store(0);
        FlightDisplayGoldenTest::TearDown();
    }
};

TEST_F(FlightDisplaySideGoldenTest, PagePfdWithVsiGMeterAoaGaugeAndAMessage)
{
    fly({.pitchDeg = 9.0f, .knots = 72.0f, .altitude = 5400, .verticalSpeed = 900});
    gGMeterMode.store(1);  // "On"
    gAngleAttackAoa.store(1);
    gPitchLimitIndicator.store(1);
    gAoaPitchOffset.store(0);
    gOptimalAoaMultiplier.store(140);
    gAngleOfAttack.store(9.5f);  // level 1: one red chevron; 7 degrees up to the limit
    gAltitudeAlertTick.store(host::tick());  // "Selected Altitude Approaching"
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-side-gauges-message"));
}

// Page Pfd on a coupled ILS with both strips, both servos engaged, the flap and the three trim
// widgets and the AOA gauge at its lowest showing level (two yellow chevrons, the lowest reach of
// the gauge), at both airspeed display sizes: each stands whole beside the others.
class FlightDisplayStripsAndAoaGoldenTest : public FlightDisplayAnnunciatorGoldenTest {
protected:
    void SetUp() override
    {
        FlightDisplayAnnunciatorGoldenTest::SetUp();
        link_.noteRemotePresence();
        const std::uint8_t engaged[8] = {4, 0, 0, 0, 0, 0, 0, 0};
        link_.acceptRemoteState(kServoRoll, engaged);
        link_.acceptRemoteState(kServoPitch, engaged);
        gServoLink.store(&link_);
        for (std::atomic<int>& channel : gEngineTrimChannel) channel.store(1);
        layoutPfdSideIndicators();
    }
    void TearDown() override
    {
        for (std::atomic<int>& channel : gEngineTrimChannel) channel.store(-1);
        layoutPfdSideIndicators();
        gServoLink.store(nullptr);
        gAirspeedDisplaySize.store(0);
        gTrackHeadingDisplaySize.store(0);
        initPfdGeometry(*gBackBuffer.dc);
        gAngleAttackAoa.store(0);
        gAoaPitchOffset.store(-151);
        gAngleOfAttack.store(0.0f);
        gAnnunciatorsHidden.store(0);  // the stall warning's, for the next picture's first frame
        FlightDisplayAnnunciatorGoldenTest::TearDown();
    }
    ServoLink link_;
};

TEST_F(FlightDisplayStripsAndAoaGoldenTest, PagePfdTwoStripsBesideTheAoaGaugeAndTheSideWidgets)
{
    flyCoupledNav1IlsWithTwoStrips();
    gAngleAttackAoa.store(1);
    gAoaPitchOffset.store(0);
    gOptimalAoaMultiplier.store(140);
    gAngleOfAttack.store(4.0f);  // level -2: two yellow chevrons
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-strips-aoa-normal"));
    gAirspeedDisplaySize.store(1);
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-strips-aoa-large"));
}

// The split pages on the coupled ILS in the two-strip style, both servos engaged: the heading
// readout whole at both of its sizes beside the strips, and the AOA gauge at its stall warning
// ("PUSH") clear of both strips.
TEST_F(FlightDisplayStripsAndAoaGoldenTest, SplitPagesTwoStripsOnTheCoupledApproach)
{
    flyCoupledNav1IlsWithTwoStrips();
    EXPECT_TRUE(golden::matches(draw(PageId::PfdHsi), "pfd/page-pfd-hsi-strips"));
    gTrackHeadingDisplaySize.store(1);  // Large
    initPfdGeometry(*gBackBuffer.dc);
    EXPECT_TRUE(golden::matches(draw(PageId::PfdEngine), "pfd/page-pfd-engine-strips-large-heading"));
    gTrackHeadingDisplaySize.store(0);
    initPfdGeometry(*gBackBuffer.dc);
    gAngleAttackAoa.store(1);
    gAoaPitchOffset.store(0);
    gOptimalAoaMultiplier.store(140);
    gAngleOfAttack.store(12.5f);  // level 3: the stall warning
    EXPECT_TRUE(golden::matches(draw(PageId::PfdEngine), "pfd/page-pfd-engine-strips-aoa-push"));
}

// The GPS fails in level cruise at 120 kt with the autopilot in HDG over a servo link: 75 s of
// dead reckoning, the GPS1 lost flag set 5 s ago. The single column reads "A/P-OFF HDG 090",
// "GNAV LOST", "RAIM UNAVAIL", "NO GPS 01:15", "GPS1 LOST" and "GPS-CRS 360", clear of the
// aircraft symbol the pilot now flies by: on page Pfd, on a split page, and with the split page's
// Large heading readout and the AOA gauge at its two yellow chevrons.
class FlightDisplayGpsLostGoldenTest : public FlightDisplayAnnunciatorGoldenTest {
protected:
    void SetUp() override
    {
        FlightDisplayAnnunciatorGoldenTest::SetUp();
        link_.noteRemotePresence();
        gServoLink.store(&link_);
        gLateralAutopilotFunctions.store(1);
    }
    void TearDown() override
    {
        gServoLink.store(nullptr);
        clearTheGpsLoss();
        gTrackHeadingDisplaySize.store(0);
        initPfdGeometry(*gBackBuffer.dc);
        gAngleAttackAoa.store(0);
        gAoaPitchOffset.store(-151);
        gAngleOfAttack.store(0.0f);
        FlightDisplayAnnunciatorGoldenTest::TearDown();
    }
    void loseTheGps()
    {
        fly({});
        gHeadingMode.store(1);
        loseTheGpsInFlight();
    }
    ServoLink link_;
};

TEST_F(FlightDisplayGpsLostGoldenTest, PagePfdWithTheGpsLostInCruise)
{
    loseTheGps();
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-gps-lost"));
}

TEST_F(FlightDisplayGpsLostGoldenTest, SplitPageWithTheGpsLostInCruise)
{
    loseTheGps();
    EXPECT_TRUE(golden::matches(draw(PageId::PfdEngine), "pfd/page-pfd-engine-gps-lost"));
}

TEST_F(FlightDisplayGpsLostGoldenTest, SplitPageWithTheLargeHeadingReadoutAndTheAoaGaugeLow)
{
    loseTheGps();
    gTrackHeadingDisplaySize.store(1);  // Large
    initPfdGeometry(*gBackBuffer.dc);
    gAngleAttackAoa.store(1);
    gAoaPitchOffset.store(0);
    gOptimalAoaMultiplier.store(140);
    gAngleOfAttack.store(4.0f);  // level -2: two yellow chevrons
    EXPECT_TRUE(golden::matches(draw(PageId::PfdEngine), "pfd/page-pfd-engine-large-heading-aoa-low"));
}

// A fixture nav.db with one airport 1.5 nm ahead (runway 36/18) and a second runway off to the
// right; the synthetic approach advises runway 36 and draws its HITS frames.
class FlightDisplayRunwayGoldenTest : public FlightDisplayGoldenTest {
protected:
    void SetUp() override
    {
        FlightDisplayGoldenTest::SetUp();
        fdgRoot_ = std::filesystem::temp_directory_path() / (std::string("rz-fdg-").append(std::to_string(::getpid())));
        std::filesystem::remove_all(fdgRoot_);
        std::filesystem::create_directories(fdgRoot_ / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = fdgRoot_.string();
        host::setOptions(o);
    }
    void TearDown() override
    {
        gSapState.store(0);
        resetRunwayAdvisory();
        releasePfdRunwayAirports();
        releaseApproachAirport();
        gNavDatabase.store(nullptr);
        fdgDb_.reset();
        gArtificialRunways.store(0);
        {
            std::lock_guard lock(gRequestedRunway.mutex);
            gRequestedRunway.active = 0;
        }
        for (auto* word : {&gHitsGlideslopeTick, &gHitsLocalizerTick, &gGpsArrivalTick, &gAdvisoryStatusTick,
                           &gTuneLocTick})
            word->store(0);
        setOwnPosition(0.0f, 0.0f);
        std::filesystem::remove_all(fdgRoot_);
        FlightDisplayGoldenTest::TearDown();
    }
    static std::vector<std::uint8_t> fdgAirport(const char* ident, float lat, float lon, float dLat, float dLon)
    {
        auto* airport = new AirportRecord("", "FIELD", ident, nullptr, nullptr, lat, lon, 600.0f, 1000, 0, 0, 2);
        auto end = [](const char* name, float course, float eLat, float eLon) {
            return std::make_unique<RunwayEnd>(name, kEndHasPosition | kEndHasElevation, course, eLat, eLon, 600.0f, 0.0f,
                                               0.0f, 0, 0.0f, nullptr, 0, 0);
        };
        airport->addRunway(std::make_unique<Runway>("R", "ASP", 5000, 150, 1, end("36", 0.0f, lat, lon),
                                                    end("18", 180.0f, lat + dLat, lon + dLon)));
        return mapTestAirportBody(airport);
    }
    void openFixtureNavDb()
    {
        NavDbWriter w;
        w.header.version = 2;
        w.addPointDegrees(0, 47.05, -122.0, fdgAirport("KDST", 47.05f, -122.0f, 0.0135f, 0.0f));
        w.addPointDegrees(0, 47.048, -121.992, fdgAirport("KOFF", 47.048f, -121.992f, 0.010f, 0.004f));
        std::string bytes, why;
        ASSERT_TRUE(w.build(bytes, &why)) << why;
        std::ofstream(fdgRoot_ / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary) << bytes;
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        fdgDb_ = std::make_unique<NavDatabase>();
        ASSERT_TRUE(fdgDb_->open(f));
        gNavDatabase.store(fdgDb_.get());
    }

    std::filesystem::path fdgRoot_;
    std::unique_ptr<NavDatabase> fdgDb_;
};

TEST_F(FlightDisplayRunwayGoldenTest, PagePfdWithRunwaysAndHitsFrames)
{
    openFixtureNavDb();
    setOwnPosition(47.025f, -122.004f);  // left of the centre line
    fly({.pitchDeg = -1.0f, .knots = 90.0f, .altitude = 1100, .verticalSpeed = -450, .headingDeg = 0.0f,
         .trackDeg = 0.0f});
    gArtificialRunways.store(1);
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign("KDST");
        gGpsDestination.destinationLatPresent = gGpsDestination.destinationLonPresent = 1;
        gGpsDestination.destinationLat = 47.05f;
        gGpsDestination.destinationLon = -122.0f;
        gGpsDestination.tick = 7;
    }
    {
        std::lock_guard lock(gRequestedRunway.mutex);  // runway 36, as a saved state asks for it
        gRequestedRunway.active = 1;
        std::snprintf(gRequestedRunway.name, sizeof gRequestedRunway.name, "36");
        gRequestedRunway.first = 47.05f;
        gRequestedRunway.second = -122.0f;
    }
    gSapState.store(1);
    const host::FrameView picture = draw(PageId::Pfd);
    ASSERT_NE(gAdvisedRunwayEnd.load(), nullptr);
    EXPECT_TRUE(golden::matches(picture, "pfd/page-pfd-runways-hits"));
}

// Page Pfd on a NAV1 ILS with the needles: a localizer one dot right and the glideslope half a
// dot low.
class FlightDisplayIlsGoldenTest : public FlightDisplayGoldenTest {
protected:
    void TearDown() override
    {
        gIlsType.store(0);
        gNavSource.store(kNavGps1);
        gCdi.source.store(0);
        gCdi.kind.store(0);
        gCdi.found.store(false);
        gCdi.isLocalizer.store(false);
        gCdi.showOnPfdScales.store(false);
        gCdi.lateralValid.store(false);
        gCdi.verticalValid.store(false);
        gCdi.lateralDeviation.store(0);
        gCdi.verticalDeviation.store(0);
        gCdi.frequency.store(0);
        gCdiShownLateral = 0;
        gCdiShownVertical = 0;
        FlightDisplayGoldenTest::TearDown();
    }
};

TEST_F(FlightDisplayIlsGoldenTest, PagePfdWithTheIlsNeedles)
{
    fly({.pitchDeg = -2.5f, .knots = 90.0f, .altitude = 2100, .verticalSpeed = -500, .headingDeg = 272.0f,
         .trackDeg = 270.0f});
    gIlsType.store(1);  // "Needles"
    gNavSource.store(kNavNav1);
    gCdi.source.store(kNavNav1);
    gCdi.kind.store(kNavKindLocalizer);
    gCdi.found.store(true);
    gCdi.isLocalizer.store(true);
    gCdi.showOnPfdScales.store(true);
    gCdi.lateralValid.store(true);
    gCdi.verticalValid.store(true);
    gCdi.lateralDeviation.store(100);
    gCdi.verticalDeviation.store(-50);
    gCdi.frequency.store(110300);
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-ils-needles"));
}

}  // namespace flight_display_golden_test
