#pragma once
// The keyed classes of the "Graphical Engine Display" and "Engine Limits" pages whose labels
// follow an aux channel (the engine monitor's aux inputs 1 to 6, the analog inputs' aux channels
// 1 to 8) and the aux names, which open the Aux Name Editor. Their settings are whole (key,
// range, default, bound variable, label, hide rule).

#include "settings/choice_item.h"
#include "settings/scaled_integer_item.h"
#include "setup_pages/engine_performance_page.h"
#include "setup_pages/fuel_scale_tables_page.h"

#include <atomic>
#include <string>

// A value of an aux channel: labelled from a format and the channel's label when drawn, shown as
// tenths ("%.1f") while the channel's Integer/Decimal setting is "Decimal", -32000..32000.
class AuxChannelValueItem : public ScaledIntegerItem {
public:
    enum class Channel { AuxInput, AnalogAux };

    // format takes the channel's label (%s), or its number (%d) and then its label.
    AuxChannelValueItem(SettingKey key, const wchar_t* format, bool numbered, Channel kind, int channel,
                        std::atomic<int>* bound);

    const wchar_t* label() override;
    // Aux inputs: hidden while the aux function has no value; analog: unless the channel is an
    // aux input with an aux function.
    bool isHidden() override;
    int channel() const { return channel_; }

private:
    const wchar_t* format_;
    bool numbered_;
    Channel kind_;
    int channel_;
    std::wstring label_;
};

class AuxGraphMinItem : public AuxChannelValueItem {
public:
    AuxGraphMinItem(SettingKey key, int aux, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"%s Graph Min Level", false, Channel::AuxInput, aux, bound) {}
};
class AuxGraphMaxItem : public AuxChannelValueItem {
public:
    AuxGraphMaxItem(SettingKey key, int aux, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"%s Graph Max Level", false, Channel::AuxInput, aux, bound) {}
};
class AnalogGraphMinItem : public AuxChannelValueItem {
public:
    AnalogGraphMinItem(SettingKey key, int channel, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"%s Graph Min Level", false, Channel::AnalogAux, channel, bound) {}
};
class AnalogGraphMaxItem : public AuxChannelValueItem {
public:
    AnalogGraphMaxItem(SettingKey key, int channel, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"%s Graph Max Level", false, Channel::AnalogAux, channel, bound) {}
};
class AuxMinLimitItem : public AuxChannelValueItem {
public:
    AuxMinLimitItem(SettingKey key, int aux, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"Min Aux%d (%s)", true, Channel::AuxInput, aux, bound) {}
};
class AuxMaxLimitItem : public AuxChannelValueItem {
public:
    AuxMaxLimitItem(SettingKey key, int aux, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"Max Aux%d (%s)", true, Channel::AuxInput, aux, bound) {}
};
class AnalogMinLimitItem : public AuxChannelValueItem {
public:
    AnalogMinLimitItem(SettingKey key, int channel, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"Min Analog %d (%s)", true, Channel::AnalogAux, channel, bound) {}
};
class AnalogMaxLimitItem : public AuxChannelValueItem {
public:
    AnalogMaxLimitItem(SettingKey key, int channel, std::atomic<int>* bound)
        : AuxChannelValueItem(key, L"Max Analog %d (%s)", true, Channel::AnalogAux, channel, bound) {}
};

// "%s Integer/Decimal" of an aux input: 0 Integer, 1 Decimal; hidden with its aux's value.
class AuxDecimalItem : public ChoiceItem {
public:
    AuxDecimalItem(SettingKey key, int aux, OptionList* list, int defaultIndex, std::atomic<int>* bound)
        : ChoiceItem(key, L"", list, defaultIndex, bound), aux_(aux)
    {
    }
    const wchar_t* label() override;
    bool isHidden() override;

private:
    int aux_;
    std::wstring label_;
};

// "Aux1 Name" to "Aux6 Name": the aux input's user name (up to 11 characters), saved as text;
// hidden unless the aux's function is 4 "Aux".
class AuxNameItem : public SetupItem {
public:
    AuxNameItem(SettingKey key, const wchar_t* label, int aux, const char* defaultName);

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Each opens the Aux Name Editor on the name.
    void increment() override { select(); }
    void decrement() override { select(); }
    int select() override;
    bool isHidden() override;

private:
    int aux_;
};

