#pragma once
// The unsaved choice items that other code reaches: the set-up SAVE key, the data reset and the
// frame's configuration change act on them. Each is made by its page's builder and stays null
// until then; their values live only in the items.

class ChoiceItem;
class OptionList;

// "Reset/Clear Settings" (Display Unit Maintenance), over ResetChoices.
extern ChoiceItem* gResetClearSettingsItem;
// "Reset GPS Config on SAVE" (Display Unit Maintenance): 0 "No", 1 "GPS1", 2 "GPS2".
extern ChoiceItem* gResetGpsConfigOnSaveItem;
// "Reset Oil Hours on next SAVE" (Graphical Engine Display): 0 "No", 1 "Yes".
extern ChoiceItem* gResetOilHoursOnNextSaveItem;

// ResetChoices: 15 options "(Select reset type)" (0), then 1 "Settings and state", 2 "Plan and
// UWP", 3 "Settings, state, plan, UWP", 4 "Logbook", 5 "Checklist", 6 "Everything", and
// "(Select reset type)" (0) again; a reset type is reached only after 15 knob steps. A new list.
OptionList* makeResetChoices();
