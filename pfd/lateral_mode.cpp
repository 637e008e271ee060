/*
 * Carries out the autopilot mode changes on shared atomics. Each change stores its words, then
 * usually calls recordIfRecording and markLink with a bit that sends those words to the other
 * displays, and refreshes the menu choices that show the mode. setLateralMode and setVerticalMode
 * make servo requests through presentServoLink only when their engage argument is set. Missed and
 * abandoned approaches set the heading bug and lateral mode, then end through
 * cancelSyntheticApproach and selectApproachOff. Each of those two returns to HDG through
 * returnToHeadingMode when its coupled approach ends.
 */
#include "pfd/lateral_mode.h"

#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/approach_inputs.h"
#include "pfd/approach_runway.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pfd_shared.h"
#include "pfd/pilot_set_values.h"
#include "pfd/runway_advisory.h"
#include "pfd/runway_candidates.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "settings/units.h"

#include <cmath>
#include <mutex>

// Stored as now, or as 1 when the tick reads 0, because 0 means no abandon.
std::atomic<host::Tick> gSapAbandonTick{0};
std::atomic<int> gChangeRunwayRequest{0};

namespace {

ServoLink* presentServoLink()
{
    // Null when no link is published or the link reports itself absent, so callers then make no
    // servo request.
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    return link && link->isPresent() ? link : nullptr;
}

void setHeadingBug(float radians)
{
    // Stored before markLink, so the words sent carry the new bug.
    gHeadingBug.store(radians, kRelaxed);
    recordIfRecording(3);
    markLink(0x4);
}

// True for either a coupled approach glide path or a coupled synthetic approach glide path.
bool glidepathCoupled() { return on(gGlidepathCoupled) || on(gSapGlidepathCoupled); }

// The heading back to HDG after an approach or a coupled synthetic approach ended.
void returnToHeadingMode(host::Tick now, bool keepGpsSteering)
{
    gAltitudeCaptureState.store(1, kRelaxed);
    // With keepGpsSteering and GPS steering on, the lateral mode is left as it is; otherwise HDG
    // is set without asking the servo to engage.
    if (!keepGpsSteering || !on(gGpsSteering)) setLateralMode(kLateralModeHdg, 1, 0);
    gLateralModeTick.store(now, kRelaxed);
    refreshMenuChoice(&getLateralChoice);
}

// The climb/descent target entry of VS and ASPD: opened at once unless an altitude capture runs or
// an entry is already open.
void openTargetEntry(int mode)
{
    // No entry opens while an altitude capture runs or another entry is open.
    if (gAltitudeCaptureState.load(kRelaxed) != 0 || gTargetEntryOpen.load(kRelaxed) != kNoTargetEntry) return;
    {
        // The lock is held only to read changing; openVerticalSpeedEntry takes it again.
        std::lock_guard lock(gMenuEngine.mutex);
        if (gMenuEngine.changing) return;
    }
    openVerticalSpeedEntry();  // the entry opens by gVerticalRateSelection (title and preset keys)
    // The entry starts from the present vertical speed, or for ASPD from the indicated airspeed in
    // the user's unit.
    if (mode == kVerticalModeVs) gVsEntryValue.store(static_cast<int>(gVerticalSpeed.load(kRelaxed)), kRelaxed);
    else gAirspeedEntryValue.store(static_cast<int>(convertSpeedToUser(gIndicatedAirspeed.load(kRelaxed))), kRelaxed);
}

void setApproachMode(int mode)
{
    gApproachMode.store(mode, kRelaxed);
    recordIfRecording(32);
    markLink(0x800000);
}

// LOC, LOC-REV and ILS.
int selectLocalizerApproach(int mode)
{
    // When no EXECUTE is required, choosing the approach arms it at once.
    if (!on(gRequireExecuteApproach)) gApproachExecuted.store(1, kRelaxed);
    if (!on(gLocalizerStable)) {
        updateApproachRunwayData(TuneLocPrompt::Now);  // "TUNE LOC to ..." again; the mode stays
        return 0;
    }
    // LOC or LOC-REV while a glide path is coupled resets the altitude capture state; ILS keeps
    // it.
    if (mode != kApproachIls && on(gGlidepathCoupled)) gAltitudeCaptureState.store(1, kRelaxed);
    // Coming from Off or GPSV the runway whose localizer serves the approach is chosen, which sets
    // the approach course; between localizer modes the runway stays.
    const int old = gApproachMode.exchange(mode, kRelaxed);
    if (old == kApproachOff || old == kApproachGpsv) selectApproachRunway();
    recordIfRecording(32);
    markLink(0x800000);
    return 0;
}

}  // namespace

bool isGpsOnPfdScales() { return gCdi.showOnPfdScales.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps; }

void setLateralMode(int mode, int markLinkBit, int engage)
{
    // engage 0 leaves link null: the mode words change but no servo request is made.
    ServoLink* link = engage ? presentServoLink() : nullptr;
    // OFF changes no mode words; it only asks for the roll servo to disengage.
    if (mode == kLateralModeOff) {
        if (link) link->disengageByMenu(kServoRoll);
    } else {
        if (mode == kLateralModeHdg) {
            gHeadingMode.store(1, kRelaxed);
            int none = 0;
            // The heading bug state becomes 1 only from 0; any other state is kept.
            gHeadingBugState.compare_exchange_strong(none, 1, kRelaxed);
        } else {
            gHeadingMode.store(0, kRelaxed);
            // GNAV turns GPS steering on and ENAV turns it off.
            gGpsSteering.store(mode == kLateralModeGnav ? 1 : 0, kRelaxed);
        }
        // Heading hold is cleared, and its change announced, only when it was set.
        if (gHeadingHoldMode.load(kRelaxed) != 0) {
            gHeadingHoldMode.store(0, kRelaxed);
            gAutopilotStatusChanged.store(1, kRelaxed);
            markAutopilotLink();
        }
        if (link) link->engageServo(kServoRoll, 1);
    }
    recordIfRecording(25);
    if (markLinkBit) markLink(0x80);
}

void engagePitchServo()
{
    ServoLink* link = presentServoLink();
    if (!link) return;
    // Nothing is done when the pitch servo is already engaged or its remote report carries 0x4.
    if (link->isEngaged(kServoPitch) || (link->remoteReportFlags(kServoPitch) & 0x4) != 0) return;
    bool knob2Engaged;
    {
        std::lock_guard lock(gMenuEngine.mutex);
        knob2Engaged = gMenuEngine.engagedKnob2 >= 0;
    }
    // An open altitude entry that holds the second knob defers the engage: the state becomes 2 and
    // no request is made now.
    if (gAltitudeEntryState.load(kRelaxed) != 0 && knob2Engaged) {
        gAltitudeEntryState.store(2, kRelaxed);  // engaged by ENTER
        return;
    }
    link->engageServo(kServoPitch, 1);
}

void setVerticalMode(int index, int markLinkBit, int engage)
{
    // Choosing AUTO, VS or ASPD while VNAV is selected puts the target altitude back to the
    // selected altitude.
    if (index >= kVerticalEntryAuto && index <= kVerticalEntryAspd && gVerticalRateSelection.load(kRelaxed) == kVerticalModeVnav)
        gTargetAltitude.store(gSelectedAltitude.load(kRelaxed), kRelaxed);
    switch (index) {
    case kVerticalEntryOff:
        // OFF only disengages the pitch servo, and only when engage is set and a link is present.
        if (ServoLink* link = engage ? presentServoLink() : nullptr) link->disengageByMenu(kServoPitch);
        break;
    case kVerticalEntryAuto:
        gVerticalRateSelection.store(kVerticalModeAuto, kRelaxed);
        if (engage) engagePitchServo();
        break;
    case kVerticalEntryVs:
    case kVerticalEntryAspd: {
        const int mode = index == kVerticalEntryVs ? kVerticalModeVs : kVerticalModeAspd;
        gVerticalRateSelection.store(mode, kRelaxed);
        openTargetEntry(mode);
        if (engage) engagePitchServo();
        break;
    }
    case kVerticalEntryVnav: {
        // A refused VNAV returns before recording or marking, so nothing changes and nothing is
        // sent.
        if (!(on(gLocalizerStable) || isGpsOnPfdScales()) || glidepathCoupled()) return;
        const int before = gVerticalRateSelection.load(kRelaxed);
        // Reselecting VNAV keeps the mode remembered from before it; startMissedApproach restores
        // that mode.
        if (before != kVerticalModeVnav) gVerticalModeBeforeVnav.store(before, kRelaxed);
        gVerticalRateSelection.store(kVerticalModeVnav, kRelaxed);
        gVerticalHoldMode.store(kVerticalModeVnav, kRelaxed);
        // VNAV holds the present barometric altitude as its target.
        gTargetAltitude.store(gBaroAltitude.load(kRelaxed), kRelaxed);
        gAltitudeCaptureState.store(1, kRelaxed);
        if (gApproachMode.load(kRelaxed) == kApproachOff) gApproachGlidePathKnown.store(0, kRelaxed);
        if (engage) engagePitchServo();
        break;
    }
    // An unknown index changes nothing and sends nothing.
    default: return;
    }
    recordIfRecording(7);
    if (markLinkBit) markLink(0x200);
    // Any choice other than VNAV gives up coupled vertical guidance: the approach's glide path
    // first, else a coupled synthetic approach.
    if (index != kVerticalEntryVnav) {
        if (on(gGlidepathCoupled)) dropApproachVerticalGuidance();
        else if (on(gSapGlidepathCoupled)) abandonSyntheticApproach();
    }
}

void openVerticalSpeedEntry()
{
    // Read before the lock; with no target menu only the knob menu and the mode change.
    MenuItem* keys = gMenuServices.verticalTargetMenu;
    {
        std::lock_guard lock(gMenuEngine.mutex);
        MenuEngine& e = gMenuEngine;
        // Clears every engaged and highlighted knob so the page menu starts fresh.
        e.engagedKnob1 = e.engagedKnob2 = e.engagedItem = -1;
        e.highlightKnob1 = e.highlightKnob2 = -1;
        // The knob menu is replaced only when the service provides one.
        if (gMenuServices.verticalRateKnobMenu) e.knobMenu = gMenuServices.verticalRateKnobMenu;
        e.mode = kMenuPage;
    }
    if (keys) pushMenu(keys);
    onVerticalRateKnob(kKnobEngage);
}

void dropApproachVerticalGuidance()
{
    // ILS and LOC-REV become LOC through selectApproachLoc, which keeps the runway because the old
    // mode is a localizer mode.
    switch (gApproachMode.load(kRelaxed)) {
    case kApproachGpsv: selectApproachOff(); break;
    case kApproachLoc:
    case kApproachIls:
    case kApproachLocReverse:
        selectApproachLoc();  // the lateral part stays
        break;
    // Other modes return without refreshing the approach choice.
    default: return;
    }
    refreshMenuChoice(&getApproachChoice);
}

void abandonSyntheticApproach()
{
    // One tick serves both the lateral mode tick and the abandon stamp.
    const host::Tick now = host::tick();
    gMissedApproachState.store(0, kRelaxed);
    setAutopilotModeChanged();
    recordIfRecording(4);
    markLink(0x8);
    // GPSV keeps its lateral mode and bug; any other mode turns the bug to the present heading
    // and, unless GPS steering is on, selects HDG.
    if (gApproachMode.load(kRelaxed) != kApproachGpsv) {
        setHeadingBug(presentMagneticHeading());
        if (!on(gGpsSteering)) setLateralMode(kLateralModeHdg, 1, 0);
    }
    gLateralModeTick.store(now, kRelaxed);
    // The synthetic approach is cancelled and the approach turned off only after the bug and mode
    // are set.
    cancelSyntheticApproach();
    selectApproachOff();
    refreshMenuChoice(&getLateralChoice);
    refreshMenuChoice(&getSapChoice);
    refreshMenuChoice(&getApproachChoice);
    gSapAbandonTick.store(now ? now : 1, kRelaxed);
}

void onApproachKey()
{
    if (glidepathCoupled()) {
        startMissedApproach();
        return;
    }
    int armed = 0;
    // Only the first press arms the approach and is sent, because the exchange from 0 fails once
    // it is armed.
    if (gApproachExecuted.compare_exchange_strong(armed, 1, kRelaxed)) {
        recordIfRecording(93);
        markLink(0x800100);
    }
}

const wchar_t* approachKeyOffer()
{
    if (glidepathCoupled()) return L"MISSED";
    // EXECUTE needs an unarmed approach, SAP enabled, and an approach mode or a runway advisory in
    // use.
    if (!on(gApproachExecuted) && on(gSapEnable) &&
        (gApproachMode.load(kRelaxed) != kApproachOff || isRunwayAdvisoryActive()))
        return L"EXECUTE";
    return nullptr;
}

void startMissedApproach()
{
    const host::Tick now = host::tick();
    // The vertical speed target for the climb is set to 500.
    gVerticalTargets[kVerticalSpeedTarget].store(500, kRelaxed);
    const int missed = gAltitudePresets[kMissedApproachAltitude].load(kRelaxed);
    // Example: a missed approach altitude of 3000 at altitude 2500 gives state 2 and a climb to
    // 3000; at 3200, or with no preset, it gives state 1 and no altitude change.
    if (missed != kAltitudePresetUnset && missed >= gBaroAltitude.load(kRelaxed)) {
        gMissedApproachState.store(2, kRelaxed);
        gTargetAltitude.store(missed, kRelaxed);
        gSelectedAltitude.store(missed, kRelaxed);
    } else {
        gMissedApproachState.store(1, kRelaxed);
    }
    gAltitudeAlertReference.store(kNoAltitude, kRelaxed);
    setAutopilotModeChanged();
    // A VNAV selection goes back to the mode used before VNAV, and only then are the vertical
    // words sent.
    if (gVerticalRateSelection.load(kRelaxed) == kVerticalModeVnav) {
        gVerticalRateSelection.store(gVerticalModeBeforeVnav.load(kRelaxed), kRelaxed);
        refreshMenuChoice(&getVerticalChoice);
        recordIfRecording(7);
        markLink(0x200);
    } else {
        refreshMenuChoice(&getVerticalChoice);
    }
    recordIfRecording(4);
    markLink(0x8);
    const int approach = gApproachMode.load(kRelaxed);
    if (approach != kApproachGpsv) {
        setHeadingBug(gSelectedCourse.load(kRelaxed));  // fly the approach course
        if (!on(gGpsSteering)) setLateralMode(kLateralModeHdg, 1, 0);
    } else if (on(gHeadingMode) && gHeadingBugState.load(kRelaxed) != 2) {
        setHeadingBug(presentMagneticHeading());
    }
    gLateralModeTick.store(now, kRelaxed);
    cancelSyntheticApproach();
    selectApproachOff();
}

int selectApproachOff(int)
{
    // Read before the mode changes.
    const bool wasCoupled = on(gGlidepathCoupled);
    const int old = gApproachMode.exchange(kApproachOff, kRelaxed);
    // Disarms only when EXECUTE is required and no runway advisory is in use.
    if (!isRunwayAdvisoryActive() && on(gRequireExecuteApproach)) gApproachExecuted.store(0, kRelaxed);
    recordIfRecording(93);
    recordIfRecording(32);
    markLink(0x800000);
    // Only a coupled localizer approach, not GPSV, returns to HDG on the selected course; GPS
    // steering, when on, is kept.
    if (wasCoupled && old != kApproachGpsv) {
        setHeadingBug(gSelectedCourse.load(kRelaxed));
        returnToHeadingMode(host::tick(), true);
    }
    return 0;
}

int selectApproachGpsv(int)
{
    // The approach is armed even when GPS is not on the scales and the mode stays unchanged.
    if (!on(gRequireExecuteApproach)) gApproachExecuted.store(1, kRelaxed);
    if (isGpsOnPfdScales()) setApproachMode(kApproachGpsv);
    return 0;
}

int selectApproachLoc(int) { return selectLocalizerApproach(kApproachLoc); }
int selectApproachLocReverse(int) { return selectLocalizerApproach(kApproachLocReverse); }
int selectApproachIls(int) { return selectLocalizerApproach(kApproachIls); }

int armSyntheticApproach(int)
{
    gSapState.store(1, kRelaxed);
    if (!on(gRequireExecuteApproach)) gApproachExecuted.store(1, kRelaxed);
    return 0;
}

int cancelSyntheticApproach(int)
{
    gSapState.store(0, kRelaxed);
    {
        // The runway the synthetic approach was flying is forgotten with it.
        std::lock_guard lock(gRequestedRunway.mutex);
        gRequestedRunway.state = 0;
        gRequestedRunway.active = 0;
        gRequestedRunway.name[0] = '\0';
    }
    // The advisory drops its advised runway and any pending choice on its next call (gSapState 0).
    recordIfRecording(6);
    markLink(0x100);
    // A coupled synthetic approach without an approach glide path returns to the present heading
    // in HDG, whether or not GPS steering is on.
    if (on(gSapGlidepathCoupled) && !on(gGlidepathCoupled)) {
        setHeadingBug(presentMagneticHeading());
        returnToHeadingMode(host::tick(), false);
    }
    return 0;
}

int requestRunwayChange(int)
{
    gChangeRunwayRequest.store(1, kRelaxed);
    return 0;
}
