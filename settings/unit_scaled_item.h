#pragma once
// A dial value drawn in the dial's scale: selectors 0 to 2 whole numbers, 3 tenths, 4 hundredths.

#include "settings/formatted_integer_item.h"

class UnitScaledItem : public FormattedIntegerItem {
public:
    // visibleFlag: the item is hidden while it is 0 (null: never); unitSelector: the scale.
    UnitScaledItem(SettingKey key, const wchar_t* label, const std::atomic<int>* visibleFlag,
                   const std::atomic<int>* unitSelector, int min, int max, int defaultValue,
                   std::atomic<int>* bound);

    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Makes the format and factor follow the selector (any other selector keeps the last form).
    void followUnitSelector();

private:
    const std::atomic<int>* visibleFlag_;
    const std::atomic<int>* unitSelector_;
};
