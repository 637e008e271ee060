/*
 * Implements the engine limit alarms. Each subclass's evaluate compares one current value against
 * a limit setting; the value comes from a gEngineData snapshot, the engine page, the analog board
 * or the fuel totalizer. Most evaluate methods return false when data are invalid or the limit is
 * unset (0 or below), so an unconfigured limit stays silent. EngineLimitAlarm::condition mirrors
 * the result into the AlarmFlags words named by a Words bundle, and acknowledge and reset write
 * the matching acknowledged words. The per-channel helpers build those bundles so that the high
 * and low alarms of a channel share their combined words.
 */
#include "engine/engine_limit_alarms.h"

#include "engine/cylinder_bar_graph.h"
#include "engine/engine_page.h"
#include "engine/engine_values.h"
#include "engine/fuel_power.h"
#include "sensors/engine_data.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/units.h"

#include <algorithm>

namespace {

// A short alias for the global flag set, used when building each alarm's Words.
AlarmFlags& F = gAlarmFlags;

bool engineDataValid() { return gEngineDataValid.load(kRelaxed) != 0; }
// Readings arrive in Fahrenheit and are converted to the user's unit before the compare, so limits
// are read in user units.
std::int32_t temperatureValue(std::int32_t fahrenheit) { return convertTempToUserInt(fahrenheit); }
int cylinderCount() { return gNumberCylinders.load(kRelaxed); }
// The record's RPM as the limits see it ("Lim-RPM" tests).
bool aboveLimRpm(const EngineData& d) { return engineSpeedValue(d.rpm) > gLimRpm.load(kRelaxed); }

using Words = EngineLimitAlarm::Words;

// own is the word this alarm drives, other the opposite direction's word, and either the word both
// directions share. Low alarms pass no ack, so acknowledging them writes no ack word.
Words lowHigh(AlarmWord& own, AlarmWord& other, AlarmWord& either, AlarmWord* ack = nullptr)
{
    Words w;
    w.own = &own, w.other = &other, w.either = &either, w.ack = ack;
    return w;
}

// A single condition word with its own ack, with no opposite or combined word. condition then
// stores own as plain 0 or 1.
Words single(AlarmWord& own, AlarmWord& ack)
{
    Words w;
    w.own = &own, w.ack = &ack;
    return w;
}

// A channel with a three-word acknowledged set (EGT, CHT, TIT).
Words threeWordSet(AlarmWord& own, AlarmWord& other, AlarmWord& either, AlarmWord& ack, AlarmWord& ackLow,
                   AlarmWord& ackHigh, AlarmWord& ackCombined)
{
    // ack is also one of ackLow and ackHigh. writeAcknowledgedSet receives all four, so the
    // combined word can follow both directions.
    Words w = lowHigh(own, other, either, &ack);
    w.ackLow = &ackLow, w.ackHigh = &ackHigh, w.ackCombined = &ackCombined;
    return w;
}

// The high form acknowledges into egtHighAck and the low form into egtLowAck. The ackLow, ackHigh
// and ackCombined triple is the same in both, so the two alarms of a cylinder share one
// acknowledged set.
Words egtWords(int c, bool high)
{
    return high ? threeWordSet(F.egtHigh[c], F.egtLow[c], F.egtAlarm[c], F.egtHighAck[c], F.egtLowAck[c],
                               F.egtHighAck[c], F.egtAck[c])
                : threeWordSet(F.egtLow[c], F.egtHigh[c], F.egtAlarm[c], F.egtLowAck[c], F.egtLowAck[c],
                               F.egtHighAck[c], F.egtAck[c]);
}

Words chtWords(int c, bool high)
{
    return high ? threeWordSet(F.chtHigh[c], F.chtLow[c], F.chtAlarm[c], F.chtHighAck[c], F.chtLowAck[c],
                               F.chtHighAck[c], F.chtAck[c])
                : threeWordSet(F.chtLow[c], F.chtHigh[c], F.chtAlarm[c], F.chtLowAck[c], F.chtLowAck[c],
                               F.chtHighAck[c], F.chtAck[c]);
}

Words titWords(int t, bool high)
{
    return high ? threeWordSet(F.titHigh[t], F.titLow[t], F.titAlarm[t], F.titHighAck[t], F.titLowAck[t],
                               F.titHighAck[t], F.titAck[t])
                : threeWordSet(F.titLow[t], F.titHigh[t], F.titAlarm[t], F.titLowAck[t], F.titLowAck[t],
                               F.titHighAck[t], F.titAck[t]);
}

// One row per speed channel: the record field to read, the texts, the limit settings and member
// pointers to the flag words. A single SpeedLimitAlarm class can therefore serve every channel.
struct SpeedChannel {
    std::int16_t EngineData::*field;
    const wchar_t* shortName;
    const wchar_t* highTitle;
    const wchar_t* lowTitle;
    const wchar_t* highHelp;
    const wchar_t* lowHelp;
    std::atomic<int>* maxLimit;
    std::atomic<int>* minLimit;
    AlarmWord AlarmFlags::*low;
    AlarmWord AlarmFlags::*high;
    AlarmWord AlarmFlags::*either;
    AlarmWord AlarmFlags::*highAck;
};

// Indexed by channel 0 to 5 in the order RPM, RPM2, RPM3, N1, N2, N3. The size is tied to
// kChannelCount, so a missing row is a compile error.
const SpeedChannel kSpeedChannels[SpeedLimitAlarm::kChannelCount] = {
    {&EngineData::rpm, L"RPM", L"RPM TOO HIGH", L"RPM TOO LOW", L"The upper limit on engine RPM has been reached.",
     L"The lower limit on engine RPM has been reached.", &gMaxRpm, &gMinRpm, &AlarmFlags::rpmLow,
     &AlarmFlags::rpmHigh, &AlarmFlags::rpmAlarm, &AlarmFlags::rpmHighAck},
    {&EngineData::rpm2, L"RPM2", L"RPM2 TOO HIGH", L"RPM2 TOO LOW", L"The upper limit on engine RPM2 has been reached.",
     L"The lower limit on engine RPM2 has been reached.", &gMaxRpm2, &gMinRpm2, &AlarmFlags::rpm2Low,
     &AlarmFlags::rpm2High, &AlarmFlags::rpm2Alarm, &AlarmFlags::rpm2HighAck},
    {&EngineData::rpm3, L"RPM3", L"RPM3 TOO HIGH", L"RPM3 TOO LOW", L"The upper limit on engine RPM3 has been reached.",
     L"The lower limit on engine RPM3 has been reached.", &gMaxRpm3, &gMinRpm3, &AlarmFlags::rpm3Low,
     &AlarmFlags::rpm3High, &AlarmFlags::rpm3Alarm, &AlarmFlags::rpm3HighAck},
    {&EngineData::turbineN1, L"N1", L"N1 TOO HIGH", L"N1 TOO LOW", L"The upper limit on N1 has been reached.",
     L"The lower limit on N1 has been reached.", &gMaxN1, &gMinN1, &AlarmFlags::n1Low, &AlarmFlags::n1High,
     &AlarmFlags::n1Alarm, &AlarmFlags::n1HighAck},
    {&EngineData::turbineN2, L"N2", L"N2 TOO HIGH", L"N2 TOO LOW", L"The upper limit on N2 has been reached.",
     L"The lower limit on N2 has been reached.", &gMaxN2, &gMinN2, &AlarmFlags::n2Low, &AlarmFlags::n2High,
     &AlarmFlags::n2Alarm, &AlarmFlags::n2HighAck},
    {&EngineData::turbineN3, L"N3", L"N3 TOO HIGH", L"N3 TOO LOW", L"The upper limit on N3 has been reached.",
     L"The lower limit on N3 has been reached.", &gMaxN3, &gMinN3, &AlarmFlags::n3Low, &AlarmFlags::n3High,
     &AlarmFlags::n3Alarm, &AlarmFlags::n3HighAck},
};

// An out-of-range channel is pinned rather than rejected: 9 becomes 5 (N3) and -1 becomes 0 (RPM).
int clampSpeedChannel(int channel) { return std::clamp(channel, 0, SpeedLimitAlarm::kChannelCount - 1); }

Words speedWords(int channel, bool high)
{
    const SpeedChannel& s = kSpeedChannels[clampSpeedChannel(channel)];
    // Only the high direction gets the channel's highAck word. The low direction passes no ack,
    // like lowHigh's default.
    Words w = high ? lowHigh(F.*s.high, F.*s.low, F.*s.either, &(F.*s.highAck))
                   : lowHigh(F.*s.low, F.*s.high, F.*s.either);
    return w;
}

// The engine page's TIT reading of channel 0 or 1, and its number of TIT channels.
int titChannelCount()
{
    // Without an engine page the count is 0, so every TIT alarm evaluates false.
    const EnginePage* page = gEnginePage;
    return page ? page->titCount.load(kRelaxed) : 0;
}

std::int32_t titReading(int channel)
{
    const EnginePage* page = gEnginePage;
    if (!page) return 0;
    // Any channel other than 0 reads the second TIT value.
    return channel == 0 ? page->tit1Raw.load(kRelaxed) : page->tit2Raw.load(kRelaxed);
}

bool leanFindingInNorm()
{
    const CylinderBarGraph* egt = enginePageEgtBarGraph();
    // Lean alarms are active only while the EGT bar graph exists and is in NORM mode. A missing
    // graph counts as not in NORM.
    return egt && egt->mode() == CylinderBarGraph::kModeNorm;
}

}  // namespace

std::int32_t engineSpeedValue(std::int32_t speed)
{
    const std::int32_t reference = gPercentRpmReference.load(kRelaxed);
    // With tachometer unit 1 and a positive reference, speed becomes a percentage: 2400 with
    // reference 2700 gives 240000 / 2700 = 88, truncated. A zero reference leaves the raw speed
    // and avoids a division by zero.
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0) return speed * 100 / reference;
    return speed;
}

std::int32_t oilPressureValue(std::uint8_t psi)
{
    // With pressure unit 1 the value is scaled in integer arithmetic: 100 psi gives 100000000 /
    // 14225778 = 7. Because psi is at most 255, the product fits in 32 bits.
    if (gPressureUnits.load(kRelaxed) == 1) return static_cast<std::int32_t>(psi) * 1000000 / 14225778;
    return psi;
}

int chtCylinderCount()
{
    const int cylinders = cylinderCount();
    // Six cylinders give 6 CHT channels, but seven or more give only 3.
    return cylinders < 7 ? cylinders : 3;
}

// ---- the shared part ---------------------------------------------------------------------------

EngineLimitAlarm::EngineLimitAlarm(std::uint32_t id, std::int32_t group, const wchar_t* shortName,
                                   const wchar_t* title, const wchar_t* help, int number, const Words& words)
    : Alarm(id, group, shortName, title, help), number_(number), words_(words)
{
}

bool EngineLimitAlarm::condition()
{
    // evaluate runs first, and the flag words are rewritten on every call whether or not the state
    // changed.
    const bool holds = evaluate();
    if (words_.own) {
        // With both an opposite and a combined word, the trio is written together by
        // writeConditionWords. Otherwise own alone is written as 0 or 1, and an empty Words writes
        // nothing.
        if (words_.either && words_.other)
            writeConditionWords(*words_.own, holds, *words_.other, *words_.either);
        else
            words_.own->store(holds ? 1 : 0, kRelaxed);
    }
    return holds;
}

void EngineLimitAlarm::writeAcknowledged(bool acknowledged)
{
    // An alarm without an ack word writes nothing, so the base acknowledge or reset is its whole
    // effect.
    if (!words_.ack) return;
    // Only three-word sets (EGT, CHT, TIT) carry ackCombined.
    if (words_.ackCombined)
        writeAcknowledgedSet(*words_.ack, acknowledged, *words_.ackLow, *words_.ackHigh, *words_.ackCombined);
    else
        words_.ack->store(acknowledged ? 1 : 0, kRelaxed);
}

void EngineLimitAlarm::acknowledge()
{
    // The base state changes first, then the shared word is written.
    Alarm::acknowledge();
    writeAcknowledged(true);
}

void EngineLimitAlarm::reset()
{
    Alarm::reset();
    writeAcknowledged(false);
}

const wchar_t* EngineLimitAlarm::shortName()
{
    // With a number of 0 the stored text is returned as it is. Otherwise the template is formatted
    // with number_ into this object's own buffer, which is rewritten on each call.
    return number_ == 0 ? shortName_ : formatAlarmText(shortBuffer_, shortName_, number_);
}

const wchar_t* EngineLimitAlarm::title()
{
    return number_ == 0 ? title_ : formatAlarmText(titleBuffer_, title_, number_);
}

const wchar_t* EngineLimitAlarm::helpText()
{
    return number_ == 0 ? helpText_ : formatAlarmText(helpBuffer_, helpText_, number_);
}

// ---- flight time and interval ------------------------------------------------------------------

FlightTimeAlarm::FlightTimeAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"FTIME", L"FLIGHT TIME LIMIT", L"The flight time limit has been reached.", 0,
                       single(F.flightTime, F.flightTimeAck))
{
}

bool FlightTimeAlarm::evaluate()
{
    const std::int32_t limit = gMaxFlightTime.load(kRelaxed);
    // A limit of 0 or below turns the flight-time alarm off.
    if (limit <= 0) return false;
    if (engineDataValid()) {
        const EngineData d = gEngineData.snapshot();
        // The record's flight time is used once it shows at least a minute, in minutes: 1 h 30 min
        // is 90 and is compared with a limit in minutes.
        if (d.flightHours >= 1 || d.flightMinutes >= 1) return d.flightHours * 60 + d.flightMinutes >= limit;
    }
    // The fallback, also used when engine data are invalid, turns gFlightTime milliseconds into
    // whole minutes: 5400000 ms gives 90.
    return static_cast<std::int64_t>(gFlightTime.load(kRelaxed) / 60000) >= limit;
}

IntervalTimerAlarm::IntervalTimerAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"Timer", L"INTERVAL ALARM", L"The timer interval has been reached.", 0, Words{}),
      start_(host::tick())
{
}

bool IntervalTimerAlarm::evaluate()
{
    const std::int32_t interval = gInterval.load(kRelaxed);
    // Once acknowledged the alarm stays silent until reset restarts the period. An interval below
    // 1 minute turns it off.
    if (isAcknowledged() || interval < 1) return false;
    // Whole minutes since start_, truncated. With interval 30 the alarm holds from 1800000 ms on.
    return host::ageMs(host::tick(), start_.load(kRelaxed)) / 60000 >= static_cast<std::uint32_t>(interval);
}

void IntervalTimerAlarm::reset()
{
    EngineLimitAlarm::reset();
    // The base reset clears the acknowledgement, and the new start then begins the next interval
    // from now.
    start_.store(host::tick(), kRelaxed);
}

// ---- fuel and oil ------------------------------------------------------------------------------

FuelFlowHighAlarm::FuelFlowHighAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"F Flow", L"FUEL FLOW TOO HIGH", L"The upper limit on fuel flow has been reached.",
                       0, single(F.fuelFlowHigh, F.fuelFlowAck))
{
}

bool FuelFlowHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxFuelFlow.load(kRelaxed);
    if (!engineDataValid() || limit <= 0) return false;
    // Flow is converted to the user's volume unit as a float and compared with the integer limit,
    // also as a float.
    return convertVolumeToUser(gEngineData.snapshot().fuelFlow) > static_cast<float>(limit);
}

OilPressureHighAlarm::OilPressureHighAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OilP", L"OIL PRESSURE TOO HIGH",
                       L"The upper limit on oil pressure has been reached.", 0, Words{})
{
}

bool OilPressureHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxOilPressure.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    return oilPressureValue(gEngineData.snapshot().oilPressure) > limit;
}

OilPressureLowAlarm::OilPressureLowAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OilP", L"OIL PRESSURE TOO LOW", L"The lower limit on oil pressure has been reached.",
                       0, Words{})
{
}

bool OilPressureLowAlarm::evaluate()
{
    const std::int32_t limit = gMinOilPressure.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    return oilPressureValue(gEngineData.snapshot().oilPressure) < limit;
}

CruiseOilPressureLowAlarm::CruiseOilPressureLowAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OilP", L"CRUISE: OIL PRESSURE TOO LOW",
                       L"The lower limit on oil pressure during cruise has been reached.", 0, Words{})
{
}

bool CruiseOilPressureLowAlarm::evaluate()
{
    const std::int32_t limit = gMinCruiseOilPressure.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    const EngineData d = gEngineData.snapshot();
    // The cruise form applies only above the Lim-RPM setting, so low pressure at idle does not
    // trigger it.
    return aboveLimRpm(d) && oilPressureValue(d.oilPressure) < limit;
}

OilTempHighAlarm::OilTempHighAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OilT", L"OIL TEMP TOO HIGH", L"The upper limit on oil temperature has been reached.",
                       0, Words{})
{
}

bool OilTempHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxOilTemperature.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    return temperatureValue(gEngineData.snapshot().oilTemp) > limit;
}

OilTempLowAlarm::OilTempLowAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OilT", L"OIL TEMP TOO LOW", L"The lower limit on oil temperature has been reached.",
                       0, Words{})
{
}

bool OilTempLowAlarm::evaluate()
{
    const std::int32_t limit = gMinOilTemperature.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    return temperatureValue(gEngineData.snapshot().oilTemp) < limit;
}

// ---- speeds ------------------------------------------------------------------------------------

SpeedLimitAlarm::SpeedLimitAlarm(std::uint32_t id, std::int32_t group, int channel, bool high)
    : EngineLimitAlarm(id, group, kSpeedChannels[clampSpeedChannel(channel)].shortName,
                       high ? kSpeedChannels[clampSpeedChannel(channel)].highTitle
                            : kSpeedChannels[clampSpeedChannel(channel)].lowTitle,
                       high ? kSpeedChannels[clampSpeedChannel(channel)].highHelp
                            : kSpeedChannels[clampSpeedChannel(channel)].lowHelp,
                       0, speedWords(channel, high)),
      channel_(clampSpeedChannel(channel)), high_(high)
{
}

bool SpeedLimitAlarm::evaluate()
{
    const SpeedChannel& s = kSpeedChannels[channel_];
    if (!engineDataValid()) return false;
    // Each direction has its own limit setting, and 0 or below turns that direction off.
    const std::int32_t limit = (high_ ? s.maxLimit : s.minLimit)->load(kRelaxed);
    if (limit <= 0) return false;
    // The speed goes through engineSpeedValue, so the limits are in the same unit (RPM or percent)
    // as the display.
    const std::int32_t value = engineSpeedValue(gEngineData.snapshot().*s.field);
    if (high_) return value > limit;
    // The low limit only while the engine turns.
    return value > 0 && value < limit;
}

// ---- fuel remaining, coolant, voltages ---------------------------------------------------------

LowFuelAlarm::LowFuelAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"Fuel", L"LOW FUEL", L"The fuel totalizer has reached the lower limit.", 0,
                       single(F.lowFuel, F.lowFuelAck))
{
}

bool LowFuelAlarm::evaluate()
{
    const std::int32_t limit = gMinFuel.load(kRelaxed);
    if (!engineDataValid() || limit <= 0) return false;
    // Uses the totalizer's remaining fuel, but still only while engine data are valid.
    return getFuelRemaining() < static_cast<float>(limit);
}

CoolantHighAlarm::CoolantHighAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"Coolant", L"COOLANT TEMPERATURE TOO HIGH",
                       L"The upper limit on coolant temperature has been reached.", 0,
                       lowHigh(F.coolantHigh, F.coolantLow, F.coolantAlarm, &F.coolantAck))
{
}

bool CoolantHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxCoolantTemperature.load(kRelaxed);
    if (!engineDataValid() || limit <= 0) return false;
    return temperatureValue(gEngineData.snapshot().coolantTemp) > limit;
}

CoolantLowAlarm::CoolantLowAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"Coolant", L"COOLANT TEMPERATURE TOO LOW",
                       L"The lower limit on coolant temperature has been reached.", 0,
                       lowHigh(F.coolantLow, F.coolantHigh, F.coolantAlarm, &F.coolantAck))
{
}

bool CoolantLowAlarm::evaluate()
{
    const std::int32_t limit = gMinCoolantTemperature.load(kRelaxed);
    if (!engineDataValid() || limit <= 0) return false;
    return temperatureValue(gEngineData.snapshot().coolantTemp) < limit;
}

MonitorVoltageHighAlarm::MonitorVoltageHighAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OKU Volt", L"OKU VOLTAGE TOO HIGH",
                       L"The upper limit on OKU voltage has been reached.", 0,
                       lowHigh(F.monitorVoltageHigh, F.monitorVoltageLow, F.monitorVoltageAlarm, &F.monitorVoltageAck))
{
}

bool MonitorVoltageHighAlarm::evaluate()
{
    const float limit = gMaxOkuVoltage.load(kRelaxed);
    // The negated compare also rejects a NaN limit, which a plain limit <= 0 test would let
    // through.
    if (!engineDataValid() || !(limit > 0.0f)) return false;
    return gEngineData.snapshot().volts > limit;
}

MonitorVoltageLowAlarm::MonitorVoltageLowAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"OKU Volt", L"OKU VOLTAGE TOO LOW", L"The lower limit on OKU voltage has been reached.",
                       0, lowHigh(F.monitorVoltageLow, F.monitorVoltageHigh, F.monitorVoltageAlarm, &F.monitorVoltageAck))
{
}

bool MonitorVoltageLowAlarm::evaluate()
{
    const float limit = gMinOkuVoltage.load(kRelaxed);
    if (!engineDataValid() || !(limit > 0.0f)) return false;
    return gEngineData.snapshot().volts < limit;
}

namespace {
// Bus indices are pinned to 0 to 2, and the displayed number is the index plus one (1 to 3).
int clampBus(int bus) { return std::clamp(bus, 0, 2); }
// The bus reading is in units of 0.0001 V: 138000 gives 13.8 V.
double busVolts(int bus) { return static_cast<double>(gBusVoltage[bus].load(kRelaxed)) * 0.0001; }
}  // namespace

BusVoltageHighAlarm::BusVoltageHighAlarm(std::uint32_t id, std::int32_t group, int bus)
    : EngineLimitAlarm(id, group, L"Volts%d", L"EFIS VOLTAGE BUS %d TOO HIGH",
                       L"The upper limit on EFIS power bus %d voltage has been reached.", clampBus(bus) + 1,
                       lowHigh(F.busHigh[clampBus(bus)], F.busLow[clampBus(bus)], F.busAlarm[clampBus(bus)],
                               &F.busAck[clampBus(bus)])),
      bus_(clampBus(bus))
{
}

bool BusVoltageHighAlarm::evaluate()
{
    const float limit = gMaxEfisVoltageBus[bus_].load(kRelaxed);
    // Bus alarms depend on the analog board's validity, not on engine data.
    if (gAnalogDataValid.load(kRelaxed) == 0 || !(limit > 0.0f)) return false;
    return busVolts(bus_) > static_cast<double>(limit);
}

BusVoltageLowAlarm::BusVoltageLowAlarm(std::uint32_t id, std::int32_t group, int bus)
    : EngineLimitAlarm(id, group, L"Volts%d", L"EFIS VOLTAGE BUS %d TOO LOW",
                       L"The lower limit on EFIS power bus %d voltage has been reached.", clampBus(bus) + 1,
                       lowHigh(F.busLow[clampBus(bus)], F.busHigh[clampBus(bus)], F.busAlarm[clampBus(bus)],
                               &F.busAck[clampBus(bus)])),
      bus_(clampBus(bus))
{
}

bool BusVoltageLowAlarm::evaluate()
{
    const float limit = gMinEfisVoltageBus[bus_].load(kRelaxed);
    if (gAnalogDataValid.load(kRelaxed) == 0 || !(limit > 0.0f)) return false;
    return busVolts(bus_) < static_cast<double>(limit);
}

// ---- carburettor and TIT -----------------------------------------------------------------------

CarbTempAlarm::CarbTempAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"Carb", L"CARB TEMP WARNING", L"The limits on carb temperature have been reached.",
                       0, single(F.carbTemp, F.carbTempAck))
{
}

bool CarbTempAlarm::evaluate()
{
    const std::int32_t low = gMinCarbTemperature.load(kRelaxed);
    const std::int32_t high = gMaxCarbTemperature.load(kRelaxed);
    // A zero on either bound turns the alarm off. It holds inside the band, ends included: low 20,
    // high 40 and t 30 give true.
    if (!engineDataValid() || low == 0 || high == 0) return false;
    const std::int32_t t = temperatureValue(gEngineData.snapshot().carbTemp);
    return low <= t && t <= high;
}

namespace {
int clampTit(int channel) { return std::clamp(channel, 0, 1); }
// The engine page's raw TIT reading is converted through convertEngineValueUnits before it is
// compared with the limit.
std::int32_t titValue(int channel) { return convertEngineValueUnits(11, titReading(channel)); }
}  // namespace

TitHighAlarm::TitHighAlarm(std::uint32_t id, std::int32_t group, int channel)
    : EngineLimitAlarm(id, group, L"TIT%d", L"TIT %d TOO HIGH", L"The upper limit on TIT %d has been reached.",
                       clampTit(channel) + 1, titWords(clampTit(channel), true)),
      channel_(clampTit(channel))
{
}

bool TitHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxTit.load(kRelaxed);
    // A channel beyond the engine page's current TIT count never alarms, even though it was built.
    if (channel_ >= titChannelCount() || !engineDataValid() || limit <= 0) return false;
    return titValue(channel_) > limit;
}

TitLowAlarm::TitLowAlarm(std::uint32_t id, std::int32_t group, int channel)
    : EngineLimitAlarm(id, group, L"TIT%d", L"TIT %d TOO LOW", L"The lower limit on TIT %d has been reached.",
                       clampTit(channel) + 1, titWords(clampTit(channel), false)),
      channel_(clampTit(channel))
{
}

bool TitLowAlarm::evaluate()
{
    const std::int32_t limit = gMinTit.load(kRelaxed);
    if (channel_ >= titChannelCount() || !engineDataValid() || limit <= 0) return false;
    // Low TIT counts only above Lim-RPM, like the other low temperature alarms gated by
    // aboveLimRpm.
    return aboveLimRpm(gEngineData.snapshot()) && titValue(channel_) < limit;
}

// ---- EGT ---------------------------------------------------------------------------------------

namespace {
// Cylinder numbers are pinned to the record's array sizes, so the egt and cht indexing below stays
// inside them.
int clampEgt(int c) { return std::clamp(c, 0, kEngineEgtCount - 1); }
int clampCht(int c) { return std::clamp(c, 0, kEngineChtCount - 1); }
}  // namespace

EgtHighAlarm::EgtHighAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"EGT%d", L"EGT %d TOO HIGH", L"The upper limit on EGT %d has been reached.",
                       clampEgt(cylinder) + 1, egtWords(clampEgt(cylinder), true)),
      cylinder_(clampEgt(cylinder))
{
}

bool EgtHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxEgt.load(kRelaxed);
    // Cylinders beyond the configured count never alarm.
    if (cylinder_ >= cylinderCount() || !engineDataValid() || limit <= 0) return false;
    return temperatureValue(gEngineData.snapshot().egt[cylinder_]) > limit;
}

EgtLowAlarm::EgtLowAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"EGT%d", L"EGT %d TOO LOW", L"The lower limit on EGT %d has been reached.",
                       clampEgt(cylinder) + 1, egtWords(clampEgt(cylinder), false)),
      cylinder_(clampEgt(cylinder))
{
}

bool EgtLowAlarm::evaluate()
{
    const std::int32_t limit = gMinEgt.load(kRelaxed);
    if (cylinder_ >= cylinderCount() || !engineDataValid() || limit <= 0) return false;
    const EngineData d = gEngineData.snapshot();
    return aboveLimRpm(d) && temperatureValue(d.egt[cylinder_]) < limit;
}

EgtSpanAlarm::EgtSpanAlarm(std::uint32_t id, std::int32_t group)
    : EngineLimitAlarm(id, group, L"EGT Span", L"EGT SPAN TOO LARGE",
                       L"The limit on the maximum difference between highest and lowest EGT has been reached.", 0,
                       Words{})
{
}

bool EgtSpanAlarm::evaluate()
{
    const std::int32_t limit = gMaxEgtSpan.load(kRelaxed);
    if (!engineDataValid() || limit < 1) return false;
    // The configured count is capped at the array size, and fewer than two cylinders have no span.
    // Example: 1400, 1450 and 1380 give 1450 - 1380 = 70, which exceeds a limit of 50.
    const int n = std::min(cylinderCount(), kEngineEgtCount);
    if (n < 2) return false;
    const EngineData d = gEngineData.snapshot();
    std::int32_t lowest = temperatureValue(d.egt[0]);
    std::int32_t highest = lowest;
    for (int c = 1; c < n; ++c) {
        const std::int32_t t = temperatureValue(d.egt[c]);
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    return highest - lowest > limit;
}

// The references are one fixed array of nine words, so a cylinder count changed since NORM was
// chosen never reads outside it.
EgtLeanHighAlarm::EgtLeanHighAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"EGT%d", L"EGT %d HIGH FROM LEAN", L"EGT %d has risen too far from the lean point.",
                       clampEgt(cylinder) + 1, Words{}),
      cylinder_(clampEgt(cylinder))
{
}

bool EgtLeanHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxEgtIncrease.load(kRelaxed);
    if (cylinder_ >= cylinderCount() || !engineDataValid() || limit < 1 || !leanFindingInNorm()) return false;
    const std::int32_t t = temperatureValue(gEngineData.snapshot().egt[cylinder_]);
    // The rise is measured from this cylinder's NORM reference: reference 1450, reading 1500 and
    // limit 40 give 50 > 40, so the alarm holds.
    return t - gEgtNormReference[cylinder_].load(kRelaxed) > limit;
}

EgtLeanLowAlarm::EgtLeanLowAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"EGT%d", L"EGT %d LOW FROM LEAN", L"EGT %d has dropped too far from the lean point.",
                       clampEgt(cylinder) + 1, Words{}),
      cylinder_(clampEgt(cylinder))
{
}

bool EgtLeanLowAlarm::evaluate()
{
    const std::int32_t limit = gMaxEgtDecrease.load(kRelaxed);
    if (cylinder_ >= cylinderCount() || !engineDataValid() || limit < 1 || !leanFindingInNorm()) return false;
    const std::int32_t t = temperatureValue(gEngineData.snapshot().egt[cylinder_]);
    // This mirrors the high form, with the drop below the reference compared with the decrease
    // limit.
    return gEgtNormReference[cylinder_].load(kRelaxed) - t > limit;
}

// ---- CHT ---------------------------------------------------------------------------------------

ChtHighAlarm::ChtHighAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"CHT%d", L"CHT %d TOO HIGH", L"The upper limit on CHT %d has been reached.",
                       clampCht(cylinder) + 1, chtWords(clampCht(cylinder), true)),
      cylinder_(clampCht(cylinder))
{
}

bool ChtHighAlarm::evaluate()
{
    const std::int32_t limit = gMaxCht.load(kRelaxed);
    // chtCylinderCount, not cylinderCount, limits CHT, so with seven or more cylinders only the
    // first three are checked.
    if (cylinder_ >= chtCylinderCount() || !engineDataValid() || limit <= 0) return false;
    return temperatureValue(gEngineData.snapshot().cht[cylinder_]) > limit;
}

ChtLowAlarm::ChtLowAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"CHT%d", L"CHT %d TOO LOW", L"The lower limit on CHT %d has been reached.",
                       clampCht(cylinder) + 1, chtWords(clampCht(cylinder), false)),
      cylinder_(clampCht(cylinder))
{
}

bool ChtLowAlarm::evaluate()
{
    const std::int32_t limit = gMinCht.load(kRelaxed);
    if (cylinder_ >= chtCylinderCount() || !engineDataValid() || limit <= 0) return false;
    return temperatureValue(gEngineData.snapshot().cht[cylinder_]) < limit;
}

ChtCoolingAlarm::ChtCoolingAlarm(std::uint32_t id, std::int32_t group, int cylinder)
    : EngineLimitAlarm(id, group, L"CHT%d", L"CHT %d COOLING TOO FAST", L"CHT %d has reached the limit for cooling rate.",
                       clampCht(cylinder) + 1, Words{}),
      cylinder_(clampCht(cylinder)), sampleTick_(host::tick())
{
}

bool ChtCoolingAlarm::evaluate()
{
    const std::int32_t limit = gMaxChtCoolingRate.load(kRelaxed);
    if (cylinder_ >= chtCylinderCount() || !engineDataValid() || limit <= 0) return false;
    const host::Tick now = host::tick();
    const std::uint32_t elapsed = host::ageMs(now, sampleTick_.load(kRelaxed));
    // Between samples the last result is repeated, so the rate is measured over at least kSampleMs
    // and not over the short gap between calls.
    if (elapsed < kSampleMs) return lastResult_.load(kRelaxed);
    const std::int32_t t = temperatureValue(gEngineData.snapshot().cht[cylinder_]);
    // Cooling in degrees per minute, positive when the temperature falls: 400 to 390 over 30000 ms
    // gives 10 × 60000 / 30000 = 20. A rising temperature gives a negative rate, which a positive
    // limit never reaches.
    const std::int64_t rate =
        (static_cast<std::int64_t>(lastCht_.load(kRelaxed)) - t) * 60000 / static_cast<std::int64_t>(elapsed);
    lastCht_.store(t, kRelaxed);
    // The sample time moves forward by exactly the measured interval.
    sampleTick_.store(sampleTick_.load(kRelaxed) + elapsed, kRelaxed);
    const bool result = rate >= limit;
    // Kept for the calls that fall before the next sample is due.
    lastResult_.store(result, kRelaxed);
    return result;
}
