/*
 * Holds a setting integer between a minimum and a maximum and copies every change into an optional
 * bound atomic. It draws the value whole, or as tenths while a flag owned elsewhere is set.
 * Parsing and setValue clamp to the limits, while increment and decrement stop at the limits
 * rather than wrapping.
 */
#include "settings/scaled_integer_item.h"

#include "host/format.h"
#include "host/numbers.h"
#include "settings/value_text.h"

ScaledIntegerItem::ScaledIntegerItem(SettingKey key, const wchar_t* label, const std::atomic<int>* tenthsFlag,
                                     int min, int max, int defaultValue, std::atomic<int>* bound)
    : SetupItem(key, label), value_(defaultValue), min_(min), max_(max), tenthsFlag_(tenthsFlag), bound_(bound)
{
    // The bound word takes the default at construction, so it matches the item before any change
    // is made.
    if (bound_ != nullptr)
        bound_->store(defaultValue, std::memory_order_relaxed);
}

void ScaledIntegerItem::store(int value)
{
    value_.store(value, std::memory_order_relaxed);
    if (bound_ != nullptr)
        bound_->store(value, std::memory_order_relaxed);
}

void ScaledIntegerItem::setValue(int value)
{
    if (value < min_)
        value = min_;
    else if (value > max_)
        value = max_;
    store(value);
}

void ScaledIntegerItem::increment()
{
    if (value() < max_)
        store(value() + 1);
}

void ScaledIntegerItem::decrement()
{
    if (value() > min_)
        store(value() - 1);
}

void ScaledIntegerItem::parseValue(const char* text)
{
    // Null text reads as empty text, and the parsed number is clamped; for example, 500 with a
    // maximum of 300 stores 300.
    setValue(host::toInt32(text != nullptr ? text : ""));
}

int ScaledIntegerItem::formatValue(char* buffer, std::size_t size)
{
    return formatValueText(buffer, size, "%d", value());
}

bool ScaledIntegerItem::valueEquals(const char* text)
{
    return host::toInt32(text != nullptr ? text : "") == value();
}

std::wstring ScaledIntegerItem::displayText() const
{
    if (tenthsFlag_ == nullptr || tenthsFlag_->load(std::memory_order_relaxed) == 0)
        return host::format(L"%d", value());
    // In tenths, a stored 125 draws as 12.5.
    return host::format(L"%.1f", static_cast<double>(static_cast<float>(value()) * 0.1f));
}

void ScaledIntegerItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}
