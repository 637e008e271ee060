// The navigation source's timers and approach supervision: stability and capture, the capture
// actions with the menu choices they refresh, the intercept angle around north, approach
// cancellation (localizer lost, GPS guidance lost, source changed, HDG after capture), the
// roll-steering freshness rule, the localizer reference heading, the synthetic-approach bias
// filters and the source operations.

#include "nav_source_fixture.h"

#include "base/geo/geodesy.h"
#include "pfd/pfd_menu_actions.h"
#include "plan/desired_track.h"

#include <cmath>
#include <string>

namespace {

using namespace navtest;

// The keys whose choices the logic refreshes, holding a choice no getter gives (7), so that a
// refresh shows.
struct ChoiceKeys {
    MenuItem items[4] = {
        {kMenuDeferredChoice, L"NAV MODE", &getNavSourceChoice},
        {kMenuDeferredChoice, L"LAT A/P", &getLateralChoice},
        {kMenuDeferredChoice, L"VERT A/P", &getVerticalChoice},
        {kMenuEnd},
    };
    ChoiceKeys() = default;
    ChoiceKeys(const ChoiceKeys&) = delete;
    ChoiceKeys& operator=(const ChoiceKeys&) = delete;
    ~ChoiceKeys() { resetMenuEngine(); }
    void install()
    {
        setMenu(items, nullptr);
        mark();
    }
    void mark()
    {
        for (int i = 0; i < 3; ++i) items[i].cachedChoice = 7;
    }
    bool navMode() const { return items[0].cachedChoice != 7; }
    bool lateral() const { return items[1].cachedChoice != 7; }
    bool vertical() const { return items[2].cachedChoice != 7; }
};

class NavSourceTest : public NavSourceFixture {
protected:
    void SetUp() override
    {
        NavSourceFixture::SetUp();
        gArincVorIlsInputs = 1;
    }

    // The ARINC localizer (NAV1 by the setting) with a deviation, received now.
    void localizer(int deviation, float khz = 110300.0f)
    {
        const host::Tick now = host::tick();
        arincFrequency(khz, now);
        arincLocalizerValue(static_cast<float>(deviation), now);
        arincGlideslopeValue(10.0f, now);
    }
    // Frames every 100 ms for ms, refreshing the localizer.
    void fly(std::uint32_t ms, int deviation)
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            localizer(deviation);
            frame(100);
        }
    }
    // The ARINC GPS1 deviation, received now.
    void gps(float crossTrack, float verticalFeet = 0.0f)
    {
        arincGps(crossTrack, 1.0f, verticalFeet, 150.0f);
    }
    void flyGps(std::uint32_t ms, float crossTrack)
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            gps(crossTrack);
            frame(100);
        }
    }
    // A NAV1 ILS approach captured with the pilot's heading bug on the course.
    void captureIlsOnNav1()
    {
        gNavSource = kNavNav1;
        gLateralApMode = 1;
        fly(2000, 0);
        gApproachMode = kApproachIls;
        gApproachExecuted = 1;
        fly(3100, 0);
        ASSERT_TRUE(gApproachCaptured.load());
    }
};

TEST_F(NavSourceTest, LocalizerOrGpsDeviationByTheShowGpsSetting)
{
    gArincGpsInput = 1;
    gps(0.5f);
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

TEST_F(NavSourceTest, StableAfter2000MsAndThroughShortGaps)
{
    localizer(0);
    frame();
    fly(1900, 0);  // 1900 ms valid
    localizer(0);
    frame(99);
    EXPECT_FALSE(gNavSourceRecords[0].stable) << "1999 ms";
    EXPECT_FALSE(gCdi.showOnPfdScales.load()) << "a localizer shows on the scales once stable";
    localizer(0);
    frame(1);
    EXPECT_TRUE(gNavSourceRecords[0].stable) << "2000 ms";
    EXPECT_TRUE(gLocalizerStable.load());
    EXPECT_EQ(gStableLocalizerSource.load(), kNavNav1);
    EXPECT_TRUE(gCdi.showOnPfdScales.load());

    // Out for 1500 ms (the data goes stale after 2000 ms, so stop refreshing from 500 ms before).
    gArincData.navFrequencyValid = 0;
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
    EXPECT_EQ(gAutopilotModeB.load(), 0);
    EXPECT_EQ(gNavSource.load(), kNavNav1);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav1);
    EXPECT_TRUE(gLocInterceptActive.load());
    EXPECT_FLOAT_EQ(gLocInterceptAngle.load(), 0.34906587f) << "heading bug on the course";

    // The pilot goes back to HDG: the next frame cancels with reason 0.
    gLateralApMode = 1;
    localizer(199);
    frame(100);
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(gApproachCancelReason.load(), 0);
    EXPECT_EQ(gApproachCancelTick.load(), host::tick());
    // The first frame in Off clears the capture.
    fly(100, 0);
    EXPECT_FALSE(gApproachCaptured.load());
}

TEST_F(NavSourceTest, CaptureIsLostAtTheFirstInvalidFrameAndTimedAgain)
{
    gNavSource = kNavNav1;
    fly(2000, 0);
    gApproachMode = kApproachLoc;
    gApproachExecuted = 1;
    fly(3100, 0);
    ASSERT_TRUE(gNavSourceRecords[0].captured);
    // One frame without the frequency: still stable, capture gone.
    gArincData.navFrequencyValid = 0;
    frame(100);
    EXPECT_TRUE(gNavSourceRecords[0].stable);
    EXPECT_FALSE(gNavSourceRecords[0].captured);
    EXPECT_EQ(gNavSourceRecords[0].captureSince, 0u);
    // Back: the capture time starts again.
    fly(2900, 0);
    EXPECT_FALSE(gNavSourceRecords[0].captured);
    fly(200, 0);
    EXPECT_TRUE(gNavSourceRecords[0].captured);
}

TEST_F(NavSourceTest, CaptureActionsRefreshTheLateralAndNavModeChoices)
{
    ChoiceKeys keys;
    keys.install();
    gNavSource = kNavNav1;
    gLateralApMode = 1;
    fly(2000, 0);
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    fly(3000, 0);
    ASSERT_FALSE(gApproachCaptured.load());
    keys.mark();
    fly(100, 0);
    ASSERT_TRUE(gApproachCaptured.load());
    EXPECT_TRUE(keys.lateral());
    EXPECT_TRUE(keys.navMode());
    EXPECT_FALSE(keys.vertical());
    EXPECT_EQ(gLateralModeTick.load(), host::tick());
    EXPECT_EQ(gNavSourceAutoTick.load(), host::tick());
}

TEST_F(NavSourceTest, CaptureMakesTheLocalizersReceiverTheSource)
{
    // GPS1 is the source; the ILS is on NAV2. A captured localizer is shown even with GPS chosen,
    // and the capture switches to its receiver.
    gArincVorIlsInputs = 2;
    gShowGpsCdiLocGs = 1;
    gNavSourceCourses[kCourseSlotNav2] = 1.25f;
    fly(2000, 0);
    EXPECT_FALSE(gCdi.found.load()) << "a NAV2 localizer is not shown for GPS1";
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    fly(3100, 0);
    ASSERT_TRUE(gApproachCaptured.load());
    EXPECT_EQ(gNavSource.load(), kNavNav2);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 1.25f);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
    EXPECT_FALSE(gLocInterceptActive.load()) << "no intercept angle outside HDG";
    // The next frames keep the approach.
    fly(500, 0);
    EXPECT_EQ(gApproachMode.load(), kApproachIls);
}

TEST_F(NavSourceTest, InterceptAngleFoldedAroundNorthAndLimited)
{
    const struct {
        float bug, course, expected;
    } cases[] = {
        {350.0f, 10.0f, 20.0f}, {10.0f, 350.0f, 20.0f}, {45.0f, 10.0f, 35.0f}, {100.0f, 350.0f, 90.0f},
        {5.0f, 5.0f, 20.0f},    {200.0f, 10.0f, 90.0f},
    };
    for (const auto& c : cases) {
        TearDown();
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
    }
}

TEST_F(NavSourceTest, InterceptAngleFromTheTrackWithAPosition)
{
    // Magnetic track = true track + variation (positive west): 80 + 10 = 90 against a course of
    // 45: 45 degrees, whatever the bug says.
    gPositionValid = 1;
    gTrack = 80.0f * kDeg;
    gMagneticVariation = 10.0f * kDeg;
    gHeadingBug = 45.0f * kDeg;
    gNavSourceCourses[kCourseSlotNav1] = 45.0f * kDeg;
    captureIlsOnNav1();
    EXPECT_NEAR(gLocInterceptAngle.load() / kDeg, 45.0f, 1e-3);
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

TEST_F(NavSourceTest, UnarmedApproachNeverCaptures)
{
    gNavSource = kNavNav1;
    fly(2000, 0);
    gApproachMode = kApproachIls;
    gApproachExecuted = 0;
    fly(5000, 0);
    EXPECT_FALSE(gNavSourceRecords[0].captured);
    EXPECT_FALSE(gApproachCaptured.load());
    EXPECT_EQ(gApproachMode.load(), kApproachIls);
}

TEST_F(NavSourceTest, LocalizerLossCancelsWithReason0)
{
    gNavSource = kNavNav1;
    fly(2000, 0);
    gApproachMode = kApproachLoc;
    gApproachExecuted = 1;
    fly(1000, 0);
    // The localizer stops: stable for 2000 ms of invalidity, then the approach goes.
    gArincData.navFrequencyValid = 0;
    gApproachCancelReason = 1;
    frame(100);
    const host::Tick lost = host::tick();
    for (int i = 0; i < 19; ++i) frame(100);
    EXPECT_EQ(host::ageMs(host::tick(), lost), 1900u);
    EXPECT_EQ(gApproachMode.load(), kApproachLoc) << "1900 ms";
    frame(100);
    EXPECT_FALSE(gLocalizerStable.load());
    EXPECT_EQ(gApproachMode.load(), kApproachOff) << "2000 ms";
    EXPECT_EQ(gApproachExecuted.load(), 0);
    EXPECT_EQ(gApproachCancelReason.load(), 0);
    EXPECT_EQ(gApproachCancelTick.load(), host::tick());
}

TEST_F(NavSourceTest, RadioApproachWithoutAStableLocalizerIsCancelledAtOnce)
{
    for (int mode : {kApproachLoc, kApproachIls, kApproachLocReverse}) {
        gApproachMode = mode;
        gApproachExecuted = 1;
        gApproachCancelReason = 1;
        frame(100);
        EXPECT_EQ(gApproachMode.load(), kApproachOff) << mode;
        EXPECT_EQ(gApproachCancelReason.load(), 0) << mode;
    }
}

TEST_F(NavSourceTest, GpsvCancelledWhenGpsLeavesTheScales)
{
    gArincGpsInput = 1;
    gArincVorIlsInputs = 0;
    gShowGpsCdiLocGs = 1;
    struct Loss {
        const char* name;
        void (*lose)();
    } const losses[] = {
        {"the GPS deviation stops", [] { clearArincGps(); }},
        {"Show GPS CDI on Loc/GS turned off", [] { gShowGpsCdiLocGs = 0; }},
    };
    for (const Loss& loss : losses) {
        gShowGpsCdiLocGs = 1;
        gApproachMode = kApproachGpsv;
        gApproachExecuted = 1;
        flyGps(500, 0.1f);
        ASSERT_EQ(gApproachMode.load(), kApproachGpsv) << loss.name;
        gApproachCancelReason = 0;
        loss.lose();
        frame(100);
        EXPECT_EQ(gApproachMode.load(), kApproachOff) << loss.name;
        EXPECT_EQ(gApproachCancelReason.load(), 1) << loss.name;
        EXPECT_EQ(gApproachCancelTick.load(), host::tick()) << loss.name;
    }
}

TEST_F(NavSourceTest, GpsvCaptureChoosesGnavOnlyWithFreshRollSteering)
{
    gArincGpsInput = 1;
    gArincVorIlsInputs = 0;
    gShowGpsCdiLocGs = 1;
    for (const bool steering : {false, true}) {
        ChoiceKeys keys;
        keys.install();
        gApproachMode = kApproachGpsv;
        gApproachExecuted = 1;
        gApproachCaptured = 0;
        gLateralApMode = 1;
        gHeadingBugState = 2;
        for (NavSourceRecord& r : gNavSourceRecords) r = NavSourceRecord{};
        flyGps(5000, 0.1f);
        ASSERT_FALSE(gApproachCaptured.load());
        keys.mark();
        gRelayedRollSteering[0].tick = steering ? host::tick() : 0;
        flyGps(200, 0.1f);
        ASSERT_TRUE(gApproachCaptured.load()) << steering;
        EXPECT_EQ(gAutopilotModeB.load(), steering ? 1 : 0) << "GNAV with a fresh command, else ENAV";
        EXPECT_EQ(gLateralApMode.load(), 0);
        EXPECT_EQ(gHeadingBugState.load(), 0);
        EXPECT_FALSE(gLocInterceptActive.load());
        EXPECT_EQ(gNavSource.load(), kNavGps1) << "GPSV keeps the source";
        EXPECT_TRUE(keys.lateral());
        EXPECT_FALSE(keys.navMode()) << "no source change, no NAV MODE refresh";
        EXPECT_EQ(gApproachMode.load(), kApproachGpsv);
    }
}

TEST_F(NavSourceTest, ChangingTheSourceAfterACaptureCancels)
{
    captureIlsOnNav1();
    fly(200, 0);
    ASSERT_EQ(gApproachMode.load(), kApproachIls);
    // The pilot picks GPS1: the captured localizer is still shown, but the source is not its own.
    EXPECT_EQ(selectNavSourceGps1(), 0);
    fly(100, 0);
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(gApproachCancelReason.load(), 0);
}

TEST_F(NavSourceTest, HeadingModeAfterAGpsvCaptureKeepsTheApproach)
{
    gArincGpsInput = 1;
    gArincVorIlsInputs = 0;
    gShowGpsCdiLocGs = 1;
    gApproachMode = kApproachGpsv;
    gApproachExecuted = 1;
    flyGps(5200, 0.0f);
    ASSERT_TRUE(gApproachCaptured.load());
    gLateralApMode = 1;
    flyGps(300, 0.0f);
    EXPECT_EQ(gApproachMode.load(), kApproachGpsv);
}

TEST_F(NavSourceTest, ApproachReceiverBeforeACaptureIsTheStableLocalizers)
{
    // Never a localizer: NAV1 (not GPS1, the word's start value).
    frame(100);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav1);
    // A NAV2 localizer becomes stable: NAV2, with and without an approach armed on it.
    gArincVorIlsInputs = 2;
    fly(1900, 0);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav1) << "not stable yet";
    fly(200, 0);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    fly(1000, 0);
    ASSERT_FALSE(gApproachCaptured.load());
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
    EXPECT_EQ(gNavSource.load(), kNavGps1) << "the source waits for the capture";
    fly(2200, 0);
    ASSERT_TRUE(gApproachCaptured.load());
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
}

TEST_F(NavSourceTest, ApproachReceiverKeptWhileCapturedThenFollowsTheLocalizerAgain)
{
    // A GPSV approach captures GPS1; a NAV2 localizer seen earlier stays the stable one's source.
    gStableLocalizerSource = kNavNav2;
    gArincGpsInput = 1;
    gArincVorIlsInputs = 0;
    gShowGpsCdiLocGs = 1;
    gApproachMode = kApproachGpsv;
    gApproachExecuted = 1;
    flyGps(1000, 0.0f);
    ASSERT_FALSE(gApproachCaptured.load());
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
    flyGps(4200, 0.0f);
    ASSERT_TRUE(gApproachCaptured.load());
    EXPECT_EQ(gApproachNavSource.load(), kNavGps1) << "the captured record's source";
    flyGps(1000, 0.0f);
    EXPECT_EQ(gApproachNavSource.load(), kNavGps1);
    // The approach ends: from the next frame on, the stable localizer's receiver again.
    gApproachMode = kApproachOff;
    flyGps(100, 0.0f);
    EXPECT_FALSE(gApproachCaptured.load());
    EXPECT_EQ(gApproachNavSource.load(), kNavNav2);
}

// The roll-steering freshness rule, through cancelGpsSteeringIfStale.
struct SteeringCase {
    const char* name;
    int navSource;
    int arincGps, arincVor;
    int arincAgeMs;  // -1 never received
    int channel, navReceiver, channelAgeMs;  // channel -1 none
    bool fresh;
};

class RollSteering : public NavSourceFixture, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(RollSteering, EndsGnavOnlyWithoutAFreshCommand)
{
    const SteeringCase& c = GetParam();
    gArincGpsInput = c.arincGps;
    gArincVorIlsInputs = c.arincVor;
    const host::Tick now = host::tick();
    if (c.arincAgeMs >= 0) gArincData.rollSteeringTick = now - static_cast<host::Tick>(c.arincAgeMs);
    if (c.channel >= 0) {
        gRelayedRollSteering[c.channel].navReceiver = c.navReceiver;
        gRelayedRollSteering[c.channel].tick = now - static_cast<host::Tick>(c.channelAgeMs);
    }
    // A stale NAV1 channel ahead of the others: NAV1 uses the first channel that names it.
    if (c.channel == 3) {
        gRelayedRollSteering[2].navReceiver = c.navReceiver;
        gRelayedRollSteering[2].tick = now - 5000;
    }
    gNavSource = c.navSource;
    EXPECT_EQ(isRollSteeringFresh(c.navSource), c.fresh);

    ChoiceKeys keys;
    keys.install();
    gAutopilotModeB = 1;
    cancelGpsSteeringIfStale();
    EXPECT_EQ(gAutopilotModeB.load(), c.fresh ? 1 : 0);
    EXPECT_EQ(keys.lateral(), !c.fresh) << "LAT A/P refreshed when GNAV ends";
}

INSTANTIATE_TEST_SUITE_P(
    Rule, RollSteering,
    ::testing::Values(SteeringCase{"arincGps1", kNavGps1, 1, 0, 100, -1, 0, 0, true},
                      SteeringCase{"arincGps2", kNavGps2, 2, 0, 100, -1, 0, 0, true},
                      SteeringCase{"arincGpsInputNamesTheOtherGps", kNavGps2, 1, 0, 100, -1, 0, 0, false},
                      SteeringCase{"arincNav1WithTheGpsInputOn", kNavNav1, 2, 1, 100, -1, 0, 0, true},
                      SteeringCase{"arincNavNeedsTheGpsInputOn", kNavNav1, 0, 1, 100, -1, 0, 0, false},
                      SteeringCase{"arincStaleAt2000", kNavGps1, 1, 0, 2000, -1, 0, 0, false},
                      SteeringCase{"arincFreshAt1999", kNavGps1, 1, 0, 1999, -1, 0, 0, true},
                      SteeringCase{"neverReceived", kNavGps1, 1, 0, -1, -1, 0, 0, false},
                      SteeringCase{"relayedChannel0IsGps1", kNavGps1, 0, 0, -1, 0, -1, 100, true},
                      SteeringCase{"relayedChannel1IsGps2", kNavGps2, 0, 0, -1, 1, -1, 100, true},
                      SteeringCase{"relayedChannel0IsNotGps2", kNavGps2, 0, 0, -1, 0, -1, 100, false},
                      SteeringCase{"relayedNav2ByItsReceiverWord", kNavNav2, 0, 0, -1, 2, 1, 100, true},
                      SteeringCase{"relayedNav2WordIsNotNav1", kNavNav1, 0, 0, -1, 2, 1, 100, false},
                      SteeringCase{"relayedNav1FirstChannelOnly", kNavNav1, 0, 0, -1, 3, 0, 100, false},
                      SteeringCase{"relayedStale", kNavGps1, 0, 0, -1, 0, -1, 2000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The localizer reference heading.
TEST_F(NavSourceTest, ReferenceHeadingFollowsTheHeadingWhileTheLocalizerIsStable)
{
    gNavSource = kNavNav1;
    gMagneticHeadingValid = 1;
    gTrueHeading = 1.0f;
    fly(2000, 0);  // 1900 ms after the first frame
    EXPECT_FALSE(gLocReferenceHeadingSet.load()) << "no stable localizer yet";
    fly(100, 0);
    ASSERT_TRUE(gLocReferenceHeadingSet.load());
    EXPECT_FLOAT_EQ(gLocReferenceHeading.load(), 1.0f);

    // NAV steering with a valid deviation keeps following.
    gTrueHeading = 1.1f;
    fly(100, 0);
    EXPECT_FLOAT_EQ(gLocReferenceHeading.load(), 1.1f);

    // Neither HDG nor a valid deviation, and a reference already set: it stays.
    gTrueHeading = 1.2f;
    localizer(0);
    gArincData.locValid = 0;
    frame(100);
    EXPECT_FALSE(gCdi.lateralValid.load());
    EXPECT_FLOAT_EQ(gLocReferenceHeading.load(), 1.1f);
    // HDG: it follows again.
    gLateralApMode = 1;
    localizer(0);
    gArincData.locValid = 0;
    frame(100);
    EXPECT_FLOAT_EQ(gLocReferenceHeading.load(), 1.2f);

    // Without a valid magnetic heading it holds.
    gMagneticHeadingValid = 0;
    gTrueHeading = 1.3f;
    fly(100, 0);
    EXPECT_FLOAT_EQ(gLocReferenceHeading.load(), 1.2f);
    EXPECT_TRUE(gLocReferenceHeadingSet.load());

    // The localizer gone for 2000 ms after the first frame without it: no reference.
    gArincData.navFrequencyValid = 0;
    for (int i = 0; i <= 20; ++i) frame(100);
    EXPECT_FALSE(gLocalizerStable.load());
    EXPECT_FALSE(gLocReferenceHeadingSet.load());
}

// The synthetic-approach bias filters. The runway's reference point and threshold are at 0N 0E,
// the final approach course is 360 true, and the aircraft is on the extended centreline 3 nm south.
class SapBias : public NavSourceTest {
protected:
    void SetUp() override
    {
        NavSourceTest::SetUp();
        AdvisedRunwayApproach& rw = gAdvisedRunwayApproach;
        rw.finalApproachValid = true;
        rw.finalApproachCourse = 0.0f;
        rw.glidePathKnown = true;
        rw.glidePathUsable = true;
        rw.glidePathAngle = 3.0f;
        rw.thresholdElevation = 100.0f;
        setOwnPosition(-0.05f, 0.0f);
        gSapState = 1;
        gNavSource = kNavNav1;
        fly(2000, 0);
        gApproachMode = kApproachIls;  // chosen, not armed
    }
    void TearDown() override
    {
        setOwnPosition(0.0f, 0.0f);
        gBaroAltitude = 0;
        NavSourceTest::TearDown();
    }
    // The ARINC localizer and glideslope, received now.
    void deviations(int lateral, int vertical)
    {
        localizer(lateral);
        arincGlideslopeValue(static_cast<float>(vertical), host::tick());
    }
    // Feet above the threshold on the 3 degree path at the aircraft's distance.
    static std::int32_t onThePath()
    {
        const double feet = computeGreatCircleFromOwnship(0.0f, 0.0f, nullptr) * 6076.1152;
        return static_cast<std::int32_t>(std::lround(100.0 + feet * std::tan(3.0 * 0.017453292519943295)));
    }
};

TEST_F(SapBias, LateralFilterTakesTheLocalizerAgainstTheGeometry)
{
    gBaroAltitude = onThePath();
    // On the centreline the geometry gives 0: 40 units (0.5 degree) is the error.
    deviations(40, 0);
    frame(100);
    EXPECT_NEAR(gSapLateralBias.load(), 0.02 * -0.5, 1e-5);
    deviations(40, 0);
    frame(100);
    EXPECT_NEAR(gSapLateralBias.load(), 0.98 * -0.01 + 0.02 * -0.5, 1e-5);
    // An error beyond 1.5 degrees (130 units, 1.625) is not taken; the filter holds.
    const float held = gSapLateralBias.load();
    deviations(130, 0);
    frame(100);
    EXPECT_FLOAT_EQ(gSapLateralBias.load(), held);
    // A full-scale deviation is not taken either.
    deviations(-200, 0);
    frame(100);
    EXPECT_FLOAT_EQ(gSapLateralBias.load(), held);
    // No runway choice may be pending: both biases go to 0.
    gRunwayChoiceState = 1;
    deviations(40, 0);
    frame(100);
    EXPECT_EQ(gSapLateralBias.load(), 0.0f);
    EXPECT_EQ(gSapVerticalBias.load(), 0.0f);
}

TEST_F(SapBias, VerticalFilterTakesTheGlideslopeAgainstThePath)
{
    gBaroAltitude = onThePath();
    // On the path: 100 units (0.35 degree) of glideslope deviation is the error.
    deviations(0, 100);
    frame(100);
    EXPECT_NEAR(gSapVerticalBias.load(), 0.02 * -0.35, 1e-4);
    // 150 units (0.525 degree) is beyond 0.5: held.
    const float held = gSapVerticalBias.load();
    deviations(0, 150);
    frame(100);
    EXPECT_FLOAT_EQ(gSapVerticalBias.load(), held);
    // A runway without a usable glide path: the vertical bias goes to 0, the lateral one still runs.
    gAdvisedRunwayApproach.glidePathUsable = false;
    deviations(40, 100);
    frame(100);
    EXPECT_EQ(gSapVerticalBias.load(), 0.0f);
    EXPECT_NE(gSapLateralBias.load(), 0.0f);
}

TEST_F(NavSourceTest, SourceOperationsAndTheCourseSlots)
{
    gNavSourceCourses[kCourseSlotNav2] = 1.0f;
    gNavSourceCourses[kCourseSlotGps1] = 2.0f;
    gNavSourceCourses[kCourseSlotGps2] = 3.0f;
    gSelectedCourse = 0.5f;
    gApproachMode = kApproachLoc;
    EXPECT_EQ(selectNavSourceNav2(), 0);
    EXPECT_EQ(gNavSource.load(), kNavNav2);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 1.0f) << "a NAV choice takes its course whatever the approach";
    EXPECT_EQ(selectNavSourceGps1(), 0);
    EXPECT_EQ(gNavSource.load(), kNavGps1);
    EXPECT_EQ(gPositionSource.load(), 0);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 1.0f) << "a GPS choice during a LOC approach keeps the course";
    gApproachMode = kApproachGpsv;
    EXPECT_EQ(selectNavSourceGps2(), 0);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 3.0f) << "GPSV takes the GPS course";
    gApproachMode = kApproachOff;
    EXPECT_EQ(selectExternalNavigator1(), 0);
    EXPECT_EQ(gExternalNavSelection.load(), 1);
    EXPECT_EQ(gNavSource.load(), kNavGps1);
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), 2.0f);
    EXPECT_EQ(selectExternalNavigator2(), 0);
    EXPECT_EQ(gExternalNavSelection.load(), 2);
    EXPECT_EQ(gNavSource.load(), kNavGps2);
    EXPECT_EQ(gPositionSource.load(), kNavGps2);

    // Without the user's action only the position source moves; without a position the desired
    // track becomes the magnetic heading (true heading + variation).
    gNavSource = kNavNav1;
    gPositionValid = 0;
    gTrueHeading = 1.0f;
    gMagneticVariation = 0.25f;
    gDesiredTrack = 0.0f;
    applyNavSourceGps1(false);
    EXPECT_EQ(gPositionSource.load(), kNavGps1);
    EXPECT_EQ(gNavSource.load(), kNavNav1);
    EXPECT_FLOAT_EQ(gDesiredTrack.load(), 1.25f);
    gDesiredTrack = 0.0f;
}

TEST_F(NavSourceTest, SourceChoicesEndStaleGpsSteering)
{
    ChoiceKeys keys;
    keys.install();
    for (int (*choose)() : {&selectNavSourceGps1, &selectNavSourceGps2, &selectNavSourceNav1, &selectNavSourceNav2}) {
        keys.mark();
        gAutopilotModeB = 1;
        EXPECT_EQ(choose(), 0);
        EXPECT_EQ(gAutopilotModeB.load(), 0);
        EXPECT_TRUE(keys.lateral());
    }
    // A fresh relayed command for GPS2 keeps GNAV on GPS2.
    gRelayedRollSteering[1].tick = host::tick();
    keys.mark();
    gAutopilotModeB = 1;
    selectNavSourceGps2();
    EXPECT_EQ(gAutopilotModeB.load(), 1);
    EXPECT_FALSE(keys.lateral());
}

TEST(NavSourceFold, FoldAngle)
{
    EXPECT_NEAR(foldAngle(340.0f * kDeg) / kDeg, -20.0f, 1e-3);
    EXPECT_NEAR(foldAngle(-340.0f * kDeg) / kDeg, 20.0f, 1e-3);
    EXPECT_NEAR(foldAngle(10.0f * kDeg) / kDeg, 10.0f, 1e-3);
}

}  // namespace
