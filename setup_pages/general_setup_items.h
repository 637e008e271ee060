#pragma once
// The keyed item classes of the General Setup page's second block: the analog board's channel
// rows, whose visibility follows the channel's function, and the autopilot gains. They carry
// their settings whole (key, range, default, bound variable, label and hide rule); how the name
// row edits its name and how the rows draw beyond their value comes with the set-up pages.

#include "settings/choice_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/setup_item.h"

#include <string>

// AnalogFunctionChoices: the 18 functions of an analog channel, in list order.
inline constexpr int kAnalogFunctionCount = 18;
extern const int kAnalogFunctionValues[kAnalogFunctionCount];
extern const wchar_t* const kAnalogFunctionLabels[kAnalogFunctionCount];
// The function value that makes a channel an aux input ("Aux (OKU compatible)").
inline constexpr int kAnalogFunctionAux = 6;
// The aux function value whose label is the user's name ("Aux").
inline constexpr int kAuxFunctionUserNamed = 4;
// The label of an analog function value, or "" for a value outside the list.
const wchar_t* analogFunctionLabel(int value);

// Hidden unless an ARINC module is connected, the servo link has both its ports, or "Autopilot
// Serial Output" is "GPS Coupler" (the rule of the autopilot gains and "Autopilot Control Profile").
int hideWithoutAutopilotInterface();
// The autopilot gains' rule by its own name.
inline bool isAutopilotGainHidden() { return hideWithoutAutopilotInterface() != 0; }

// "Discrete n Active Voltage": 0 "Low", 1 "High", bound to gDiscreteActiveVoltage[channel]. Hidden
// while the channel's function is 0, 6, 7, 8, 9, 16 or 17. A loaded value of 2 (files of older
// versions) stands for "High" with the channel's function "Off".
class DiscreteActiveVoltageItem final : public IntegerItem {
public:
    DiscreteActiveVoltageItem(SettingKey key, const wchar_t* label, int defaultValue, int channel,
                              ChoiceItem* functionItem);

    void parseValue(const char* text) override;
    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int channel() const { return channel_; }

private:
    int channel_;
    ChoiceItem* functionItem_;
};

// An integer row of an analog channel (scale factor, offset), hidden unless the channel's function
// is "Aux (OKU compatible)".
class AnalogAuxIntegerItem final : public IntegerItem {
public:
    AnalogAuxIntegerItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                         std::atomic<int>* bound, int channel);
    bool isHidden() override;
    int channel() const { return channel_; }

private:
    int channel_;
};

// A choice row of an analog channel (sensing, integer/decimal, aux function), hidden as
// AnalogAuxIntegerItem.
class AnalogAuxChoiceItem final : public ChoiceItem {
public:
    AnalogAuxChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex,
                        std::atomic<int>* bound, int channel);
    bool isHidden() override;
    int channel() const { return channel_; }

private:
    int channel_;
};

// "Analog n Aux Name": up to 11 characters in gAnalogAuxName[channel], saved as text; hidden unless
// the channel's function is "Aux (OKU compatible)" and its aux function is "Aux". Selecting it opens
// the Aux Name Editor.
class AnalogAuxNameItem final : public SetupItem {
public:
    AnalogAuxNameItem(SettingKey key, const wchar_t* label, const char* defaultText, int channel);

    // The text up to a line end, cut to 11 characters.
    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Each opens the Aux Name Editor on the name.
    void increment() override { select(); }
    void decrement() override { select(); }
    int select() override;
    bool isHidden() override;

    std::string text() const;
    int channel() const { return channel_; }

private:
    int channel_;
};

// An autopilot gain in percent, hidden by isAutopilotGainHidden.
class AutopilotGainItem final : public FormattedIntegerItem {
public:
    using FormattedIntegerItem::FormattedIntegerItem;
    bool isHidden() override { return isAutopilotGainHidden(); }
};
