/*
 * Implements the handlers behind the flight display's autopilot and navigation menus. Each choice
 * list pairs a "get" function, which returns the index of the entry in force, with a "build"
 * function, which rewrites labels, kinds and handlers under gMenuEngine.mutex, and with "select"
 * handlers, which set the mode and return 0. The HDG knob handler moves the heading bug, stepping
 * faster on quick repeated detents. The hold keys share a common start (beginHoldKey) and end
 * (endHoldKey). Servo direction tests and pitch trim calibration are driven through
 * gServoTestMode. registerAutopilotMenuServices exposes some of these to the menu services.
 */
#include "pfd/pfd_menu_actions.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/relayed_nav_data.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/serial_ports.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/approach_inputs.h"
#include "pfd/heading_select_tick.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_shared.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "pfd/source_numbering.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/steering_outputs.h"
#include "sensors/vertical_steering.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/choice_item.h"
#include "settings/general_setup_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/plan_state_values.h"
#include "settings/servo_direction_test.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include <cmath>
#include <cwchar>
#include <mutex>

namespace {

// Two detents with the same code less than 75 ms apart count as quick; once three quick ones
// follow one another, the step grows from 1 to 5 degrees.
constexpr host::Tick kQuickDetentMs = 75;
// Roll-steering data younger than 2000 ms counts as fresh; a tick of 0 means it was never heard.
constexpr host::Tick kRollSteeringFreshMs = 2000;

// Field order is kind, label, handler; entries are buttons unless a kind is given.
constexpr MenuItem entry(const wchar_t* label, MenuHandler h, std::uint32_t kind = kMenuButton)
{
    return {kind, label, h};
}

// ---- servo engagement as the choices show it ----------------------------------------------------

bool servoEngaged(const ServoLink& link, int servo)
{
    // A servo counts as engaged if the local link says so, or if bit 0x4 is set in the flags
    // reported from the other end.
    return link.isEngaged(servo) || (link.remoteReportFlags(servo) & 0x4) != 0;
}

// The OFF entry of LAT A/P and VERT A/P starts blank; a present servo link makes it a choice. The
// index in force is then 0 (OFF) unless the servo responds and is engaged.
int servoChoice(MenuItem* list, int servo, int modeIndex)
{
    // The link pointer may be null, and it is read with acquire ordering.
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    // The blank OFF entry becomes a button only once, when a present link is first seen, and stays
    // a button after that. Until then the mode index passes through unchanged.
    if (list[0].kind == kMenuBlank) {
        if (!link || !link->isPresent()) return modeIndex;
        std::lock_guard lock(gMenuEngine.mutex);
        list[0].kind = kMenuButton;
    }
    // With no link, or a servo that is not responding or not engaged, the choice shows OFF. For
    // example, heading mode (1) with the roll servo disengaged gives 0.
    if (!link || !link->isServoResponding(servo) || !servoEngaged(*link, servo)) return 0;
    return modeIndex;
}

// ---- HDG knob -------------------------------------------------------------------------------------

struct HeadingKnobRepeat {
    // lastCode starts at -1, so the first knob event is never quick.
    std::atomic<int> lastCode{-1};
    std::atomic<host::Tick> lastTick{0};
    std::atomic<int> quickCount{0};
};
// A single repeat state serves both knob handlers, because onSelectHeadingKnob forwards to
// onHeadingKnob.
HeadingKnobRepeat gHeadingRepeat;

// ---- lists ----------------------------------------------------------------------------------------

MenuItem gLateralList[] = {
    entry(L"OFF", &selectLateralOff, kMenuBlank), entry(L"HDG", &selectLateralHdg),
    entry(L"ENAV", &selectLateralEnav), entry(L"GNAV", &selectLateralGnav), {},
};
// The entry positions are the indices returned by the get functions: vertical is 0 OFF, 1 AUTO, 2
// VS, 3 ASPD, 4 VNAV. The empty item ends each list.
MenuItem gVerticalList[] = {
    entry(L"OFF", &selectVerticalOff, kMenuBlank), entry(L"AUTO", &selectVerticalAuto), entry(L"VS", &selectVerticalVs),
    entry(L"ASPD", &selectVerticalAspd), entry(L"VNAV", &selectVerticalVnav), {},
};
// buildSapMenu fills these four slots on each call; the last slot is always the terminator.
MenuItem gSapList[4];
// ON is index 0 and OFF is index 1, to match getFlightDirectorChoice.
MenuItem gFlightDirectorList[] = {entry(L"ON", &selectFlightDirectorOn), entry(L"OFF", &selectFlightDirectorOff), {}};
// buildNavSourceMenu writes at most four entries plus the terminator.
MenuItem gNavSourceList[7];
// Position of GNAV in the lateral list (0 OFF, 1 HDG, 2 ENAV, 3 GNAV). It is the last entry before
// the terminator, so marking it kMenuEnd removes it.
constexpr int kGnavIndex = 3;

// These wrappers adapt the selectors to the MenuHandler signature. Their distinct addresses are
// also what getNavSourceChoice searches for.
int selectGps1Entry(int) { return selectNavSourceGps1(); }
int selectGps2Entry(int) { return selectNavSourceGps2(); }
int selectNav1Entry(int) { return selectNavSourceNav1(); }
int selectNav2Entry(int) { return selectNavSourceNav2(); }
int selectExt1Entry(int) { return selectExternalNavigator1(); }
int selectExt2Entry(int) { return selectExternalNavigator2(); }

// Both tables are indexed by the navigator label setting, and each has nine names.
const wchar_t* const kExt1Names[] = {L"EXT1", L"G430-1", L"G480-1", L"G530-1", L"G650-1", L"G750-1", L"440-1", L"540-1", L"550-1"};
const wchar_t* const kExt2Names[] = {L"EXT2", L"G430-2", L"G480-2", L"G530-2", L"G650-2", L"G750-2", L"440-2", L"540-2", L"550-2"};

const wchar_t* navigatorName(const wchar_t* const (&names)[9], int label)
{
    // Any label outside 0..8 falls back to the generic name at index 0. For example, label 12
    // gives "EXT1".
    return names[label >= 0 && label < 9 ? label : 0];
}

// Roll-steering availability for the navigation source: 0 none ever, 1 configured or heard but
// stale, 3 fresh.
int rollSteeringAvailability(int source, host::Tick now)
{
    // Two sources are merged here: an ARINC path and a relayed channel. The ARINC path is
    // considered only when the GPS ARINC input is nonzero, even when the source is a NAV receiver.
    int r = 0;
    const int arincGps = gArincGpsInput.load(kRelaxed);
    const int arincVor = gArincVorIlsInputs.load(kRelaxed);
    const bool matches = (source == kNavGps1 && arincGps == 1) || (source == kNavGps2 && arincGps == 2) ||
                         (source == kNavNav1 && arincVor == 1) || (source == kNavNav2 && arincVor == 2);
    if (arincGps != 0 && matches) {
        const host::Tick t = gArincData.rollSteeringTick.load(kRelaxed);
        r = t != 0 && now - t < kRollSteeringFreshMs ? 3 : 1;
    }
    // GPS1 and GPS2 use relayed channels 0 and 1. NAV1 and NAV2 take the first channel whose
    // navReceiver is 0 or 1 respectively; if none matches, the channel stays -1 and is skipped.
    int channel = -1;
    if (source == kNavGps1) channel = 0;
    else if (source == kNavGps2) channel = 1;
    else if (source == kNavNav1 || source == kNavNav2) {
        const int want = source == kNavNav1 ? 0 : 1;
        for (int i = 0; i < kRelayedRollSteeringChannels && channel < 0; ++i) {
            if (gRelayedRollSteering[i].navReceiver.load(kRelaxed) == want) channel = i;
        }
    }
    if (channel >= 0) {
        const host::Tick t = gRelayedRollSteering[channel].tick.load(kRelaxed);
        if (t != 0) {
            // Fresh relayed data raises the result to 3. Stale relayed data only lifts 0 to 1, so
            // it never lowers a fresh ARINC result of 3.
            if (now - t < kRollSteeringFreshMs) r = 3;
            else if (r < 1) r = 1;
        }
    }
    return r;
}

// Hold keys: the common start and end.
void beginHoldKey()
{
    // Engage state 3 is stored before the menu is hidden; endHoldKey then brings the page menu
    // back.
    gAutopilotEngageState.store(3, kRelaxed);
    setMenuMode(kMenuHidden);
}

void endHoldKey(unsigned linkBits)
{
    // The mode-changed flag and the autopilot link mark come before the key-specific link bits,
    // and the page menu is shown last.
    setAutopilotModeChanged();
    markAutopilotLink();
    markLink(linkBits);
    showPageMenu();
}

// HDG ALT, and the start of S&L and 180 degree ALT HLD: heading and altitude modes, approaches off.
void levelModes()
{
    cancelSyntheticApproach();
    selectApproachOff();
    gMissedApproachState.store(0, kRelaxed);
    setLateralMode(kLateralModeHdg, 1, 0);
    setVerticalMode(kVerticalEntryAuto, 1, 0);
    gAutopilotStatusChanged.store(1, kRelaxed);
}

// S&L and 180 degree ALT HLD: wings level on the heading given, altitude held where it is.
void levelAndHold(int headingHold, float heading)
{
    levelModes();
    // headingHold is 2 for straight-and-level and 3 for the turn-around. Target and selected
    // altitude take the same rounded baro altitude, so the hold and the altitude bug agree.
    gHeadingHoldMode.store(headingHold, kRelaxed);
    gVerticalHoldMode.store(8, kRelaxed);
    gHoldModeFlags.store(0, kRelaxed);
    gHeadingBug.store(heading, kRelaxed);
    const int altitude = roundToNearestTen(gBaroAltitude.load(kRelaxed));
    gTargetAltitude.store(altitude, kRelaxed);
    gSelectedAltitude.store(altitude, kRelaxed);
    gAltitudeCaptureState.store(1, kRelaxed);
}

// The ARM (CAPT) key's label on every menu that holds it.
void setApproachKeyLabel(const wchar_t* label)
{
    // Entries are matched by handler address, not by label, so every entry using getApproachChoice
    // is relabelled. The two main menus and the autopilot menu are searched.
    auto relabel = [label](MenuItem* menu) {
        for (int i = 0, n = menuLength(menu); i < n; ++i) {
            if (menu[i].handler == &getApproachChoice) menu[i].label = label;
        }
    };
    for (int i = 0; i < 2; ++i) relabel(mainMenu(i));
    relabel(gMenuServices.autopilotMenu);
}

}  // namespace

std::atomic<int> gValuePopupState{0};
std::atomic<int> gServoTestDirection{1};
std::atomic<bool> gBaroEditActive{false};
int startServoTest(int)
{
    // Masking with 3 keeps the servo index in 0..3.
    const int servo = gServoUnderTest.load(kRelaxed) & 3;
    const int direction = gServoDirection[servo].load(kRelaxed);
    // Any stored direction other than 2 is run as 1.
    gServoTestDirection.store(direction == 2 ? 2 : 1, kRelaxed);
    gServoTestMode.store(1, kRelaxed);
    return 0;
}

int endServoTest(int)
{
    // The exchange ends any test mode, but the direction is stored only when the mode was 1, the
    // direction test, and not 2, the pitch trim calibration.
    if (gServoTestMode.exchange(0, std::memory_order_relaxed) != 1)
        return 0;
    // CONFIRM keeps the direction the test ran with, REVERSE swapped it: store it through the
    // servo's direction line so that the setting and its saved line agree.
    const int servo = gServoUnderTest.load(kRelaxed) & 3;
    const int direction = gServoTestDirection.load(kRelaxed) == 2 ? 2 : 1;
    SettingsStore* store = gSettingsStore;
    auto* item = store != nullptr ? dynamic_cast<ChoiceItem*>(store->findItem(servo == 3 ? 975 : 976)) : nullptr;
    if (item != nullptr && (servo == 2 || servo == 3))
        item->setValue(direction);
    else
        gServoDirection[servo].store(direction, kRelaxed);
    // The store is marked dirty on both paths, so the new direction is saved.
    if (store != nullptr)
        store->markDirty();
    return 0;
}

int startPitchTrimCalibration(int)
{
    // Calibration is refused in flight without any other effect.
    if (gInFlight.load(kRelaxed) != 0)
        return 0;
    gServoUnderTest.store(kServoPitch, kRelaxed);
    // 70% of the pitch torque in integer arithmetic; for example, 45 gives 315 / 10 = 31.
    gServoTestTorque.store(gPitchTorque.load(kRelaxed) * 7 / 10, kRelaxed);
    if (ServoLink* link = gServoLink.load(kAcquire))
        link->resetPitchTrimRange();
    // The range is reset before mode 2 starts, so the calibration begins from an empty range.
    gServoTestMode.store(2, kRelaxed);
    if (SettingsStore* store = gSettingsStore)
        store->markDirty();
    setPitchTrimCalStoreLabels();
    return 0;
}

// ---- HDG knob -----------------------------------------------------------------------------------

int onHeadingKnob(int code)
{
    // Example: four quick detents the same way give counts 0, 1, 2 and 3, so the fourth moves the
    // bug 5 degrees and the first three move it 1 degree each.
    const host::Tick now = host::tick();
    HeadingKnobRepeat& k = gHeadingRepeat;
    const bool quick = code == k.lastCode.load(kRelaxed) && now - k.lastTick.load(kRelaxed) < kQuickDetentMs;
    const int count = quick ? k.quickCount.load(kRelaxed) + 1 : 0;
    k.quickCount.store(count, kRelaxed);
    const int step = count >= 3 ? 5 : 1;
    const bool moves = code == kKnobStepOneWay || code == kKnobStepOtherWay || code == kKnobLongPush ||
                       code == kKnobBothPush;
    if (code == kKnobStepOneWay || code == kKnobStepOtherWay) {
        // The bug is kept in radians. It is converted to whole degrees with +0.5 and truncation,
        // which rounds non-negative angles.
        const int d = static_cast<int>(gHeadingBug.load(kRelaxed) / kDegToRad + 0.5);
        // Wrap into 0..359. For example, 358 + 5 gives 3, and 2 - 5 gives ((-3 % 360) + 360) % 360
        // = 357.
        const int next = code == kKnobStepOneWay ? (d + step) % 360 : ((d - step) % 360 + 360) % 360;
        gHeadingBug.store(static_cast<float>(next * kDegToRad), kRelaxed);
    } else if (moves) {
        // Push codes sync the bug to the present magnetic heading.
        gHeadingBug.store(presentMagneticHeading(), kRelaxed);
    }
    if (moves) {
        int chosen = 1;
        // The bug state moves from 1 to 2 only when it is currently 1; any other state is left
        // alone.
        gHeadingBugState.compare_exchange_strong(chosen, 2, kRelaxed);
        // Moving the bug cancels heading hold, unless the engage state is 1.
        if (gAutopilotEngageState.load(kRelaxed) != 1 && gHeadingHoldMode.load(kRelaxed) != 0) {
            gHeadingHoldMode.store(0, kRelaxed);
            gAutopilotStatusChanged.store(1, kRelaxed);
            markAutopilotLink();
        }
        recordIfRecording(3);
        markLink(0x4);
    }
    k.lastCode.store(code, kRelaxed);
    k.lastTick.store(now, kRelaxed);
    // Enter or Exit returns 0 when a heading selection was in progress, and clears it. Every other
    // code starts or extends the selection. The tick stored is never 0, because 0 means that no
    // selection is active.
    if (code == kKnobEnter || code == kKnobExit) {
        if (gHeadingSelectTick.exchange(0, kRelaxed) != 0) return 0;
        return 1;
    }
    gHeadingSelectTick.store(now ? now : 1, kRelaxed);
    return 1;
}

// Enter on the select knob syncs the bug, exactly as a push of both does.
int onSelectHeadingKnob(int code) { return onHeadingKnob(code == kKnobEnter ? kKnobBothPush : code); }

// ---- LAT A/P ----------------------------------------------------------------------------------------

int getLateralChoice(int)
{
    // Indices follow gLateralList: HDG 1, GNAV 3 when GPS steering is on, otherwise ENAV 2.
    const int mode = on(gHeadingMode) ? 1 : on(gGpsSteering) ? 3 : 2;
    return servoChoice(gLateralList, kServoRoll, mode);
}

MenuItem* buildLateralMenu()
{
    // Availability is computed before the menu mutex is taken.
    const int r = rollSteeringAvailability(gNavSource.load(kRelaxed), host::tick());
    std::lock_guard lock(gMenuEngine.mutex);
    MenuItem& gnav = gLateralList[kGnavIndex];
    // GNAV is rebuilt each time so that an earlier kMenuEnd or greyed kind does not stick. It is
    // hidden when GPS steering is off and no roll steering was ever seen. It is greyed unless the
    // data is fresh (r is 3), which includes steering on with r of 0.
    gnav = entry(L"GNAV", &selectLateralGnav);
    if (!on(gGpsSteering) && r == 0) gnav.kind = kMenuEnd;
    else if (r < 2) gnav.kind = kMenuGreyedChoice;
    return gLateralList;
}

int selectLateralOff(int)
{
    setLateralMode(kLateralModeOff, 1, 1);
    return 0;
}
int selectLateralHdg(int)
{
    setLateralMode(kLateralModeHdg, 1, 1);
    return 0;
}
int selectLateralEnav(int)
{
    setLateralMode(kLateralModeEnav, 1, 1);
    return 0;
}
int selectLateralGnav(int)
{
    setLateralMode(kLateralModeGnav, 1, 1);
    return 0;
}

// ---- VERT A/P ---------------------------------------------------------------------------------------

int getVerticalChoice(int)
{
    int mode = 1;
    // A coupled glidepath shows as index 4, the same entry as VNAV.
    if (on(gSapGlidepathCoupled) || on(gGlidepathCoupled)) {
        mode = 4;
    } else {
        switch (gVerticalRateSelection.load(kRelaxed)) {
        case kVerticalModeAspd: mode = 3; break;
        case kVerticalModeVs: mode = 2; break;
        case kVerticalModeVnav: mode = 4; break;
        default: mode = 1; break;
        }
    }
    return servoChoice(gVerticalList, kServoPitch, mode);
}

MenuItem* buildVerticalMenu() { return gVerticalList; }

int selectVerticalOff(int)
{
    setVerticalMode(kVerticalEntryOff, 1, 1);
    return 0;
}
int selectVerticalAuto(int)
{
    setVerticalMode(kVerticalEntryAuto, 1, 1);
    return 0;
}
int selectVerticalVs(int)
{
    setVerticalMode(kVerticalEntryVs, 1, 1);
    return 0;
}
int selectVerticalAspd(int)
{
    setVerticalMode(kVerticalEntryAspd, 1, 1);
    return 0;
}
int selectVerticalVnav(int)
{
    setVerticalMode(kVerticalEntryVnav, 1, 1);
    return 0;
}

// ---- ARM (CAPT) -------------------------------------------------------------------------------------

int getApproachChoice(int)
{
    const int mode = gApproachMode.load(kRelaxed);
    // The list has two shapes. With vertical autopilot functions it is OFF, GPSV, LOC, LOC-REV,
    // ILS; without them it is OFF, LOC, LOC-REV.
    if (on(gVerticalAutopilotFunctions)) {
        switch (mode) {
        case kApproachGpsv: return 1;
        case kApproachLoc: return 2;
        case kApproachLocReverse: return 3;
        case kApproachIls: return 4;
        default: return 0;
        }
    }
    switch (mode) {
    case kApproachLoc: return 1;
    case kApproachLocReverse: return 2;
    default: return 0;
    }
}

MenuItem* buildApproachMenu()
{
    MenuItem* list = approachChoiceList();
    // The key reads ARM (CAPT) only while an approach mode is set and captured.
    const bool captured = gApproachMode.load(kRelaxed) != kApproachOff && on(gApproachCaptured);
    const bool gps = isGpsOnPfdScales();
    const bool localizer = on(gLocalizerStable);
    std::lock_guard lock(gMenuEngine.mutex);
    setApproachKeyLabel(captured ? L"ARM (CAPT)" : L"ARM");
    // Handlers are bound by label; entries with a null label are skipped. GPSV is enabled only
    // when GPS drives the PFD scales. LOC, LOC-REV, ILS and any other label are enabled only with
    // a stable localizer.
    for (int i = 0, n = menuLength(list); i < n; ++i) {
        MenuItem& item = list[i];
        if (!item.label) continue;
        if (std::wcscmp(item.label, L"OFF") == 0) {
            item.handler = &selectApproachOff;
        } else if (std::wcscmp(item.label, L"GPSV") == 0) {
            item.handler = &selectApproachGpsv;
            item.kind = gps ? kMenuButton : kMenuGreyedChoice;
        } else {
            if (std::wcscmp(item.label, L"LOC") == 0) item.handler = &selectApproachLoc;
            else if (std::wcscmp(item.label, L"LOC-REV") == 0) item.handler = &selectApproachLocReverse;
            else if (std::wcscmp(item.label, L"ILS") == 0) item.handler = &selectApproachIls;
            item.kind = localizer ? kMenuButton : kMenuGreyedChoice;
        }
    }
    return list;
}

// ---- SAP --------------------------------------------------------------------------------------------

int getSapChoice(int) { return on(gSapState) ? 0 : 1; }

MenuItem* buildSapMenu()
{
    const wchar_t* first = L"DISP";
    // The first entry reads DISP while an approach mode is active; otherwise it reads CAPT or ARM,
    // depending on SAP capture.
    if (gApproachMode.load(kRelaxed) == kApproachOff) first = on(gSapCaptured) ? L"CAPT" : L"ARM";
    const bool sap = on(gSapState);
    std::lock_guard lock(gMenuEngine.mutex);
    gSapList[0] = entry(first, &armSyntheticApproach);
    gSapList[1] = entry(L"OFF", &cancelSyntheticApproach);
    // Without SAP the empty item ends the list after OFF. getSapChoice maps SAP on to entry 0 and
    // off to OFF at 1.
    gSapList[2] = sap ? entry(L"Chg Rwy", &requestRunwayChange) : MenuItem{};
    gSapList[3] = MenuItem{};
    return gSapList;
}

// ---- FLT DIR, PFD LOCK, GPS SEQ -------------------------------------------------------------------

int getFlightDirectorChoice(int) { return on(gFlightDirectorOn) ? 0 : 1; }
MenuItem* flightDirectorChoices() { return gFlightDirectorList; }
int selectFlightDirectorOn(int)
{
    gFlightDirectorOn.store(1, kRelaxed);
    return 0;
}
int selectFlightDirectorOff(int)
{
    gFlightDirectorOn.store(0, kRelaxed);
    return 0;
}

int getPfdLockChoice(int) { return on(gPfdLock) ? 0 : 1; }
int selectPfdLockOn(int)
{
    gPfdLock.store(1, kRelaxed);
    return 0;
}
int selectPfdLockOff(int)
{
    gPfdLock.store(0, kRelaxed);
    return 0;
}

// HOLD is index 1 and AUTO index 0, to match the two selectors.
int getGpsSequenceChoice(int) { return on(gGpsSequenceMode) ? 1 : 0; }

namespace {
int setGpsSequence(int hold)
{
    gGpsSequenceMode.store(hold, kRelaxed);
    // Value 54 is recorded only while a demo recording runs and a state saver exists.
    if (gDemoRecording.load(kRelaxed) && gStateSaver) gStateSaver->recordValue(54);
    // The link bit depends on whether GPS2 is the position source.
    markLink(gPositionSource.load(kRelaxed) == kNavGps2 ? 0x100000 : 0x1000);
    return 0;
}
}  // namespace

int selectGpsSequenceAuto(int) { return setGpsSequence(0); }
int selectGpsSequenceHold(int) { return setGpsSequence(1); }

// ---- NAV MODE ---------------------------------------------------------------------------------------

MenuItem* buildNavSourceMenu()
{
    // All inputs are read before the mutex is taken.
    const bool external = gNavModeSource.load(kRelaxed) == 1;
    const bool secondNavigator = hasSecondGpsNavigator();
    const bool gps2 = hasSecondGps();
    const int source = gNavSource.load(kRelaxed);
    const int analog = gAnalogVorIlsInputs.load(kRelaxed);
    const int ext2 = gAnalogExt2NavMode.load(kRelaxed);
    const int arinc = gArincVorIlsInputs.load(kRelaxed);
    const bool devChannel = on(gAnalogVorIlsDevAssigned);
    // The other display's reported sources count as this display's own.
    const OtherDisplaySources other = readOtherDisplaySources();
    // A NAV receiver is offered if it is the current source, if its radio data path (0 for NAV1, 2
    // for NAV2) is set, if any analog, EXT2 or ARINC input names it, or if the other display
    // reports it.
    auto navAvailable = [&](int value, int sourceValue, int pathIndex) {
        return source == sourceValue || gRadioDataPaths[pathIndex].load(kRelaxed) != -1 || analog == value ||
               ext2 == value || arinc == value || other.nav[value - 1];
    };
    // In external-navigator mode, a receiver that feeds the navigator is hidden; an assigned
    // deviation channel with no analog input counts as feeding receiver 1 and receiver 2.
    auto externalNav = [&](int value) {
        return analog == value || ext2 == value || arinc == value || other.externalNav[value - 1] ||
               (devChannel && analog == 0);
    };
    const bool nav1 = navAvailable(1, kNavNav1, 0);
    const bool nav2 = navAvailable(2, kNavNav2, 2);

    std::lock_guard lock(gMenuEngine.mutex);
    int n = 0;
    if (external) gNavSourceList[n++] = entry(navigatorName(kExt1Names, gNavExtLabel[0].load(kRelaxed)), &selectExt1Entry);
    else gNavSourceList[n++] = entry(gps2 ? L"GPS1" : L"GPS", &selectGps1Entry);
    if (external && secondNavigator)
        gNavSourceList[n++] = entry(navigatorName(kExt2Names, gNavExtLabel[1].load(kRelaxed)), &selectExt2Entry);
    else if (gps2 || source == kNavGps2)
        gNavSourceList[n++] = entry(L"GPS2", &selectGps2Entry);
    // A lone receiver is labelled NAV, and NAV1 only when NAV2 is also offered.
    if (nav1 && (!external || !externalNav(1))) gNavSourceList[n++] = entry(nav2 ? L"NAV1" : L"NAV", &selectNav1Entry);
    if (nav2 && !(external && externalNav(2))) gNavSourceList[n++] = entry(L"NAV2", &selectNav2Entry);
    // The terminator follows the last entry written, and the list never holds more than four
    // entries.
    gNavSourceList[n] = MenuItem{};
    return gNavSourceList;
}

int getNavSourceChoice(int)
{
    // The current source's entry wins; failing that, the selected external navigator's entry;
    // failing both, index 0.
    MenuHandler wanted = nullptr;
    switch (gNavSource.load(kRelaxed)) {
    case kNavGps1: wanted = &selectGps1Entry; break;
    case kNavGps2: wanted = &selectGps2Entry; break;
    case kNavNav1: wanted = &selectNav1Entry; break;
    case kNavNav2: wanted = &selectNav2Entry; break;
    default: break;
    }
    const int navigator = gExternalNavSelection.load(kRelaxed);
    MenuHandler ext = navigator == 1 ? &selectExt1Entry : navigator == 2 ? &selectExt2Entry : nullptr;
    std::lock_guard lock(gMenuEngine.mutex);
    const int n = menuLength(gNavSourceList);
    for (int i = 0; i < n; ++i) {
        if (wanted && gNavSourceList[i].handler == wanted) return i;
    }
    for (int i = 0; i < n; ++i) {
        if (ext && gNavSourceList[i].handler == ext) return i;
    }
    return 0;
}

// ---- other keys -------------------------------------------------------------------------------------

int resetGMeter(int)
{
    // Only a request is set here; this handler does no other reset work.
    gGMeterResetRequest.store(3, kRelaxed);
    return 0;
}

// HDG ALT: heading mode with heading hold cleared, and vertical hold taken from the rate
// selection.
int selectHeadingAltitudeHold(int)
{
    beginHoldKey();
    levelModes();
    gHeadingHoldMode.store(0, kRelaxed);
    gVerticalHoldMode.store(gVerticalRateSelection.load(kRelaxed), kRelaxed);
    endHoldKey(0x4 | 0x8);
    return 0;
}

// NAV ALT leaves the lateral navigation modes alone and only clears heading mode, marking link bit
// 0x80 for that.
int selectNavAltitudeHold(int)
{
    beginHoldKey();
    gHeadingMode.store(0, kRelaxed);
    recordIfRecording(25);
    markLink(0x80);
    gAutopilotStatusChanged.store(1, kRelaxed);
    gHeadingHoldMode.store(0, kRelaxed);
    gVerticalHoldMode.store(gVerticalRateSelection.load(kRelaxed), kRelaxed);
    endHoldKey(0x8);
    return 0;
}

int selectStraightAndLevel(int)
{
    beginHoldKey();
    levelAndHold(2, presentMagneticHeading());
    endHoldKey(0x4 | 0x8);
    return 0;
}

int selectTurnAroundAltitudeHold(int)
{
    beginHoldKey();
    // The result is the magnetic heading plus pi, kept in [0, 2pi). Adding 3pi rather than pi
    // keeps fmod's argument positive for small negative sums. For example, a magnetic heading of
    // pi/2 gives 3.5pi mod 2pi = 1.5pi, that is 270 degrees.
    const double reciprocal =
        std::fmod(gMagneticVariation.load(kRelaxed) + gTrueHeading.load(kRelaxed) + 3.0 * kPi, kTwoPi);
    levelAndHold(3, static_cast<float>(reciprocal));
    endHoldKey(0x4 | 0x8);
    return 0;
}

void registerAutopilotMenuServices()
{
    // The two lambdas let the menu services read the engage state and the navigation source
    // without these globals.
    MenuServices& s = gMenuServices;
    s.approachKeyOffer = &approachKeyOffer;
    s.onApproachKey = &onApproachKey;
    s.engageAnnunciationState = [] { return gAutopilotEngageState.load(std::memory_order_relaxed); };
    s.navigationSource = [] { return gNavSource.load(std::memory_order_relaxed); };
}
