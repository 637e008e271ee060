/*
 * Defines the reset choice items, which stay null until their page builders set them, and builds
 * the list of reset types.
 */
#include "settings/unit_maintenance_items.h"

#include "settings/option_list.h"

ChoiceItem* gResetClearSettingsItem = nullptr;
ChoiceItem* gResetGpsConfigOnSaveItem = nullptr;
ChoiceItem* gResetOilHoursOnNextSaveItem = nullptr;

OptionList* makeResetChoices()
{
    constexpr int kCount = 22;
    constexpr int kLeadingBlanks = 15;
    static const wchar_t* const types[6] = {L"Settings and state", L"Plan and UWP", L"Settings, state, plan, UWP",
                                            L"Logbook", L"Checklist", L"Everything"};
    int values[kCount];
    const wchar_t* labels[kCount];
    for (int i = 0; i < kCount; ++i) {
        values[i] = 0;
        labels[i] = L"(Select reset type)";
    }
    // Indices 15 to 20 hold types 1 to 6, and every other index keeps the 0 placeholder. For
    // example, index 17 gets value 3, "Settings, state, plan, UWP".
    for (int i = 0; i < 6; ++i) {
        values[kLeadingBlanks + i] = i + 1;
        labels[kLeadingBlanks + i] = types[i];
    }
    return new OptionList(kCount, values, labels);
}
