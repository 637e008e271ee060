/*
 * Hides a choice item while a watched flag reads 0, on top of whatever already hides the base
 * choice. The key, label, list, default and bound word pass straight to ChoiceItem.
 */
#pragma once
// A choice shown only while another setting (its visible flag) is not 0.

#include "settings/choice_item.h"

class DependentChoiceItem : public ChoiceItem {
public:
    DependentChoiceItem(SettingKey key, const wchar_t* label, const std::atomic<int>* visibleFlag, OptionList* list,
                        int defaultIndex, std::atomic<int>* bound)
        : ChoiceItem(key, label, list, defaultIndex, bound), visibleFlag_(visibleFlag)
    {
    }

    bool isHidden() override
    {
        // A null flag leaves only the base rule in force.
        return ChoiceItem::isHidden() ||
               (visibleFlag_ != nullptr && visibleFlag_->load(std::memory_order_relaxed) == 0);
    }

private:
    const std::atomic<int>* visibleFlag_;
};
