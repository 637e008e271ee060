// unity: alone (its file-local names clash with its neighbours')
#include "app/feedback_report.h"
#include "app/menus/run_time_menus.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "io/backlight_knob.h"
#include "map/frequency_lists.h"
#include "map/map_cursor.h"
#include "map/map_menu_actions.h"
#include "map/map_page.h"
#include "map/winds_keys.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/menu_table_builders.h"
#include "menus/page_keys.h"
#include "pfd/aoa_indicator.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pfd_messages.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/angle_of_attack.h"
#include "settings/map_state_values.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/setup_menu_actions.h"

#include <mutex>

namespace {

// The feedback report page's keys, installed by showFeedbackPage with no knob menu; like every
// table here it is closed by a kMenuEnd entry.
MenuItem gFeedbackMenu[] = {
    {kMenuButton, L"SAVE", &saveFeedbackReport},
    {kMenuBlank},
    {kMenuButton, L"CLEAR", &showFeedbackClearPrompt},
    {kMenuEnd},
};
// Exit item of the feedback page: it runs acceptPowerUpStatus rather than returning to this page.
MenuItem gFeedbackExit = {kMenuButton, L"ACCEPT", &acceptPowerUpStatus};
// Keys of the clear prompt: NO goes back to the feedback page; YES runs deleteFeedbackReport.
MenuItem gFeedbackClearPrompt[] = {
    {kMenuButton, L"NO", &showFeedbackPage},
    {kMenuButton, L"YES", &deleteFeedbackReport},
    {kMenuEnd},
};
// The prompt's exit item runs the same handler as NO, so leaving the prompt always returns to the
// feedback page.
MenuItem gFeedbackClearExit = {kMenuButton, L"NO", &showFeedbackPage};

}  // namespace


// Under the menu engine's mutex: sets the current page, installs the keys with no knob menu,
// points the exit item at ACCEPT and sets page mode.
int showFeedbackPage(int)
{
    std::lock_guard lock(gMenuEngine.mutex);
    setCurrentPage(PageId::FeedbackReport);
    setMenu(gFeedbackMenu, nullptr);
    gMenuEngine.exitItem = &gFeedbackExit;
    setMenuMode(kMenuPage);
    return 0;
}

// Leaves the current page unchanged, so the feedback page stays drawn behind the prompt; the
// prompt is also pinned.
int showFeedbackClearPrompt(int)
{
    std::lock_guard lock(gMenuEngine.mutex);
    setMenu(gFeedbackClearPrompt, nullptr);
    gMenuEngine.exitItem = &gFeedbackClearExit;
    setMenuMode(kMenuPage);
    setMenuPinned(true);
    return 0;
}

// True only while the prompt's own table is the current menu.
bool isFeedbackClearPrompt() { return isCurrentMenu(gFeedbackClearPrompt); }

namespace {

using Lock = std::lock_guard<host::Mutex>;
// E and Lock are shorthands used by every function below to take gMenuEngine.mutex.
MenuEngine& E = gMenuEngine;

using namespace menu_tables;


// Radio choices: back through the page history (staying on the current page when it is empty).
int returnToPreviousPage(int)
{
    // Returns 0 whether or not there was a page to go back to.
    popPageHistory(currentPage());
    return 0;
}
// Exit item shared by both radio choice menus.
MenuItem gRadioChoiceExit = button(L"Exit", &returnToPreviousPage);
// Five slots refilled by fillRadioList on each showSendListsMenu; registerRunTimeMenus also
// publishes this array as the send-to-radios menu and as radio list 2.
MenuItem gSendListsMenu[5];
// Refilled by fillRadioList on each showNavRadioChoiceMenu.
MenuItem gNavRadioChoice[5];

// Winds.
std::atomic<int> gBackgroundBeforeWinds{0};
// Keys of the winds menu; the first slot is blank.
MenuItem gWindsMenu[] = {
    blank(),
    button(L"AUTO", &selectWindsAuto),
    button(L"UP", &raiseWindsLevel),
    button(L"DOWN", &lowerWindsLevel),
    end(),
};
// HEIGHT is bound to knob 2 in both its default and function states; RNG and DIM both sit on knob
// 1's function state.
MenuItem gWindsKnobs[] = {
    knob(kMenuKnob2Default, L"HEIGHT", &onWindsHeightKnob),
    knob(kMenuKnob2Function, L"HEIGHT", &onWindsHeightKnob),
    knob(kMenuKnob1Function, L"RNG", &onRangeKnob),
    knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    end(),
};
// Exit item that restores the map background remembered by showWindsMenu.
MenuItem gWindsExit = button(L"Exit", &leaveWindsMenu);

// Map cursor.
MenuItem gMapCursorMenu1[] = {
    button(L"WPT DETAILS", &showCursorWaypointDetails),
    button(L"Direct", &directToSelected),
    button(L"NEAR", &showNearestMenu),
    button(L"Next", &showMapCursorNextMenu),
    end(),
};
// Second map cursor menu; its GPS SEQ entry is a deferred choice carrying two handlers,
// getGpsSequenceChoice and buildGpsSequenceMenu.
MenuItem gMapCursorMenu2[] = {
    button(L"CREATE WP", &createUserWaypointAtCursor),
    {kMenuDeferredChoice, L"GPS SEQ", &getGpsSequenceChoice, nullptr, -1, &buildGpsSequenceMenu},
    blank(),
    button(L"Next", &showMapCursorNextMenu),
    end(),
};

// Angle-of-attack calibration.
MenuItem gAoaSaveMenu[] = {blank(), blank(), button(L"SAVE", &onAoaSave), end()};
// Published as angle-of-attack calibration menu 1; the save menu is 0 and the empty menu is 2.
MenuItem gAoaStartMenu[] = {blank(), button(L"START", &onAoaStart), end()};
// Holds only the end entry, so no keys are shown.
MenuItem gAoaEmptyMenu[] = {end()};
// Not published through gMenuServices; only showAoaCalibrationMenu installs it.
MenuItem gAoaAckMenu[] = {blank(), button(L"ACK", &onAoaAck), end()};
// ADJUST is on knob 2 in both states; installed only with the SAVE keys.
MenuItem gAoaAdjustKnobs[] = {
    knob(kMenuKnob2Default, L"ADJUST", &onAoaAdjust),
    knob(kMenuKnob2Function, L"ADJUST", &onAoaAdjust),
    end(),
};
// Leaving the calibration menu runs the same handler as ACK.
MenuItem gAoaExit = button(L"Exit", &onAoaAck);

// The autopilot alert menu, installed by the soft-key bar while an alert waits for ACK.
MenuItem gAutopilotAlertMenu[] = {button(L"ACK", &onAckKey), end()};

// Servo direction test.
MenuItem gServoTestPrompt[] = {button(L"YES", &confirmServoTest), button(L"NO", &showPageMenuKey), end()};
// The prompt's exit item matches its NO key.
MenuItem gServoTestExit = button(L"NO", &showPageMenuKey);
MenuItem gServoDirectionMenu[] = {
    button(L"CONFIRM", &leaveServoDirectionMenu),
    button(L"REVERSE", &reverseServoDirection),
    end(),
};
// The exit item matches CONFIRM, so leaving the direction menu always ends the servo test.
MenuItem gServoDirectionExit = button(L"CONFIRM", &leaveServoDirectionMenu);

// Level mode, autopilot menu exit, preset altitude.
MenuItem gLevelModeMenu[] = {
    button(L"HDG ALT", &selectHeadingAltitudeHold),
    button(L"NAV ALT", &selectNavAltitudeHold),
    button(L"S&L", &selectStraightAndLevel),
    button(L"180\u00b0 ALT HLD", &selectTurnAroundAltitudeHold),
    end(),
};
// Flight display variant: adds the A/P Menu knob on knob 2 in both its states.
MenuItem gLevelModeKnobsPfd[] = {
    knob(kMenuKnob1Default, L"SEL HDG", &onSelectHeadingKnob),
    knob(kMenuKnob2Default, L"A/P Menu", &onApMenuKnob),
    knob(kMenuKnob2Function, L"A/P Menu", &onApMenuKnob),
    end(),
};
// Variant without the A/P Menu knob; isPfdKnobMenu recognises both variants.
MenuItem gLevelModeKnobs[] = {knob(kMenuKnob1Default, L"SEL HDG", &onSelectHeadingKnob), end()};
// Leaving level mode runs leaveLevelModeMenu.
MenuItem gLevelModeExit = button(L"Exit", &leaveLevelModeMenu);
// Set as the autopilot menu's exit item only by setApMenuExitItem.
MenuItem gAutopilotMenuExit = button(L"Exit", &confirmSelectedAltitude);
// Installed by showPresetAltitudeMenu with no exit item.
MenuItem gPresetAltitudeMenu[] = {button(L"CANCEL", &cancelStoredAltitudeEdit), button(L"CLEAR", &clearStoredAltitude), end()};
// SET is bound only to knob 2's function state.
MenuItem gPresetAltitudeKnobs[] = {knob(kMenuKnob2Function, L"SET", &onStoredAltitudeKnob), end()};

// Pitch-trim calibration: keys rewritten each time the menu is shown.
MenuItem gPitchTrimCalMenu[] = {button(L"EXIT", &closeSetupPage), button(L"START CAL", &startPitchTrimCalibration), end()};

// Digit entry and AHRS load source.
int leaveDigitEntry(int)
{
    // The knob is released before the page menu returns.
    releaseKnob();
    showPageMenu();
    return 0;
}
// Digit keys split over two character rows, 0 to 4 and 5 to 9, each with its own handler.
MenuItem gDigitEntryMenu[] = {
    chars(L"01234", &orientationCodeDigitKey),
    chars(L"56789", &orientationCodeHighDigitKey),
    button(L"PREV DIGIT", &orientationCodePrevDigit),
    button(L"NEXT DIGIT", &orientationCodeNextDigit),
    end(),
};
// Leaving digit entry releases the knob first.
MenuItem gDigitEntryExit = button(L"Exit", &leaveDigitEntry);
MenuItem gAhrsLoadSourceMenu[] = {button(L"USB", &loadAhrsSoftwareFromUsb), button(L"LAST", &loadAhrsSoftwareFromLast), end()};
// Leaving the load source menu runs the page-menu key handler.
MenuItem gAhrsLoadSourceExit = button(L"Exit", &showPageMenuKey);

}  // namespace

// Publishes this file's tables and handlers through gMenuServices; radio list 2 and the
// send-to-radios menu are the same array, so both show whatever showSendListsMenu last filled in.
void registerRunTimeMenus()
{
    MenuServices& s = gMenuServices;
    s.levelModeMenu = gLevelModeMenu;
    s.levelModeExitItem = &gLevelModeExit;
    s.levelModeKnobMenuPfd = gLevelModeKnobsPfd;
    s.levelModeKnobMenu = gLevelModeKnobs;
    s.aoaAdjustKnobMenu = gAoaAdjustKnobs;
    s.aoaCalibrationMenus[0] = gAoaSaveMenu;
    s.aoaCalibrationMenus[1] = gAoaStartMenu;
    s.aoaCalibrationMenus[2] = gAoaEmptyMenu;
    s.drawSoftKeyValue = &drawAoaOffsetKeyValue;
    s.ackMenu = gAutopilotAlertMenu;
    s.hasPendingAlert = &hasPendingAlert;
    s.autopilotMenuKnob = &onApMenuKnob;
    s.sendToRadiosMenu = gSendListsMenu;
    s.radioListMenus[2] = gSendListsMenu;
}

namespace {
// A SEND LISTS key: loads its radio, then returns through the page history.
template <int Radio>
int sendListsKey(int)
{
    // The frequency lists are sent before the page history is popped.
    sendFrequencyLists(Radio);
    popPageHistory(currentPage());
    return 0;
}
// Unlike the other handlers here, it returns tuneNavaidToRadio's result rather than 0.
template <int Radio>
int tuneNavaidKey(int)
{
    return tuneNavaidToRadio(Radio);
}
}  // namespace

int showSendListsMenu(int)
{
    // One handler per radio index 0 to 2.
    static constexpr MenuHandler kHandlers[3] = {&sendListsKey<0>, &sendListsKey<1>, &sendListsKey<2>};
    Lock lock(E.mutex);
    const int n = fillRadioList(gSendListsMenu, kHandlers);
    // With no radio listed, nothing changes.
    if (n == 0) return 0;
    if (n == 1) {
        // With exactly one radio its handler runs at once with 0, while the lock is still held,
        // and no menu is shown.
        if (gSendListsMenu[0].handler) gSendListsMenu[0].handler(0);
        return 0;
    }
    // The page history is pushed before the keys are replaced, so a key or the Exit item can pop
    // back to this page.
    pushPageHistory();
    replaceMenu(gSendListsMenu);
    E.exitItem = &gRadioChoiceExit;
    setMenuMode(kMenuPage);
    return 0;
}

int showNavRadioChoiceMenu(int)
{
    Lock lock(E.mutex);
    // Slot 2 has no handler in this menu, unlike SEND LISTS.
    static constexpr MenuHandler kHandlers[3] = {&tuneNavaidKey<0>, &tuneNavaidKey<1>, nullptr};
    fillRadioList(gNavRadioChoice, kHandlers);
    setMenuNoKnobExit(gNavRadioChoice, nullptr);
    E.exitItem = &gRadioChoiceExit;
    setMenuMode(kMenuPage);
    return 0;
}

int showWindsMenu(int)
{
    Lock lock(E.mutex);
    // The background is remembered before the winds background replaces it; a second call
    // overwrites the stored value.
    gBackgroundBeforeWinds.store(gMapBackground.load(kRelaxed), kRelaxed);
    showWindsBackground();
    install(gWindsMenu, gWindsKnobs, &gWindsExit, false);
    return 0;
}

int leaveWindsMenu(int)
{
    Lock lock(E.mutex);
    // Restores the stored background even if the winds menu was never shown, in which case the
    // stored value is 0.
    const int background = gBackgroundBeforeWinds.load(kRelaxed);
    showMapBackground(background);
    showPageMenu();
    return 0;
}

int showMapCursorNextMenu(int)
{
    Lock lock(E.mutex);
    // From any menu other than the first cursor menu, including the second, this pushes the first
    // one.
    pushMenu(isCurrentMenu(gMapCursorMenu1) ? gMapCursorMenu2 : gMapCursorMenu1);
    return 0;
}

// 0 gives the first menu; any other value gives the second.
MenuItem* mapCursorMenu(int which) { return which == 0 ? gMapCursorMenu1 : gMapCursorMenu2; }

// Chooses keys from the calibration state: 1 shows SAVE with the adjust knobs, 2 and 5 START, 3, 4
// and 6 no keys, 7 to 10 ACK.
int showAoaCalibrationMenu(int)
{
    Lock lock(E.mutex);
    MenuItem* keys = nullptr;
    MenuItem* knobs = nullptr;
    switch (gAoaCalibrationState.load(kRelaxed)) {
    case 1:
        keys = gAoaSaveMenu;
        knobs = gAoaAdjustKnobs;
        break;
    case 2:
    case 5: keys = gAoaStartMenu; break;
    case 3:
    case 4:
    case 6: keys = gAoaEmptyMenu; break;
    case 7:
    case 8:
    case 9:
    case 10: keys = gAoaAckMenu; break;
    default:
        // Any other state, 0 or 11 for instance, resets the state to 0 and returns to the page
        // menu without installing anything.
        gAoaCalibrationState.store(0, kRelaxed);
        showPageMenu();
        return 0;
    }
    // Only state 1 installs knobs; every other case passes a null knob menu.
    install(keys, knobs, &gAoaExit, false);
    return 0;
}

int showServoTestPrompt(int)
{
    Lock lock(E.mutex);
    install(gServoTestPrompt, nullptr, &gServoTestExit, true);
    return 0;
}

int confirmServoTest(int)
{
    Lock lock(E.mutex);
    startServoTest();
    // The servo test starts before the direction menu is installed.
    install(gServoDirectionMenu, nullptr, &gServoDirectionExit, true);
    return 0;
}

int leaveServoDirectionMenu(int)
{
    // Runs without the menu engine's lock; the servo test ends before the page menu is shown.
    endServoTest();
    showPageMenu();
    return 0;
}

int reverseServoDirection(int)
{
    const int direction = gServoTestDirection.load(kRelaxed);
    // Toggles between 1 and 2; any other value, 0 for example, becomes 1.
    gServoTestDirection.store(direction == 1 ? 2 : 1, kRelaxed);
    return 0;
}

bool isServoTestPrompt() { return isCurrentMenu(gServoTestPrompt); }
bool isServoDirectionMenu() { return isCurrentMenu(gServoDirectionMenu); }

int leaveLevelModeMenu(int)
{
    // Sets engage state 3 and clears the value popup before returning to the page menu.
    gAutopilotEngageState.store(3, kRelaxed);
    gValuePopupState.store(0, kRelaxed);
    showPageMenu();
    return 0;
}

// Enter sets engage state 3 and returns 1; the two step codes are passed to onAltitudeKnob and
// return its result; any other code returns 0.
int onApMenuKnob(int code)
{
    if (code == kKnobEnter) {
        gAutopilotEngageState.store(3, kRelaxed);
        return 1;
    }
    if (code == kKnobStepOneWay || code == kKnobStepOtherWay) return onAltitudeKnob(code);
    return 0;
}

void setApMenuExitItem()
{
    Lock lock(E.mutex);
    // The exit item changes only when the autopilot menu is current.
    if (isCurrentMenu(autopilotMenu())) E.exitItem = &gAutopilotMenuExit;
}

int showPresetAltitudeMenu(int)
{
    Lock lock(E.mutex);
    install(gPresetAltitudeMenu, gPresetAltitudeKnobs, nullptr, true);
    // Both engaged fields are set to 0 after the install.
    E.engagedItem = E.engagedKnob2 = 0;
    return 0;
}

bool isPfdKnobMenu()
{
    Lock lock(E.mutex);  // the key panel's thread installs menus while the frame draws
    const MenuItem* knobs = E.knobMenu;
    // A null knob menu never matches, even if one of the compared tables were null.
    return knobs != nullptr && (knobs == altitudeKnobMenu() || knobs == gLevelModeKnobsPfd || knobs == gLevelModeKnobs);
}

MenuItem* levelModeMenu() { return gLevelModeMenu; }
// True gives the flight display variant with the A/P Menu knob.
MenuItem* levelModeKnobMenu(bool withApMenu) { return withApMenu ? gLevelModeKnobsPfd : gLevelModeKnobs; }

int showPitchTrimCalMenu(int)
{
    Lock lock(E.mutex);
    // Both keys are rewritten on each show, undoing any change made by setPitchTrimCalStoreLabels.
    gPitchTrimCalMenu[0] = button(L"EXIT", &closeSetupPage);
    gPitchTrimCalMenu[1] = button(L"START CAL", &startPitchTrimCalibration);
    install(gPitchTrimCalMenu, setupKnobMenu(), nullptr, true);
    // All three engaged fields are set to -1 after the install.
    E.engagedKnob1 = E.engagedKnob2 = E.engagedItem = -1;
    return 0;
}

void setPitchTrimCalStoreLabels()
{
    Lock lock(E.mutex);
    // The first key is replaced whole; the second keeps its startPitchTrimCalibration handler and
    // only gets a new label.
    gPitchTrimCalMenu[0] = button(L"STORE TRIM CAL", &setupSaveKey);
    gPitchTrimCalMenu[1].label = L"RE START";
}

int showDigitEntryMenu(int)
{
    Lock lock(E.mutex);
    // Replaces the keys without taking a knob menu argument, then pins the menu; the exit item is
    // set last.
    replaceMenu(gDigitEntryMenu);
    setMenuMode(kMenuPage);
    setMenuPinned(true);
    E.exitItem = &gDigitEntryExit;
    return 0;
}

bool isDigitEntryMenu() { return isCurrentMenu(gDigitEntryMenu); }

int showAhrsLoadSourceMenu(int)
{
    Lock lock(E.mutex);
    // Installed with no knob menu.
    install(gAhrsLoadSourceMenu, nullptr, &gAhrsLoadSourceExit, true);
    return 0;
}

bool isAhrsLoadSourceMenu() { return isCurrentMenu(gAhrsLoadSourceMenu); }

int showFileBrowserPage(int)
{
    Lock lock(E.mutex);
    // The page is set before showPageMenu, so the page menu shown is the file browser's.
    setCurrentPage(PageId::FileBrowser);
    showPageMenu();
    return 0;
}
