#include "engine/fuel_power.h"

#include "base/frame_flags.h"
#include "engine/engine_page.h"
#include "engine/gauge_items.h"
#include "engine/interpolation.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/engine_performance_settings.h"
#include "settings/engine_state_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"

#include <cmath>
#include <cwchar>
#include <mutex>

namespace {

// The good rows of a table, in order. `valid` is false when a non-empty row is not good.
struct GoodRows {
    int index[kPowerTableRows > kFuelScaleRows ? kPowerTableRows : kFuelScaleRows] = {};
    int count = 0;
    bool valid = true;
};

// The sea-level rows: a row with a speed above 0 is good when its speed is above the last good
// row's and both its manifold pressures are above 0.
GoodRows seaLevelRows()
{
    GoodRows rows;
    int lastSpeed = 0;
    for (int i = 0; i < kPowerTableRows; ++i) {
        const int speed = gPowerRpm[i].load(kRelaxed);
        if (speed <= 0) continue;
        const bool increasing = rows.count == 0 || speed > lastSpeed;
        if (!increasing || !(gPowerMap55[i].load(kRelaxed) > 0.0f) || !(gPowerMap75[i].load(kRelaxed) > 0.0f)) {
            rows.valid = false;
            return rows;
        }
        rows.index[rows.count++] = i;
        lastSpeed = speed;
    }
    return rows;
}

const std::atomic<int>* probeTable(int tank)
{
    switch (tank) {
    case 0: return gFuelProbeLeft;
    case 1: return gFuelProbeCenter;
    case 2: return gFuelProbeRight;
    default: return nullptr;
    }
}

const std::atomic<int>* actualTable(int tank)
{
    switch (tank) {
    case 0: return gFuelActualLeft;
    case 1: return gFuelActualCenter;
    case 2: return gFuelActualRight;
    default: return nullptr;
    }
}

// A tank's rows: a row with a probe value of 0 or more is good when its probe value is above the
// last good row's and its quantity is 0 or more.
GoodRows fuelLevelRows(int tank)
{
    GoodRows rows;
    const std::atomic<int>* probe = probeTable(tank);
    const std::atomic<int>* actual = actualTable(tank);
    if (!probe || !actual) {
        rows.valid = false;
        return rows;
    }
    int lastProbe = 0;
    for (int i = 0; i < kFuelScaleRows; ++i) {
        const int p = probe[i].load(kRelaxed);
        if (p < 0) continue;
        const bool increasing = rows.count == 0 || p > lastProbe;
        if (!increasing || actual[i].load(kRelaxed) < 0) {
            rows.valid = false;
            return rows;
        }
        rows.index[rows.count++] = i;
        lastProbe = p;
    }
    return rows;
}

// The two good rows to interpolate or extrapolate between for a key: the last good row at or
// below it and the first above; below the first good row the first two, above the last the last
// two. `keyOf` gives a row's key. Needs at least two good rows.
template <class KeyOf>
void bracket(const GoodRows& rows, long long key, KeyOf keyOf, int& lo, int& hi)
{
    int below = -1;  // position in rows.index
    for (int k = 0; k < rows.count && keyOf(rows.index[k]) <= key; ++k) below = k;
    int position = below < 0 ? 0 : below;
    if (position + 1 >= rows.count) position = rows.count - 2;
    lo = rows.index[position];
    hi = rows.index[position + 1];
}

// The horsepower change at altitude A from the altitude rows whose altitude is above 0 and above
// the last used row's.
float altitudeChange(float altitude)
{
    int used[kPowerTableRows];
    int count = 0;
    for (int i = 0; i < kPowerTableRows; ++i) {
        const int a = gPowerAltitude[i].load(kRelaxed);
        if (a <= 0) continue;
        if (count > 0 && a <= gPowerAltitude[used[count - 1]].load(kRelaxed)) continue;
        used[count++] = i;
    }
    if (count == 0) return 0.0f;
    int upper = -1;
    for (int k = 0; k < count; ++k) {
        if (static_cast<float>(gPowerAltitude[used[k]].load(kRelaxed)) >= altitude) {
            upper = k;
            break;
        }
    }
    if (upper < 0) upper = count - 1;
    float lowerAltitude = 0.0f;
    float lowerChange = 0.0f;
    if (upper > 0) {
        lowerAltitude = static_cast<float>(gPowerAltitude[used[upper - 1]].load(kRelaxed));
        lowerChange = gPowerDeltaHp[used[upper - 1]].load(kRelaxed);
    }
    return interpolateLinear(lowerAltitude, static_cast<float>(gPowerAltitude[used[upper]].load(kRelaxed)),
                             lowerChange, gPowerDeltaHp[used[upper]].load(kRelaxed), altitude);
}

float standardTemperatureF(float altitudeFeet) { return (15.0f - altitudeFeet * 0.0019812f) * 1.8f + 32.0f; }

// The outside air temperature (degrees F) by "Outside Air Temperature Source".
float outsideAirTemperature(const AhrsData& ahrs, bool ahrsCurrent, const EngineData& engine, bool engineValid)
{
    const float standard = standardTemperatureF(static_cast<float>(gBaroAltitude.load(kRelaxed)));
    switch (gOutsideAirTemperatureSource.load(kRelaxed)) {
    case 0:
        if (ahrsCurrent && ahrs.outsideAirTemp >= -40) return ahrs.outsideAirTemp;
        if (engineValid) return engine.oat;
        return standard;
    case 1: return ahrsCurrent ? static_cast<float>(ahrs.outsideAirTemp) : standard;
    case 2: return engineValid ? static_cast<float>(engine.oat) : standard;
    default: return standard;
    }
}

// The page's current manifold pressure; false without a page or source.
bool manifoldPressure(float& m)
{
    const EnginePage* page = gEnginePage;
    if (!page) return false;
    const std::atomic<int>* valid = page->manifoldPressureValid.load(kRelaxed);
    if (!valid) return false;
    const std::int32_t raw = page->manifoldPressure.load(kRelaxed);
    m = page->manifoldPressureDecimal.load(kRelaxed) ? static_cast<float>(raw) / 10.0f : static_cast<float>(raw);
    return true;
}

void formatTank(const TankFuelItem* item, wchar_t* buffer, std::size_t size)
{
    if (!buffer || size == 0) return;
    if (item) {
        item->formatValue(buffer, size);
        return;
    }
    std::wcsncpy(buffer, L"---", size - 1);
    buffer[size - 1] = L'\0';
}

}  // namespace

float getFuelRemainingForEntry() { return gFuelRemaining.load(kRelaxed); }

void setFuelRemaining(float quantity)
{
    EnginePage* page = gEnginePage;
    if (!page) {
        gFuelRemaining.store(quantity, kRelaxed);
        return;
    }
    // Under the page's mutex: the engine data's update reads the remaining fuel and writes back
    // what is left after the fuel used, and an entry stored between the two would be lost. The
    // quantity is stored before the endurance is asked to start again, so the next update starts
    // it from this quantity. Callers may hold the menu engine's mutex (an installer's exit code);
    // the page's mutex holders never take that one.
    std::lock_guard lock(page->mutex);
    if (FuelTotalItem* total = page->fuelTotal; total && quantity > total->capacity()) total->setCapacity(quantity);
    gFuelRemaining.store(quantity, kRelaxed);
    page->enduranceSeedDue.store(true, kRelaxed);
}

bool isPowerTableValid()
{
    const GoodRows rows = seaLevelRows();
    if (!rows.valid || rows.count < 2) return false;
    int altitudes = 0;
    int last = 0;
    for (int i = 0; i < kPowerTableRows; ++i) {
        const int a = gPowerAltitude[i].load(kRelaxed);
        if (a <= 0) continue;
        if (altitudes > 0 && a <= last) return false;
        last = a;
        ++altitudes;
    }
    return altitudes >= 1;
}

bool computePercentPower(float& fraction, float* horsepower)
{
    const int rated = gRatedHorsepower.load(kRelaxed);
    if (rated <= 0) return false;
    const EngineData engine = gEngineData.snapshot();
    const bool engineValid = gEngineDataValid.load(kRelaxed) != 0;
    int n = engine.rpm;
    const int reference = gPercentRpmReference.load(kRelaxed);
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0) n = engine.rpm * 100 / reference;
    if (!engineValid || n < 1) return false;

    const AhrsData ahrs = gAhrsData.snapshot();
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    const float altitude = static_cast<float>(ahrsCurrent ? ahrs.pressureAltitude : engine.extraScaled);

    const GoodRows rows = seaLevelRows();
    if (!rows.valid || rows.count < 2) return false;
    float m = 0.0f;
    if (!manifoldPressure(m)) return false;
    int lo = 0;
    int hi = 0;
    bracket(rows, n, [](int i) { return static_cast<long long>(gPowerRpm[i].load(kRelaxed)); }, lo, hi);
    const float speedLo = static_cast<float>(gPowerRpm[lo].load(kRelaxed));
    const float speedHi = static_cast<float>(gPowerRpm[hi].load(kRelaxed));
    const float speed = static_cast<float>(n);
    const float m55 = interpolateLinear(speedLo, speedHi, gPowerMap55[lo].load(kRelaxed), gPowerMap55[hi].load(kRelaxed), speed);
    const float m75 = interpolateLinear(speedLo, speedHi, gPowerMap75[lo].load(kRelaxed), gPowerMap75[hi].load(kRelaxed), speed);

    const float seaLevel = m75 - m55 > 0.0f ? static_cast<float>(rated) * interpolateLinear(m55, m75, 0.55f, 0.75f, m) : 0.0f;
    const float hp = seaLevel + altitudeChange(altitude);

    const float t = outsideAirTemperature(ahrs, ahrsCurrent, engine, engineValid);
    const float ts = standardTemperatureF(static_cast<float>(ahrs.pressureAltitude));
    const float corrected = hp * static_cast<float>(std::sqrt(static_cast<double>((ts + 460.0f) / (t + 460.0f))));
    if (horsepower) *horsepower = corrected;
    fraction = corrected / static_cast<float>(rated);
    return true;
}

bool isFuelLevelTableValid(int tank)
{
    const GoodRows rows = fuelLevelRows(tank);
    return rows.valid && rows.count >= 2;
}

bool convertFuelLevel(int tank, float& value)
{
    const GoodRows rows = fuelLevelRows(tank);
    if (!rows.valid || rows.count < 2) return false;
    const long long p = static_cast<long long>(static_cast<double>(value) * 10.0 + 0.5);
    const std::atomic<int>* probe = probeTable(tank);
    const std::atomic<int>* actual = actualTable(tank);
    int lo = 0;
    int hi = 0;
    bracket(rows, p, [probe](int i) { return static_cast<long long>(probe[i].load(kRelaxed)); }, lo, hi);
    value = interpolateLinear(static_cast<float>(probe[lo].load(kRelaxed) * 0.1),
                              static_cast<float>(probe[hi].load(kRelaxed) * 0.1),
                              static_cast<float>(actual[lo].load(kRelaxed) * 0.1),
                              static_cast<float>(actual[hi].load(kRelaxed) * 0.1), value);
    return true;
}

void formatLeftTankFuel(wchar_t* buffer, std::size_t size)
{
    const EnginePage* page = gEnginePage;
    formatTank(page ? page->leftTank : nullptr, buffer, size);
}

void formatCenterTankFuel(wchar_t* buffer, std::size_t size)
{
    const EnginePage* page = gEnginePage;
    formatTank(page ? page->centerTank : nullptr, buffer, size);
}

void formatRightTankFuel(wchar_t* buffer, std::size_t size)
{
    const EnginePage* page = gEnginePage;
    formatTank(page ? page->rightTank : nullptr, buffer, size);
}

float busVoltageVolts(int bus)
{
    if (bus < 0 || bus > 2) return 0.0f;
    return static_cast<float>(gBusVoltage[bus].load(kRelaxed)) * 0.0001f;
}

void updateBusVoltageGauges()
{
    if (EnginePage* page = gEnginePage) page->setBusVoltages();
}
