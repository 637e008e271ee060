// The menus of the calibration and table set-up pages (trim calibration, edited sets, the AHRS
// altimeter page, the true-airspeed calibration) and of the name editors, with the operations
// that install them.
#include "setup_pages/setup_page_menus.h"

#include "base/page_id.h"
#include "engine/engine_menu_actions.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pilot_set_values.h"
#include "sensors/ahrs_menu_actions.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/setup_menu_actions.h"

#include <mutex>

namespace {

using namespace menu_tables;

// Each table ends with end(). The trim calibration keys are SET, MAIN and PAGE.
MenuItem gTrimCalMenu[] = {
    button(L"SET", &setupSetKey),
    button(L"MAIN", &closeSetupPage),
    button(L"PAGE", &setupPageKey),
    end(),
};
MenuItem gEditSetMenu[] = {
    button(L"SAVE", &setupSaveKey),
    button(L"CANCEL", &setupCancelKey),
    button(L"MAIN", &closeSetupPage),
    button(L"SET", &setupSetKey),
    end(),
};
// The choices of the AHRS entry in gAhrsSetupMenu.
MenuItem gAhrsSetupUnits[] = {button(L"AHRS-1", &selectAltimeterCalAhrs1), button(L"AHRS-2", &selectAltimeterCalAhrs2), end()};
MenuItem gAhrsSetupMenu[] = {
    button(L"SAVE", &setupSaveKey),
    button(L"CANCEL", &setupCancelKey),
    button(L"MAIN", &closeSetupPage),
    {kMenuImmediateChoice, L"AHRS", &getAltimeterCalAhrs, gAhrsSetupUnits},
    end(),
};
// Must match the position of the AHRS entry in gAhrsSetupMenu. showAhrsSetupMenu blanks that slot
// when the second AHRS has no input port.
constexpr int kAhrsSetupKeyIndex = 3;
MenuItem gAhrsSetupKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &setupPageKnob1),
    knob(kMenuKnob2Default, L"BARO", &onBaroKnob),
    knob(kMenuKnob1Function, L"CHANGE", &setupPageChangeKnob),
    end(),
};
// setTasCalMenuKeys switches entries 1 (START CAL) and 3 (DELETE) on and off by index, so this
// order must stay.
MenuItem gTasCalMenu[] = {
    button(L"EDIT", &editTasCalibration),
    button(L"START CAL", &startTasCalibration),
    button(L"EXIT", &exitTasCalibration),
    button(L"DELETE", &showTasCalDeletePrompt),
    end(),
};
MenuItem gTasCalKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &setupPageKnob1),
    knob(kMenuKnob2Default, L"SELECT", &setupPageKnob2),
    end(),
};
// The leading blanks keep READY and EXIT on the same keys as START CAL and EXIT in gTasCalMenu.
MenuItem gTasCalReadyMenu[] = {blank(), button(L"READY", &readyTasCalibration), button(L"EXIT", &exitTasCalibration), end()};
MenuItem gTasCalReadyKnobs[] = {knob(kMenuKnob1Default, L"HDG", &onHeadingKnob), end()};
MenuItem gTasCalRunningMenu[] = {blank(), blank(), button(L"EXIT", &exitTasCalibration), end()};
MenuItem gTasCalDoneMenu[] = {button(L"DONE", &finishTasCalibration), end()};
// YES is on the first key and NO on the fourth; NO goes back to the calibration menu.
MenuItem gTasCalDeletePrompt[] = {
    button(L"YES", &deleteTasCalibration),
    blank(),
    blank(),
    button(L"NO", &showTasCalMenu),
    end(),
};

// Name editors.
int showKeepAuxNamePromptKnob(int code)
{
    // Only a knob push opens the prompt; turning the knob is ignored.
    if (code == kKnobEngage || code == kKnobEnter) showKeepAuxNamePrompt();
    return 0;
}
int showKeepFlightIdPromptKnob(int code)
{
    if (code == kKnobEngage || code == kKnobEnter) showKeepFlightIdPrompt();
    return 0;
}
int showKeepModeSAddressPromptKnob(int code)
{
    if (code == kKnobEngage || code == kKnobEnter) showKeepModeSAddressPrompt();
    return 0;
}
// Five groups of eight characters. The two tables differ only in letter case, and the case setters
// swap the key labels between them.
constexpr const wchar_t* kUpperCaseKeys[5] = {L"ABCDEFGH", L"IJKLMNOP", L"QRSTUVWX", L"YZ012345", L"6789 -./"};
constexpr const wchar_t* kLowerCaseKeys[5] = {L"abcdefgh", L"ijklmnop", L"qrstuvwx", L"yz012345", L"6789 -./"};
// Starts upper case; setKeyboardUpperCase and setKeyboardLowerCase rewrite the labels of entries 0
// to 4.
MenuItem gAuxNameKeys[] = {
    chars(kUpperCaseKeys[0], &auxNameCharKey),
    chars(kUpperCaseKeys[1], &auxNameCharKey),
    chars(kUpperCaseKeys[2], &auxNameCharKey),
    chars(kUpperCaseKeys[3], &auxNameCharKey),
    chars(kUpperCaseKeys[4], &auxNameCharKey),
    end(),
};
MenuItem gAuxNameKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onEditorSelectKnob),
    knob(kMenuKnob2Function, L"NEXT", &editorNextKey),
    knob(kMenuKnob2Function, L"CASE", &onEditorCaseKnob),
    knob(kMenuKnob2Function, L"SAVE", &onEditorSaveKnob),
    knob(kMenuKnob2Function, L"EXIT", &showKeepAuxNamePromptKnob),
    end(),
};
// The last group holds only a space.
MenuItem gFlightIdKeys[] = {
    chars(L"ABCDEFGHI", &flightIdCharKey),
    chars(L"JKLMNOPQR", &flightIdCharKey),
    chars(L"STUVWXYZ", &flightIdCharKey),
    chars(L"0123456789", &flightIdCharKey),
    chars(L" ", &flightIdCharKey),
    end(),
};
MenuItem gFlightIdKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onEditorSelectKnob),
    knob(kMenuKnob2Function, L"NEXT", &editorNextKey),
    knob(kMenuKnob2Function, L"SAVE", &onEditorSaveKnob),
    knob(kMenuKnob2Function, L"EXIT", &showKeepFlightIdPromptKnob),
    end(),
};
// The five groups cover the sixteen hexadecimal digits.
MenuItem gModeSAddressKeys[] = {
    chars(L"0123", &modeSAddressCharKey),
    chars(L"456", &modeSAddressCharKey),
    chars(L"789", &modeSAddressCharKey),
    chars(L"ABC", &modeSAddressCharKey),
    chars(L"DEF", &modeSAddressCharKey),
    end(),
};
MenuItem gModeSAddressKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onEditorSelectKnob),
    knob(kMenuKnob2Function, L"NEXT", &editorNextKey),
    knob(kMenuKnob2Function, L"SAVE", &onEditorSaveKnob),
    knob(kMenuKnob2Function, L"EXIT", &showKeepModeSAddressPromptKnob),
    end(),
};
// Installed as the exit item of their editors; EXIT asks whether to keep the edit.
MenuItem gFlightIdExit = button(L"EXIT", &showKeepFlightIdPrompt);
MenuItem gModeSAddressExit = button(L"EXIT", &showKeepModeSAddressPrompt);
// YES saves and closes the editor; NO closes it without saving.
MenuItem gKeepAuxNamePrompt[] = {button(L"YES", &keepEditedText), button(L"NO", &discardEditedText), end()};
MenuItem gKeepFlightIdPrompt[] = {button(L"YES", &keepEditedText), button(L"NO", &discardEditedText), end()};
MenuItem gKeepModeSAddressPrompt[] = {button(L"YES", &keepEditedText), button(L"NO", &discardEditedText), end()};
// The exit item of every keep prompt: it returns to entry with the text as it was.
MenuItem gEditorExit = button(L"EXIT", &resumeEditedText);

// Callers hold gMenuEngine.mutex. The exit item and selection mode are set before assignKnobs, and
// page mode is set last.
void installEditor(MenuItem* keys, MenuItem* knobs, MenuItem* exit)
{
    setMenu(keys, knobs);
    gMenuEngine.exitItem = exit;
    gMenuEngine.selectionMode = true;
    assignKnobs();
    setMenuMode(kMenuPage);
}

}  // namespace

// Each install runs under gMenuEngine.mutex so the engine never sees a half-swapped menu.
int showTrimCalibrationMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gTrimCalMenu, setupKnobMenu(), nullptr, true);
    // The set-up menus clear the engaged key after install; the TAS calibration menus do not.
    clearEngaged();
    return 0;
}

int showSetupEditSetMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gEditSetMenu, setupKnobMenu(), nullptr, true);
    clearEngaged();
    return 0;
}

int showAhrsSetupMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // The AHRS key is set before install, so the installed menu already shows it or leaves the
    // slot blank.
    gAhrsSetupMenu[kAhrsSetupKeyIndex].kind = secondAhrsHasInputPort() ? kMenuImmediateChoice : kMenuBlank;
    setCurrentPage(PageId::SetupPage);
    install(gAhrsSetupMenu, gAhrsSetupKnobs, nullptr, true);
    clearEngaged();
    return 0;
}

int showTasCalMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gTasCalMenu, gTasCalKnobs, nullptr, true);
    return 0;
}

int showTasCalReadyMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gTasCalReadyMenu, gTasCalReadyKnobs, nullptr, true);
    return 0;
}

int showTasCalRunningMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // The running menu has no knob table.
    install(gTasCalRunningMenu, nullptr, nullptr, true);
    return 0;
}

int showTasCalDoneMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gTasCalDoneMenu, setupKnobMenu(), nullptr, true);
    return 0;
}

int showTasCalDeletePrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gTasCalDeletePrompt, nullptr, nullptr, true);
    return 0;
}

bool isTasCalDeletePrompt() { return isCurrentMenu(gTasCalDeletePrompt); }

void setTasCalMenuKeys(bool startCal, bool deleteKey)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // Changes only the kinds of entries 1 and 3, under the menu lock.
    gTasCalMenu[1].kind = startCal ? kMenuButton : kMenuBlank;
    gTasCalMenu[3].kind = deleteKey ? kMenuButton : kMenuBlank;
}

int showAuxNameEntryMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // The keyboard always opens in upper case, whatever case it was left in.
    setKeyboardUpperCase();
    installEditor(gAuxNameKeys, gAuxNameKnobs, nullptr);
    return 0;
}

// The int argument is unused; the signature matches a menu action's.
int setKeyboardUpperCase(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    for (int i = 0; i < 5; ++i) gAuxNameKeys[i].label = kUpperCaseKeys[i];
    return 0;
}

int setKeyboardLowerCase(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    for (int i = 0; i < 5; ++i) gAuxNameKeys[i].label = kLowerCaseKeys[i];
    return 0;
}

int showKeepAuxNamePrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // Leaving a keep prompt through its exit item returns to the editor rather than closing it.
    install(gKeepAuxNamePrompt, nullptr, &gEditorExit, true);
    return 0;
}

bool isKeepAuxNamePrompt() { return isCurrentMenu(gKeepAuxNamePrompt); }

int showFlightIdEntryMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    installEditor(gFlightIdKeys, gFlightIdKnobs, &gFlightIdExit);
    return 0;
}

int showKeepFlightIdPrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gKeepFlightIdPrompt, nullptr, &gEditorExit, true);
    return 0;
}

bool isKeepFlightIdPrompt() { return isCurrentMenu(gKeepFlightIdPrompt); }

int showModeSAddressEntryMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    // The Mode S editor installs its own EXIT item; the aux name editor installs none.
    installEditor(gModeSAddressKeys, gModeSAddressKnobs, &gModeSAddressExit);
    return 0;
}

int showKeepModeSAddressPrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gKeepModeSAddressPrompt, nullptr, &gEditorExit, true);
    return 0;
}

bool isKeepModeSAddressPrompt() { return isCurrentMenu(gKeepModeSAddressPrompt); }
