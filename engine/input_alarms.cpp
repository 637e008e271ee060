/*
 * Evaluates the high or low limit alarm of one AUX channel or analog input and builds its banner,
 * title and help texts. condition() reads the channel's function, raw value, data validity,
 * Decimal flag and limit, and turns the value into the limit's units (tank functions use the
 * engine page's tank quantity instead). It compares, writes the channel's low, high and either
 * words, and copies the either word into the function's shared alarm word. acknowledge() and
 * reset() run the base Alarm step first, then set or clear the function's acknowledged word. Each
 * text method formats into a buffer of its own alarm, so a returned pointer holds its text only
 * until that method runs again.
 */
#include "engine/input_alarms.h"

#include "engine/alarm_flags.h"
#include "engine/engine_page.h"
#include "engine/engine_values.h"
#include "engine/gauge_items.h"
#include "sensors/engine_data.h"

#include "base/frame_flags.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/setting_name.h"
#include "settings/setup_predicates.h"

#include <algorithm>

namespace {

// Function code whose texts show the channel's own name and whose acknowledged word is the
// channel's own rather than a shared function word.
constexpr int kFunctionAux = 4;
constexpr int kAnalogFunctionAux = 6;  // "Aux (OKU compatible)"

// Indexed by function code. Codes 11, 12 and 18 to 21 have no name of their own and read None, and
// the Aux entry is never returned, because inputFunctionShortName answers code 4 with the
// channel's name.
const wchar_t* const kShortNames[kAuxFunctionCount] = {
    L"None", L"MAP", L"FPrs", L"Amp", L"Aux", L"VBus2", L"L-Fuel", L"R-Fuel", L"C-Fuel", L"GBT", L"Amp2",
    L"None", L"None", L"Hyd Prs1", L"Hyd Prs2", L"H2O Prs", L"Air Prs", L"Torque", L"None", L"None", L"None", L"None",
};

// The pair of words every channel with one function shares: condition writes the alarm word,
// acknowledge and reset write the ack word.
struct FunctionWords {
    AlarmWord* alarm;
    AlarmWord* ack;
};

// The function's either and acknowledged words; none for None, Aux, Volt Bus 2, the TITs, Flaps and
// the trims.
FunctionWords functionWords(int f)
{
    // Codes without a case (0, 4, 5, 11, 12, 18 to 21) give two nulls, so callers must check
    // before storing.
    AlarmFlags& F = gAlarmFlags;
    switch (f) {
    case 1: return {&F.mapAlarm, &F.mapAck};
    case 2: return {&F.fuelPressureAlarm, &F.fuelPressureAck};
    case 3: return {&F.ampAlarm, &F.ampAck};
    case 6: return {&F.leftFuelAlarm, &F.leftFuelAck};
    case 7: return {&F.rightFuelAlarm, &F.rightFuelAck};
    case 8: return {&F.centerFuelAlarm, &F.centerFuelAck};
    case 9: return {&F.gearBoxTempAlarm, &F.gearBoxTempAck};
    case 10: return {&F.amp2Alarm, &F.amp2Ack};
    case 13: return {&F.hydPressure1Alarm, &F.hydPressure1Ack};
    case 14: return {&F.hydPressure2Alarm, &F.hydPressure2Ack};
    case 15: return {&F.waterPressureAlarm, &F.waterPressureAck};
    case 16: return {&F.airPressureAlarm, &F.airPressureAck};
    case 17: return {&F.torqueAlarm, &F.torqueAck};
    default: return {nullptr, nullptr};
    }
}

// Functions that never alarm on an AUX channel.
bool auxNeverAlarms(int f) { return f == 0 || f == 11 || f == 12 || (f >= 18 && f <= 21); }

// A tank's quantity from the engine page's "L Fuel", "R Fuel" or "C Fuel" item.
float tankQuantity(int f)
{
    const EnginePage* page = gEnginePage;
    if (!page) return 0.0f;
    // Only codes 6 to 8 reach here, so any code other than 6 or 7 reads the centre tank. A missing
    // page or tank item counts as 0.
    const TankFuelItem* item = f == 6 ? page->leftTank : f == 7 ? page->rightTank : page->centerTank;
    return item ? item->quantity() : 0.0f;
}

std::int32_t channelValue(int f, bool decimal, std::int32_t raw)
{
    if (f >= 6 && f <= 8) {
        const float q = tankQuantity(f) * (decimal ? 10.0f : 1.0f) + 0.5f;
        // 2147483520 is the largest float below 2^31, so the cast to int32 cannot overflow for any
        // quantity.
        return static_cast<std::int32_t>(std::clamp(q, -2147483520.0f, 2147483520.0f));
    }
    // Other functions go through convertEngineValueUnits by function code; Decimal does not
    // rescale raw here.
    return convertEngineValueUnits(f, raw);
}

}  // namespace

const wchar_t* inputFunctionShortName(int function, int channel, const SettingName* names, wchar_t* buffer,
                                      std::size_t size)
{
    // Checked before indexing the table, so any code outside 0 to 21 is harmless here.
    if (function < 0 || function >= kAuxFunctionCount) return L"None";
    if (function != kFunctionAux) return kShortNames[function];
    // Without names or a usable buffer, function 4 falls back to the generic text.
    if (!names || !buffer || size == 0) return L"Aux";
    names[channel].copyWide(buffer, size);
    // An empty channel name gives "Aux" rather than an empty banner.
    return buffer[0] != 0 ? buffer : L"Aux";
}

// Out-of-range channels are clamped to the last index of their family, so channel 9 on an analog
// alarm uses the last analog input. The base gets no words of its own: condition() and the
// overrides write them.
InputChannelAlarm::InputChannelAlarm(std::uint32_t id, std::int32_t group, int channel, bool analog, bool high)
    : Alarm(id, group, nullptr, nullptr, nullptr),
      channel_(std::clamp(channel, 0, analog ? kAnalogInputCount - 1 : kAuxInputCount - 1)), analog_(analog),
      high_(high)
{
}

int InputChannelAlarm::function() const
{
    return analog_ ? gAnalogAuxFunction[channel_].load(kRelaxed) : gAuxFunction[channel_].load(kRelaxed);
}

bool InputChannelAlarm::condition()
{
    const int f = function();
    AlarmFlags& F = gAlarmFlags;
    std::int32_t raw = 0;
    bool current = false;
    bool decimal = false;
    std::int32_t limit = 0;
    if (analog_) {
        // Returns before any word is written, so while an analog input is not in Aux mode or has
        // function 0, its words keep whatever they last held.
        if (gAnalogFunction[channel_].load(kRelaxed) != kAnalogFunctionAux || f == 0) return false;
        raw = gAnalogAuxValue[channel_].load(kRelaxed);
        current = gAnalogDataValid.load(kRelaxed) != 0;
        decimal = gAnalogIntegerDecimal[channel_].load(kRelaxed) == 1;
        limit = (high_ ? gAnalogMaxLimit : gAnalogMinLimit)[channel_].load(kRelaxed);
    } else {
        // AUX channels return early the same way for functions that never alarm and for codes
        // outside the table, which also keeps functionWords and the name table within range.
        if (auxNeverAlarms(f) || f < 0 || f >= kAuxFunctionCount) return false;
        current = gEngineDataValid.load(kRelaxed) != 0;
        // Raw is read only while engine data is current; with stale data holds stays false below.
        if (current) raw = gEngineData.snapshot().aux[channel_];
        decimal = gAuxIntegerDecimal[channel_].load(kRelaxed) == 1;
        limit = (high_ ? gAuxMaxLimit : gAuxMinLimit)[channel_].load(kRelaxed);
    }
    bool holds = false;
    // Comparisons are strict: with a high limit of 250, a value of 251 holds and 250 does not. A
    // limit of 0 never holds.
    if (current && limit != 0) {
        const std::int32_t value = channelValue(f, decimal, raw);
        holds = high_ ? value > limit : value < limit;
    }
    AlarmWord& low = analog_ ? F.analogLow[channel_] : F.auxLow[channel_];
    AlarmWord& high = analog_ ? F.analogHigh[channel_] : F.auxHigh[channel_];
    AlarmWord& either = analog_ ? F.analogAlarm[channel_] : F.auxAlarm[channel_];
    // The side this alarm watches comes first, then the opposite side's word and the channel's
    // either word.
    writeConditionWords(high_ ? high : low, holds, high_ ? low : high, either);
    // Mirrors the channel's either word into the function word, so a fuel pressure alarm on any
    // channel raises the shared fuel pressure flag.
    if (AlarmWord* word = functionWords(f).alarm) word->store(either.load(kRelaxed), kRelaxed);
    return holds;
}

void InputChannelAlarm::writeFunctionAcknowledged(bool acknowledged)
{
    const int f = function();
    AlarmWord* word = nullptr;
    // Aux has no shared function word, so the channel's own acknowledged word is used.
    if (f == kFunctionAux)
        word = analog_ ? &gAlarmFlags.analogAck[channel_] : &gAlarmFlags.auxAck[channel_];
    else
        word = functionWords(f).ack;
    // Functions without words (None, Volt Bus 2 and the others) write nothing.
    if (word) word->store(acknowledged ? 1 : 0, kRelaxed);
}

void InputChannelAlarm::acknowledge()
{
    // The base state changes first, then the function's word follows it.
    Alarm::acknowledge();
    writeFunctionAcknowledged(true);
}

void InputChannelAlarm::reset()
{
    Alarm::reset();
    writeFunctionAcknowledged(false);
}

bool InputChannelAlarm::isWarning()
{
    // An analog input outside Aux mode is never a warning, whatever its stored aux function.
    if (analog_ && gAnalogFunction[channel_].load(kRelaxed) != kAnalogFunctionAux) return false;
    // Only function 2, fuel pressure, makes the alarm a warning.
    return function() == 2;
}

const wchar_t* InputChannelAlarm::shortName()
{
    const SettingName* names = analog_ ? gAnalogAuxName : gAuxName;
    // The names come from the same family as the channel, so analog alarms read the analog input
    // names.
    return inputFunctionShortName(function(), channel_, names, shortBuffer_, kAlarmShortNameSize);
}

const wchar_t* InputChannelAlarm::functionText()
{
    const int f = function();
    if (f == kFunctionAux) {
        (analog_ ? gAnalogAuxName : gAuxName)[channel_].copyWide(nameBuffer_, kAlarmShortNameSize);
        return nameBuffer_;
    }
    // Names the table lacks give an empty string rather than null.
    const wchar_t* name = auxFunctionName(f);
    return name ? name : L"";
}

const wchar_t* InputChannelAlarm::title()
{
    const wchar_t* format = analog_ ? (high_ ? L"Analog %d (%s) TOO HIGH" : L"Analog %d (%s) TOO LOW")
                                    : (high_ ? L"AUX%d (%s) TOO HIGH" : L"AUX%d (%s) TOO LOW");
    // Channels are 0-based internally and printed 1-based: channel 2 appears as AUX3.
    return formatAlarmText(titleBuffer_, format, channel_ + 1, functionText());
}

const wchar_t* InputChannelAlarm::helpText()
{
    const wchar_t* format = analog_ ? (high_ ? L"The upper limit on Analog %d (%s) has been reached."
                                             : L"The lower limit on Analog %d (%s) has been reached.")
                                    : (high_ ? L"The upper limit on AUX%d (%s) has been reached."
                                             : L"The lower limit on AUX%d (%s) has been reached.");
    return formatAlarmText(helpBuffer_, format, channel_ + 1, functionText());
}
