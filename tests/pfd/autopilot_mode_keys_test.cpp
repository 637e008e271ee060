// The autopilot mode keys: HDG knob stepping and its fast steps, the hold keys, the approach
// choices and key (arming, missed approach), the LAT A/P and NAV MODE lists, VNAV's refusals, the
// vertical part dropped during a coupled glide path, DELAY LOAD and the main page by family. The
// safety rules of engaging, disengaging and mode changes each have a case.

#include "app/menus/menu_tables.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "dulink/relayed_nav_data.h"
#include "dulink/relayed_radio_data.h"
#include "io/arinc_labels.h"
#include "io/serial_ports.h"
#include "menus/main_page.h"
#include "menus/menu_engine.h"
#include "menus/page_settings.h"
#include "navdb/database_manager.h"
#include "pfd/approach_inputs.h"
#include "pfd/approach_runway.h"
#include "pfd/heading_select_tick.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_link.h"
#include "pfd/source_numbering.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/steering_outputs.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/plan_state_values.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Radians in one degree; the heading globals hold radians, so the cases multiply whole degrees by
// this (45 degrees gives about 0.785).
constexpr float kModeKeysDeg = 0.017453292f;

// Rounds the bug from radians to the nearest whole degree, then takes it modulo 360, so a bug just
// under 2 pi (for example 359.6 degrees) reads 0 rather than 360.
int bugDegrees() { return static_cast<int>(std::lround(gHeadingBug.load() / kModeKeysDeg)) % 360; }

// Puts every global the mode keys read or write into a known start: no servo link, HDG and GPS
// steering off, no approach, level at 3000 ft on heading 0 with no variation, GPS1 as the source,
// and no radio, ARINC or analog navigation inputs.
class ModeKeysTest : public ::testing::Test {
protected:
    // The tests move this clock by hand; host::tick() reads it, which is how the knob's step
    // timing and the roll-steering age are set.
    host::ManualClock clock_;

    void SetUp() override
    {
        // The lateral-mode cases rely on there being no servo link, so that a mode key only
        // changes the words.
        ASSERT_EQ(gServoLink.load(), nullptr);
        gHeadingMode = 0;
        gGpsSteering = 0;
        gHeadingBug = 0.0f;
        gHeadingBugState = 0;
        gApproachMode = kApproachOff;
        gApproachExecuted = 0;
        gApproachCaptured = 0;
        gGlidepathCoupled = 0;
        gSapGlidepathCoupled = 0;
        gLocalizerStable = 0;
        gSapState = 0;
        gCdi.showOnPfdScales = false;
        gCdi.kind = kNavKindLocalizer;
        gRequireExecuteApproach = 1;
        gVerticalRateSelection = 1;
        gVerticalModeBeforeVnav = 1;
        gAltitudeCaptureState = 1;  // no target entry opens
        // With every preset unset, the missed-approach altitude counts as unset unless a case
        // stores one.
        for (auto& p : gAltitudePresets) p = kAltitudePresetUnset;
        gHeadingHoldMode = 0;
        gVerticalHoldMode = 1;
        gHoldModeFlags = 2;
        gAutopilotStatusChanged = 0;
        gAutopilotEngageState = 0;
        gMissedApproachState = 0;
        gNavSource = kNavGps1;
        gMagneticVariation = 0.0f;
        gTrueHeading = 0.0f;
        // Present, selected and target altitude all start at 3000 ft, the value the
        // missed-approach cases compare the preset with.
        gBaroAltitude = 3000;
        gSelectedAltitude = 3000;
        gTargetAltitude = 3000;
        gVerticalTargets[kVerticalSpeedTarget] = 0;
        gArincGpsInput = 0;
        gArincVorIlsInputs = 0;
        gAnalogVorIlsInputs = 0;
        gAnalogExt2NavMode = 0;
        gAnalogVorIlsDevAssigned = 0;
        // Tick 0 and receiver -1 mean no roll steering has been heard locally or over the link, so
        // GNAV is not offered as a live choice unless a case sets a recent tick.
        gArincData.rollSteeringTick = 0;
        for (auto& c : gRelayedRollSteering) {
            c.tick = 0;
            c.navReceiver = -1;
        }
        gNavModeSource = 0;
        gVirtualGps2 = 0;
        gExternalNavSelection = 0;
        // No radio data paths: the NAV MODE list has only GPS until a case assigns paths.
        for (auto& p : gRadioDataPaths) p = -1;
        gVerticalAutopilotFunctions = 1;
        gLateralAutopilotFunctions = 1;
        clock_.advance(1000);  // a quick-detent count from another test ends
    }
};

// ---- HDG knob -----------------------------------------------------------------------------------

struct KnobStep {
    // The knob code passed to onHeadingKnob: 1 steps one way and 2 the other, as the cases use
    // them.
    int code;
    std::uint32_t gapMs;  // before the step
    int expected;          // bug in degrees after it
};

// A named run of steps from a starting bug in degrees; the steps share the fixture clock, so each
// gap counts from the step before.
struct KnobCase {
    const char* name;
    int start;
    std::vector<KnobStep> steps;
};

class HeadingKnobTest : public ModeKeysTest, public ::testing::WithParamInterface<KnobCase> {};

// Each step advances the clock by its gap, turns the knob, and checks the bug after that step.
TEST_P(HeadingKnobTest, StepsTheBug)
{
    const KnobCase& c = GetParam();
    // Converts the starting bug to the radians the global holds.
    gHeadingBug = static_cast<float>(c.start) * kModeKeysDeg;
    for (const KnobStep& s : c.steps) {
        // The gap must pass before the step, because the knob decides from the time since its last
        // step whether the step is quick.
        clock_.advance(s.gapMs);
        EXPECT_EQ(onHeadingKnob(s.code), 1);
        EXPECT_EQ(bugDegrees(), s.expected) << "after code " << s.code;
    }
}

// As these cases pin it: three quick steps 50 ms apart move 1 degree each (11, 12, 13), the fourth
// moves 5 (18), a further step 74 ms later still moves 5 (23), but at 75 ms it drops back to 1
// (19), and reversing the direction moves only 1.
INSTANTIATE_TEST_SUITE_P(
    ModeKeys, HeadingKnobTest,
    ::testing::Values(KnobCase{"WrapsUpAt359", 359, {{1, 200, 0}}}, KnobCase{"WrapsDownAt0", 0, {{2, 200, 359}}},
                      KnobCase{"FourthQuickDetentStepsFive", 10, {{1, 200, 11}, {1, 50, 12}, {1, 50, 13}, {1, 50, 18}, {1, 74, 23}}},
                      KnobCase{"PauseReturnsToOne", 10, {{1, 200, 11}, {1, 50, 12}, {1, 50, 13}, {1, 50, 18}, {1, 75, 19}}},
                      KnobCase{"OtherDirectionIsNotFast", 10, {{1, 200, 11}, {1, 50, 12}, {1, 50, 13}, {2, 50, 12}}}),
    [](const ::testing::TestParamInfo<KnobCase>& info) { return std::string(info.param.name); });

TEST_F(ModeKeysTest, HeadingKnobSyncsAndNotesItsTick)
{
    // True heading 90 and variation -10 give a synced bug of 80, so the sync sets the bug to true
    // heading plus variation.
    gTrueHeading = 90.0f * kModeKeysDeg;
    gMagneticVariation = -10.0f * kModeKeysDeg;
    gHeadingBugState = 1;
    EXPECT_EQ(onSelectHeadingKnob(kKnobEnter), 1);  // SEL HDG push: sync
    EXPECT_EQ(bugDegrees(), 80);
    EXPECT_EQ(gHeadingBugState.load(), 2);
    // The sync records a non-zero heading-select tick, and the next HDG push reads that tick.
    EXPECT_NE(gHeadingSelectTick.load(), 0u);
    // HDG's own push while the bug is shown releases the knob once.
    EXPECT_EQ(onHeadingKnob(kKnobEnter), 0);
    // The first push consumed the tick; the second press below is handled normally again and
    // returns 1.
    EXPECT_EQ(gHeadingSelectTick.load(), 0u);
    EXPECT_EQ(onHeadingKnob(kKnobEnter), 1);
}

// Safety: a knob step ends a heading hold, unless the servo's own button engaged the autopilot.
TEST_F(ModeKeysTest, HeadingKnobEndsAHoldUnlessEngagedByTheServoButton)
{
    // Engage state 3 is the value selectStraightAndLevel leaves; a step clears the hold and raises
    // the status-changed flag.
    gHeadingHoldMode = 2;
    gAutopilotEngageState = 3;
    onHeadingKnob(kKnobStepOneWay);
    EXPECT_EQ(gHeadingHoldMode.load(), 0);
    EXPECT_EQ(gAutopilotStatusChanged.load(), 1);

    gHeadingHoldMode = 1;
    gAutopilotStatusChanged = 0;
    // With engage state 1 the same step leaves hold mode 1 and the flag both unchanged.
    gAutopilotEngageState = 1;
    onHeadingKnob(kKnobStepOneWay);
    EXPECT_EQ(gHeadingHoldMode.load(), 1);
    EXPECT_EQ(gAutopilotStatusChanged.load(), 0);
}

// ---- hold keys ------------------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    int altitude;
    int expected;
};

// Runs the straight-and-level key at several present altitudes to check the rounding to ten feet.
class StraightAndLevelTest : public ModeKeysTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StraightAndLevelTest, HoldsTheAltitudeRoundedToTen)
{
    gBaroAltitude = GetParam().altitude;
    gTrueHeading = 45.0f * kModeKeysDeg;
    // An armed ILS approach is set so the case can show that the key cancels it.
    gApproachMode = kApproachIls;
    selectStraightAndLevel();
    EXPECT_EQ(gSelectedAltitude.load(), GetParam().expected);
    EXPECT_EQ(gTargetAltitude.load(), GetParam().expected);
    EXPECT_EQ(gAutopilotEngageState.load(), 3);
    EXPECT_EQ(gHeadingHoldMode.load(), 2);
    // Straight and level sets vertical hold 8, heading hold 2 and engage state 3, clears the hold
    // flags, and puts the bug on the present heading of 45 degrees.
    EXPECT_EQ(gVerticalHoldMode.load(), 8);
    EXPECT_EQ(gHoldModeFlags.load(), 0);
    EXPECT_EQ(gHeadingMode.load(), 1);
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(bugDegrees(), 45);
}

// Rounding goes to the nearest ten with halves going up: 4995 becomes 5000, 4994 becomes 4990, and
// -15 becomes -10 rather than -20.
INSTANTIATE_TEST_SUITE_P(ModeKeys, StraightAndLevelTest,
                         ::testing::Values(LevelCase{"Up4995", 4995, 5000}, LevelCase{"Down4994", 4994, 4990},
                                           LevelCase{"MinusFifteen", -15, -10}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST_F(ModeKeysTest, TurnAroundTakesTheReciprocalAndNavAltitudeKeepsGpsSteering)
{
    gTrueHeading = 30.0f * kModeKeysDeg;
    // From 30 degrees the bug goes to the reciprocal, 210, with heading hold 3.
    selectTurnAroundAltitudeHold();
    EXPECT_EQ(bugDegrees(), 210);
    EXPECT_EQ(gHeadingHoldMode.load(), 3);

    gHeadingMode = 1;
    gGpsSteering = 1;
    gVerticalRateSelection = 4;
    // NAV altitude hold drops HDG but keeps GPS steering, clears the heading hold, and takes
    // vertical hold 4 from the rate selection set above.
    selectNavAltitudeHold();
    EXPECT_EQ(gHeadingMode.load(), 0);
    EXPECT_EQ(gGpsSteering.load(), 1);
    EXPECT_EQ(gHeadingHoldMode.load(), 0);
    EXPECT_EQ(gVerticalHoldMode.load(), 4);
}

// ---- lateral mode safety rules --------------------------------------------------------------------

TEST_F(ModeKeysTest, LateralModesWithoutAServoLinkOnlyChangeTheWords)
{
    // Starts in the turn-around hold (3), so the test can check that the HDG choice ends it.
    gHeadingHoldMode = 3;
    selectLateralHdg();
    EXPECT_EQ(gHeadingMode.load(), 1);
    EXPECT_EQ(gHeadingBugState.load(), 1);
    EXPECT_EQ(gHeadingHoldMode.load(), 0);  // any lateral mode change ends a heading hold
    EXPECT_EQ(gAutopilotStatusChanged.load(), 1);
    // GNAV leaves HDG and turns GPS steering on; ENAV below turns it off again.
    selectLateralGnav();
    EXPECT_EQ(gHeadingMode.load(), 0);
    EXPECT_EQ(gGpsSteering.load(), 1);
    selectLateralOff();  // no servo to disengage: the words stay
    EXPECT_EQ(gGpsSteering.load(), 1);
    selectLateralEnav();
    EXPECT_EQ(gGpsSteering.load(), 0);
    EXPECT_EQ(getLateralChoice(), 2);  // no servo link: the mode itself, never OFF
}

struct GnavCase {
    const char* name;
    int arincGps;
    // The age is measured back from host::tick(); a negative value leaves the tick at the
    // fixture's 0.
    int rollSteeringAgeMs;  // -1 never received
    std::uint32_t gnavKind;
};

class GnavEntryTest : public ModeKeysTest, public ::testing::WithParamInterface<GnavCase> {};

TEST_P(GnavEntryTest, OfferedByRollSteering)
{
    const GnavCase& c = GetParam();
    gArincGpsInput = c.arincGps;
    // Back-dates the roll-steering tick by the case's age from the present manual-clock time.
    if (c.rollSteeringAgeMs >= 0) gArincData.rollSteeringTick = host::tick() - static_cast<host::Tick>(c.rollSteeringAgeMs);
    MenuItem* list = buildLateralMenu();
    // The three entries before index 3 are always present; index 3 is the GNAV slot, and when GNAV
    // is absent the list ends there, so its length is 3.
    EXPECT_EQ(list[3].kind, c.gnavKind);
    if (c.gnavKind == kMenuEnd) {
        EXPECT_EQ(menuLength(list), 3);
    }
}

// Not configured: GNAV absent. Configured but unheard, or last heard 2 s ago: greyed. Heard 100 ms
// ago: a button.
INSTANTIATE_TEST_SUITE_P(ModeKeys, GnavEntryTest,
                         ::testing::Values(GnavCase{"NeverConfigured", 0, -1, kMenuEnd},
                                           GnavCase{"TwoSecondsOld", 1, 2000, kMenuGreyedChoice},
                                           GnavCase{"ConfiguredNeverHeard", 1, -1, kMenuGreyedChoice},
                                           GnavCase{"Fresh", 1, 100, kMenuButton}),
                         [](const ::testing::TestParamInfo<GnavCase>& info) { return std::string(info.param.name); });

// ---- approach ---------------------------------------------------------------------------------------

TEST_F(ModeKeysTest, LocalizerChoiceArmsOnlyWithoutRequireExecute)
{
    // LOC is refused without a stable localizer, so the case sets it first.
    gLocalizerStable = 1;
    // With EXECUTE not required, choosing LOC arms the approach at once.
    gRequireExecuteApproach = 0;
    selectApproachLoc();
    EXPECT_EQ(gApproachMode.load(), kApproachLoc);
    EXPECT_EQ(gApproachExecuted.load(), 1);

    selectApproachOff();  // with "Require EXECUTE" off the armed word stays
    EXPECT_EQ(gApproachExecuted.load(), 1);
    gRequireExecuteApproach = 1;
    selectApproachOff();
    EXPECT_EQ(gApproachExecuted.load(), 0);

    // EXECUTE is now required, so ILS is chosen but not armed, and the approach key offers
    // EXECUTE.
    selectApproachIls();
    EXPECT_EQ(gApproachMode.load(), kApproachIls);
    EXPECT_EQ(gApproachExecuted.load(), 0);
    EXPECT_STREQ(approachKeyOffer(), L"EXECUTE");
    onApproachKey();
    EXPECT_EQ(gApproachExecuted.load(), 1);
    // Once the approach is armed the key offers nothing.
    EXPECT_EQ(approachKeyOffer(), nullptr);
    onApproachKey();  // a second press does nothing
    EXPECT_EQ(gApproachExecuted.load(), 1);
    // The key never went to missed approach, because no glide path was coupled.
    EXPECT_EQ(gMissedApproachState.load(), 0);
}

TEST_F(ModeKeysTest, LocalizerKeysChooseTheApproachRunwayOnlyFromOffOrGpsv)
{
    // Without a nav.db the choice finds nothing and asks for the inbound course: its message slot
    // shows whether the choice ran.
    ASSERT_EQ(gNavDatabase.load(), nullptr);
    // The inbound-course message tick is the only visible sign that the runway choice ran; it is
    // cleared before each key.
    gSetInboundCourseTick = 0;
    selectApproachLoc();  // no stable localizer: the mode stays, no choice
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(gSetInboundCourseTick.load(), 0u);
    gLocalizerStable = 1;
    // Each step has a key, the mode expected after it, and whether the runway choice should run.
    struct Step { int (*key)(int); int mode; bool chooses; };
    // Order matters: LOC from OFF chooses a runway, ILS from LOC does not, OFF does not, and LOC
    // reverse from OFF chooses again.
    const Step steps[] = {{&selectApproachLoc, kApproachLoc, true}, {&selectApproachIls, kApproachIls, false},
                          {&selectApproachOff, kApproachOff, false},
                          {&selectApproachLocReverse, kApproachLocReverse, true}};
    for (const Step& step : steps) {
        gSetInboundCourseTick = 0;
        step.key(0);
        EXPECT_EQ(gApproachMode.load(), step.mode);
        EXPECT_EQ(gSetInboundCourseTick.load() != 0, step.chooses) << step.mode;
    }
    // Leaves the message slot clear for the tests that follow.
    gSetInboundCourseTick = 0;
}

TEST_F(ModeKeysTest, ApproachChoicesRefusedWithoutGuidance)
{
    selectApproachLoc();  // no stable localizer
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    selectApproachGpsv();  // GPS not on the flight display's scales
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    // GPS guidance shown on the flight display's scales is what allows GPSV; the choice then reads
    // as index 1.
    gCdi.kind = kNavKindGps;
    gCdi.showOnPfdScales = true;
    selectApproachGpsv();
    EXPECT_EQ(gApproachMode.load(), kApproachGpsv);
    EXPECT_EQ(getApproachChoice(), 1);
}

struct MissedCase {
    const char* name;
    int missedAltitude;
    int expectedState;
    int expectedSelected;
};

class MissedApproachTest : public ModeKeysTest, public ::testing::WithParamInterface<MissedCase> {};

// Sets up a coupled ILS glide path flown in VNAV, with VS as the mode before VNAV and an approach
// course of 120 degrees, then presses the key that now offers MISSED.
TEST_P(MissedApproachTest, ApproachKeyDuringACoupledGlidePath)
{
    const MissedCase& c = GetParam();
    gLocalizerStable = 1;
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    gGlidepathCoupled = 1;
    gVerticalRateSelection = kVerticalModeVnav;
    gVerticalModeBeforeVnav = kVerticalModeVs;
    gSelectedCourse = 120.0f * kModeKeysDeg;
    gAltitudePresets[kMissedApproachAltitude] = c.missedAltitude;
    EXPECT_STREQ(approachKeyOffer(), L"MISSED");
    onApproachKey();
    // The missed approach always sets a 500 ft/min climb, whatever the preset.
    EXPECT_EQ(gVerticalTargets[kVerticalSpeedTarget].load(), 500);
    // State 2 when the preset is at or above the present 3000 ft, and the selected altitude
    // becomes that preset; otherwise state 1, and the selected altitude stays 3000.
    EXPECT_EQ(gMissedApproachState.load(), c.expectedState);
    EXPECT_EQ(gSelectedAltitude.load(), c.expectedSelected);
    EXPECT_EQ(gVerticalRateSelection.load(), kVerticalModeVs);  // back to the mode before VNAV
    EXPECT_EQ(gApproachMode.load(), kApproachOff);
    EXPECT_EQ(gHeadingMode.load(), 1);
    EXPECT_EQ(bugDegrees(), 120);  // the approach course
}

// 4000 and 3000 give state 2 with that selected altitude; 2500 below and an unset preset both give
// state 1 and keep 3000.
INSTANTIATE_TEST_SUITE_P(ModeKeys, MissedApproachTest,
                         ::testing::Values(MissedCase{"AboveClimbsToIt", 4000, 2, 4000},
                                           MissedCase{"AtPresentAltitude", 3000, 2, 3000},
                                           MissedCase{"BelowIsIgnored", 2500, 1, 3000},
                                           MissedCase{"Unset", kAltitudePresetUnset, 1, 3000}),
                         [](const ::testing::TestParamInfo<MissedCase>& info) { return std::string(info.param.name); });

// ---- vertical modes ---------------------------------------------------------------------------------

TEST_F(ModeKeysTest, VnavRefusedWithoutGuidanceOrDuringACoupledGlidePath)
{
    gVerticalRateSelection = kVerticalModeVs;
    // Refused with no stable localizer; the selection stays VS.
    selectVerticalVnav();
    EXPECT_EQ(gVerticalRateSelection.load(), kVerticalModeVs);
    gLocalizerStable = 1;
    // Refused while a SAP glide path is coupled, even with a stable localizer.
    gSapGlidepathCoupled = 1;
    selectVerticalVnav();
    EXPECT_EQ(gVerticalRateSelection.load(), kVerticalModeVs);
    gSapGlidepathCoupled = 0;
    // With a known glide path VNAV is taken: VS is remembered as the mode before it, the hold
    // follows, and the known flag is consumed.
    gApproachGlidePathKnown = 1;
    selectVerticalVnav();
    EXPECT_EQ(gVerticalRateSelection.load(), kVerticalModeVnav);
    EXPECT_EQ(gVerticalModeBeforeVnav.load(), kVerticalModeVs);
    EXPECT_EQ(gVerticalHoldMode.load(), kVerticalModeVnav);
    EXPECT_EQ(gApproachGlidePathKnown.load(), 0);
    EXPECT_EQ(getVerticalChoice(), 4);
}

struct DropCase {
    const char* name;
    int approach;
    int expected;
};

class DropVerticalTest : public ModeKeysTest, public ::testing::WithParamInterface<DropCase> {};

// Choosing another vertical mode while a glide path is coupled takes that mode and cuts the
// approach's vertical part.
TEST_P(DropVerticalTest, AnotherVerticalModeDropsTheGlidePath)
{
    gLocalizerStable = 1;
    gApproachMode = GetParam().approach;
    gGlidepathCoupled = 1;
    selectVerticalAuto();
    EXPECT_EQ(gVerticalRateSelection.load(), kVerticalModeAuto);
    EXPECT_EQ(gApproachMode.load(), GetParam().expected);
}

// ILS and LOC reverse both fall back to plain LOC; GPSV has no lateral-only form, so it ends.
INSTANTIATE_TEST_SUITE_P(ModeKeys, DropVerticalTest,
                         ::testing::Values(DropCase{"IlsBecomesLoc", kApproachIls, kApproachLoc},
                                           DropCase{"LocReverseBecomesLoc", kApproachLocReverse, kApproachLoc},
                                           DropCase{"GpsvEnds", kApproachGpsv, kApproachOff}),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// ---- NAV MODE ---------------------------------------------------------------------------------------

struct NavListCase {
    const char* name;
    // Runs after the fixture's reset to describe the installation; the labels are the expected
    // list in order.
    void (*setup)();
    std::vector<std::wstring> labels;
};

class NavSourceListTest : public ModeKeysTest, public ::testing::WithParamInterface<NavListCase> {};

TEST_P(NavSourceListTest, ListsTheSourcesThatExist)
{
    GetParam().setup();
    MenuItem* list = buildNavSourceMenu();
    std::vector<std::wstring> labels;
    // Collects labels only up to menuLength, the point where the list ends.
    for (int i = 0; i < menuLength(list); ++i) labels.emplace_back(list[i].label);
    EXPECT_EQ(labels, GetParam().labels);
}

// A single GPS or radio is shown unnumbered; a second one of a kind numbers both (GPS1 and GPS2,
// NAV1 and NAV2); radio paths in slots 0 and 2 give NAV1 and NAV2.
INSTANTIATE_TEST_SUITE_P(
    ModeKeys, NavSourceListTest,
    ::testing::Values(NavListCase{"OneGps", [] {}, {L"GPS"}},
                      NavListCase{"VirtualGps2", [] { gVirtualGps2 = 1; }, {L"GPS1", L"GPS2"}},
                      NavListCase{"TwoRadios", [] { gRadioDataPaths[0] = 15; gRadioDataPaths[2] = 18; },
                                  {L"GPS", L"NAV1", L"NAV2"}},
                      NavListCase{"OneRadio", [] { gRadioDataPaths[0] = 15; }, {L"GPS", L"NAV"}},
                      NavListCase{"ExternalNames",
                                  [] {
                                      gNavModeSource = 1;
                                      gNavExtLabel[0] = 3;
                                      gNavExtLabel[1] = 8;
                                      gArincGpsInput = 2;
                                  },
                                  {L"G530-1", L"550-2"}}),
    [](const ::testing::TestParamInfo<NavListCase>& info) { return std::string(info.param.name); });

// What the other display reports over the link counts as a source of this display.
struct OtherDisplayCase {
    const char* name;
    void (*setup)(DULink& link);
    bool external;
    std::vector<std::wstring> labels;
};

// Lists the sources this display offers from what the other display reports over the link;
// TearDown clears those stores.
class OtherDisplaySourcesTest : public ModeKeysTest, public ::testing::WithParamInterface<OtherDisplayCase> {
protected:
    DULink link_;
    void TearDown() override
    {
        // Unhooks the global before link_ is destroyed with the fixture, so no pointer to it is
        // left behind.
        gDULink.store(nullptr);
        gRelayedAnalogNav.valid = false;
        gRelayedAnalogNav.analogVorIlsInputs = 0;
        gRelayedAnalogNav.analogExt2NavMode = 0;
        for (auto& v : gRelayedVorIls) v.present = false;
        // Clears each relayed radio slot, since a received slot counts as a NAV source.
        for (int i = 0; i < kRelayedRadioCount; ++i) storeRelayedRadioData(i, RelayedRadioData{});
        gNavModeSource = 0;
    }
};

TEST_P(OtherDisplaySourcesTest, ListsTheOtherDisplaysSources)
{
    gDULink.store(&link_);
    gNavExtLabel[0] = 0;
    gNavExtLabel[1] = 0;
    GetParam().setup(link_);
    // External selects the external-navigator naming (EXT1 and EXT2) instead of the GPS and NAV
    // list.
    gNavModeSource = GetParam().external ? 1 : 0;
    MenuItem* list = buildNavSourceMenu();
    std::vector<std::wstring> labels;
    for (int i = 0; i < menuLength(list); ++i) labels.emplace_back(list[i].label);
    EXPECT_EQ(labels, GetParam().labels);
}

// With the external list, an ARINC NAV1 from the other display does not appear; EXT2 appears only
// when the other display reports a second navigator.
INSTANTIATE_TEST_SUITE_P(
    ModeKeys, OtherDisplaySourcesTest,
    ::testing::Values(
        OtherDisplayCase{"NothingReported", [](DULink&) {}, false, {L"GPS"}},
        OtherDisplayCase{"Gps2", [](DULink& l) { l.navStores().gps2Present = true; }, false, {L"GPS1", L"GPS2"}},
        OtherDisplayCase{"Nav2Radio",
                         [](DULink&) {
                             RelayedRadioData d;
                             d.received = true;
                             // A received radio in slot 1 is offered as NAV2 alone, next to the
                             // GPS.
                             storeRelayedRadioData(1, d);
                         },
                         false, {L"GPS", L"NAV2"}},
        OtherDisplayCase{"ArincNav1Internal", [](DULink& l) { l.navStores().arincSlotOwner[0] = 3; }, false,
                         {L"GPS", L"NAV"}},
        OtherDisplayCase{"ArincNav1ExternalLeavesNav1Out", [](DULink& l) { l.navStores().arincSlotOwner[0] = 3; }, true,
                         {L"EXT1"}},
        OtherDisplayCase{"AnalogBothReceivers",
                         [](DULink&) {
                             gRelayedAnalogNav.analogVorIlsInputs = 1;
                             gRelayedAnalogNav.analogExt2NavMode = 2;
                             // The relayed analog block counts only while valid is set.
                             gRelayedAnalogNav.valid = true;
                         },
                         false, {L"GPS1", L"GPS2", L"NAV1", L"NAV2"}},
        OtherDisplayCase{"Ext2AnalogGivesTheSecondNavigator",
                         [](DULink&) {
                             gRelayedAnalogNav.analogExt2NavMode = 2;
                             gRelayedAnalogNav.valid = true;
                         },
                         true, {L"EXT1", L"EXT2"}},
        OtherDisplayCase{"ArincGps2GivesTheSecondNavigator", [](DULink& l) { l.navStores().arincGpsSource[1] = 2; }, true,
                         {L"EXT1", L"EXT2"}}),
    [](const ::testing::TestParamInfo<OtherDisplayCase>& info) { return std::string(info.param.name); });

TEST_F(ModeKeysTest, SourcesAreNumberedByWhatTheOtherDisplayReports)
{
    DULink link;
    gDULink.store(&link);
    // A link that reports nothing yields no second GPS and no second NAV.
    EXPECT_FALSE(hasSecondGps());
    EXPECT_FALSE(hasSecondNav());
    link.navStores().gps2Present = true;
    EXPECT_TRUE(hasSecondGps());
    link.navStores().gps2Present = false;
    link.navStores().arincSlotOwner[1] = 2;  // it relays ARINC NAV2 data
    EXPECT_TRUE(hasSecondNav());
    link.navStores().arincSlotOwner[1] = 0;
    RelayedRadioData radio;
    radio.received = true;
    storeRelayedRadioData(1, radio);  // a second radio
    EXPECT_TRUE(hasSecondNav());
    storeRelayedRadioData(1, RelayedRadioData{});
    gRelayedAnalogNav.analogVorIlsInputs = 2;  // NAV2 analog data
    gRelayedAnalogNav.valid = true;
    EXPECT_TRUE(hasSecondNav());
    gRelayedAnalogNav.valid = false;
    EXPECT_FALSE(hasSecondNav()) << "a block that is not valid reports nothing";
    gRelayedAnalogNav.analogVorIlsInputs = 0;
    // With no link, the other display's stores are not consulted at all.
    gDULink.store(nullptr);
    EXPECT_FALSE(hasSecondGps());
}

TEST_F(ModeKeysTest, NavSourceChoiceFollowsTheSource)
{
    // Paths 0 and 2 build GPS, NAV1, NAV2, so NAV2 sits at index 2 and GPS1 at index 0.
    gRadioDataPaths[0] = 15;
    gRadioDataPaths[2] = 18;
    // Builds the list first; the choice is its position in that list.
    buildNavSourceMenu();
    gNavSource = kNavNav2;
    EXPECT_EQ(getNavSourceChoice(), 2);
    gNavSource = kNavGps1;
    EXPECT_EQ(getNavSourceChoice(), 0);
}

// ---- power-up keys and main page --------------------------------------------------------------------

TEST_F(ModeKeysTest, DelayLoadSteps)
{
    const int saved = gDatabaseStartDelay.load();
    // 25 goes to 30, 30 to 60 and 290 to 320; at 300 and 320 the delay stays as it is.
    for (auto [from, to] : std::vector<std::pair<int, int>>{{25, 30}, {30, 60}, {290, 320}, {300, 300}, {320, 320}}) {
        gDatabaseStartDelay = from;
        extendPowerUpDelay();
        EXPECT_EQ(gDatabaseStartDelay.load(), to) << "from " << from;
    }
    // Restores the delay so later tests see the saved value.
    gDatabaseStartDelay = saved;
}

TEST_F(ModeKeysTest, RestoreMainPageRemembersTheFamily)
{
    const int savedDefault = gDefaultPage.load();
    const PageId savedPage = currentPage();
    struct Family {
        int page;
        std::atomic<PageId>* last;
    };
    // Pages 1, 4, 5 and 38 belong to the PFD family, 2 and 6 to the engine family, and 3, 7, 22,
    // 33 and 51 to the map family.
    for (const Family f : {Family{1, &gLastPfdPage}, Family{4, &gLastPfdPage}, Family{5, &gLastPfdPage},
                           Family{38, &gLastPfdPage}, Family{2, &gLastEngPage}, Family{6, &gLastEngPage},
                           Family{3, &gLastMapPage}, Family{7, &gLastMapPage}, Family{22, &gLastMapPage},
                           Family{33, &gLastMapPage}, Family{51, &gLastMapPage}}) {
        // Status marks each remembered page as untouched, so any change restoreMainPage makes can
        // be seen.
        gLastPfdPage = PageId::Status;
        gLastEngPage = PageId::Status;
        gLastMapPage = PageId::Status;
        gDefaultPage = f.page;
        restoreMainPage();
        EXPECT_EQ(static_cast<int>(currentPage()), f.page);
        EXPECT_EQ(static_cast<int>(f.last->load()), f.page);
        // Counts the other families whose remembered page moved; only the default page's own
        // family may change.
        int others = 0;
        for (std::atomic<PageId>* p : {&gLastPfdPage, &gLastEngPage, &gLastMapPage})
            if (p != f.last && p->load() != PageId::Status) ++others;
        EXPECT_EQ(others, 0) << "page " << f.page;
    }
    // Restores the default and current page for later tests.
    gDefaultPage = savedDefault;
    setCurrentPage(savedPage);
}

TEST_F(ModeKeysTest, ResetGMeterAsksTheFrame)
{
    gGMeterResetState = 0;
    resetGMeter();
    // The key only sets the state to 3 and leaves the reset itself to the frame; the case sets it
    // back to 0 so no later frame acts on it.
    EXPECT_EQ(gGMeterResetState.load(), 3);
    gGMeterResetState = 0;
}

}  // namespace
