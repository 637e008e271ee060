#pragma once
// Items of the "Display Unit Maintenance" page that other code reaches now. The page's items are
// not built yet: the pointers stay null.

class ChoiceItem;

// "Reset/Clear Settings": 0 "(Select reset type)", 1 "Settings and state", 2 "Plan and UWP",
// 3 "Settings, state, plan, UWP", 4 "Logbook", 5 "Checklist", 6 "Everything".
extern ChoiceItem* gResetClearSettingsItem;
