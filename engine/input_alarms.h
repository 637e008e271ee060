#pragma once
// The alarms of the auxiliary channels: the engine monitor's six AUX channels and the display's
// eight analog inputs used as further auxiliary channels ("Aux (OKU compatible)"). Each channel
// has an input function (the 22 codes of AuxFunctionNames), an optional name, a format and a low
// and a high limit in its converted units (tenths when Decimal); a limit of 0 is off, any other
// value, negative ones too, is a limit.
//
// Every alarm follows the function its channel has at the moment of the call: texts, severity
// (fuel pressure is a warning) and the acknowledged word of the function. The function words of
// gAlarmFlags are shared by every channel with that function: the last one evaluated wins.

#include "engine/alarm.h"
#include "engine/alarm_text.h"

#include <cstddef>
#include <cstdint>

class SettingName;

// The short name of an input function for the alarm banner; for function 4 (Aux) the channel's
// name, or "Aux" when it is empty, copied into `buffer` (always terminated). Codes outside the
// table give "None".
const wchar_t* inputFunctionShortName(int function, int channel, const SettingName* names, wchar_t* buffer,
                                      std::size_t size);

// One channel's high or low alarm (channel 0-based). `analog` picks the analog input family.
class InputChannelAlarm : public Alarm {
public:
    InputChannelAlarm(std::uint32_t id, std::int32_t group, int channel, bool analog, bool high);

    bool condition() override;
    void acknowledge() override;
    void reset() override;
    bool isWarning() override;
    const wchar_t* shortName() override;
    const wchar_t* title() override;
    const wchar_t* helpText() override;

    int channel() const { return channel_; }

private:
    // The channel's function now (analog inputs: their auxiliary function).
    int function() const;
    // The name the texts show for function 4: the channel's own name.
    const wchar_t* functionText();
    void writeFunctionAcknowledged(bool acknowledged);

    const int channel_;
    const bool analog_;
    const bool high_;
    wchar_t shortBuffer_[kAlarmShortNameSize] = {};
    wchar_t nameBuffer_[kAlarmShortNameSize] = {};
    wchar_t titleBuffer_[kAlarmTitleSize] = {};
    wchar_t helpBuffer_[kAlarmHelpSize] = {};
};

class AuxHighAlarm : public InputChannelAlarm {
public:
    AuxHighAlarm(std::uint32_t id, std::int32_t group, int channel) : InputChannelAlarm(id, group, channel, false, true) {}
};

class AuxLowAlarm : public InputChannelAlarm {
public:
    AuxLowAlarm(std::uint32_t id, std::int32_t group, int channel) : InputChannelAlarm(id, group, channel, false, false) {}
};

class AnalogHighAlarm : public InputChannelAlarm {
public:
    AnalogHighAlarm(std::uint32_t id, std::int32_t group, int channel) : InputChannelAlarm(id, group, channel, true, true) {}
};

class AnalogLowAlarm : public InputChannelAlarm {
public:
    AnalogLowAlarm(std::uint32_t id, std::int32_t group, int channel) : InputChannelAlarm(id, group, channel, true, false) {}
};
