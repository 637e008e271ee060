#pragma once
// A floating-point setting: stepped by a step, held between a minimum and a maximum.

#include "settings/setup_item.h"

#include <atomic>

class FloatItem : public SetupItem {
public:
    // Format "%.1f", step 0.1.
    FloatItem(SettingKey key, const wchar_t* label, float min, float max, float defaultValue,
              std::atomic<float>* bound);
    FloatItem(SettingKey key, const wchar_t* label, const wchar_t* format, float step, float min, float max,
              float defaultValue, std::atomic<float>* bound);

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    // Equal when the text's number lies less than half a step from the value.
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;

    float value() const { return value_.load(std::memory_order_relaxed); }
    void setValue(float value);
    std::wstring displayText() const;
    float step() const { return step_; }
    float minimum() const { return min_; }
    float maximum() const { return max_; }

private:
    void store(float value);

    std::atomic<float> value_;
    const wchar_t* format_;
    float step_;
    float min_;
    float max_;
    std::atomic<float>* bound_;
};
