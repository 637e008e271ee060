#pragma once
// An integer drawn whole or, while its tenths flag is set, as tenths ("%.1f").

#include "settings/setup_item.h"

#include <atomic>

class ScaledIntegerItem : public SetupItem {
public:
    ScaledIntegerItem(SettingKey key, const wchar_t* label, const std::atomic<int>* tenthsFlag, int min, int max,
                      int defaultValue, std::atomic<int>* bound);

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // value + 1 while below the maximum.
    void increment() override;
    // value - 1 while above the minimum.
    void decrement() override;

    int value() const { return value_.load(std::memory_order_relaxed); }
    void setValue(int value);
    std::wstring displayText() const;
    int minimum() const { return min_; }
    int maximum() const { return max_; }

private:
    void store(int value);

    std::atomic<int> value_;
    int min_;
    int max_;
    const std::atomic<int>* tenthsFlag_;
    std::atomic<int>* bound_;
};
