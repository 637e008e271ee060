#pragma once
// The lines of the "Analog Inputs" maintenance page: the detail switch, the sixteen channel filter
// factors and the discrete switching thresholds. The values they show beside their settings come
// with the set-up pages.

#include "settings/integer_item.h"
#include "settings/read_only_item.h"

#include <string>

// "Analog Detail": knob up shows the raw data and filtering (gAnalogDetail 1), knob down only the
// scaled values (0). Not saved.
class AnalogDetailItem final : public ReadOnlyItem {
public:
    explicit AnalogDetailItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void increment() override;
    void decrement() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};

// A board channel's filter factor, 1 to 128, bound to gAnalogFilterFactor[channel]. Every change
// restarts the board's filters (gAnalogFilterReset). Channels 8 to 15 (Analog 1 to 8) are
// labelled "Analog %d (%s)" with the channel's function, or "Analog %d (Aux: %s)" with its aux
// label while the function is "Aux (OKU compatible)".
class AnalogFilterItem final : public IntegerItem {
public:
    AnalogFilterItem(SettingKey key, const wchar_t* label, int defaultValue, int channel);

    const wchar_t* label() override;
    void parseValue(const char* text) override;
    // Doubles the factor while the double stays within 128 / halves it while the half stays at 1
    // or more; either way the factor is written and the board's filters restart.
    void increment() override;
    void decrement() override;
    // With "Analog Detail" on: the raw sample and filtered value, then the live value, then the
    // factor ("DF%d"); otherwise the live value alone.
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueTextNow() const;
    int channel() const { return channel_; }

private:
    void restartFilters();

    int channel_;
    std::wstring label_;
};

// A discrete input's high or low switching threshold in counts, 0 to 1023; shown only while
// "Analog Detail" is on.
class DiscreteThresholdItem final : public IntegerItem {
public:
    DiscreteThresholdItem(SettingKey key, const wchar_t* label, int defaultValue, std::atomic<int>* bound)
        : IntegerItem(key, label, 0, 1023, defaultValue, bound)
    {
    }
    bool isHidden() override;
    // "%d %05.2fV": the count and the voltage it stands for.
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};
