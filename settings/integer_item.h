#pragma once
// An integer setting: stepped by a step, held between a minimum and a maximum.

#include "settings/setup_item.h"

#include <atomic>

class IntegerItem : public SetupItem {
public:
    IntegerItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                std::atomic<int>* bound);
    IntegerItem(SettingKey key, const wchar_t* label, int step, int min, int max, int defaultValue,
                std::atomic<int>* bound);

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // value + step, then at most the maximum.
    void increment() override;
    // value - step, then at least the minimum.
    void decrement() override;

    int value() const { return value_.load(std::memory_order_relaxed); }
    // Held in the limits (the minimum is tested first), then copied to the bound variable.
    void setValue(int value);
    void setDrawFlags(unsigned flags) { drawFlags_ = flags; }
    unsigned drawFlags() const { return drawFlags_; }
    int step() const { return step_; }
    int minimum() const { return min_; }
    int maximum() const { return max_; }

protected:
    // Stores the value as it is (no limits) and copies it to the bound variable.
    void store(int value);

private:
    std::atomic<int> value_;
    int step_;
    int min_;
    int max_;
    unsigned drawFlags_ = 0;
    std::atomic<int>* bound_;
};
