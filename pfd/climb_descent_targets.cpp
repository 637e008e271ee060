/*
 * Runs the climb and descent target entry driven by the vertical-rate knob, with the menu keys
 * that go with it. The first knob event opens an entry whose kind comes from the vertical-rate
 * selection and the direction towards the selected altitude, seeds its value and labels the two
 * preset keys; later knob steps and preset keys change that value. Engage commits it into the
 * vertical targets and hold mode, records it, marks the link and returns to the page menu, while
 * cancel restores the selected altitude. gTargetEntryOpen is the state all of these share.
 */
#include "pfd/climb_descent_targets.h"

#include "app/menus/main_menu.h"
#include "base/frame_flags.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/pfd_shared.h"
#include "pfd/pilot_set_values.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "settings/units.h"

#include <cstdlib>
#include <mutex>

// Which entry is open; kNoTargetEntry means none. The knob opens an entry, and commit or cancel
// closes it.
std::atomic<int> gTargetEntryOpen{kNoTargetEntry};
// Pending airspeed and vertical-speed values; they reach gVerticalTargets only on commit, whereas
// the climb-airspeed and descent-rate entries edit their targets directly.
std::atomic<int> gAirspeedEntryValue{0};
std::atomic<int> gVsEntryValue{0};
// Values shown on the two preset keys, copied from the active preset pair by setPresetKeys and
// read back through targetPresetKeyNumber.
std::atomic<int> gTargetPresetValues[2] = {0, 0};

namespace {

constexpr int kUsePresetKey = 3;

std::atomic<int>& target(int index) { return gVerticalTargets[index]; }


// The cast truncates towards zero, so 98.7 in user units becomes 98.
int currentAirspeedInUserUnit() { return static_cast<int>(convertSpeedToUser(gIndicatedAirspeed.load(kRelaxed))); }

// Readings count only while the AHRS current flag is nonzero and the snapshot marks them valid.
bool airspeedKnown() { return gAhrsCurrent.load(kRelaxed) != 0 && gAhrsData.snapshot().airspeedValid; }
bool altitudeKnown() { return gAhrsCurrent.load(kRelaxed) != 0 && gAhrsData.snapshot().altitudeValid; }

// The sign follows the direction of the change: negative when descending, positive when climbing.
int signedTowardsTarget(int value, bool descending)
{
    // Only the magnitude of the input is used: 500 descending gives -500, and -500 climbing gives
    // 500.
    const int magnitude = std::abs(value);
    return descending ? -magnitude : magnitude;
}

// The VRATE keys: both preset keys become buttons with the label and the pair's values.
void setPresetKeys(const wchar_t* label, const std::atomic<int> (&presets)[2])
{
    // The values are copied before the menu check, so they change even when no target menu exists
    // and the keys stay as they were.
    gTargetPresetValues[0].store(presets[0].load(kRelaxed), kRelaxed);
    gTargetPresetValues[1].store(presets[1].load(kRelaxed), kRelaxed);
    std::lock_guard lock(gMenuEngine.mutex);
    MenuItem* keys = gMenuServices.verticalTargetMenu;
    if (!keys) return;
    keys[0].kind = kMenuButton;
    keys[0].label = label;
    keys[0].handler = &selectTargetPreset1;
    keys[1].kind = kMenuButton;
    keys[1].label = label;
    keys[1].handler = &selectTargetPreset2;
}

void openEntry()
{
    // The selection picks the entry: 3 is airspeed, 4 is vertical speed, and anything else is
    // climb airspeed or descent rate by direction. A target below 1 (or 0 for vertical speed)
    // counts as unset and is seeded from the aircraft's current value when known, otherwise from
    // the first preset.
    const bool descending = isDescending();
    switch (gVerticalRateSelection.load(kRelaxed)) {
    case 3: {
        const auto& presets = descending ? gDescentIasPreset : gClimbIasPreset;
        int value = target(kAirspeedTarget).load(kRelaxed);
        if (value < 1) value = airspeedKnown() ? currentAirspeedInUserUnit() : presets[0].load(kRelaxed);
        gAirspeedEntryValue.store(value, kRelaxed);
        setPresetKeys(descending ? L"Set Descent IAS" : L"Set Climb IAS", presets);
        gTargetEntryOpen.store(kAirspeedEntry, kRelaxed);
        break;
    }
    case 4: {
        const auto& presets = descending ? gDescentVsPreset : gClimbVsPreset;
        int value = target(kVerticalSpeedTarget).load(kRelaxed);
        // The current vertical speed may point the wrong way; signedTowardsTarget turns it towards
        // the selected altitude.
        if (value == 0) value = altitudeKnown() ? static_cast<int>(gVerticalSpeed.load(kRelaxed)) : presets[0].load(kRelaxed);
        gVsEntryValue.store(signedTowardsTarget(value, descending), kRelaxed);
        setPresetKeys(descending ? L"Set Descent VS" : L"Set Climb VS", presets);
        gTargetEntryOpen.store(kVerticalSpeedEntry, kRelaxed);
        break;
    }
    default:
        if (!descending) {
            int value = target(kClimbAirspeed).load(kRelaxed);
            if (value < 1) value = airspeedKnown() ? currentAirspeedInUserUnit() : gClimbIasPreset[0].load(kRelaxed);
            target(kClimbAirspeed).store(value, kRelaxed);
            setPresetKeys(L"Set Climb IAS", gClimbIasPreset);
            gTargetEntryOpen.store(kClimbAirspeedEntry, kRelaxed);
        } else {
            int value = target(kDescentRate).load(kRelaxed);
            if (value < 1) {
                const float vs = gVerticalSpeed.load(kRelaxed);
                // The current rate is taken only when already descending at 100 ft/min or more:
                // -350 gives 350, while -80 falls back to the preset.
                value = altitudeKnown() && vs <= -100.0f ? std::abs(static_cast<int>(vs)) : gDescentVsPreset[0].load(kRelaxed);
            }
            // Descent rate is kept at 100 or more.
            target(kDescentRate).store(value < 100 ? 100 : value, kRelaxed);
            setPresetKeys(L"Set Descent VS", gDescentVsPreset);
            gTargetEntryOpen.store(kDescentRateEntry, kRelaxed);
        }
        break;
    }
    // The use-preset key is refreshed each time an entry opens.
    syncUsePresetKey();
}

void stepEntry(int code)
{
    // Codes other than the two knob steps leave the entry unchanged.
    if (code != kKnobStepOneWay && code != kKnobStepOtherWay) return;
    const bool up = code == kKnobStepOneWay;
    switch (gTargetEntryOpen.load(kRelaxed)) {
    case kClimbAirspeedEntry: {
        const int v = target(kClimbAirspeed).load(kRelaxed);
        if (up) target(kClimbAirspeed).store(v + 1, kRelaxed);
        else if (v > 0) target(kClimbAirspeed).store(v - 1, kRelaxed);
        break;
    }
    case kAirspeedEntry: gAirspeedEntryValue.fetch_add(up ? 1 : -1, kRelaxed); break;
    case kDescentRateEntry: {
        // Feet per minute of descent: up means less descent.
        const int v = target(kDescentRate).load(kRelaxed);
        int next = v;
        if (up) {
            if (v >= 100) next = hundredBelow(v);
            if (next < 100) next = 100;
        } else {
            next = hundredAbove(v);
        }
        target(kDescentRate).store(next, kRelaxed);
        break;
    }
    case kVerticalSpeedEntry: {
        // Never through zero, always towards the selected altitude.
        const bool descending = isDescending();
        int v = gVsEntryValue.load(kRelaxed);
        if (up) {
            v = hundredAbove(v);
            if (v >= 0 && v <= 99) v = 100;
            if (descending && v > -100) v = -100;
        } else {
            v = hundredBelow(v);
            if (v >= -99 && v <= 0) v = -100;
            if (!descending && v < 100) v = 100;
        }
        gVsEntryValue.store(v, kRelaxed);
        break;
    }
    default: break;
    }
}

// k is 0 or 1; the preset pair follows the open entry and the current direction.
int selectTargetPreset(int k)
{
    const bool descending = isDescending();
    switch (gTargetEntryOpen.load(kRelaxed)) {
    case kClimbAirspeedEntry: target(kClimbAirspeed).store(gClimbIasPreset[k].load(kRelaxed), kRelaxed); break;
    case kDescentRateEntry: target(kDescentRate).store(gDescentVsPreset[k].load(kRelaxed), kRelaxed); break;
    case kAirspeedEntry:
        gAirspeedEntryValue.store((descending ? gDescentIasPreset : gClimbIasPreset)[k].load(kRelaxed), kRelaxed);
        break;
    case kVerticalSpeedEntry:
        gVsEntryValue.store((descending ? gDescentVsPreset : gClimbVsPreset)[k].load(kRelaxed), kRelaxed);
        break;
    default: break;
    }
    return 0;
}

}  // namespace

// Equal altitudes count as climbing.
bool isDescending() { return gSelectedAltitude.load(kRelaxed) < gBaroAltitude.load(kRelaxed); }

// The value of the open entry, or 0 when none is open.
int targetEntryValue()
{
    switch (gTargetEntryOpen.load(kRelaxed)) {
    case kClimbAirspeedEntry: return target(kClimbAirspeed).load(kRelaxed);
    case kDescentRateEntry: return target(kDescentRate).load(kRelaxed);
    case kAirspeedEntry: return gAirspeedEntryValue.load(kRelaxed);
    case kVerticalSpeedEntry: return gVsEntryValue.load(kRelaxed);
    default: return 0;
    }
}

int onVerticalRateKnob(int code)
{
    // The first turn both opens the entry and applies its step to the seeded value.
    if (gTargetEntryOpen.load(kRelaxed) == kNoTargetEntry) openEntry();
    stepEntry(code);
    return 1;
}

int selectTargetPreset1(int) { return selectTargetPreset(0); }
int selectTargetPreset2(int) { return selectTargetPreset(1); }

int usePresetAltitude(int)
{
    const int preset = gAltitudePresets[kPresetAltitude].load(kRelaxed);
    // The preset is consumed once: the selected altitude takes it and it goes back to unset.
    // Clearing the entry first makes openEntry seed afresh for the new direction.
    if (preset == kAltitudePresetUnset) return 0;
    gSelectedAltitude.store(preset, kRelaxed);
    gAltitudePresets[kPresetAltitude].store(kAltitudePresetUnset, kRelaxed);
    syncUsePresetKey();
    gTargetEntryOpen.store(kNoTargetEntry, kRelaxed);
    openEntry();
    return 0;
}

int commitTargetEntry(int code)
{
    if (code != kKnobEngage) return 0;
    // The exchange closes the entry in one step, so a second engage finds none and only shows the
    // page menu.
    const int entry = gTargetEntryOpen.exchange(kNoTargetEntry, kRelaxed);
    if (entry == kNoTargetEntry) {
        showPageMenu();
        return 0;
    }
    gMissedApproachState.store(0, kRelaxed);
    // Keys passed to recordIfRecording; an entryKey of 0 means no entry key is recorded, and
    // targetKey defaults to 31, the vertical-speed case.
    StateKey entryKey = 0;
    StateKey targetKey = 31;
    switch (entry) {
    case kClimbAirspeedEntry:
        target(kAirspeedTarget).store(target(kClimbAirspeed).load(kRelaxed), kRelaxed);
        gVerticalHoldMode.store(3, kRelaxed);
        entryKey = 13;
        targetKey = 30;
        break;
    case kDescentRateEntry:
        // The descent rate is a positive magnitude, so 700 becomes a vertical-speed target of
        // -700.
        target(kVerticalSpeedTarget).store(-target(kDescentRate).load(kRelaxed), kRelaxed);
        gVerticalHoldMode.store(4, kRelaxed);
        entryKey = 14;
        break;
    case kAirspeedEntry:
        target(kAirspeedTarget).store(gAirspeedEntryValue.load(kRelaxed), kRelaxed);
        gVerticalHoldMode.store(3, kRelaxed);
        targetKey = 30;
        break;
    default: {
        // The sign is applied again, since the direction may have changed since the entry opened.
        const int value = signedTowardsTarget(gVsEntryValue.load(kRelaxed), isDescending());
        gVsEntryValue.store(value, kRelaxed);
        target(kVerticalSpeedTarget).store(value, kRelaxed);
        gVerticalHoldMode.store(4, kRelaxed);
        break;
    }
    }
    // The selected altitude becomes the committed target altitude; cancel restores the selected
    // altitude from it.
    gTargetAltitude.store(gSelectedAltitude.load(kRelaxed), kRelaxed);
    setAutopilotModeChanged();
    if (gAltitudeEntryState.load(kRelaxed) == 2) {
        // The pitch servo is engaged only while gAltitudeEntryState is 2 and a servo link is
        // present.
        ServoLink* link = gServoLink.load(std::memory_order_acquire);
        if (link && link->isPresent()) link->engageServo(kServoPitch, 1);
    }
    recordIfRecording(4);
    if (entryKey != 0) recordIfRecording(entryKey);
    recordIfRecording(targetKey);
    recordIfRecording(7);
    markLink(kLinkAltitudeBugs);
    showPageMenu();
    return 0;
}

int cancelTargetEntry(int)
{
    // The selected altitude returns to the last committed target and the entry closes; vertical
    // targets and hold mode stay as they were.
    gSelectedAltitude.store(gTargetAltitude.load(kRelaxed), kRelaxed);
    gTargetEntryOpen.store(kNoTargetEntry, kRelaxed);
    recordIfRecording(4);
    markLink(kLinkAltitudeBugs);
    showPageMenu();
    return 0;
}

void syncUsePresetKey()
{
    // The menu tables are entered (and rebuilt) under the engine mutex on the UI thread, while a
    // preset may change on the playback or settings thread: read the table under the same lock.
    std::lock_guard lock(gMenuEngine.mutex);
    MenuItem* keys = gMenuServices.verticalTargetMenu;
    // The table needs at least four items for the use-preset key to exist.
    if (!keys || menuLength(keys) <= kUsePresetKey) return;
    const bool set = gAltitudePresets[kPresetAltitude].load(kRelaxed) != kAltitudePresetUnset;
    keys[kUsePresetKey].kind = set ? kMenuButton : kMenuBlank;
    // The handler is set even while the key is blank.
    keys[kUsePresetKey].handler = &usePresetAltitude;
}

bool targetPresetKeyNumber(const MenuItem& item, int& value)
{
    // Only the first two target keys match, found by address; the menu table is read here without
    // the engine lock.
    const MenuItem* keys = gMenuServices.verticalTargetMenu;
    if (!keys || item.kind != kMenuButton) return false;
    for (int k = 0; k < 2; ++k) {
        if (&item == &keys[k]) {
            value = gTargetPresetValues[k].load(kRelaxed);
            return true;
        }
    }
    return false;
}
