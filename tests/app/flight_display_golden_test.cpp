// Reviewed pictures of whole flight-display pages drawn through the frame's page dispatch, so the
// attitude indicator, the three tapes, the wind vector, the speed and data boxes and their draw
// order are checked together: page Pfd in level cruise with both data boxes, page Pfd in a
// climbing turn (speed bugs, selected and decision altitude, preset, trend vector, the "Heading
// select" box), page Pfd with the AHRS not current, and the split page PfdEngine in cruise.
#include "app/back_buffer.h"
#include "app/frame_flags.h"
#include "app/frame_flight_logic.h"
#include "app/gdi_resources.h"
#include "app/menus/menu_engine.h"
#include "app/page_dispatch.h"
#include "app/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/autopilot_state.h"
#include "pfd/heading_select_tick.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_state_values.h"
#include "pfd/data_fields.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/pfd_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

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
    EXPECT_TRUE(golden::matches(draw(PageId::Pfd), "pfd/page-pfd-annunciators-strips"));
}

}  // namespace flight_display_golden_test
