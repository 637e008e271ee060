/*
 * Gauge items turn engine state and settings into what a gauge draws: a fraction of its scale, a
 * value text, and an alarm state with its acknowledgement. GaugeItem holds a pointer to a validity
 * flag, which defaults to the engine data's flag. RangeGaugeItem places a value between a minimum
 * and a maximum and tests it against optional low and high limits; subclasses change only the
 * validity source or the alarm test. The fuel total item reads and writes the shared
 * remaining-fuel word that setFuelRemaining also writes. Tank items pass their raw level through
 * the tank's fuel-level table. All item state is held in relaxed atomics.
 */
#include "engine/gauge_items.h"

#include "base/frame_flags.h"
#include "engine/fuel_power.h"
#include "engine/gauge_text.h"
#include "host/memory_order.h"
#include "io/vpower.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"

#include <cmath>

namespace {

// a / b, or 0 when b is 0 (an empty scale or an unset limit).
float ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

// A null word counts as not acknowledged, so items built without an acknowledgement word never
// report one.
bool acknowledgedWord(const AlarmWord* word) { return word && word->load(kRelaxed) != 0; }

}  // namespace

// The tank channel count and the tanks' fuel sum drive the fuel total's extra mark: the mark is
// shown only while the count is above 0, and it sits at sum / capacity.
std::atomic<std::int32_t> gTankChannelCount{0};
std::atomic<float> gTankFuelSum{0.0f};

// Clamps to 0..1 for drawing; for example 1.3 gives 1 and -0.2 gives 0.
float clampGaugeFraction(float fraction)
{
    // NaN is tested first because every comparison with NaN is false; without this test a NaN
    // would fail the `> 1.0f` test and be returned unchanged.
    if (std::isnan(fraction) || fraction < 0.0f) return 0.0f;
    return fraction > 1.0f ? 1.0f : fraction;
}

// ---- GaugeItem

GaugeItem::GaugeItem() : validity_(&gEngineDataValid) {}

// A null flag reads as invalid. The constructor starts every item on gEngineDataValid, and
// setValidityFlag can redirect it.
bool GaugeItem::isDataValid() const
{
    const GaugeValidityFlag* flag = validity_.load(kRelaxed);
    return flag && flag->load(kRelaxed) != 0;
}

void GaugeItem::setValidityFlag(const GaugeValidityFlag* flag) { validity_.store(flag, kRelaxed); }

const GaugeValidityFlag* GaugeItem::validityFlag() const { return validity_.load(kRelaxed); }

// ---- RangeGaugeItem

RangeGaugeItem::RangeGaugeItem(const wchar_t* label, const wchar_t* format, float minimum, float maximum, float value,
                               const AlarmWord* acknowledged)
    : label_(label), format_(format), minimum_(minimum), maximum_(maximum), acknowledged_(acknowledged), value_(value)
{
}

// Not clamped. For example, a minimum of 0, a maximum of 200 and x = 50 give 0.25, while x = 250
// gives 1.25. A minimum equal to the maximum gives 0 through ratio.
float RangeGaugeItem::fraction(float x) const
{
    const float lo = minimum();
    return ratio(x - lo, maximum() - lo);
}

const wchar_t* RangeGaugeItem::label() const { return label_.load(kRelaxed); }
float RangeGaugeItem::valueFraction() const { return fraction(value()); }

// Items with no format fall back to whole numbers.
int RangeGaugeItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    const wchar_t* f = format();
    return writeGaugeText(buffer, size, f ? f : L"%.0f", static_cast<double>(value()));
}

bool RangeGaugeItem::isInAlarm() const
{
    const float v = value();
    const float lo = lowLimit();
    const float hi = highLimit();
    // An enabled limit of exactly 0 counts as unset. The low side alarms at or below its limit and
    // the high side at or above; for example, a high limit of 240 alarms at v = 240.
    return (lowLimitEnabled() && lo != 0.0f && v <= lo) || (highLimitEnabled() && hi != 0.0f && v >= hi);
}

bool RangeGaugeItem::isAlarmAcknowledged() const { return acknowledgedWord(acknowledged_); }
// Always the high limit's position, even when only the low limit is enabled.
float RangeGaugeItem::alarmLimitFraction() const { return fraction(highLimit()); }
bool RangeGaugeItem::hasAlarmLimit() const { return lowLimitEnabled() || highLimitEnabled(); }
bool RangeGaugeItem::hasMark() const { return markShown_.load(kRelaxed) != 0; }
float RangeGaugeItem::markFraction() const { return fraction(mark_.load(kRelaxed)); }
bool RangeGaugeItem::hasLowLimit() const { return lowLimitEnabled() && lowLimit() != 0.0f; }
float RangeGaugeItem::lowLimitFraction() const { return fraction(lowLimit()); }
bool RangeGaugeItem::hasHighLimit() const { return highLimitEnabled() && highLimit() != 0.0f; }
float RangeGaugeItem::highLimitFraction() const { return fraction(highLimit()); }

void RangeGaugeItem::setFormat(const wchar_t* format) { format_.store(format, kRelaxed); }
void RangeGaugeItem::setLabel(const wchar_t* label) { label_.store(label, kRelaxed); }

// Storing a mark also makes it shown.
void RangeGaugeItem::setMark(float mark)
{
    mark_.store(mark, kRelaxed);
    markShown_.store(1, kRelaxed);
}

// Enables both sides at once; a side set to 0 still stays out of the alarm and limit tests through
// their `!= 0` checks.
void RangeGaugeItem::setLimits(float low, float high)
{
    low_.store(low, kRelaxed);
    high_.store(high, kRelaxed);
    lowEnabled_.store(1, kRelaxed);
    highEnabled_.store(1, kRelaxed);
}

// Disables both sides and zeroes both limits, so the limit fractions afterwards are those of 0.
void RangeGaugeItem::clearLimits()
{
    lowEnabled_.store(0, kRelaxed);
    highEnabled_.store(0, kRelaxed);
    low_.store(0.0f, kRelaxed);
    high_.store(0.0f, kRelaxed);
}

void RangeGaugeItem::setRange(float minimum, float maximum)
{
    minimum_.store(minimum, kRelaxed);
    maximum_.store(maximum, kRelaxed);
}

// Alarms inside the band, inclusive, with no test of the enabled flags or of zero limits. For
// example, a low of 1800 and a high of 2100 alarm at v = 2000 but not at 2200.
bool BandAlarmGaugeItem::isInAlarm() const
{
    const float v = value();
    return lowLimit() <= v && v <= highLimit();
}

bool AnalogGaugeItem::isDataValid() const { return gAnalogDataValid.load(kRelaxed) != 0; }

VpxGaugeItem::VpxGaugeItem(const wchar_t* label, const wchar_t* format, float minimum, float maximum, float value,
                           const AlarmWord* acknowledged, int channel)
    : RangeGaugeItem(label, format, minimum, maximum, value, acknowledged), channel_(channel)
{
}

// Validity follows the VPower channel: 0 is volt/amp A, 1 is volt/amp B and 2 is auxiliary
// voltage. Without a VPower, or for any other channel, the item is invalid.
bool VpxGaugeItem::isDataValid() const
{
    const VPower* vpower = gVPower;
    if (!vpower) return false;
    switch (channel_) {
    case 0: return vpower->hasVoltAmpA();
    case 1: return vpower->hasVoltAmpB();
    case 2: return vpower->hasVoltAux();
    default: return false;
    }
}

// ---- EnduranceItem

float EnduranceItem::valueFraction() const { return ratio(static_cast<float>(minutes()), static_cast<float>(maximum_)); }

// Minutes shown as h:mm; for example, 135 minutes gives "2:15".
int EnduranceItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    const int value = minutes();
    const int hours = value / 60;
    return writeGaugeText(buffer, size, L"%d:%02d", hours, value - 60 * hours);
}

// A threshold below 1 disables the alarm; otherwise the alarm holds at or below the threshold.
bool EnduranceItem::isInAlarm() const { return threshold_ >= 1 && minutes() <= threshold_; }
float EnduranceItem::alarmLimitFraction() const { return ratio(threshold_, maximum_); }
bool EnduranceItem::hasAlarmLimit() const { return threshold_ > 0; }

// ---- FlightTimeItem

namespace {
// Unsigned arithmetic, matching the unsigned hour and minute words.
std::uint32_t flightMinutes(std::uint32_t hours, std::uint32_t minutes) { return 60u * hours + minutes; }
}  // namespace

float FlightTimeItem::valueFraction() const
{
    const std::uint32_t total = flightMinutes(hours_.load(kRelaxed), minutes_.load(kRelaxed));
    return ratio(static_cast<float>(total), static_cast<float>(gMaxFlightTime.load(kRelaxed)));
}

int FlightTimeItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    return writeGaugeText(buffer, size, L"%u:%02u", hours_.load(kRelaxed), minutes_.load(kRelaxed));
}

// A limit of 0 or less disables the alarm. Otherwise, for example, a limit of 300 alarms from 5:00
// on, because 60 * 5 + 0 = 300 is at the limit.
bool FlightTimeItem::isInAlarm() const
{
    const int limit = gMaxFlightTime.load(kRelaxed);
    const std::uint32_t total = flightMinutes(hours_.load(kRelaxed), minutes_.load(kRelaxed));
    return limit >= 1 && total >= static_cast<std::uint32_t>(limit);
}

bool FlightTimeItem::isAlarmAcknowledged() const { return gAlarmFlags.flightTimeAck.load(kRelaxed) != 0; }

// ---- EngineHoursItem

int EngineHoursItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    return writeGaugeText(buffer, size, L"%.1f", static_cast<double>(hours()));
}

// ---- FuelTotalItem

float FuelTotalItem::remaining() const { return gFuelRemaining.load(kRelaxed); }
void FuelTotalItem::setRemaining(float remaining) { gFuelRemaining.store(remaining, kRelaxed); }
float FuelTotalItem::valueFraction() const { return ratio(remaining(), capacity()); }

// Capacities below 100 show tenths; for example, 42.35 shows as "42.4". From 100 up the value is
// whole.
int FuelTotalItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    return writeGaugeText(buffer, size, capacity() < 100.0f ? L"%.1f" : L"%.0f", static_cast<double>(remaining()));
}

// A reserve of 0 or less disables the low-fuel alarm; otherwise it holds at or below the reserve.
bool FuelTotalItem::isInAlarm() const { return reserve() > 0.0f && remaining() <= reserve(); }
bool FuelTotalItem::isAlarmAcknowledged() const { return gAlarmFlags.lowFuelAck.load(kRelaxed) != 0; }
float FuelTotalItem::alarmLimitFraction() const { return ratio(reserve(), capacity()); }
bool FuelTotalItem::hasAlarmLimit() const { return reserve() > 0.0f; }
float FuelTotalItem::lowLimitFraction() const { return ratio(reserve(), capacity()); }
bool FuelTotalItem::hasExtraMark() const { return gTankChannelCount.load(kRelaxed) > 0; }
float FuelTotalItem::extraMarkFraction() const { return ratio(gTankFuelSum.load(kRelaxed), capacity()); }

// ---- TankFuelItem

TankFuelItem::TankFuelItem(const wchar_t* label, const AlarmWord* acknowledged, int tank)
    : tank_(tank), acknowledged_(acknowledged), label_(label ? label : L"Fuel")
{
}

float TankFuelItem::valueFraction() const { return ratio(quantity(), capacity()); }

int TankFuelItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    const wchar_t* format = tenths_.load(kRelaxed) ? L"%.1f" : L"%.0f";
    return writeGaugeText(buffer, size, format, static_cast<double>(quantity()));
}

int TankFuelItem::formatCompactValue(wchar_t* buffer, std::size_t size) const
{
    return writeGaugeText(buffer, size, L"%.0f", static_cast<double>(quantity()));
}

int TankFuelItem::formatValueNarrow(char* buffer, std::size_t size) const
{
    const char* format = tenths_.load(kRelaxed) ? "%.1f" : "%.0f";
    return writeGaugeText(buffer, size, format, static_cast<double>(quantity()));
}

// A low threshold of 0 or less disables the tank's alarm.
bool TankFuelItem::isInAlarm() const { return lowThreshold() > 0.0f && quantity() <= lowThreshold(); }
bool TankFuelItem::isAlarmAcknowledged() const { return acknowledgedWord(acknowledged_); }
float TankFuelItem::alarmLimitFraction() const { return ratio(lowThreshold(), capacity()); }
bool TankFuelItem::hasAlarmLimit() const { return lowThreshold() > 0.0f; }
float TankFuelItem::lowLimitFraction() const { return ratio(lowThreshold(), capacity()); }

// The raw level is kept as it is. When the tank's table is not usable, convertFuelLevel leaves the
// value untouched, so the raw reading itself becomes the quantity.
void TankFuelItem::setRawLevel(float raw)
{
    raw_.store(raw, kRelaxed);
    float quantity = raw;
    convertFuelLevel(tank_, quantity);
    quantity_.store(quantity, kRelaxed);
}

// ---- FuelFlowItem

FuelFlowItem::FuelFlowItem(const std::atomic<float>* flow) : flow_(flow) { reloadSettings(); }

// Copies the bar-graph maximum and the maximum fuel flow into the item. The constructor calls this
// once, so later setting changes reach the item only through another call.
void FuelFlowItem::reloadSettings()
{
    scaleMaximum_.store(static_cast<float>(gFlowRateBarGraphMax.load(kRelaxed)), kRelaxed);
    limit_.store(static_cast<float>(gMaxFuelFlow.load(kRelaxed)), kRelaxed);
}

// An item built without a flow word reads a flow of 0.
float FuelFlowItem::flow() const { return flow_ ? flow_->load(kRelaxed) : 0.0f; }
float FuelFlowItem::valueFraction() const { return ratio(flow(), scaleMaximum()); }

int FuelFlowItem::formatValue(wchar_t* buffer, std::size_t size) const
{
    return writeGaugeText(buffer, size, L"%.1f", static_cast<double>(flow()));
}

// A maximum fuel flow of 0 or less disables the alarm; otherwise it holds at or above that limit.
bool FuelFlowItem::isInAlarm() const { return limit() > 0.0f && flow() >= limit(); }
bool FuelFlowItem::isAlarmAcknowledged() const { return gAlarmFlags.fuelFlowAck.load(kRelaxed) != 0; }
float FuelFlowItem::alarmLimitFraction() const { return ratio(limit(), scaleMaximum()); }
bool FuelFlowItem::hasAlarmLimit() const { return limit() > 0.0f; }
