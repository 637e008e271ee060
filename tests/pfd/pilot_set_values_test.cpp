// The pilot-set values: BARO steps and cancel, ALT hundred and ten stepping with the fast turn,
// its confirmation and undo, the limits of an edited altitude, the stored altitudes with their
// entry menu, the RUNWAY knob, the soft-key numbers and the saved forms of keys 4, 7 and 37.
#include "pilot_set_fixture.h"

#include "pfd/runway_candidates.h"
#include "pfd/servo_link.h"
#include "sensors/vertical_steering.h"
#include "settings/autopilot_state.h"

#include <gtest/gtest.h>

namespace {

class PilotSetValuesTest : public PilotSetFixture {};

// Turns the knob once per step, `gapMs` apart, and lists the values.
std::vector<int> turn(PilotSetFixture* t, int (*knob)(int), std::atomic<int>& value, int code, int steps,
                      std::uint32_t gapMs)
{
    // The clock is advanced before each turn, so the gap also precedes the first step; the value
    // is read after every turn.
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
        t->advance(gapMs);
        knob(code);
        out.push_back(value.load());
    }
    return out;
}

// 5500 is on a hundred, so steps are 100: 5600, 5700. refreshAltitudeOnHundred still holds the
// hundreds 4999 ms after the last step and drops them at 5000 ms; from then on steps are 10.
TEST_F(PilotSetValuesTest, AltitudeTakenOnAHundredStepsInHundredsThenInTensAfterFiveSeconds)
{
    gSelectedAltitude = 5500;
    onAltitudeKnob(kKnobEngage);
    EXPECT_TRUE(isAltitudeEditOpen());
    EXPECT_EQ(turn(this, &onAltitudeKnob, gSelectedAltitude, kKnobStepOneWay, 2, 500),
              (std::vector<int>{5600, 5700}));
    advance(4999);
    EXPECT_TRUE(refreshAltitudeOnHundred(host::tick())) << "4999 ms keeps the hundreds";
    advance(1);
    EXPECT_FALSE(refreshAltitudeOnHundred(host::tick()));
    EXPECT_EQ(turn(this, &onAltitudeKnob, gSelectedAltitude, kKnobStepOneWay, 2, 500),
              (std::vector<int>{5710, 5720}));
    EXPECT_EQ(gTargetAltitude.load(), 0) << "turning changes only the selected altitude";
}

// After a direction change the quick count restarts. 5710, 5700, 5690 step in tens even across
// 5700, and the fourth quick turn snaps down to 5600.
TEST_F(PilotSetValuesTest, FastTurnSnapsToHundredsOnTheThirdQuickRepeat)
{
    // 5550 starts in tens. At 50 ms gaps the first three turns step 10. The fourth, the third
    // quick repeat, snaps up to 5600, and steps stay in hundreds. 75 ms gaps drop back to tens.
    gSelectedAltitude = 5550;
    onAltitudeKnob(kKnobEngage);
    EXPECT_EQ(turn(this, &onAltitudeKnob, gSelectedAltitude, kKnobStepOneWay, 5, 50),
              (std::vector<int>{5560, 5570, 5580, 5600, 5700}));
    // 75 ms apart is not quick: back to tens.
    EXPECT_EQ(turn(this, &onAltitudeKnob, gSelectedAltitude, kKnobStepOneWay, 2, 75),
              (std::vector<int>{5710, 5720}));
    // A change of direction starts the count again.
    EXPECT_EQ(turn(this, &onAltitudeKnob, gSelectedAltitude, kKnobStepOtherWay, 4, 10),
              (std::vector<int>{5710, 5700, 5690, 5600}));
}

// One parameterised step: a start value, the hundred flag forced after engaging, a knob code and
// the value expected after one step.
struct StepCase {
    const char* name;
    int start;
    bool onHundred;
    int code;
    int expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class AltitudeStepTest : public PilotSetFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(AltitudeStepTest, OneSlowStep)
{
    const StepCase& c = GetParam();
    gSelectedAltitude = c.start;
    onAltitudeKnob(kKnobEngage);
    // The flag is forced after engaging because engaging sets it from the value. The 1000 ms wait
    // keeps the step slow, with no fast-turn snap, and within the 5000 ms that keep the flag.
    gAltitudeOnHundred = c.onHundred;
    advance(1000);
    onAltitudeKnob(c.code);
    EXPECT_EQ(gSelectedAltitude.load(), c.expected);
    // The SET knob steps the same way.
    gStoredAltitudeEditValue = c.start;
    onStoredAltitudeKnob(kKnobEngage);
    gAltitudeOnHundred = c.onHundred;
    advance(1000);
    onStoredAltitudeKnob(c.code);
    EXPECT_EQ(gStoredAltitudeEditValue.load(), c.expected) << "SET";
}

// Off a hundred with the flag set, a step snaps to the neighbouring hundred in its direction;
// without the flag it steps 10. A step that would pass a limit clamps to it: 99995 + 10 and 99950
// + 100 give 99999, and -4995 - 10 gives -5000.
INSTANTIATE_TEST_SUITE_P(
    Cases, AltitudeStepTest,
    ::testing::Values(StepCase{"minus150_down_snaps", -150, true, kKnobStepOtherWay, -200},
                      StepCase{"minus150_up_snaps", -150, true, kKnobStepOneWay, -100},
                      StepCase{"minus150_down_tens", -150, false, kKnobStepOtherWay, -160},
                      StepCase{"on_hundred_down", 1000, true, kKnobStepOtherWay, 900},
                      // The edited value stays within -5000 ... 99999 (state key 4 and the link).
                      StepCase{"top_tens", 99995, false, kKnobStepOneWay, 99999},
                      StepCase{"top_hundreds", 99950, true, kKnobStepOneWay, 99999},
                      StepCase{"top_stays", 99999, false, kKnobStepOneWay, 99999},
                      StepCase{"bottom_tens", -4995, false, kKnobStepOtherWay, -5000},
                      StepCase{"bottom_hundreds", -5000, true, kKnobStepOtherWay, -5000},
                      StepCase{"bottom_leaves_upwards", -5000, true, kKnobStepOneWay, -4900}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Engaging keeps the latched alert reference. The first step clears it to kNoAltitude, so
// updateAltitudeAlert can alert again for the new altitude.
TEST_F(PilotSetValuesTest, AltitudeStepReArmsTheAlert)
{
    gAltitudeAlertReference = 4000;
    onAltitudeKnob(kKnobEngage);
    EXPECT_EQ(gAltitudeAlertReference.load(), 4000);
    onAltitudeKnob(kKnobStepOneWay);
    EXPECT_EQ(gAltitudeAlertReference.load(), kNoAltitude);
}

// The fixture turns both function sets on. ENTER then returns 1 and sets the entry state to 1,
// closing the edit without touching the target, marking the link or recording anything.
TEST_F(PilotSetValuesTest, AltitudePushWithBothAutopilotFunctionsMovesOnToVrate)
{
    gSelectedAltitude = 3000;
    onAltitudeKnob(kKnobEngage);
    onAltitudeKnob(kKnobStepOneWay);
    EXPECT_EQ(onAltitudeKnob(kKnobEnter), 1);
    EXPECT_EQ(gAltitudeEntryState.load(), 1);
    EXPECT_EQ(gTargetAltitude.load(), 0) << "ENTER of the vertical-rate entry confirms it";
    EXPECT_TRUE(link_.marks.empty());
    EXPECT_FALSE(isAltitudeEditOpen());
}

// With the vertical functions off, ENTER returns 0 and confirms at once. The target becomes 3100,
// the link is marked with bits 8 once, and the recording gets the single record 4=3100.
TEST_F(PilotSetValuesTest, AltitudePushWithoutTheAutopilotFunctionsConfirms)
{
    gVerticalAutopilotFunctions = 0;
    gSelectedAltitude = 3000;
    onAltitudeKnob(kKnobEngage);
    EXPECT_EQ(menuMode(), kMenuPage) << "the keys stay up while ALT is turned";
    onAltitudeKnob(kKnobStepOneWay);
    EXPECT_EQ(onAltitudeKnob(kKnobEnter), 0);
    EXPECT_EQ(gTargetAltitude.load(), 3100);
    EXPECT_EQ(link_.count(8), 1);
    EXPECT_EQ(recorder_.keys(), std::vector<int>{4});
    EXPECT_EQ(recorder_.records()[0], "4=3100");
}

// EXIT restores the value held when the knob was engaged and leaves the target at 3000.
TEST_F(PilotSetValuesTest, AltitudeReleaseUndoesTheTurn)
{
    gSelectedAltitude = gTargetAltitude = 3000;
    onAltitudeKnob(kKnobEngage);
    onAltitudeKnob(kKnobStepOneWay);
    onAltitudeKnob(kKnobStepOneWay);
    EXPECT_EQ(gSelectedAltitude.load(), 3200);
    EXPECT_EQ(onAltitudeKnob(kKnobExit), 0);
    EXPECT_EQ(gSelectedAltitude.load(), 3000);
    EXPECT_EQ(gTargetAltitude.load(), 3000);
    EXPECT_FALSE(isAltitudeEditOpen());
}

// Confirming an unchanged altitude marks and records nothing. With a popup open and a new value,
// it copies the value to the target, closes the edit, marks bits 8 and records key 4.
TEST_F(PilotSetValuesTest, ConfirmSelectedAltitudeOnlyWhenItDiffers)
{
    gSelectedAltitude = gTargetAltitude = 3000;
    confirmSelectedAltitude();
    EXPECT_TRUE(link_.marks.empty());
    EXPECT_TRUE(recorder_.records().empty());
    gSelectedAltitude = 4500;
    gValuePopupState = 1;
    confirmSelectedAltitude();
    EXPECT_EQ(gTargetAltitude.load(), 4500);
    EXPECT_FALSE(isAltitudeEditOpen());
    EXPECT_EQ(link_.count(8), 1);
    EXPECT_EQ(recorder_.keys(), std::vector<int>{4});
}

// The hundred flag comes from the value: 7000 sets it and 7010 clears it. The last step tick
// becomes now. The menu services expose this function and a popup-clearing hook that closes the
// edit.
TEST_F(PilotSetValuesTest, BeginAltitudeKnobEditTakesTheHundredFlagAndTime)
{
    gSelectedAltitude = 7000;
    beginAltitudeKnobEdit();
    EXPECT_TRUE(gAltitudeOnHundred.load());
    EXPECT_EQ(gAltitudeLastStepTick.load(), host::tick());
    gSelectedAltitude = 7010;
    beginAltitudeKnobEdit();
    EXPECT_FALSE(gAltitudeOnHundred.load());
    EXPECT_EQ(gMenuServices.beginAltitudeKnobEdit, &beginAltitudeKnobEdit);
    gValuePopupState = 1;
    ASSERT_NE(gMenuServices.clearValuePopup, nullptr);
    gMenuServices.clearValuePopup();
    EXPECT_FALSE(isAltitudeEditOpen());
}

// ---- BARO ----

TEST_F(PilotSetValuesTest, BaroStepsWithinTheRangeAndMarksEachStep)
{
    // Each press steps 0.01 inHg, or one hectopascal (0.029529989 inHg) when gBarosetUnits is 1. A
    // step that would leave the range is dropped (26.005 - 0.01 as well), yet the press still
    // marks bits 2 once and records key 12.
    struct Case {
        float start;
        int hpa;
        int code;
        float expected;
    };
    const Case cases[] = {
        {29.92f, 0, kKnobStepOneWay, 29.93f},
        {29.92f, 0, kKnobStepOtherWay, 29.91f},
        {33.995f, 0, kKnobStepOneWay, 33.995f},            // 34.005 would leave the range
        {26.005f, 0, kKnobStepOtherWay, 26.005f},
        {29.92f, 1, kKnobStepOneWay, 29.92f + 0.029529989f},  // one hectopascal
        {29.92f, 1, kKnobStepOtherWay, 29.92f - 0.029529989f},
    };
    for (const Case& c : cases) {
        gAltimeterSetting = c.start;
        gBarosetUnits = c.hpa;
        // Marks and records are cleared so each case counts only its own press.
        link_.marks.clear();
        recorder_.clear();
        onBaroKnob(c.code);
        EXPECT_FLOAT_EQ(gAltimeterSetting.load(), c.expected) << c.start << " hPa " << c.hpa << " code " << c.code;
        EXPECT_EQ(link_.marks, std::vector<unsigned>{2});
        EXPECT_EQ(recorder_.keys(), std::vector<int>{12});
    }
}

// Engaging opens the edit without a mark, and the steps keep 30.00 as the start value. Cancel
// restores it and, like a step, marks bits 2 once and records key 12.
TEST_F(PilotSetValuesTest, BaroEditOpensWithTheKnobAndCancelPutsTheStartValueBack)
{
    gAltimeterSetting = 30.00f;
    onBaroKnob(kKnobEngage);
    EXPECT_TRUE(gBaroEditActive.load());
    EXPECT_TRUE(link_.marks.empty()) << "taking the knob changes nothing";
    onBaroKnob(kKnobStepOneWay);
    onBaroKnob(kKnobStepOneWay);
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.02f);
    EXPECT_FLOAT_EQ(gBaroEditStartValue.load(), 30.00f);
    link_.marks.clear();
    recorder_.clear();
    cancelBaroEdit();
    EXPECT_FALSE(gBaroEditActive.load());
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.00f);
    EXPECT_EQ(link_.marks, std::vector<unsigned>{2});
    EXPECT_EQ(recorder_.keys(), std::vector<int>{12});
}

// A step with no edit open opens one. ENTER closes it, keeps 29.99 and stamps the last step with
// now.
TEST_F(PilotSetValuesTest, BaroPushKeepsTheNewSetting)
{
    gAltimeterSetting = 30.00f;
    onBaroKnob(kKnobStepOtherWay);
    EXPECT_TRUE(gBaroEditActive.load());
    onBaroKnob(kKnobEnter);
    EXPECT_FALSE(gBaroEditActive.load());
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 29.99f);
    EXPECT_EQ(gBaroLastStepTick.load(), host::tick());
}

// ---- Stored altitudes ----

struct StoredCase {
    const char* name;
    // select is the SET key's handler; index is the slot in gAltitudePresets; key is the state key
    // recorded; label is the soft-key text that valueKeyNumber matches.
    int (*select)(int);
    int index;
    int key;
    const wchar_t* label;
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredAltitudeTest : public PilotSetFixture, public ::testing::WithParamInterface<StoredCase> {};

// SET marks the slot being set as index + 1, with 0 meaning none. An unset slot starts from the
// selected 2500, which is on a hundred, so one slow step gives 2600. ENTER stores it, marks bits
// 8, records the key and asks the saver to save now.
TEST_P(StoredAltitudeTest, SetStoresSavesAndClearUnsets)
{
    const StoredCase& c = GetParam();
    gSelectedAltitude = 2500;
    c.select(0);
    EXPECT_EQ(gStoredAltitudeBeingSet.load(), c.index + 1);
    EXPECT_EQ(gStoredAltitudeEditValue.load(), 2500) << "an unset altitude starts from the selected one";
    EXPECT_TRUE(gAltitudeOnHundred.load());
    EXPECT_EQ(menuMode(), kMenuPage);
    EXPECT_EQ(gMenuEngine.engagedKnob2, 0) << "SET is engaged at once";
    advance(1000);
    onStoredAltitudeKnob(kKnobStepOneWay);
    onStoredAltitudeKnob(kKnobEnter);
    EXPECT_EQ(gAltitudePresets[c.index].load(), 2600);
    EXPECT_EQ(gStoredAltitudeBeingSet.load(), 0);
    EXPECT_EQ(link_.count(8), 1);
    EXPECT_EQ(recorder_.keys(), std::vector<int>{c.key});
    EXPECT_TRUE(saver_->hasSaveNowRequest());
    EXPECT_TRUE(saver_->isDirty());
    int shown = 0;
    const MenuItem key{kMenuButton, c.label, c.select};
    EXPECT_TRUE(gMenuServices.valueKeyNumber(key, shown));
    EXPECT_EQ(shown, 2600) << "the soft-key bar shows the stored value";

    // SET again starts from the stored value; CLEAR unsets it.
    recorder_.clear();
    c.select(0);
    EXPECT_EQ(gStoredAltitudeEditValue.load(), 2600);
    clearStoredAltitude();
    EXPECT_EQ(gAltitudePresets[c.index].load(), kAltitudePresetUnset);
    EXPECT_EQ(recorder_.keys(), std::vector<int>{c.key});
    EXPECT_EQ(gStoredAltitudeBeingSet.load(), 0);

    // CANCEL leaves the value alone.
    c.select(0);
    onStoredAltitudeKnob(kKnobStepOneWay);
    cancelStoredAltitudeEdit();
    EXPECT_EQ(gAltitudePresets[c.index].load(), kAltitudePresetUnset);
    EXPECT_EQ(gStoredAltitudeBeingSet.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredAltitudeTest,
                         ::testing::Values(StoredCase{"decision", &selectSetDecisionAltitude, 0, 35, L"SET DA"},
                                           StoredCase{"missed_approach", &selectSetMissedAltitude, 1, 36, L"SET MISSED ALT"},
                                           StoredCase{"preset", &selectSetPresetAltitude, 2, 37, L"SET PRESET ALT"}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(PilotSetValuesTest, PresetAltitudeShowsUsePresetAndClearHidesIt)
{
    // The fourth vertical-rate key is blank while the preset is unset. It becomes a button calling
    // usePresetAltitude once a preset is stored, and goes blank again after CLEAR.
    MenuItem& usePreset = vrateKeys()[3];
    EXPECT_EQ(usePreset.kind, static_cast<std::uint32_t>(kMenuBlank));
    gSelectedAltitude = 8000;
    selectSetPresetAltitude();
    onStoredAltitudeKnob(kKnobEnter);
    EXPECT_EQ(usePreset.kind, static_cast<std::uint32_t>(kMenuButton));
    EXPECT_EQ(usePreset.handler, &usePresetAltitude);
    selectSetPresetAltitude();
    clearStoredAltitude();
    EXPECT_EQ(usePreset.kind, static_cast<std::uint32_t>(kMenuBlank));
}

// These items carry no handler, so valueKeyNumber matches on the label alone. SET DA shows 450, an
// unset missed altitude yields kAltitudePresetUnset, and other labels return false.
TEST_F(PilotSetValuesTest, ValueKeyNumbersOfTheMainKeys)
{
    gAltitudePresets[kDecisionAltitude] = 450;
    const MenuItem da{kMenuButton, L"SET DA", nullptr};
    const MenuItem missed{kMenuButton, L"SET MISSED ALT", nullptr};
    const MenuItem other{kMenuButton, L"PFD", nullptr};
    int value = 0;
    EXPECT_TRUE(valueKeyNumber(da, value));
    EXPECT_EQ(value, 450);
    EXPECT_TRUE(valueKeyNumber(missed, value));
    EXPECT_EQ(value, kAltitudePresetUnset) << "shown as -----";
    EXPECT_FALSE(valueKeyNumber(other, value));
}

// ---- RUNWAY / CANCEL ----

TEST_F(PilotSetValuesTest, RunwayKnobWithTheEmptyCandidateList)
{
    // With no runway choice open, the knob returns 1 and gives the page's menu back.
    EXPECT_EQ(onRunwayKnob(kKnobStepOneWay), 1) << "no choice open: the page's menu comes back";
    gSapState = 1;
    gRunwayChoiceState = 1;
    { std::lock_guard lock(gRequestedRunway.mutex); gRequestedRunway.active = 1; }
    EXPECT_EQ(onRunwayKnob(kKnobStepOneWay), 1);
    EXPECT_EQ(onRunwayKnob(kKnobStepOtherWay), 1);
    EXPECT_EQ(gRunwayCandidates.selected.load(), 0) << "no candidate to select";
    // With no candidates, ENTER still returns 1 and moves the choice state to 2. EXIT from state 1
    // turns the SAP off and clears the requested runway, as cancelRunwayChoice does below.
    EXPECT_EQ(onRunwayKnob(kKnobEnter), 1);
    EXPECT_EQ(gRunwayChoiceState.load(), 2);
    gRunwayChoiceState = 1;
    EXPECT_EQ(onRunwayKnob(kKnobExit), 1);
    EXPECT_EQ(gSapState.load(), 0);
    EXPECT_EQ(gRequestedRunway.active, 0);

    gSapState = 1;
    { std::lock_guard lock(gRequestedRunway.mutex); gRequestedRunway.active = 1; }
    EXPECT_EQ(cancelRunwayChoice(kKnobEngage), 1);
    EXPECT_EQ(gSapState.load(), 0);
    EXPECT_EQ(gRequestedRunway.active, 0);
}

// ---- Saved forms ----

TEST_F(PilotSetValuesTest, StateKeyFourReadsTheMissedApproachAgainstTheBaroAltitude)
{
    struct Case {
        const char* text;
        int missedAltitude;
        int baroAltitude;
        int selected;
        int missedState;
    };
    // 205500 gives state 2 when a missed altitude is set and not below the baro altitude (6000 or
    // 3000 against 3000), otherwise state 1 (unset, or 2990). Plain 5500 gives state 0, and -6000
    // clamps to -5000. Saving 5500 in state 2 writes 205500 back.
    const Case cases[] = {
        {"205500", kAltitudePresetUnset, 3000, 5500, 1},
        {"205500", 6000, 3000, 5500, 2},
        {"205500", 3000, 3000, 5500, 2},   // not below the present altitude
        {"205500", 2990, 3000, 5500, 1},
        {"5500", 6000, 3000, 5500, 0},
        {"-6000", kAltitudePresetUnset, 0, -5000, 0},
    };
    for (const Case& c : cases) {
        gAltitudePresets[kMissedApproachAltitude] = c.missedAltitude;
        gBaroAltitude = c.baroAltitude;
        // The state is set to 7 first, so each case reads the state that applyValue wrote rather
        // than a leftover.
        gMissedApproachState = 7;
        saver_->applyValue(4, c.text, 1);
        EXPECT_EQ(gSelectedAltitude.load(), c.selected) << c.text;
        EXPECT_EQ(gMissedApproachState.load(), c.missedState) << c.text << " missed " << c.missedAltitude;
        EXPECT_EQ(gAltitudeCaptureFlag.load(), c.missedState) << "one variable";
    }
    char text[32];
    gSelectedAltitude = 5500;
    gMissedApproachState = 2;
    ASSERT_GT(saver_->findValue(4)->toString(text, sizeof text, 0), 0);
    EXPECT_STREQ(text, "205500");
}

TEST_F(PilotSetValuesTest, StateKeySevenReachesTheVerticalHoldMode)
{
    // The pair "4 3" sets both the rate selection and the hold mode, and a lone number sets the
    // hold mode. applyValue with 1 sets the selection only. toString writes the selection and then
    // the live hold mode.
    auto* pair = dynamic_cast<IntPairValue*>(saver_->findValue(7));
    ASSERT_NE(pair, nullptr);
    // A linked display's "%d %d", and a lone number (the companion takes the value).
    pair->fromPair("4 3");
    EXPECT_EQ(gVerticalRateSelection.load(), 4);
    EXPECT_EQ(gVerticalHoldMode.load(), 3) << "the companion word is the steering's vertical hold mode";
    pair->fromPair("5");
    EXPECT_EQ(gVerticalHoldMode.load(), 5);
    // State.dat's text sets the pilot's mode only.
    gVerticalHoldMode = 4;
    saver_->applyValue(7, "3 1", 1);
    EXPECT_EQ(gVerticalRateSelection.load(), 3);
    EXPECT_EQ(gVerticalHoldMode.load(), 4);
    gVerticalHoldMode = 8;
    char text[32];
    ASSERT_GT(saver_->findValue(7)->toString(text, sizeof text, 0), 0);
    EXPECT_STREQ(text, "3 8");
}

// Key 7 through a real State.dat reload and through a linked display's pair, as far as the
// vertical steering: the file's text restores the pilot's mode (its companion is the steering's
// live word and is not taken from the file); the linked pair's companion is the mode the
// steering flies at once (8: level off at the present altitude).
TEST_F(PilotSetValuesTest, StateKeySevenReloadAndLinkedPairReachTheSteering)
{
    // Save, change, reload: State.dat restores selection 4, while the hold mode keeps the 7 stored
    // after the save.
    gVerticalRateSelection = 4;
    gVerticalHoldMode = 3;
    saver_->markDirty();
    saver_->save(0, 0);
    ASSERT_EQ(saver_->lastSaveFailed(), 0);
    gVerticalRateSelection = 1;
    gVerticalHoldMode = 7;
    ASSERT_TRUE(saver_->load());
    EXPECT_EQ(gVerticalRateSelection.load(), 4) << "reloaded from State.dat";
    EXPECT_EQ(gVerticalHoldMode.load(), 7) << "the file's form sets the pilot's mode only";

    auto* pair = dynamic_cast<IntPairValue*>(saver_->findValue(7));
    ASSERT_NE(pair, nullptr);
    // The pair "1 8" sets hold mode 8. With valid AHRS data and 120 kt converted at 6076.115 ft
    // per nautical mile, one steering pass levels off: unfiltered 5123 ft gives target 5120, sets
    // flag bit 2 and marks bits 8 once.
    pair->fromPair("1 8");
    gHoldModeFlags = 0;
    gBaroAltitudeUnfiltered = 5123;
    gTargetAltitude = 9000;
    AhrsData ahrs;
    ahrs.attitudeValid = true;
    ahrs.airspeedValid = true;
    ahrs.altitudeValid = true;
    ahrs.verticalSpeed = 100;
    VerticalSpeeds speeds;
    speeds.steeringKnots = 120.0f;
    speeds.trueFpm = 120.0f * 6076.115f / 60.0f;
    speeds.trueFps = 120.0f * 6076.115f / 3600.0f;
    const PitchSteering pitch = computeVerticalSteering(ahrs, speeds);
    EXPECT_TRUE(pitch.valid);
    EXPECT_EQ(gTargetAltitude.load(), 5120) << "mode 8 from the pair levelled off at the present altitude";
    EXPECT_EQ(gHoldModeFlags.load() & 2, 2);
    EXPECT_EQ(link_.count(8), 1);
    // These two words are put back because the fixture's SetUp does not reset them.
    gHoldModeFlags = 2;
    gBaroAltitudeUnfiltered = 0;
}

TEST_F(PilotSetValuesTest, StateKeyThirtySevenShowsOrBlanksUsePreset)
{
    MenuItem& usePreset = vrateKeys()[3];
    // Key 37 read as a State.dat value: 9000 stores the preset and shows USE PRESET, and the
    // smallest 32-bit integer text blanks it.
    saver_->applyValue(37, "9000", 1);
    EXPECT_EQ(gAltitudePresets[kPresetAltitude].load(), 9000);
    EXPECT_EQ(usePreset.kind, static_cast<std::uint32_t>(kMenuButton));
    saver_->applyValue(37, "-2147483648", 1);
    EXPECT_EQ(usePreset.kind, static_cast<std::uint32_t>(kMenuBlank));
}

TEST_F(PilotSetValuesTest, TargetAltitudeHasOneVariable)
{
    // Each pair of names is one object, so the autopilot's target, the rate companion and the
    // capture flag always read the pilot-set values directly.
    gTargetAltitude = 1234;
    EXPECT_EQ(gAutopilotTargetAltitude.load(), 1234);
    EXPECT_EQ(&gAutopilotTargetAltitude, &gTargetAltitude);
    EXPECT_EQ(&gVerticalRateCompanion, &gVerticalHoldMode);
    EXPECT_EQ(&gAltitudeCaptureFlag, &gMissedApproachState);
}

}  // namespace
