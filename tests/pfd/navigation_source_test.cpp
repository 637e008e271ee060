// The navigation-source table: which record the CDI shows, the stability and capture timers, the
// approach capture and cancellation, the intercept angle around north, and the source operations.

#include "app/frame_flags.h"
#include "dulink/relayed_nav_data.h"
#include "io/received_nav_data.h"
#include "pfd/navigation_source.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/nav_source_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDeg = 0.017453292f;

void setValue(ReceivedNavValue& v, float value, host::Tick now)
{
    v.value = value;
    v.valid = true;
    v.tick = now;
}

class NavSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (NavSourceRecord& r : gNavSourceRecords) r = NavSourceRecord{};
        gNavSource = kNavGps1;
        gPositionSource = 0;
        gApproachMode = 0;
        gApproachExecuted = 0;
        gApproachCaptured = 0;
        gLateralApMode = 0;
        gAutopilotModeB = 0;
        gArincVorIlsInputs = 1;
        gArincGpsInput = 0;
        gShowGpsCdiLocGs = 0;
        gNavModeSource = 0;
        gPositionValid = 0;
        gRelayedVorIls[0].present = false;
        for (ReceivedNavValue* v : {&gArincGpsDeviation.crossTrack, &gArincGpsDeviation.lateralFullScale,
                                    &gArincGpsDeviation.verticalDeviation, &gArincGpsDeviation.verticalFullScale}) {
            v->valid = false;
            v->tick = 0;
        }
        gRelayedRollSteering[1].tick = 0;
        initGps();
    }
    void TearDown() override { shutdownGps(); }

    // The ARINC localizer on NAV1 with a deviation, received now.
    void localizer(int deviation, float khz = 110300.0f)
    {
        const host::Tick now = host::tick();
        setValue(gArincVorIls.frequency, khz, now);
        setValue(gArincVorIls.localizer, static_cast<float>(deviation), now);
        setValue(gArincVorIls.glideslope, 10.0f, now);
    }
    void frame(std::uint32_t advanceMs = 0)
    {
        if (advanceMs) clock.advance(advanceMs);
        updateNavigationAndSteering();
    }
    // Frames every 100 ms for ms, refreshing the localizer.
    void fly(std::uint32_t ms, int deviation)
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            localizer(deviation);
            frame(100);
        }
    }

    host::ManualClock clock{200000};
};

TEST_F(NavSourceTest, LocalizerOrGpsDeviationByTheShowGpsSetting)
{
    gArincGpsInput = 1;
    const host::Tick now = host::tick();
    setValue(gArincGpsDeviation.crossTrack, 0.5f, now);
    setValue(gArincGpsDeviation.lateralFullScale, 1.0f, now);
    localizer(40);
    frame();
    EXPECT_EQ(gCdi.kind.load(), kNavKindLocalizer);
    EXPECT_EQ(gCdi.lateralDeviation.load(), 40);
    EXPECT_EQ(gCdi.frequency.load(), 110300);

    gShowGpsCdiLocGs = 1;
    frame();
    EXPECT_EQ(gCdi.kind.load(), kNavKindGps);
    EXPECT_EQ(gCdi.lateralDeviation.load(), -100);  // 0.5 of full scale, left
    EXPECT_EQ(gCdi.frequency.load(), 0);
    EXPECT_TRUE(gCdi.showOnPfdScales.load());
}

TEST_F(NavSourceTest, GpsFullScaleZeroOrNegativeGivesNoDeviation)
{
    gArincGpsInput = 1;
    gShowGpsCdiLocGs = 1;
    gArincVorIlsInputs = 0;
    for (float scale : {0.0f, -1.0f}) {
        const host::Tick now = host::tick();
        setValue(gArincGpsDeviation.crossTrack, 0.5f, now);
        setValue(gArincGpsDeviation.lateralFullScale, scale, now);
        frame();
        EXPECT_FALSE(gNavSourceRecords[13].valid) << scale;
        EXPECT_FALSE(gCdi.lateralValid.load()) << scale;
    }
}

TEST_F(NavSourceTest, FirstSlotWinsAmongLocalizersOfOneSource)
{
    gNavSource = kNavNav1;
    localizer(30, 110300.0f);
    const host::Tick now = host::tick();
    gRelayedVorIls[0].present = true;
    setValue(gRelayedVorIls[0].frequency, 109500.0f, now);
    setValue(gRelayedVorIls[0].localizer, 70.0f, now);
    frame();
    EXPECT_TRUE(gNavSourceRecords[1].valid);
    EXPECT_EQ(gCdi.frequency.load(), 110300);
    EXPECT_EQ(gCdi.lateralDeviation.load(), 30);
}

TEST_F(NavSourceTest, StableAfter2000MsAndThroughShortGaps)
{
    localizer(0);
    frame();
    fly(1900, 0);  // 1900 ms valid
    localizer(0);
    frame(99);
    EXPECT_FALSE(gNavSourceRecords[0].stable) << "1999 ms";
    localizer(0);
    frame(1);
    EXPECT_TRUE(gNavSourceRecords[0].stable) << "2000 ms";
    EXPECT_TRUE(gLocalizerStable.load());

    // Out for 1500 ms (the data goes stale after 2000 ms, so stop refreshing from 500 ms before).
    gArincVorIls.frequency.valid = false;
    for (int i = 0; i < 15; ++i) frame(100);
    EXPECT_TRUE(gNavSourceRecords[0].stable);
    localizer(0);
    frame(100);
    EXPECT_TRUE(gNavSourceRecords[0].stable) << "a stable record survives a 1500 ms gap";
}

TEST_F(NavSourceTest, CaptureWithin199ForMoreThan2999Ms)
{
    gNavSource = kNavNav1;
    gLateralApMode = 1;
    gNavSourceCourses[kCourseSlotNav1] = 90.0f * kDeg;
    gHeadingBug = 90.0f * kDeg;
    fly(2100, 200);  // stable, but 200 does not count
    EXPECT_TRUE(gNavSourceRecords[0].stable);
    // The approach is chosen once the localizer is stable.
    gApproachMode = kApproachLoc;
    gApproachExecuted = 1;
    fly(4000, 200);
    EXPECT_EQ(gNavSourceRecords[0].captureSince, 0u);
    EXPECT_FALSE(gApproachCaptured.load());

    fly(3000, 199);  // 2900 ms after the first frame within range
    EXPECT_FALSE(gNavSourceRecords[0].captured);
    fly(200, 199);
    EXPECT_TRUE(gApproachCaptured.load());
    EXPECT_EQ(gLateralApMode.load(), 0) << "ENAV after the capture";
    EXPECT_EQ(gNavSource.load(), kNavNav1);
    EXPECT_TRUE(gLocInterceptActive.load());
    EXPECT_FLOAT_EQ(gLocInterceptAngle.load(), 0.34906587f) << "heading bug on the course";

    // The pilot goes back to HDG: the next frame cancels with reason 0.
    gLateralApMode = 1;
    localizer(199);
    frame(100);
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(gApproachCancelReason.load(), 0);
    EXPECT_EQ(gApproachCancelTick.load(), host::tick());
}

TEST_F(NavSourceTest, InterceptAngleFoldedAroundNorth)
{
    const struct {
        float bug, course, expected;
    } cases[] = {
        {350.0f, 10.0f, 20.0f}, {10.0f, 350.0f, 20.0f}, {45.0f, 10.0f, 35.0f}, {100.0f, 350.0f, 90.0f},
        {5.0f, 5.0f, 20.0f},
    };
    for (const auto& c : cases) {
        SetUp();
        gNavSource = kNavNav1;
        gLateralApMode = 1;
        gHeadingBug = c.bug * kDeg;
        gNavSourceCourses[kCourseSlotNav1] = c.course * kDeg;
        fly(2000, 0);
        gApproachMode = kApproachIls;
        gApproachExecuted = 1;
        fly(3200, 0);
        ASSERT_TRUE(gApproachCaptured.load()) << c.bug << " " << c.course;
        EXPECT_NEAR(gLocInterceptAngle.load() / kDeg, c.expected, 1e-3) << c.bug << " " << c.course;
        TearDown();
    }
}

TEST_F(NavSourceTest, LocReverseNegatesOnlyTheCdi)
{
    gNavSource = kNavNav1;
    gApproachMode = kApproachLocReverse;
    localizer(50);
    frame();
    EXPECT_EQ(gNavSourceRecords[0].lateralDeviation, 50);
    EXPECT_EQ(gCdi.lateralDeviation.load(), -50);
}

TEST_F(NavSourceTest, ExternalSourceNeverCapturesAnotherReceiver)
{
    gNavModeSource = 1;
    gNavSource = kNavNav2;
    fly(2000, 0);
    gApproachMode = kApproachLoc;
    gApproachExecuted = 1;
    fly(4000, 0);
    EXPECT_TRUE(gNavSourceRecords[0].stable);
    EXPECT_FALSE(gNavSourceRecords[0].captured);
}

TEST_F(NavSourceTest, SourceOperationsAndTheCourseSlots)
{
    gNavSourceCourses[kCourseSlotNav2] = 1.0f;
    gNavSourceCourses[kCourseSlotGps1] = 2.0f;
    gSelectedCourse = 0.5f;
    gApproachMode = kApproachLoc;
    EXPECT_EQ(selectNavSourceNav2(), 0);
    EXPECT_EQ(gNavSource.load(), kNavNav2);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 1.0f);
    EXPECT_EQ(selectNavSourceGps1(), 0);
    EXPECT_EQ(gNavSource.load(), kNavGps1);
    EXPECT_EQ(gPositionSource.load(), 0);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 1.0f) << "a GPS choice during a LOC approach keeps the course";
    gApproachMode = kApproachOff;
    EXPECT_EQ(selectExternalNavigator2(), 0);
    EXPECT_EQ(gExternalNavSelection.load(), 2);
    EXPECT_EQ(gNavSource.load(), kNavGps2);
    EXPECT_EQ(gPositionSource.load(), kNavGps2);

    // GNAV ends when no roll-steering command is fresh for the source.
    gAutopilotModeB = 1;
    cancelGpsSteeringIfStale();
    EXPECT_EQ(gAutopilotModeB.load(), 0);
    gAutopilotModeB = 1;
    gRelayedRollSteering[1].tick = host::tick();
    cancelGpsSteeringIfStale();
    EXPECT_EQ(gAutopilotModeB.load(), 1);
}

TEST(NavSourceFold, FoldAngle)
{
    EXPECT_NEAR(foldAngle(340.0f * kDeg) / kDeg, -20.0f, 1e-3);
    EXPECT_NEAR(foldAngle(-340.0f * kDeg) / kDeg, 20.0f, 1e-3);
    EXPECT_NEAR(foldAngle(10.0f * kDeg) / kDeg, 10.0f, 1e-3);
}

}  // namespace
