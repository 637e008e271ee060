/*
 * Shows an integer setting as its value times a factor through a wide format, while stepping,
 * limits, parsing and saving stay with IntegerItem. displayText builds the shown text and
 * drawValue draws it.
 */
#include "settings/formatted_integer_item.h"

#include "host/format.h"

FormattedIntegerItem::FormattedIntegerItem(SettingKey key, const wchar_t* label, const wchar_t* format, float factor,
                                           int min, int max, int defaultValue, std::atomic<int>* bound)
    : IntegerItem(key, label, min, max, defaultValue, bound), format_(format), factor_(factor)
{
}

FormattedIntegerItem::FormattedIntegerItem(SettingKey key, const wchar_t* label, const wchar_t* format, float factor,
                                           int step, int min, int max, int defaultValue,
                                           std::atomic<int>* bound)
    : IntegerItem(key, label, step, min, max, defaultValue, bound), format_(format), factor_(factor)
{
}

std::wstring FormattedIntegerItem::displayText() const
{
    // The product is taken in single precision, then printed as a double.
    const float scaled = static_cast<float>(value()) * factor_;
    // A null format falls back to "%.0f"; e.g. value 123 with factor 0.1 and "%.1f" gives "12.3".
    return host::format(format_ != nullptr ? format_ : L"%.0f", static_cast<double>(scaled));
}

void FormattedIntegerItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // These are the flags set by this class's setDrawFlags; the IntegerItem flags play no part
    // here.
    drawValueText(dc, valueRect, displayText(), formattedDrawFlags_);
}
