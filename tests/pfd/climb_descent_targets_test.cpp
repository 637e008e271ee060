// The climb and descent targets: which entry opens with which value and keys, the stepping that
// never passes through zero, the preset keys, USE PRESET, ENTER's commit with its recording order,
// and CANCEL.
#include "pilot_set_fixture.h"

#include "sim/aircraft_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

namespace {

// Fixture for the vertical-rate target entries. After the base reset it sets the present altitude
// to 5000, IAS to 100 and vertical speed to 0, and it publishes AHRS data with airspeed and
// altitude valid. In the tests that use it, a selected altitude of 6000 is a climb and 4000 a
// descent.
class ClimbDescentTargetsTest : public PilotSetFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the values set below are the ones each test starts from.
        PilotSetFixture::SetUp();
        gBaroAltitude = 5000;
        gIndicatedAirspeed = 100.0f;
        gVerticalSpeed = 0.0f;
        AhrsData data;
        data.airspeedValid = true;
        data.altitudeValid = true;
        gAhrsData.publish(data);
    }
    // Returns the label of vertical-rate soft key i, or an empty string when the key has none, so
    // a comparison never builds a wstring from a null pointer.
    std::wstring key(int i) const { return vrateKeys()[i].label ? vrateKeys()[i].label : L""; }
};

// One way of opening an entry with the knob push. Going in: the mode, selected altitude, stored
// targets and sensor state. Coming out: the entry, its starting value, the label on soft keys 0
// and 1, and the number shown on key 0.
struct OpenCase {
    const char* name;
    int mode;                 // gVerticalRateSelection
    int selected;             // the present altitude is 5000
    int targets[4];           // climb airspeed, descent rate, airspeed target, VS target
    // 0 makes the AHRS not current, and the rows show that this sends the entry to its preset #1
    // value.
    int ahrsCurrent;
    float verticalSpeed;
    // 1 is the only other value used here; with it, an empty climb airspeed opens at 115 instead
    // of the 110 preset.
    int distanceUnit;
    int entry;
    int value;
    const wchar_t* label;
    int preset1;
};
// Prints only the case name in failure messages, instead of the struct's bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenEntryTest : public ClimbDescentTargetsTest, public ::testing::WithParamInterface<OpenCase> {};

// The #1 presets get distinct values (110, 130, 700, 900), so key 0's number tells which of the
// four pairs was offered. The #2 presets are 1 to 4, so key 1 showing a number in that range shows
// only that it holds a #2 preset.
TEST_P(OpenEntryTest, OpensByModeAndDirection)
{
    const OpenCase& c = GetParam();
    gVerticalRateSelection = c.mode;
    gSelectedAltitude = c.selected;
    for (int i = 0; i < 4; ++i) gVerticalTargets[i] = c.targets[i];
    gAhrsCurrent = c.ahrsCurrent;
    gVerticalSpeed = c.verticalSpeed;
    gDistanceUnit = c.distanceUnit;
    gClimbIasPreset[0] = 110;
    gDescentIasPreset[0] = 130;
    gClimbVsPreset[0] = 700;
    gDescentVsPreset[0] = 900;
    gClimbIasPreset[1] = 1;
    gDescentIasPreset[1] = 2;
    gClimbVsPreset[1] = 3;
    gDescentVsPreset[1] = 4;
    // A handled knob code returns 1.
    EXPECT_EQ(onVerticalRateKnob(kKnobEngage), 1);
    EXPECT_EQ(gTargetEntryOpen.load(), c.entry);
    EXPECT_EQ(targetEntryValue(), c.value);
    // Soft keys 0 and 1 carry the same label, naming the pair their two presets come from.
    EXPECT_EQ(key(0), c.label);
    EXPECT_EQ(key(1), c.label);
    EXPECT_EQ(vrateKeys()[0].kind, static_cast<std::uint32_t>(kMenuButton));
    int shown = 0;
    EXPECT_TRUE(gMenuServices.valueKeyNumber(vrateKeys()[0], shown));
    EXPECT_EQ(shown, c.preset1);
    EXPECT_TRUE(gMenuServices.valueKeyNumber(vrateKeys()[1], shown));
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 4) << "preset #2 of the same pair";
}

// Climbing with a VS target of -500 opens at +500, the sign following the direction. Descending
// with present VS 300 opens at -300, and without a current AHRS the preset #1 (700, 110 or 130) is
// used. In mode 1, a kept descent rate of 650 opens as 650 and a present VS of -420 as 420. A
// present VS of -99 falls back to the 900 preset, and a stored rate of 40 opens as 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenEntryTest,
    ::testing::Values(
        OpenCase{"vs_climb_flips_descent_target", 4, 6000, {0, 0, 0, -500}, 1, 0, 0, kVerticalSpeedEntry, 500, L"Set Climb VS", 700},
        OpenCase{"vs_descent_from_present_vs", 4, 4000, {0, 0, 0, 0}, 1, 300, 0, kVerticalSpeedEntry, -300, L"Set Descent VS", 900},
        OpenCase{"vs_no_ahrs_uses_preset", 4, 6000, {0, 0, 0, 0}, 0, 300, 0, kVerticalSpeedEntry, 700, L"Set Climb VS", 700},
        OpenCase{"aspd_target_kept", 3, 6000, {0, 0, 95, 0}, 1, 0, 0, kAirspeedEntry, 95, L"Set Climb IAS", 110},
        OpenCase{"aspd_descent_from_ias", 3, 4000, {0, 0, 0, 0}, 1, 0, 0, kAirspeedEntry, 100, L"Set Descent IAS", 130},
        OpenCase{"aspd_no_ahrs_uses_preset", 3, 4000, {0, 0, 0, 0}, 0, 0, 0, kAirspeedEntry, 130, L"Set Descent IAS", 130},
        OpenCase{"auto_climb_airspeed_kept", 1, 6000, {90, 0, 0, 0}, 1, 0, 0, kClimbAirspeedEntry, 90, L"Set Climb IAS", 110},
        OpenCase{"auto_climb_statute_default", 1, 6000, {0, 0, 0, 0}, 1, 0, 1, kClimbAirspeedEntry, 115, L"Set Climb IAS", 110},
        OpenCase{"auto_climb_no_ahrs_preset", 1, 6000, {0, 0, 0, 0}, 0, 0, 0, kClimbAirspeedEntry, 110, L"Set Climb IAS", 110},
        OpenCase{"auto_descent_rate_kept", 1, 4000, {0, 650, 0, 0}, 1, 0, 0, kDescentRateEntry, 650, L"Set Descent VS", 900},
        OpenCase{"auto_descent_from_present_vs", 1, 4000, {0, 0, 0, 0}, 1, -420, 0, kDescentRateEntry, 420, L"Set Descent VS", 900},
        OpenCase{"auto_descent_slow_vs_preset", 1, 4000, {0, 0, 0, 0}, 1, -99, 0, kDescentRateEntry, 900, L"Set Descent VS", 900},
        OpenCase{"auto_descent_at_least_100", 1, 4000, {0, 40, 0, 0}, 1, 0, 0, kDescentRateEntry, 100, L"Set Descent VS", 900}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// One knob step on an open entry: the entry, whether the selected altitude lies below the present
// one, the starting value, the knob code, and the value expected after the step.
struct StepCase {
    const char* name;
    int entry;
    bool descending;
    int start;
    int code;
    int expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepEntryTest : public ClimbDescentTargetsTest, public ::testing::WithParamInterface<StepCase> {};

// Each entry keeps its value in a different place. Climb airspeed and descent rate live in
// gVerticalTargets, the other two in their own entry values, so the start is written where the
// open entry reads it.
TEST_P(StepEntryTest, OneStep)
{
    const StepCase& c = GetParam();
    // Picks a selected altitude below or above the present 5000, which sets the direction the VS
    // stepping must not cross zero against.
    gSelectedAltitude = c.descending ? 4000 : 6000;
    gTargetEntryOpen = c.entry;
    switch (c.entry) {
    case kClimbAirspeedEntry: gVerticalTargets[kClimbAirspeed] = c.start; break;
    case kDescentRateEntry: gVerticalTargets[kDescentRate] = c.start; break;
    case kAirspeedEntry: gAirspeedEntryValue = c.start; break;
    default: gVsEntryValue = c.start; break;
    }
    EXPECT_EQ(onVerticalRateKnob(c.code), 1);
    EXPECT_EQ(targetEntryValue(), c.expected);
}

// The VS entry steps by 100 and snaps to a multiple of 100 (250 down gives 200, -250 up gives
// -200) but never crosses zero. Climbing, +100 stepped down stays +100; descending, -100 stepped
// up stays -100; 0 stepped up gives 100. The descent rate steps by 100 with a floor of 100: 550 up
// gives 500, and 100 up stays 100. The airspeeds step by 1 and stop at 0, and a push leaves the
// value as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepEntryTest,
    ::testing::Values(StepCase{"vs_plus100_down_climbing", kVerticalSpeedEntry, false, 100, kKnobStepOtherWay, 100},
                      StepCase{"vs_plus100_up", kVerticalSpeedEntry, false, 100, kKnobStepOneWay, 200},
                      StepCase{"vs_plus250_down", kVerticalSpeedEntry, false, 250, kKnobStepOtherWay, 200},
                      StepCase{"vs_minus250_up", kVerticalSpeedEntry, true, -250, kKnobStepOneWay, -200},
                      StepCase{"vs_minus100_up_descending", kVerticalSpeedEntry, true, -100, kKnobStepOneWay, -100},
                      StepCase{"vs_minus100_down", kVerticalSpeedEntry, true, -100, kKnobStepOtherWay, -200},
                      StepCase{"vs_zero_up", kVerticalSpeedEntry, false, 0, kKnobStepOneWay, 100},
                      StepCase{"vs_push_changes_nothing", kVerticalSpeedEntry, false, 300, kKnobEnter, 300},
                      StepCase{"descent_550_up", kDescentRateEntry, true, 550, kKnobStepOneWay, 500},
                      StepCase{"descent_550_down", kDescentRateEntry, true, 550, kKnobStepOtherWay, 600},
                      StepCase{"descent_100_up", kDescentRateEntry, true, 100, kKnobStepOneWay, 100},
                      StepCase{"descent_600_down", kDescentRateEntry, true, 600, kKnobStepOtherWay, 700},
                      StepCase{"climb_ias_0_down", kClimbAirspeedEntry, false, 0, kKnobStepOtherWay, 0},
                      StepCase{"climb_ias_up", kClimbAirspeedEntry, false, 90, kKnobStepOneWay, 91},
                      StepCase{"ias_down", kAirspeedEntry, false, 90, kKnobStepOtherWay, 89}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Preset keys write into whichever entry is open and do nothing when none is. The VS entry opened
// for a descent takes preset #2's 1700 unsigned, while a climb airspeed entry's preset #1 goes
// straight into its stored target.
TEST_F(ClimbDescentTargetsTest, PresetKeysSetTheOpenEntry)
{
    selectTargetPreset1();
    EXPECT_EQ(gTargetEntryOpen.load(), kNoTargetEntry) << "no entry open: nothing happens";
    gClimbVsPreset[1] = 1200;
    gDescentVsPreset[1] = 1700;
    gVerticalRateSelection = 4;
    gSelectedAltitude = 4000;
    onVerticalRateKnob(kKnobEngage);
    selectTargetPreset2();
    EXPECT_EQ(gVsEntryValue.load(), 1700) << "the sign is corrected by ENTER";
    gTargetEntryOpen = kClimbAirspeedEntry;
    gClimbIasPreset[0] = 120;
    selectTargetPreset1();
    EXPECT_EQ(gVerticalTargets[kClimbAirspeed].load(), 120);
}

// Each row opens an entry with the push, writes a value into it, and checks what ENTER does. ENTER
// closes the entry and sets the hold mode, 3 for airspeed entries and 4 for rate entries. It
// stores the target with the direction's sign (a descent rate of 800 becomes -800), confirms the
// selected altitude and clears a missed-approach state.
TEST_F(ClimbDescentTargetsTest, EnterCommitsInTheRecordingOrder)
{
    struct Case {
        const char* name;
        int mode;
        int selected;
        int entryValue;   // written into the open entry
        int holdMode;
        int airspeedTarget;
        int vsTarget;
        // Recorder keys in the order ENTER writes them. Mode 1 adds key 13 (climb) or 14 (descent)
        // after key 4 and before the target's key 30 or 31, and key 7 always comes last.
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"climb_airspeed", 1, 6000, 95, 3, 95, 0, {4, 13, 30, 7}},
        {"descent_rate", 1, 4000, 800, 4, 0, -800, {4, 14, 31, 7}},
        {"airspeed", 3, 6000, 105, 3, 105, 0, {4, 30, 7}},
        {"vertical_speed_sign_forced", 4, 4000, 700, 4, 0, -700, {4, 31, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the targets and closing any entry keeps one row's commit from feeding the next.
        for (auto& t : gVerticalTargets) t = 0;
        gTargetEntryOpen = kNoTargetEntry;
        gVerticalRateSelection = c.mode;
        gSelectedAltitude = c.selected;
        gTargetAltitude = 5000;
        // A nonzero missed-approach state and a zero change flag make the commit's effect on both
        // visible.
        gMissedApproachState = 2;
        gAutopilotModeChanged = 0;
        onVerticalRateKnob(kKnobEngage);
        switch (gTargetEntryOpen.load()) {
        case kClimbAirspeedEntry: gVerticalTargets[kClimbAirspeed] = c.entryValue; break;
        case kDescentRateEntry: gVerticalTargets[kDescentRate] = c.entryValue; break;
        case kAirspeedEntry: gAirspeedEntryValue = c.entryValue; break;
        default: gVsEntryValue = c.entryValue; break;
        }
        // Drops what opening the entry recorded, so only the commit's records and link marks are
        // compared.
        recorder_.clear();
        link_.marks.clear();
        EXPECT_EQ(commitTargetEntry(kKnobEngage), 0);
        EXPECT_EQ(gTargetEntryOpen.load(), kNoTargetEntry);
        EXPECT_EQ(gVerticalHoldMode.load(), c.holdMode);
        EXPECT_EQ(gVerticalTargets[kAirspeedTarget].load(), c.airspeedTarget);
        EXPECT_EQ(gVerticalTargets[kVerticalSpeedTarget].load(), c.vsTarget);
        EXPECT_EQ(gTargetAltitude.load(), c.selected);
        EXPECT_EQ(gMissedApproachState.load(), 0) << "a missed-approach climb ends";
        EXPECT_NE(gAutopilotModeChanged.load(), 0);
        EXPECT_EQ(recorder_.keys(), c.keys);
        EXPECT_EQ(recorder_.records().back(), std::string("7=").append(std::to_string(c.mode)) + " " + std::to_string(c.holdMode))
            << "key 7 carries the vertical hold mode";
        EXPECT_EQ(link_.marks, std::vector<unsigned>{8});
    }
}

// ENTER with no entry open leaves the target altitude at 0 and records nothing. A knob code other
// than the push leaves an open entry open.
TEST_F(ClimbDescentTargetsTest, EnterWithNoEntryOpenOnlyShowsThePageMenu)
{
    gSelectedAltitude = 7000;
    EXPECT_EQ(commitTargetEntry(kKnobEngage), 0);
    EXPECT_EQ(gTargetAltitude.load(), 0);
    EXPECT_TRUE(recorder_.records().empty());
    gTargetEntryOpen = kVerticalSpeedEntry;
    EXPECT_EQ(commitTargetEntry(kKnobStepOneWay), 0);
    EXPECT_EQ(gTargetEntryOpen.load(), kVerticalSpeedEntry) << "only a push engages ENTER";
}

// CANCEL puts the selected altitude back to the confirmed target altitude (6500 back to 5000) and
// closes the entry. It records only key 4 and sends link mark 8.
TEST_F(ClimbDescentTargetsTest, CancelRestoresTheSelectedAltitude)
{
    gTargetAltitude = 5000;
    gSelectedAltitude = 6500;
    onVerticalRateKnob(kKnobEngage);
    ASSERT_NE(gTargetEntryOpen.load(), kNoTargetEntry);
    cancelTargetEntry();
    EXPECT_EQ(gSelectedAltitude.load(), 5000);
    EXPECT_EQ(gTargetEntryOpen.load(), kNoTargetEntry);
    EXPECT_EQ(recorder_.keys(), std::vector<int>{4});
    EXPECT_EQ(link_.marks, std::vector<unsigned>{8});
}

// USE PRESET with no preset altitude changes nothing. With 3000 stored and a climb entry open at
// 8000, it selects 3000, marks the preset unset and blanks soft key 3. It then reopens the entry
// for a descent, because 3000 lies below the present 5000, and leaves the target altitude,
// recorder and link untouched until ENTER.
TEST_F(ClimbDescentTargetsTest, UsePresetTakesThePresetAltitudeAndReopens)
{
    usePresetAltitude();
    EXPECT_EQ(gSelectedAltitude.load(), 0) << "no preset altitude: nothing happens";
    EXPECT_EQ(gTargetEntryOpen.load(), kNoTargetEntry);

    gAltitudePresets[kPresetAltitude] = 3000;
    // Turns soft key 3 into a menu button now that a preset altitude is stored.
    syncUsePresetKey();
    gSelectedAltitude = 8000;
    gVerticalRateSelection = 1;
    onVerticalRateKnob(kKnobEngage);
    EXPECT_EQ(gTargetEntryOpen.load(), kClimbAirspeedEntry);
    EXPECT_EQ(vrateKeys()[3].kind, static_cast<std::uint32_t>(kMenuButton));
    usePresetAltitude();
    EXPECT_EQ(gSelectedAltitude.load(), 3000);
    EXPECT_EQ(gAltitudePresets[kPresetAltitude].load(), kAltitudePresetUnset);
    EXPECT_EQ(vrateKeys()[3].kind, static_cast<std::uint32_t>(kMenuBlank));
    EXPECT_EQ(gTargetEntryOpen.load(), kDescentRateEntry) << "reopened for the new direction";
    EXPECT_EQ(gTargetAltitude.load(), 0) << "confirmed by ENTER only";
    EXPECT_TRUE(recorder_.records().empty());
    EXPECT_TRUE(link_.marks.empty());
}

// The "key=value" lines of one of the sample unit's files on its internal flash.
std::map<int, int> sampleFileKeys(const std::string& name)
{
    // A missing file makes the stream fail at once and the map stays empty, so the test's count
    // checks fail.
    std::map<int, int> keys;
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/sample/fs/FlashFX Disk/" + name);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        // Only lines that start with a digit and have text before the '=' count, and a repeated
        // key keeps its last value. std::stoi reads the leading digits and throws when the value
        // has none.
        if (eq != std::string::npos && eq > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
            keys[std::stoi(line.substr(0, eq))] = std::stoi(line.substr(eq + 1));
    }
    return keys;
}

// The sample's presets fit the aircraft it flies (its V-speeds in the same Settings.dat): climb
// airspeeds above Vs1 and below the cruise speed, descent airspeeds above the cruise speed and not
// above Vno, rates a light aircraft flies; and its saved state selects the altitude the simulated
// aircraft starts its cruise at.
TEST(SampleAircraft, PresetsAndSelectedAltitudeFitTheSimulatedAircraft)
{
    // The simulated aircraft's default configuration supplies the cruise IAS and start altitude
    // that the sample's files are checked against.
    const sim::AircraftModelConfig aircraft;
    std::map<int, int> settings = sampleFileKeys("Settings.dat");
    ASSERT_TRUE(settings.count(19) && settings.count(21) && settings.count(22));  // Vs1, Vno, Vne
    const int vs1 = settings[19], vno = settings[21], vne = settings[22];
    // Cruise IAS is truncated toward zero to compare with the integer settings.
    const int cruise = static_cast<int>(aircraft.cruiseIndicatedKt);
    ASSERT_LT(vno, vne);
    for (const int key : {44, 737}) {  // Climb IAS Preset #1, #2
        SCOPED_TRACE(key);
        ASSERT_TRUE(settings.count(key));
        EXPECT_GT(settings[key], vs1);
        EXPECT_LT(settings[key], cruise);
    }
    for (const int key : {740, 741}) {  // Descent IAS Preset #1, #2
        SCOPED_TRACE(key);
        ASSERT_TRUE(settings.count(key));
        EXPECT_GE(settings[key], cruise);
        EXPECT_LE(settings[key], vno);
    }
    // A VS preset missing from Settings.dat counts as 500 for keys 738 and 739 and as 1000 for
    // keys 43 and 742. Every rate must lie between 300 and 1000.
    for (const int key : {738, 739, 43, 742}) {  // Climb VS and Descent VS Presets #1, #2
        SCOPED_TRACE(key);
        const int rate = settings.count(key) ? settings[key] : key == 738 || key == 739 ? 500 : 1000;
        EXPECT_GE(rate, 300);
        EXPECT_LE(rate, 1000);
    }
    std::map<int, int> state = sampleFileKeys("State.dat");
    // operator[] yields 0 for a missing key 4, so a missing selected altitude fails the
    // comparison.
    EXPECT_EQ(state[4], static_cast<int>(aircraft.altitudeFt)) << "selected altitude";
}

}  // namespace
