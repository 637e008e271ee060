/*
 * An integer set-up item that a flag can hide and whose display format follows a selector
 * variable, read again on every draw.
 */
#include "settings/unit_scaled_item.h"

// Starts in whole-number form: "%.0f" with factor 1 and step 1.
UnitScaledItem::UnitScaledItem(SettingKey key, const wchar_t* label, const std::atomic<int>* visibleFlag,
                               const std::atomic<int>* unitSelector, int min, int max, int defaultValue,
                               std::atomic<int>* bound)
    : FormattedIntegerItem(key, label, L"%.0f", 1.0f, 1, min, max, defaultValue, bound),
      visibleFlag_(visibleFlag),
      unitSelector_(unitSelector)
{
}

bool UnitScaledItem::isHidden()
{
    if (FormattedIntegerItem::isHidden())
        return true;
    // Hidden by the base class first; the flag hides the item only when it is non-null and reads
    // 0.
    return visibleFlag_ != nullptr && visibleFlag_->load(std::memory_order_relaxed) == 0;
}

void UnitScaledItem::followUnitSelector()
{
    if (unitSelector_ == nullptr)
        return;
    // For example, selector 3 sets "%.1f" with factor 0.1 (tenths); a negative selector or one
    // above 4 keeps the last format.
    switch (unitSelector_->load(std::memory_order_relaxed)) {
    case 0:
    case 1:
    case 2: setFormat(L"%.0f", 1.0f); break;
    case 3: setFormat(L"%.1f", 0.1f); break;
    case 4: setFormat(L"%.2f", 0.01f); break;
    default: break;
    }
}

void UnitScaledItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Refreshing before each draw lets a selector change show on the next frame.
    followUnitSelector();
    FormattedIntegerItem::drawValue(dc, valueRect);
}
