#include "setup_pages/setup_menu_actions.h"

#include "menus/menu_engine.h"
#include "menus/menu_item.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "setup_pages/flaps_trim_calibration_page.h"
#include "setup_pages/fuel_scale_tables_page.h"
#include "setup_pages/text_editor_pages.h"

// SET of the calibration and table pages: the flaps page stores its current cell, the fuel page
// takes the probe reading into its current row; either way the settings are marked changed.
int setupSetKey(int)
{
    SetupPage* page = gCurrentSetupPage.load(std::memory_order_acquire);
    if (auto* flaps = dynamic_cast<FlapsTrimCalibrationPage*>(page))
        flaps->setCurrentCell();
    else if (auto* fuel = dynamic_cast<FuelScaleTablesPage*>(page))
        captureFuelProbeReading(fuel);
    if (SettingsStore* store = gSettingsStore)
        store->markDirty();
    return 0;
}

// PAGE of the Flaps and Trim Calibration page: its other screen.
int setupPageKey(int)
{
    if (auto* page = dynamic_cast<FlapsTrimCalibrationPage*>(gCurrentSetupPage.load(std::memory_order_acquire)))
        page->togglePage();
    return 0;
}

namespace {

// The group key pressed (its letter index chosen), into the open editor.
int enterEditorLetter(int index)
{
    if (TextEditorPage* editor = currentTextEditor()) {
        const int group = activeCharGroupKey();
        if (group >= 0)
            editor->enterLetter(group, index);
    }
    return 0;
}

bool isKnobPush(int code) { return code == kKnobEngage || code == kKnobEnter; }

}  // namespace

int auxNameCharKey(int index) { return enterEditorLetter(index); }
int flightIdCharKey(int index) { return enterEditorLetter(index); }
int modeSAddressCharKey(int index) { return enterEditorLetter(index); }

int onEditorSelectKnob(int code)
{
    if (TextEditorPage* editor = currentTextEditor()) {
        if (code == kKnobStepOneWay)
            editor->cursorDown();
        else if (code == kKnobStepOtherWay)
            editor->cursorUp();
    }
    return 1;
}

int onEditorCaseKnob(int code)
{
    if (auto* editor = dynamic_cast<AuxNameEditorPage*>(currentTextEditor()); editor != nullptr && isKnobPush(code))
        editor->toggleCase();
    return 0;
}

int onEditorSaveKnob(int code)
{
    if (isKnobPush(code))
        keepEditedText();
    return 0;
}

int keepEditedText(int)
{
    if (TextEditorPage* editor = currentTextEditor()) {
        editor->save();
        editor->deactivate();
    }
    return 0;
}

int discardEditedText(int)
{
    if (TextEditorPage* editor = currentTextEditor())
        editor->deactivate();
    return 0;
}

int resumeEditedText(int)
{
    if (TextEditorPage* editor = currentTextEditor())
        editor->resumeEntry();
    return 0;
}
