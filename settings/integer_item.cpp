/*
 * Keeps an integer setting in its own atomic word and mirrors every change into an optional bound
 * variable that other code reads. Every write goes through store. setValue clamps to both limits,
 * while increment and decrement clamp only on the side they move toward.
 */
#include "settings/integer_item.h"

#include "host/numbers.h"
#include "settings/value_text.h"

#include <cstdint>

IntegerItem::IntegerItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                         std::atomic<int>* bound)
    : IntegerItem(key, label, 1, min, max, defaultValue, bound)
{
}

IntegerItem::IntegerItem(SettingKey key, const wchar_t* label, int step, int min, int max, int defaultValue,
                         std::atomic<int>* bound)
    : SetupItem(key, label), value_(defaultValue), step_(step), min_(min), max_(max), bound_(bound)
{
    // The bound variable takes the default at construction, so its readers see the default as soon
    // as the item exists.
    if (bound_ != nullptr)
        bound_->store(defaultValue, std::memory_order_relaxed);
}

void IntegerItem::store(int value)
{
    value_.store(value, std::memory_order_relaxed);
    if (bound_ != nullptr)
        bound_->store(value, std::memory_order_relaxed);
}

void IntegerItem::setValue(int value)
{
    if (value < min_)
        value = min_;
    else if (value > max_)
        value = max_;
    store(value);
}

void IntegerItem::increment()
{
    // Widening to 64 bits keeps value plus step from overflowing before the clamp; e.g. max 50,
    // step 10 and value 45 give 55, which is stored as 50.
    std::int64_t v = static_cast<std::int64_t>(value()) + step_;
    if (v > max_)
        v = max_;
    store(static_cast<int>(v));
}

void IntegerItem::decrement()
{
    std::int64_t v = static_cast<std::int64_t>(value()) - step_;
    if (v < min_)
        v = min_;
    store(static_cast<int>(v));
}

void IntegerItem::parseValue(const char* text)
{
    // A null text is parsed as an empty one, and the result is clamped through setValue.
    setValue(host::toInt32(text != nullptr ? text : ""));
}

int IntegerItem::formatValue(char* buffer, std::size_t size)
{
    return formatValueText(buffer, size, "%d", value());
}

bool IntegerItem::valueEquals(const char* text)
{
    return host::toInt32(text != nullptr ? text : "") == value();
}

void IntegerItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(L"%d", value()), drawFlags_);
}
