#pragma once
// Hide predicates that the setting declarations hand to their items, the helpers that install
// them on an item, and the names of the aux functions.

class SetupItem;

// While "ARINC Module Connected" is 0.
int hideWithoutArincModule();
// Always.
int alwaysHidden();
// Unless "Autopilot Serial Output" is 1 ("GPS Coupler").
int hideUnlessAutopilotOutput1();
// Unless both "Lateral Autopilot Functions" and "Vertical Autopilot Functions" are on.
int hideUnlessFullAutopilot();
// While "Angle of Attack (AOA)" is off.
int hideWithoutAoa();

// Install hideUnlessFullAutopilot or hideWithoutArincModule on the item
// and return it, so that a declaration can wrap its constructor.
template <class Item>
Item* withFullAutopilotPredicate(Item* item)
{
    item->setHidePredicate(hideUnlessFullAutopilot);
    return item;
}
template <class Item>
Item* withArincModulePredicate(Item* item)
{
    item->setHidePredicate(hideWithoutArincModule);
    return item;
}

// The names of the aux functions 0 to 21 ("None" .. "Rudder Trim"): the labels of
// AuxFunctionChoices and of the gauges that show an aux input.
inline constexpr int kAuxFunctionCount = 22;
extern const wchar_t* const AuxFunctionNames[kAuxFunctionCount];
// The name of an aux function value, or null outside 0..21.
const wchar_t* auxFunctionName(int function);
