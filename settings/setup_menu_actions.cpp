/*
 * Soft key and knob handlers of the set-up editor. Each returns 0, and only setupEditSetKey does
 * anything.
 */
#include "settings/setup_menu_actions.h"

#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "setup_pages/fuel_scale_tables_page.h"

int setTrimCalibrationPoint(int) { return 0; }
int nextTrimCalibrationPage(int) { return 0; }
// On the fuel scale tables page, the probe reading is captured first; then the store, if it
// exists, is marked dirty so the change is saved.
int setupEditSetKey(int)
{
    if (auto* fuel = dynamic_cast<FuelScaleTablesPage*>(gCurrentSetupPage.load(std::memory_order_acquire)))
        captureFuelProbeReading(fuel);
    if (gSettingsStore != nullptr)
        gSettingsStore->markDirty();
    return 0;
}
int auxNameCharKey(int) { return 0; }
int flightIdCharKey(int) { return 0; }
int modeSAddressCharKey(int) { return 0; }
int onEditorSelectKnob(int) { return 0; }
int onEditorCaseKnob(int) { return 0; }
int onEditorSaveKnob(int) { return 0; }
int keepEditedText(int) { return 0; }
int discardEditedText(int) { return 0; }
