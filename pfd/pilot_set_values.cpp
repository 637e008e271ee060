/*
 * Handles the pilot's knob and soft-key edits of the altimeter setting, the selected altitude, the
 * stored decision, missed-approach and preset altitudes, and the synthetic approach's runway
 * choice. Each handler changes the shared atomic words. It then records the state key when a demo
 * is recording, marks the display link dirty and puts the page menu back. Altitude steps go
 * through stepAltitude, which steps 10 ft unless the knob turns fast or the value sat on a
 * hundred, and then steps whole hundreds with hundredAbove and hundredBelow. A stored altitude is
 * edited in gStoredAltitudeEditValue and is written to gAltitudePresets only on ENTER.
 */
#include "pfd/pilot_set_values.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pfd_shared.h"
#include "pfd/runway_candidates.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <cwchar>

// 29.92 inHg, the standard setting, until an edit opens or resetPilotSetEditState copies the
// present setting.
std::atomic<float> gBaroEditStartValue{29.92f};
std::atomic<host::Tick> gBaroLastStepTick{0};
std::atomic<host::Tick> gAltitudeLastStepTick{0};
std::atomic<bool> gAltitudeOnHundred{false};
std::atomic<int> gAltitudeEntryState{0};
// kNoAltitude is INT_MIN, so no real altitude is ever mistaken for a latched one.
std::atomic<int> gAltitudeAlertReference{kNoAltitude};
std::atomic<int> gStoredAltitudeBeingSet{0};
std::atomic<int> gStoredAltitudeEditValue{0};

namespace {

constexpr float kBaroStepInHg = 0.01f;
constexpr float kBaroStepHpa = 0.029529989f;  // one hectopascal in inches of mercury
constexpr float kBaroMin = 26.0f;
constexpr float kBaroMax = 34.0f;
// A turn counts as fast on the third consecutive repeat of the same code, each coming less than 75
// ms after the one before.
constexpr std::uint32_t kFastRepeatMs = 75;
constexpr int kFastRepeatCount = 3;
// The on-hundred flag holds 5000 ms past the last ALT or SET step.
constexpr std::uint32_t kOnHundredHoldMs = 5000;
// The display link's dirty bit of the altimeter setting.
constexpr unsigned kLinkAltimeterSetting = 2;

// Fast-turn detection of one knob function (ALT, SET); only the panel thread steps it.
struct KnobRepeat {
    std::atomic<int> count{0};
    // -1 matches no code, so the first event after a reset is never quick.
    std::atomic<int> lastCode{-1};
    std::atomic<host::Tick> lastTick{0};

    // Notes the event; true when it is fast.
    bool step(int code, host::Tick now)
    {
        // Example: four turns of the same code 50 ms apart give n = 0, 1, 2, 3, so only the fourth
        // returns true. Any slower or different event puts n back to 0.
        const bool quick = code == lastCode.load(kRelaxed) && host::ageMs(now, lastTick.load(kRelaxed)) < kFastRepeatMs;
        int n = 0;
        if (quick) n = count.load(kRelaxed) + 1;
        count.store(n, kRelaxed);
        lastCode.store(code, kRelaxed);
        lastTick.store(now, kRelaxed);
        return quick && n >= kFastRepeatCount;
    }
    void reset()
    {
        count.store(0, kRelaxed);
        lastCode.store(-1, kRelaxed);
        lastTick.store(0, kRelaxed);
    }
};

// Two separate states keep the ALT and SET knobs from counting each other's turns as repeats.
KnobRepeat gAltitudeRepeat;
KnobRepeat gStoredAltitudeRepeat;

// Asks the state saver for an immediate save and marks it dirty. Does nothing while no saver
// exists.
void saveStoredAltitudesNow()
{
    if (StateSaver* saver = gStateSaver) {
        saver->requestSaveNow();
        saver->markDirty();
    }
}

// Also true for negative multiples, since -200 % 100 is 0.
bool isMultipleOf100(int v) { return v % 100 == 0; }


// One step of an edited altitude; the result stays within what key 4 and the link carry.
int stepAltitude(int v, int code, bool fast)
{
    // Slow steps are 10 ft unless the on-hundred flag is set; fast steps are always hundreds.
    const bool tens = !fast && !gAltitudeOnHundred.load(kRelaxed);
    // A long long keeps v ± 10 from overflowing before the clamp.
    long long next = v;
    if (code == kKnobStepOtherWay) next = tens ? static_cast<long long>(v) - 10 : hundredBelow(v);
    if (code == kKnobStepOneWay) next = tens ? static_cast<long long>(v) + 10 : hundredAbove(v);
    // Example: 1230 slow gives 1240, and fast gives hundredAbove(1230) = 1300. From 99999, a
    // hundred step up gives 100000, which clamps to 99999.
    return static_cast<int>(std::clamp<long long>(next, kMinSelectableAltitude, kMaxSelectableAltitude));
}

// The pop-up word gValuePopupState doubles as the ALT edit flag.
void setAltitudeEdit(bool open) { gValuePopupState.store(open ? 1 : 0, kRelaxed); }

// which is 1, 2 or 3, indexing gAltitudePresets[which - 1]. An unset stored value starts the edit
// from the selected altitude. The SET knob's engage sets the on-hundred flag from the start value
// before the preset menu shows.
int selectStoredAltitude(int which)
{
    const int stored = gAltitudePresets[which - 1].load(kRelaxed);
    const int value = stored == kAltitudePresetUnset ? gSelectedAltitude.load(kRelaxed) : stored;
    gStoredAltitudeEditValue.store(std::clamp(value, kMinSelectableAltitude, kMaxSelectableAltitude), kRelaxed);
    gStoredAltitudeBeingSet.store(which, kRelaxed);
    onStoredAltitudeKnob(kKnobEngage);
    showPresetAltitudeMenu();
    return 0;
}

// The end of a stored-altitude change: the entry closes, the bugs go to the other displays and
// the state is saved at once.
void finishStoredAltitudeChange()
{
    gStoredAltitudeBeingSet.store(0, kRelaxed);
    showPageMenu();
    markLink(kLinkAltitudeBugs);
    saveStoredAltitudesNow();
}

// Indexed by kDecisionAltitude, kMissedApproachAltitude and kPresetAltitude (0, 1, 2).
constexpr StateKey kStoredAltitudeKeys[3] = {35, 36, 37};

}  // namespace

bool isAltitudeEditOpen() { return gValuePopupState.load(kRelaxed) != 0; }

bool refreshAltitudeOnHundred(host::Tick now)
{
    // Example: last step at tick 1000 and now 6000 give age 5000, which clears the flag.
    if (gAltitudeOnHundred.load(kRelaxed) && host::ageMs(now, gAltitudeLastStepTick.load(kRelaxed)) >= kOnHundredHoldMs)
        gAltitudeOnHundred.store(false, kRelaxed);
    return gAltitudeOnHundred.load(kRelaxed);
}

// The start value is taken from the present setting, so a cancel before any step restores the
// value unchanged.
void resetPilotSetEditState()
{
    gBaroEditActive.store(false, kRelaxed);
    gBaroEditStartValue.store(gAltimeterSetting.load(kRelaxed), kRelaxed);
    gBaroLastStepTick.store(0, kRelaxed);
    gAltitudeLastStepTick.store(0, kRelaxed);
    gAltitudeOnHundred.store(false, kRelaxed);
    gAltitudeEntryState.store(0, kRelaxed);
    gAltitudeAlertReference.store(kNoAltitude, kRelaxed);
    gStoredAltitudeBeingSet.store(0, kRelaxed);
    gStoredAltitudeEditValue.store(0, kRelaxed);
    setAltitudeEdit(false);
    gAltitudeRepeat.reset();
    gStoredAltitudeRepeat.reset();
}

// ---- BARO ----

int onBaroKnob(int code)
{
    // Every BARO event, even one that only closes the edit, stamps the time.
    gBaroLastStepTick.store(host::tick(), kRelaxed);
    const bool open = code == kKnobEngage || code == kKnobStepOneWay || code == kKnobStepOtherWay;
    // Acts only when the edit opens or closes. Opening captures the setting that cancelBaroEdit
    // restores. The menu is reshown except on the setup page.
    if (gBaroEditActive.load(kRelaxed) != open) {
        if (open) gBaroEditStartValue.store(gAltimeterSetting.load(kRelaxed), kRelaxed);
        gBaroEditActive.store(open, kRelaxed);
        if (currentPage() != PageId::SetupPage) showPageMenu();
    }
    // ENTER, EXIT and other codes only close the edit and keep the setting.
    if (code != kKnobStepOneWay && code != kKnobStepOtherWay) return 0;
    // gBarosetUnits 1 steps one hectopascal; otherwise steps 0.01 inHg.
    const float step = gBarosetUnits.load(kRelaxed) == 1 ? kBaroStepHpa : kBaroStepInHg;
    const float setting = gAltimeterSetting.load(kRelaxed);
    if (code == kKnobStepOneWay) {
        const float next = setting + step;
        // A step past a limit is refused rather than clamped: 33.995 plus 0.01 would be 34.005, so
        // the setting stays 33.995. The recording and link mark below still happen.
        if (next <= kBaroMax) gAltimeterSetting.store(next, kRelaxed);
    } else {
        const float next = setting - step;
        if (next >= kBaroMin) gAltimeterSetting.store(next, kRelaxed);
    }
    recordIfRecording(12);
    markLink(kLinkAltimeterSetting);
    return 0;
}

// Closes the edit and restores the setting captured when it opened.
int cancelBaroEdit(int)
{
    gBaroEditActive.store(false, kRelaxed);
    gAltimeterSetting.store(gBaroEditStartValue.load(kRelaxed), kRelaxed);
    showPageMenu();
    recordIfRecording(12);
    markLink(kLinkAltimeterSetting);
    return 0;
}

// ---- ALT ----

int onAltitudeKnob(int code)
{
    const host::Tick now = host::tick();
    // Every code, even ENTER or EXIT, goes through the repeat detector, which breaks a run of
    // quick turns.
    const bool fast = gAltitudeRepeat.step(code, now);
    // Engaging ALT abandons any SET edit and any pending vertical-rate entry. It sets on-hundred
    // from the selected altitude: 5000 gives 100 ft slow steps, 5030 gives 10 ft steps.
    if (code == kKnobEngage) {
        gAltitudeEntryState.store(0, kRelaxed);
        gStoredAltitudeBeingSet.store(0, kRelaxed);
        setMenuMode(kMenuPage);
        setApMenuExitItem();
        gAltitudeOnHundred.store(isMultipleOf100(gSelectedAltitude.load(kRelaxed)), kRelaxed);
    }
    gAltitudeLastStepTick.store(now, kRelaxed);
    // The pop-up stays open only for engage and step codes.
    setAltitudeEdit(code == kKnobEngage || code == kKnobStepOneWay || code == kKnobStepOtherWay);
    if (code == kKnobStepOneWay || code == kKnobStepOtherWay) {
        gSelectedAltitude.store(stepAltitude(gSelectedAltitude.load(kRelaxed), code, fast), kRelaxed);
        // A new selected altitude clears the latched alert reference.
        gAltitudeAlertReference.store(kNoAltitude, kRelaxed);
        return 0;
    }
    if (code == kKnobExit) {
        // EXIT throws the edit away: the selected altitude returns to the committed target.
        gSelectedAltitude.store(gTargetAltitude.load(kRelaxed), kRelaxed);
        if (menuMode() == kMenuPage) setMenuMode(kMenuShown);
        showPageMenu();
        return 0;
    }
    if (code == kKnobEnter) {
        // With both lateral and vertical autopilot functions on, ENTER does not commit the target
        // here. It sets entry state 1 and returns 1 so the caller moves on to VRATE.
        if (gLateralAutopilotFunctions.load(kRelaxed) != 0 && gVerticalAutopilotFunctions.load(kRelaxed) != 0) {
            gAltitudeEntryState.store(1, kRelaxed);
            return 1;
        }
        // Otherwise ENTER commits the selected altitude as the target, records key 4 and tells the
        // other displays.
        gTargetAltitude.store(gSelectedAltitude.load(kRelaxed), kRelaxed);
        recordIfRecording(4);
        markLink(kLinkAltitudeBugs);
        setMenuMode(kMenuShown);
        showPageMenu();
        return 0;
    }
    return 0;
}

// Stamping the step time starts the 5000 ms on-hundred hold from engagement.
void beginAltitudeKnobEdit()
{
    gAltitudeLastStepTick.store(host::tick(), kRelaxed);
    gAltitudeOnHundred.store(isMultipleOf100(gSelectedAltitude.load(kRelaxed)), kRelaxed);
}

int confirmSelectedAltitude(int)
{
    const int selected = gSelectedAltitude.load(kRelaxed);
    // An unchanged selection does nothing, and the pop-up stays as it is.
    if (selected == gTargetAltitude.load(kRelaxed)) return 0;
    setAltitudeEdit(false);
    gTargetAltitude.store(selected, kRelaxed);
    recordIfRecording(4);
    markLink(kLinkAltitudeBugs);
    showPageMenu();
    return 0;
}

// ---- SET DA, SET MISSED ALT, SET PRESET ALT ----

int selectSetDecisionAltitude(int) { return selectStoredAltitude(1); }
int selectSetMissedAltitude(int) { return selectStoredAltitude(2); }
int selectSetPresetAltitude(int) { return selectStoredAltitude(3); }

int onStoredAltitudeKnob(int code)
{
    const host::Tick now = host::tick();
    const bool fast = gStoredAltitudeRepeat.step(code, now);
    gAltitudeLastStepTick.store(now, kRelaxed);
    // Read once before the switch, so ENTER stores the value as it stood before this event.
    const int value = gStoredAltitudeEditValue.load(kRelaxed);
    switch (code) {
    case kKnobEngage: gAltitudeOnHundred.store(isMultipleOf100(value), kRelaxed); break;
    case kKnobStepOneWay:
    case kKnobStepOtherWay: gStoredAltitudeEditValue.store(stepAltitude(value, code, fast), kRelaxed); break;
    case kKnobEnter: {
        const int which = gStoredAltitudeBeingSet.load(kRelaxed);
        // gStoredAltitudeBeingSet 1 maps to index 0 (key 35) and 2 to index 1 (key 36). Any other
        // value, 0 included, maps to the preset at index 2 (key 37).
        const int index = which == 1 ? kDecisionAltitude : which == 2 ? kMissedApproachAltitude : kPresetAltitude;
        gAltitudePresets[index].store(value, kRelaxed);
        recordIfRecording(kStoredAltitudeKeys[index]);
        // Only the preset altitude drives the use-preset key's state.
        if (index == kPresetAltitude) syncUsePresetKey();
        finishStoredAltitudeChange();
        break;
    }
    // EXIT leaves the stored value as it was, so the link is not marked and no save is asked.
    case kKnobExit:
        gStoredAltitudeBeingSet.store(0, kRelaxed);
        showPageMenu();
        break;
    default: break;
    }
    return 0;
}

// Stores kAltitudePresetUnset for the value being set, with the same index mapping as ENTER, then
// saves at once like a commit.
int clearStoredAltitude(int)
{
    const int which = gStoredAltitudeBeingSet.load(kRelaxed);
    const int index = which == 1 ? kDecisionAltitude : which == 2 ? kMissedApproachAltitude : kPresetAltitude;
    gAltitudePresets[index].store(kAltitudePresetUnset, kRelaxed);
    recordIfRecording(kStoredAltitudeKeys[index]);
    if (index == kPresetAltitude) syncUsePresetKey();
    finishStoredAltitudeChange();
    return 0;
}

int cancelStoredAltitudeEdit(int)
{
    gStoredAltitudeBeingSet.store(0, kRelaxed);
    showPageMenu();
    return 0;
}

// ---- RUNWAY / CANCEL ----

int onRunwayKnob(int code)
{
    // The knob acts only while the synthetic approach is on and a runway is being chosen (choice
    // state 1); otherwise it just reshows the page menu. It returns 1 in every case.
    if (gSapState.load(kRelaxed) == 0 || gRunwayChoiceState.load(kRelaxed) != 1) {
        showPageMenu();
        return 1;
    }
    const int selected = gRunwayCandidates.selected.load(kRelaxed);
    switch (code) {
    case kKnobStepOneWay:
        // The selection stays within 0..count-1: with count 4 and selection 3, a step this way
        // changes nothing.
        if (selected + 1 < gRunwayCandidates.count.load(kRelaxed)) gRunwayCandidates.selected.store(selected + 1, kRelaxed);
        break;
    case kKnobStepOtherWay:
        if (selected - 1 >= 0) gRunwayCandidates.selected.store(selected - 1, kRelaxed);
        break;
    case kKnobEnter:
        // State 2 makes the advisory's next update apply the selected candidate.
        gRunwayChoiceState.store(2, kRelaxed);
        showPageMenuAndHide();
        break;
    case kKnobExit:
        // EXIT turns the synthetic approach off and drops any runway requested by another display.
        gSapState.store(0, kRelaxed);
        clearRequestedRunway();
        break;
    default: break;
    }
    return 1;
}

// Does nothing while the synthetic approach is off.
int cancelRunwayChoice(int)
{
    if (gSapState.load(kRelaxed) != 0) {
        gSapState.store(0, kRelaxed);
        clearRequestedRunway();
        showPageMenu();
    }
    return 1;
}

// ---- Soft-key bar ----

void clearValuePopup() { setAltitudeEdit(false); }

// Target preset keys are tried first. Otherwise a button whose label equals one of the three SET
// labels answers its stored altitude, which may be kAltitudePresetUnset.
bool valueKeyNumber(const MenuItem& item, int& value)
{
    if (targetPresetKeyNumber(item, value)) return true;
    if (item.label == nullptr || item.kind != kMenuButton) return false;
    static constexpr const wchar_t* kLabels[3] = {L"SET DA", L"SET MISSED ALT", L"SET PRESET ALT"};
    for (int i = 0; i < 3; ++i) {
        if (std::wcscmp(item.label, kLabels[i]) == 0) {
            value = gAltitudePresets[i].load(kRelaxed);
            return true;
        }
    }
    return false;
}

// Call before the soft-key bar uses these entries of gMenuServices.
void registerPilotSetServices()
{
    MenuServices& s = gMenuServices;
    s.beginAltitudeKnobEdit = &beginAltitudeKnobEdit;
    s.clearValuePopup = &clearValuePopup;
    s.valueKeyNumber = &valueKeyNumber;
}

int hundredBelow(int v)
{
    // The remainder is brought into 0..99 for negatives: v = -150 gives -50, then 50, so the
    // result is -200. v = 200 gives r 0, so the result is 100.
    const int r = ((v % 100) + 100) % 100;
    return r == 0 ? v - 100 : v - r;
}

int hundredAbove(int v)
{
    // v = -150 gives r 50, so -100; v = 200 gives 300; v = 1230 gives 1300.
    const int r = ((v % 100) + 100) % 100;
    return r == 0 ? v + 100 : v + (100 - r);
}
