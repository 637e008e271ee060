#pragma once
// A colour chosen from the display colour table; the bound variable receives its RGB value.

#include "settings/setup_item.h"

#include <array>
#include <atomic>

struct DisplayColour {
    host::Colour rgb;  // red in the low byte, blue in the third
    const wchar_t* name;
};

inline constexpr std::array<DisplayColour, 7> DisplayColourTable = {{
    {host::rgb(255, 0, 255), L"Magenta"},
    {host::rgb(0, 255, 255), L"Cyan"},
    {host::rgb(0, 255, 0), L"Bright Green"},
    {host::rgb(255, 128, 0), L"Orange"},
    {host::rgb(255, 255, 255), L"White"},
    {host::rgb(128, 128, 128), L"Light Gray"},
    {host::rgb(0, 0, 255), L"Blue"},
}};

class ColourItem : public SetupItem {
public:
    // Hidden while flag A or flag B is 0 (a null flag never hides).
    ColourItem(SettingKey key, const wchar_t* label, const std::atomic<int>* flagA, const std::atomic<int>* flagB,
               int defaultIndex, std::atomic<int>* bound);

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    bool isHidden() override;
    // The colour's name, in that colour.
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;

    // Held in 0 to 6; the bound variable receives the colour's RGB value.
    void setIndex(int index);
    int index() const { return index_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> index_{0};
    const std::atomic<int>* flagA_;
    const std::atomic<int>* flagB_;
    std::atomic<int>* bound_;
};
