// unity: alone (its file-local names clash with its neighbours')
// The engine page's data update: every accepted engine record advances the trend graphs by the
// clock, feeds the bar graphs and items, integrates fuel, keeps the flight statistics and the
// smoothed endurance, economy and specific consumption, and sets the dials. The analog board's
// thread refreshes what depends on its inputs.

#include "engine/engine_page.h"

#include "base/frame_flags.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/engine_values.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_statistics.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <mutex>

namespace {

// 2.777778e-7 is 1/3,600,000, so milliseconds times a per-hour flow gives volume.
constexpr std::uint32_t kTrendStepMs = 250;
constexpr std::uint32_t kFreshMs = 5000;
constexpr std::uint32_t kSmoothingStepMs = 500;
constexpr float kMsToHours = 2.777778e-7f;

int get(const std::atomic<int>& v) { return v.load(kRelaxed); }

int chtCount(int cylinders) { return cylinders <= 6 ? cylinders : 12 - cylinders; }

// value + 0.5 truncated toward zero.
int rounded(float v) { return static_cast<int>(v + 0.5f); }

// The speed in percent of "100% RPM" while "Tachometer Units" is 1 and it is set.
int speedInUnit(int rpm)
{
    // With a reference of 2700, 2430 rpm shows 90. The integer division truncates.
    const int reference = get(gPercentRpmReference);
    if (get(gTachometerUnit) == 1 && reference > 0) return rpm * 100 / reference;
    return rpm;
}

// Oil pressure as shown: psi, or whole atmospheres while "Pressure Units" is 1.
int oilPressureInUnit(int psi)
{
    // The 64-bit product keeps psi times a million from overflowing. 71 psi gives 71,000,000 /
    // 14,225,778, which truncates to 4.
    if (get(gPressureUnits) == 1) return static_cast<int>(static_cast<long long>(psi) * 1000000 / 14225778);
    return psi;
}

// Items in tenths are scaled by ten, so 12.34 gives 123; otherwise 12.6 gives 13. A missing item
// gives 0.
int itemValueX10(const RangeGaugeItem* item)
{
    if (!item) return 0;
    float v = item->value();
    if (item->tenths() == 1) v *= 10.0f;
    return rounded(v);
}

int tankValueX10(const TankFuelItem* tank)
{
    if (!tank) return 0;
    float v = tank->quantity();
    if (tank->showTenths() != 0) v *= 10.0f;
    return rounded(v);
}

// The highest raw value of the auxiliary channels with a TIT function; false when none has one.
bool highestTitRaw(std::int32_t& m, const EngineData& data)
{
    bool any = false;
    for (int i = 0; i < kEngineAuxChannelCount; ++i) {
        const int function = get(gAuxFunction[i]);
        if (function != 11 && function != 12) continue;
        if (!any || data.aux[i] > m) m = data.aux[i];
        any = true;
    }
    return any;
}

// Gives -1 when no power can be computed. Otherwise the result is at most 999.
float percentPowerTimes100()
{
    float fraction = 0.0f;
    if (!computePercentPower(fraction)) return -1.0f;
    return std::clamp(fraction, 0.0f, 9.99f) * 100.0f;
}

}  // namespace

// The speed is taken in display units. In percent mode with a reference of 2700, 20 rpm gives 0
// and so no power.
bool isPowerAvailable()
{
    if (gEngineDataValid.load(kRelaxed) == 0 || !isPowerTableValid()) return false;
    return speedInUnit(gEngineData.snapshot().rpm) > 0;
}

// The index is one-based. A code the switch does not handle returns before setValue, so the dial
// keeps its last value.
void EnginePage::updateDialValue(DialGauge* const* dialArray, int index)
{
    if (!dialArray || index < 1 || index > kDialCount) return;
    DialGauge* dial = dialArray[index - 1];
    if (!dial) return;
    const int code = gEngineDials[index - 1].source.load(kRelaxed);
    const EngineData data = gEngineData.snapshot();
    const int cylinders = std::clamp(get(gNumberCylinders), 0, kEngineEgtCount);
    int value = 0;
    switch (code) {
    case 1: value = speedInUnit(data.rpm); break;
    case 2: value = speedInUnit(data.rpm2); break;
    case 52: value = speedInUnit(data.rpm3); break;
    case 3: value = manifoldPressure.load(kRelaxed); break;
    // Tenths of the user flow: 8.47 gives 85.
    case 4: value = rounded(fuelFlow.load(kRelaxed) * 10.0f); break;
    case 5: {
        const float p = percentPowerTimes100();
        value = p < 0.0f ? 0 : rounded(p);
        break;
    }
    case 6: value = data.turbineN1; break;
    case 7: value = data.turbineN2; break;
    case 53: value = data.turbineN3; break;
    case 8: value = itemValueX10(fuelPressure); break;
    case 20: value = itemValueX10(torque); break;
    case 29: value = itemValueX10(amps); break;
    case 30: value = itemValueX10(amps2); break;
    case 33: value = itemValueX10(gearboxTemperature); break;
    case 34: value = itemValueX10(hydPressure1); break;
    case 35: value = itemValueX10(hydPressure2); break;
    case 36: value = itemValueX10(waterPressure); break;
    case 37: value = itemValueX10(airPressure); break;
    case 9: case 10: value = convertTempToUserInt(data.cht[code - 9]); break;
    case 11: case 12: value = convertTempToUserInt(data.egt[code - 11]); break;
    case 13: value = convertEngineValueUnits(11, tit1Raw.load(kRelaxed)); break;
    case 14: value = convertEngineValueUnits(12, tit2Raw.load(kRelaxed)); break;
    case 15: {
        // The first CHT seeds the maximum. With no cylinders it stays 0.
        const int c = std::clamp(chtCount(cylinders), 0, kEngineChtCount);
        std::int32_t m = 0;
        for (int i = 0; i < c; ++i) m = i == 0 ? data.cht[i] : std::max<std::int32_t>(m, data.cht[i]);
        value = convertTempToUserInt(m);
        break;
    }
    case 16: {
        std::int32_t m = 0;
        for (int i = 0; i < cylinders; ++i) m = i == 0 ? data.egt[i] : std::max<std::int32_t>(m, data.egt[i]);
        value = convertTempToUserInt(m);
        break;
    }
    case 17: {
        std::int32_t m = 0;
        // Any TIT channel's maximum is converted with function 11.
        value = highestTitRaw(m, data) ? convertEngineValueUnits(11, m) : 0;
        break;
    }
    case 18: value = convertTempToUserInt(data.oilTemp); break;
    case 19: value = oilPressureInUnit(data.oilPressure); break;
    case 21: value = tankValueX10(leftTank); break;
    case 22: value = tankValueX10(centerTank); break;
    case 23: value = tankValueX10(rightTank); break;
    case 24: value = fuelTotal ? rounded(fuelTotal->remaining() * 10.0f) : 0; break;
    case 25: value = rounded(data.volts * 10.0f); break;
    case 26: case 27: case 28:
        // 13,800 gives 13.8, which rounds to 14.
        value = rounded(static_cast<float>(gBusVoltage[code - 26].load(kRelaxed)) * 0.001f);
        break;
    case 31: value = convertTempToUserInt(data.coolantTemp); break;
    case 32: value = convertTempToUserInt(data.carbTemp); break;
    default:
        if (code >= 38 && code <= 43) value = data.aux[code - 38];
        else if (code >= 44 && code <= 51) value = gAnalogAuxValue[code - 44].load(kRelaxed);
        else return;
        break;
    }
    dial->setValue(value);
}

void EnginePage::update()
{
    const host::Tick now = host::tick();
    const EngineData data = gEngineData.snapshot();
    // Data counts as fresh when it was received at all and within the last 5 s. The snapshot is
    // taken before the lock.
    const bool fresh = data.receiveTick != 0 && host::isWithin(now, data.receiveTick, kFreshMs);
    std::lock_guard lock(mutex);

    // 2. The trend clock: one step per 250 ms of elapsed time, catching up after a gap. A gap
    // longer than the whole history advances it once over and moves the clock on.
    host::Tick next = nextTrendTick.load(kRelaxed);
    int steps = 0;
    while (!host::isAhead(now, next + kTrendStepMs)) {
        if (steps < TrendGraph::kCapacity) {
            if (egtTrend) egtTrend->advance();
            if (chtTrend) chtTrend->advance();
            ++steps;
            next += kTrendStepMs;
        } else {
            // Past the history's length, the clock jumps by whole 250 ms steps of the remaining
            // age, keeping its grid. For example, an age of 1,030 ms adds 1,000.
            next += (host::ageMs(now, next) / kTrendStepMs) * kTrendStepMs;
        }
    }
    nextTrendTick.store(next, kRelaxed);

    // 3.
    if (!fresh) return;

    // 4. The half-second step.
    const bool step = host::ageMs(now, halfSecondTick.load(kRelaxed)) >= kSmoothingStepMs;
    if (step) halfSecondTick.store(host::tick(), kRelaxed);

    // 5. Cylinders.
    const int n = std::clamp(laidOutCylinders.load(kRelaxed), 0, kEngineEgtCount);
    for (int i = 0; i < n; ++i) {
        // Above six cylinders only the first three CHTs are fed, e.g. indexes 0–2 for 8 cylinders.
        // The min keeps the index inside the CHT array.
        if (n <= 6 || i < 3) {
            const int cht = convertTempToUserInt(data.cht[std::min(i, kEngineChtCount - 1)]);
            if (chtBars) chtBars->setValue(i, cht);
            if (chtTrend) chtTrend->setSample(i, cht);
        }
        const int egt = convertTempToUserInt(data.egt[i]);
        if (egtBars) egtBars->setValue(i, egt);
        if (egtTrend) egtTrend->setSample(i, egt);
    }

    // 6. Fixed items.
    if (oilPressure) oilPressure->setValue(static_cast<float>(oilPressureInUnit(data.oilPressure)));
    if (oilTemperature) oilTemperature->setValue(static_cast<float>(convertTempToUserInt(data.oilTemp)));
    if (carbTemperature) carbTemperature->setValue(static_cast<float>(convertTempToUserInt(data.carbTemp)));
    if (coolantTemperature) coolantTemperature->setValue(static_cast<float>(convertTempToUserInt(data.coolantTemp)));
    if (monitorVolts) monitorVolts->setValue(data.volts);

    EngineStatistics& stats = gEngineStatistics;
    // 7. Fuel flow and its average.
    if (stats.fuelFlowAverageRestart.load(kRelaxed) != 0) {
        stats.fuelFlowAverageRestart.store(0, kRelaxed);
        stats.fuelFlowSum.store(0.0f, kRelaxed);
        stats.fuelFlowCount.store(0, kRelaxed);
        stats.fuelFlowAverage.store(0.0f, kRelaxed);
    }
    const float flow = convertVolumeToUser(data.fuelFlow);
    fuelFlow.store(flow, kRelaxed);
    {
        // Each fresh record adds one sample, so the average is a running mean of all records since
        // the restart.
        const float sum = stats.fuelFlowSum.load(kRelaxed) + flow;
        const std::int32_t count = stats.fuelFlowCount.load(kRelaxed) + 1;
        stats.fuelFlowSum.store(sum, kRelaxed);
        stats.fuelFlowCount.store(count, kRelaxed);
        stats.fuelFlowAverage.store(sum / static_cast<float>(count), kRelaxed);
    }

    // 8. Economy average.
    if (stats.speedPerFuelAverageRestart.load(kRelaxed) != 0) {
        stats.speedPerFuelAverageRestart.store(0, kRelaxed);
        stats.speedPerFuelSum.store(0.0f, kRelaxed);
        stats.speedPerFuelCount.store(0, kRelaxed);
        stats.speedPerFuelAverage.store(0.0f, kRelaxed);
    }
    // The 0.001 floor keeps the division below from using a near-zero flow.
    const bool moving = gPositionValid.load(kRelaxed) != 0 && gInFlight.load(kRelaxed) != 0 && flow > 0.001f;
    if (moving) {
        const float x = convertSpeedToUser(gGroundSpeed.load(kRelaxed)) / flow;
        const float sum = stats.speedPerFuelSum.load(kRelaxed) + x;
        const std::int32_t count = stats.speedPerFuelCount.load(kRelaxed) + 1;
        stats.speedPerFuelSum.store(sum, kRelaxed);
        stats.speedPerFuelCount.store(count, kRelaxed);
        stats.speedPerFuelAverage.store(sum / static_cast<float>(count), kRelaxed);
    }

    // 9. Fuel total and fuel used.
    const float dt = static_cast<float>(host::ageMs(now, fuelIntegrationTick.load(kRelaxed)));
    // The monitor's own fuel total is used only while its setting is on and its count is at least
    // 36. Switching to it the first time asks for the endurance to be seeded again.
    const bool monitorTotal = get(gUseOkuFuelTotal) != 0 && data.fuelRemainingCount >= 36;
    if (!monitorTotal) monitorFuelTotalInUse.store(false, kRelaxed);
    else if (!monitorFuelTotalInUse.exchange(true, kRelaxed)) enduranceSeedDue.store(true, kRelaxed);  // first taken
    if (monitorTotal) {
        const float remaining = convertVolumeToUser(data.fuelRemaining);
        if (fuelTotal) {
            fuelTotal->setRemaining(remaining);
            // The capacity is raised so the remaining fuel never exceeds it.
            if (fuelTotal->capacity() < remaining) fuelTotal->setCapacity(remaining);
        }
        if (flow > 0.0f) stats.fuelUsed.store(stats.fuelUsed.load(kRelaxed) + dt * flow * kMsToHours, kRelaxed);
    } else if (flow > 0.0f) {
        // For example, 250 ms at 36 per hour uses 0.0025. The remaining fuel never drops below 0.
        const float used = dt * flow * kMsToHours;
        stats.fuelUsed.store(stats.fuelUsed.load(kRelaxed) + used, kRelaxed);
        if (fuelTotal) {
            const float left = fuelTotal->remaining() - used;
            fuelTotal->setRemaining(left > 0.0f ? left : 0.0f);
        }
    }
    fuelIntegrationTick.store(host::tick(), kRelaxed);

    // 10. to 12. Endurance, economy and specific consumption, smoothed each half second.
    if (flow > 0.0f) {
        if (step) {
            const float remaining = fuelTotal ? fuelTotal->remaining() : 0.0f;
            // An average started at 0 would climb for minutes towards the endurance of the fuel on
            // board: it starts at the present endurance, and again whenever the fuel is set.
            const float smoothed = enduranceSeedDue.exchange(false, kRelaxed)
                                       ? 60.0f * remaining / flow
                                       : (remaining / flow) * 1.2f + smoothedEndurance.load(kRelaxed) * 0.98f;
            // Both branches agree at steady state: s = 1.2·r/f + 0.98·s gives s = 60·r/f minutes.
            // For example, 40 left at 10 per hour gives 240.
            smoothedEndurance.store(smoothed, kRelaxed);
            // Clamped to the 16-bit range before the cast.
            if (endurance) endurance->setMinutes(static_cast<std::int16_t>(std::clamp(smoothed, -32768.0f, 32767.0f)));
        }
    } else if (endurance) {
        endurance->setMinutes(0);
    }
    if (step) {
        if (moving) {
            // Weights of 0.02 and 0.98 settle at the present speed divided by flow.
            const float economy = 0.02f * convertSpeedToUser(gGroundSpeed.load(kRelaxed)) / flow +
                                  0.98f * smoothedEconomy.load(kRelaxed);
            smoothedEconomy.store(economy, kRelaxed);
        }
        float fraction = 0.0f;
        float horsepower = 0.0f;
        // Only from 1 hp and 40% power up. Weights of 0.12 and 0.98 settle at six times the flow
        // per horsepower.
        if (computePercentPower(fraction, &horsepower) && horsepower >= 1.0f && fraction >= 0.4f) {
            const float sfc = 0.12f * (convertVolumeFromUser(flow) / horsepower) +
                              0.98f * smoothedSpecificConsumption.load(kRelaxed);
            smoothedSpecificConsumption.store(sfc, kRelaxed);
        }
    }

    // 13. Timers.
    if (flightTime)
        flightTime->setTime(static_cast<std::uint32_t>(std::max<int>(data.flightHours, 0)),
                            static_cast<std::uint32_t>(std::max<int>(data.flightMinutes, 0)));
    if (engineHours) engineHours->setHours(data.engineHours);

    // 14. The channels.
    refreshChannelItems();

    // 15. Highest TIT.
    if (titCount.load(kRelaxed) != 0 && highestTit) {
        std::int32_t m = 0;
        highestTit->setValue(highestTitRaw(m, data) ? static_cast<float>(convertEngineValueUnits(11, m)) : 0.0f);
    }

    // 16. Dials not fed by the analog board.
    for (int i = 1; i <= kDialCount; ++i)
        if (dials[i - 1] && !dials[i - 1]->isBoundTo(&gAnalogDataValid)) updateDialValue(dials, i);
}

// Takes the same mutex as update and layout.
void EnginePage::refreshAnalogGauges()
{
    std::lock_guard lock(mutex);
    refreshChannelItems();
}

// Sets exactly the dials that update skips.
void EnginePage::refreshAnalogReadouts()
{
    std::lock_guard lock(mutex);
    for (int i = 1; i <= kDialCount; ++i)
        if (dials[i - 1] && dials[i - 1]->isBoundTo(&gAnalogDataValid)) updateDialValue(dials, i);
}
