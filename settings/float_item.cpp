/*
 * Implements a float setting item that keeps its value in its own atomic and mirrors every write
 * into an optional bound word that other code reads. setValue clamps typed and parsed values to
 * [min, max], while each step clamps only at the end it moves towards. Saving writes %f text, and
 * display uses the item's own format.
 */
#include "settings/float_item.h"

#include "host/format.h"
#include "host/numbers.h"
#include "settings/value_text.h"

#include <cmath>

FloatItem::FloatItem(SettingKey key, const wchar_t* label, float min, float max, float defaultValue,
                     std::atomic<float>* bound)
    : FloatItem(key, label, L"%.1f", 0.1f, min, max, defaultValue, bound)
{
}

FloatItem::FloatItem(SettingKey key, const wchar_t* label, const wchar_t* format, float step, float min,
                     float max, float defaultValue, std::atomic<float>* bound)
    : SetupItem(key, label), value_(defaultValue), format_(format), step_(step), min_(min), max_(max), bound_(bound)
{
    // The bound word receives the default at construction, so readers see it before any value is
    // loaded.
    if (bound_ != nullptr)
        bound_->store(defaultValue, std::memory_order_relaxed);
}

void FloatItem::store(float value)
{
    value_.store(value, std::memory_order_relaxed);
    if (bound_ != nullptr)
        bound_->store(value, std::memory_order_relaxed);
}

void FloatItem::setValue(float value)
{
    // A value that is no number is held to the minimum.
    if (!(value >= min_))
        value = min_;
    else if (value > max_)
        value = max_;
    store(value);
}

void FloatItem::increment()
{
    // Only the upper end is clamped here: with step 0.1 and max 20, stepping up from 19.95 stores
    // 20.
    const float x = value() + step_;
    store(x <= max_ ? x : max_);
}

void FloatItem::decrement()
{
    const float x = value() - step_;
    store(x >= min_ ? x : min_);
}

void FloatItem::parseValue(const char* text)
{
    setValue(static_cast<float>(host::toDouble(text != nullptr ? text : "")));
}

int FloatItem::formatValue(char* buffer, std::size_t size)
{
    // Saving uses %f with six decimals rather than the display format, so the stored text keeps
    // more precision than is shown.
    return formatValueText(buffer, size, "%f", static_cast<double>(value()));
}

bool FloatItem::valueEquals(const char* text)
{
    const double parsed = host::toDouble(text != nullptr ? text : "");
    const float difference = static_cast<float>(std::fabs(parsed - static_cast<double>(value())));
    // An item without a step (a value typed whole, never stepped) matches only an equal value.
    if (step_ <= 0.0f) return difference == 0.0f;
    // The match allows half a step either way: with step 0.1 and value 1.0, "1.04" matches and
    // "1.06" does not.
    return difference < step_ * 0.5f;
}

std::wstring FloatItem::displayText() const
{
    // A null format falls back to one decimal place.
    return host::format(format_ != nullptr ? format_ : L"%.1f", static_cast<double>(value()));
}

void FloatItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}
