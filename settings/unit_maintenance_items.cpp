#include "settings/unit_maintenance_items.h"

#include "settings/choice_item.h"
#include "settings/option_list.h"

namespace {

ChoiceItem& resetClearSettingsStandIn()
{
    static int values[22];
    static const wchar_t* labels[22];
    static const wchar_t* const types[6] = {L"Settings and state", L"Plan and UWP", L"Settings, state, plan, UWP",
                                            L"Logbook", L"Checklist", L"Everything"};
    for (int i = 0; i < 22; ++i) {
        values[i] = 0;
        labels[i] = L"(Select reset type)";
    }
    for (int i = 0; i < 6; ++i) {
        values[15 + i] = i + 1;
        labels[15 + i] = types[i];
    }
    static ChoiceItem item(0, L"Reset/Clear Settings", new OptionList(22, values, labels), 0, nullptr);
    return item;
}

ChoiceItem& resetGpsConfigStandIn()
{
    static const int values[3] = {0, 1, 2};
    static const wchar_t* const labels[3] = {L"No", L"GPS1", L"GPS2"};
    static ChoiceItem item(0, L"Reset GPS Config on SAVE", new OptionList(3, values, labels), 0, nullptr);
    return item;
}

}  // namespace

ChoiceItem* gResetClearSettingsItem = &resetClearSettingsStandIn();
ChoiceItem* gResetGpsConfigOnSaveItem = &resetGpsConfigStandIn();
