#pragma once
// Items of the "Display Unit Maintenance" page that other code reaches now. The page is not built
// yet: these two unsaved items stand alone (on no page) with their choices, so that the set-up
// SAVE key and the data reset find them.

class ChoiceItem;

// "Reset/Clear Settings": 15 options "(Select reset type)" (0), then 1 "Settings and state",
// 2 "Plan and UWP", 3 "Settings, state, plan, UWP", 4 "Logbook", 5 "Checklist", 6 "Everything",
// and "(Select reset type)" (0) again. Starts at the first option.
extern ChoiceItem* gResetClearSettingsItem;
// "Reset GPS Config on SAVE": 0 "No", 1 "GPS1", 2 "GPS2".
extern ChoiceItem* gResetGpsConfigOnSaveItem;
