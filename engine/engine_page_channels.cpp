// The engine page's channel items: their creation with the settings applied, the binding of the
// engine monitor's six auxiliary channels and the analog board's eight inputs to items by their
// configured function, the refresh of the bound items' values, the display-bus and VP-X items,
// and the bar-graph codes.

#include "engine/engine_page.h"

#include "base/frame_flags.h"
#include "engine/alarm_flags.h"
#include "engine/bar_views.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/engine_values.h"
#include "engine/gauge_items.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "io/vpower.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// "Aux (OKU compatible)": an analog input whose values follow the engine monitor's aux channels.
constexpr int kAnalogFunctionAux = 6;

// Values of the "Aux Function" settings of the monitor's aux channels and the analog inputs. Codes
// 18 to 21 form the flap and trim range that bindChannel indexes with code - 18. TIT 1 and TIT 2
// have the same values as the TIT constants in engine_page.cpp.
enum AuxFunction : int {
    kFunctionMap = 1,
    kFunctionFuelPressure = 2,
    kFunctionAmp = 3,
    kFunctionAux = 4,
    kFunctionLeftFuel = 6,
    kFunctionRightFuel = 7,
    kFunctionCenterFuel = 8,
    kFunctionGearBox = 9,
    kFunctionAmp2 = 10,
    kFunctionTit1 = 11,
    kFunctionTit2 = 12,
    kFunctionHyd1 = 13,
    kFunctionHyd2 = 14,
    kFunctionWater = 15,
    kFunctionAir = 16,
    kFunctionTorque = 17,
    kFunctionFlaps = 18,
    kFunctionRudderTrim = 21,
};

// These are short helpers: an int setting as a float, and a relaxed load of a setting.
float f(int v) { return static_cast<float>(v); }
int get(const std::atomic<int>& v) { return v.load(kRelaxed); }

// These are the functions that feed a RangeGaugeItem: codes 2, 3, 4, 9 and 10, and 13 to 17.
// Manifold pressure (1) goes into the page's own fields, 6 to 8 are tanks, TIT (11, 12) is
// refreshed separately and 18 to 21 are flap and trim.
bool itemFunction(int code)
{
    return code == kFunctionFuelPressure || code == kFunctionAmp || code == kFunctionAux || code == kFunctionGearBox ||
           code == kFunctionAmp2 || (code >= kFunctionHyd1 && code <= kFunctionTorque);
}

// Left, right and centre fuel are codes 6 to 8.
bool tankFunction(int code) { return code >= kFunctionLeftFuel && code <= kFunctionCenterFuel; }

// The construction state of a bindable item: its format and default scale.
struct ItemDefault {
    const wchar_t* format;
    float minimum;
    float maximum;
};

// The format and scale that resetItem restores. They match the constructions in
// createChannelItems, for example fuel pressure at 2 to 10 and the aux items at 0 to 16. Any code
// not listed gets "%.0f" over 0 to 16.
ItemDefault itemDefault(int code)
{
    switch (code) {
    case kFunctionFuelPressure: return {L"%.0f", 2.0f, 10.0f};
    case kFunctionAmp:
    case kFunctionAmp2: return {L"%.1f", 0.0f, 40.0f};
    case kFunctionAux: return {L"%.1f", 0.0f, 16.0f};
    case kFunctionGearBox: return {L"%.1f", 0.0f, 300.0f};
    case kFunctionHyd1:
    case kFunctionHyd2: return {L"%.0f", 0.0f, 250.0f};
    case kFunctionWater:
    case kFunctionAir: return {L"%.0f", 0.0f, 200.0f};
    case kFunctionTorque: return {L"%.1f", 0.0f, 300.0f};
    default: return {L"%.0f", 0.0f, 16.0f};
    }
}

// Returns an unbound item to its construction state. Its validity goes back to the monitor's flag,
// tenths to 0, limits are cleared and the value is 0. A null item is left alone.
void resetItem(RangeGaugeItem* item, int code)
{
    if (!item) return;
    const ItemDefault d = itemDefault(code);
    item->setValidityFlag(&gEngineDataValid);
    item->setFormat(d.format);
    item->setTenths(0);
    item->setRange(d.minimum, d.maximum);
    item->clearLimits();
    item->setValue(0.0f);
}

// An unbound tank returns to capacity 16, low threshold 0 and quantity 0.
void resetTank(TankFuelItem* tank)
{
    if (!tank) return;
    tank->setValidityFlag(&gEngineDataValid);
    tank->setShowTenths(0);
    tank->setCapacity(16.0f);
    tank->setLowThreshold(0.0f);
    tank->setQuantity(0.0f);
}

// One input channel's settings for the binding.
struct Channel {
    // The configured function, one of the AuxFunction codes.
    int code;
    // True when the channel's raw values and settings are in tenths, so every value is scaled by
    // 0.1.
    bool decimal;
    // Equal minimum and maximum mean that no scale is given, and the binding then keeps the item's
    // present range or capacity.
    int graphMin;
    int graphMax;
    // Raw limits, scaled by bindChannel, except for manifold pressure, which stores them unscaled.
    int minLimit;
    int maxLimit;
    // The engine monitor's flag for an aux channel and the analog board's flag for an analog
    // input.
    const std::atomic<int>* validity;
    // The item a kFunctionAux channel binds to, so each aux channel and analog input has its own
    // item.
    RangeGaugeItem* ownItem;
    // Analog inputs are never bound to flap or trim, and never refreshed as TIT.
    bool analog;
};

Channel auxChannel(const EnginePage& page, int i)
{
    // The decimal flag is true only when the setting equals exactly 1.
    return {get(gAuxFunction[i]), get(gAuxIntegerDecimal[i]) == 1, get(gAuxGraphMinLevel[i]),
            get(gAuxGraphMaxLevel[i]), get(gAuxMinLimit[i]), get(gAuxMaxLimit[i]), &gEngineDataValid,
            page.auxItems[i], false};
}

Channel analogChannel(const EnginePage& page, int i)
{
    return {get(gAnalogAuxFunction[i]), get(gAnalogIntegerDecimal[i]) == 1, get(gAnalogGraphMinLevel[i]),
            get(gAnalogGraphMaxLevel[i]), get(gAnalogMinLimit[i]), get(gAnalogMaxLimit[i]), &gAnalogDataValid,
            page.analogItems[i], true};
}

bool anyAnalogAux()
{
    for (const auto& function : gAnalogFunction)
        if (function.load(kRelaxed) == kAnalogFunctionAux) return true;
    return false;
}

bool analogIsAux(int i) { return get(gAnalogFunction[i]) == kAnalogFunctionAux; }

// Copies at most size - 1 characters and always ends with a terminator. A 20-character name into a
// 16-wide label keeps 15 characters, and an empty name gives an empty label.
void copyName(wchar_t* out, std::size_t size, const SettingName& name)
{
    const std::wstring text = name.wide();
    std::size_t n = 0;
    for (; n + 1 < size && n < text.size(); ++n)
        out[n] = text[n];
    out[n] = L'\0';
}

// All functions except kFunctionAux map to one shared page item. When two channels name the same
// function, both bind and refresh the same item, and the later one's settings and value win.
RangeGaugeItem* enginePageItemForFunction(EnginePage& page, int code, RangeGaugeItem* ownItem)
{
    switch (code) {
    case kFunctionFuelPressure: return page.fuelPressure;
    case kFunctionAmp: return page.amps;
    case kFunctionAux: return ownItem;
    case kFunctionGearBox: return page.gearboxTemperature;
    case kFunctionAmp2: return page.amps2;
    case kFunctionHyd1: return page.hydPressure1;
    case kFunctionHyd2: return page.hydPressure2;
    case kFunctionWater: return page.waterPressure;
    case kFunctionAir: return page.airPressure;
    case kFunctionTorque: return page.torque;
    default: return nullptr;
    }
}

TankFuelItem* tankForFunction(EnginePage& page, int code)
{
    switch (code) {
    case kFunctionLeftFuel: return page.leftTank;
    case kFunctionRightFuel: return page.rightTank;
    case kFunctionCenterFuel: return page.centerTank;
    default: return nullptr;
    }
}

// Only called after tankFunction has passed, so the result is not null there.
std::atomic<std::int32_t>* tankPresent(EnginePage& page, int code)
{
    switch (code) {
    case kFunctionLeftFuel: return &page.leftTankPresent;
    case kFunctionRightFuel: return &page.rightTankPresent;
    case kFunctionCenterFuel: return &page.centerTankPresent;
    default: return nullptr;
    }
}

// Binds one channel (step 2 for an aux channel, step 3 for an analog input). `bound` collects the
// items and tanks that have a channel now.
void bindChannel(EnginePage& page, const Channel& c, int index, std::vector<const void*>& bound)
{
    // For example, a decimal channel with graph 0 to 300 gives a range of 0.0 to 30.0.
    const float scale = c.decimal ? 0.1f : 1.0f;
    // Manifold pressure has no item. The page keeps the validity flag, the decimal flag and the
    // raw limits, and the flag's address serves as the marker in `bound`.
    if (c.code == kFunctionMap) {
        page.manifoldPressureValid.store(c.validity, kRelaxed);
        page.manifoldPressureDecimal.store(c.decimal ? 1 : 0, kRelaxed);
        page.manifoldPressureLow.store(c.minLimit, kRelaxed);
        page.manifoldPressureHigh.store(c.maxLimit, kRelaxed);
        bound.push_back(&page.manifoldPressureValid);
    } else if (itemFunction(c.code)) {
        RangeGaugeItem* item = enginePageItemForFunction(page, c.code, c.ownItem);
        // With no item nothing is recorded, so the reset pass treats that function's item as
        // unbound.
        if (!item) return;
        item->setValidityFlag(c.validity);
        item->setFormat(c.decimal ? L"%.1f" : L"%.0f");
        item->setTenths(c.decimal ? 1 : 0);
        // The range changes only when a scale is given. The limits are set in every case, even
        // when both are 0.
        if (c.graphMin != c.graphMax) item->setRange(f(c.graphMin) * scale, f(c.graphMax) * scale);
        item->setLimits(f(c.minLimit) * scale, f(c.maxLimit) * scale);
        if (c.code == kFunctionFuelPressure) gFuelPressureOnAux.store(1, kRelaxed);
        bound.push_back(item);
    } else if (tankFunction(c.code)) {
        TankFuelItem* tank = tankForFunction(page, c.code);
        if (!tank) return;
        tank->setValidityFlag(c.validity);
        // Capacity and tenths follow the scale, but the low threshold is always set.
        if (c.graphMin != c.graphMax) {
            tank->setShowTenths(c.decimal ? 1 : 0);
            tank->setCapacity(f(c.graphMax) * scale);
        }
        tank->setLowThreshold(f(c.minLimit) * scale);
        // Counts bindings, not distinct tanks, so two channels set to left fuel add 2.
        gTankChannelCount.fetch_add(1, kRelaxed);
        tankPresent(page, c.code)->store(1, kRelaxed);
        bound.push_back(tank);
    } else if (!c.analog && c.code >= kFunctionFlaps && c.code <= kFunctionRudderTrim) {
        static constexpr FlapTrimSurface kSurface[] = {kFlapSurface, kAileronTrimSurface, kElevatorTrimSurface,
                                                       kRudderTrimSurface};
        gEngineTrimChannel[kSurface[c.code - kFunctionFlaps]].store(index, kRelaxed);
    }
}

bool isBound(const std::vector<const void*>& bound, const void* p)
{
    // A linear scan, over at most 14 entries: 6 aux channels and 8 analog inputs.
    for (const void* b : bound)
        if (b == p) return true;
    return false;
}

// One channel's value (refreshChannelItems steps 2 and 3).
void refreshChannel(EnginePage& page, const Channel& c, std::int32_t raw, int cylinders)
{
    // Unit conversion first, then the decimal scaling.
    float v = static_cast<float>(convertEngineValueUnits(c.code, raw));
    if (c.decimal) v *= 0.1f;
    if (c.code == kFunctionMap) {
        // Stored converted but not scaled, so it stays in tenths while the manifold decimal flag
        // is set.
        page.manifoldPressure.store(convertEngineValueUnits(kFunctionMap, raw), kRelaxed);
    } else if (itemFunction(c.code)) {
        if (RangeGaugeItem* item = enginePageItemForFunction(page, c.code, c.ownItem)) item->setValue(v);
    } else if (tankFunction(c.code)) {
        if (TankFuelItem* tank = tankForFunction(page, c.code)) {
            // The tank's quantity after the new level is added to the sum, which
            // refreshChannelItems zeroes before each pass.
            tank->setRawLevel(v);
            gTankFuelSum.store(gTankFuelSum.load(kRelaxed) + tank->quantity(), kRelaxed);
        }
    } else if (!c.analog && (c.code == kFunctionTit1 || c.code == kFunctionTit2)) {
        const bool first = c.code == kFunctionTit1;
        (first ? page.tit1Raw : page.tit2Raw).store(static_cast<std::int16_t>(raw), kRelaxed);
        const std::int32_t value = convertEngineValueUnits(c.code, raw);
        if (RangeGaugeItem* item = first ? page.tit1 : page.tit2) item->setValue(static_cast<float>(value));
        // The TIT bars sit after the cylinder bars: with 6 cylinders, TIT 1 goes to bar 6 and TIT
        // 2 to bar 7.
        if (page.egtBars) page.egtBars->setValue(cylinders + (first ? 0 : 1), value);
    }
}

}  // namespace

void EnginePage::createChannelItems()
{
    AlarmFlags& a = gAlarmFlags;
    // The labels are filled before the aux and analog items are constructed with them.
    for (int i = 0; i < kAuxItemCount; ++i)
        copyName(auxLabels[i], std::size(auxLabels[i]), gAuxName[i]);
    for (int i = 0; i < kAnalogItemCount; ++i)
        copyName(analogLabels[i], std::size(analogLabels[i]), gAnalogAuxName[i]);

    oilPressure = new RangeGaugeItem(L"Oil Psi", L"%.0f", 0.0f, 99.0f, 0.0f, nullptr);
    oilTemperature = new RangeGaugeItem(L"Oil Temp", L"%.0f", 0.0f, 300.0f, 0.0f, nullptr);
    fuelPressure = new RangeGaugeItem(L"Fuel Psi", L"%.0f", 2.0f, 10.0f, 0.0f, &a.fuelPressureAck);
    carbTemperature = new BandAlarmGaugeItem(L"Carb Temp", L"%.0f", -30.0f, 120.0f, 0.0f, &a.carbTempAck);
    coolantTemperature = new RangeGaugeItem(L"Cool Temp", L"%.0f", -50.0f, 300.0f, 0.0f, &a.coolantAck);
    monitorVolts = new RangeGaugeItem(L"OKU Volt", L"%.1f", f(get(gOkuVoltGraphMin)), f(get(gOkuVoltGraphMax)), 0.0f,
                                      &a.monitorVoltageAck);
    amps = new RangeGaugeItem(L"Amp", L"%.1f", 0.0f, 40.0f, 0.0f, &a.ampAck);
    amps->setMark(0.0f);
    amps2 = new RangeGaugeItem(L"Amp 2", L"%.1f", 0.0f, 40.0f, 0.0f, &a.amp2Ack);
    amps2->setMark(0.0f);
    for (int i = 0; i < kAuxItemCount; ++i)
        auxItems[i] = new RangeGaugeItem(auxLabels[i], L"%.1f", 0.0f, 16.0f, 0.0f, &a.auxAck[i]);
    for (int i = 0; i < kAnalogItemCount; ++i)
        analogItems[i] = new RangeGaugeItem(analogLabels[i], L"%.1f", 0.0f, 16.0f, 0.0f, &a.analogAck[i]);
    static constexpr const wchar_t* kBusLabels[kBusItemCount] = {L"EFIS Vlt1", L"EFIS Vlt2", L"EFIS Vlt3"};
    for (int i = 0; i < kBusItemCount; ++i)
        busVoltageItems[i] = new AnalogGaugeItem(kBusLabels[i], L"%.1f", f(get(gEfisVoltGraphMin[i])),
                                                 f(get(gEfisVoltGraphMax[i])), 0.0f, &a.busAck[i]);
    gearboxTemperature = new RangeGaugeItem(L"GBT", L"%.1f", 0.0f, 300.0f, 0.0f, &a.gearBoxTempAck);
    waterPressure = new RangeGaugeItem(L"H2O Psi", L"%.0f", 0.0f, 200.0f, 0.0f, &a.waterPressureAck);
    airPressure = new RangeGaugeItem(L"Air Psi", L"%.0f", 0.0f, 200.0f, 0.0f, &a.airPressureAck);
    torque = new RangeGaugeItem(L"Torque", L"%.1f", 0.0f, 300.0f, 0.0f, &a.torqueAck);
    const float egtMin = f(get(gEgtVerticalGraphMin));
    const float egtMax = f(get(gEgtVerticalGraphMax));
    tit1 = new RangeGaugeItem(L"TIT1", L"%.0f", egtMin, egtMax, 0.0f, &a.titAck[0]);
    tit2 = new RangeGaugeItem(L"TIT2", L"%.0f", egtMin, egtMax, 0.0f, &a.titAck[1]);
    highestTit = new RangeGaugeItem(L"HI TIT", L"%.0f", egtMin, egtMax, 0.0f, nullptr);
    hydPressure1 = new RangeGaugeItem(L"Hyd Psi1", L"%.0f", 0.0f, 250.0f, 0.0f, &a.hydPressure1Ack);
    hydPressure2 = new RangeGaugeItem(L"Hyd Psi2", L"%.0f", 0.0f, 250.0f, 0.0f, &a.hydPressure2Ack);
    // The VP-X items start with an empty 0 to 0 range, which applyFixedItemSettings below replaces
    // from the settings.
    vpxVoltsA = new VpxGaugeItem(L"Volt A", L"%.1f", 0.0f, 0.0f, 0.0f, nullptr, 0);
    vpxVoltsB = new VpxGaugeItem(L"Volt B", L"%.1f", 0.0f, 0.0f, 0.0f, nullptr, 1);
    vpxVoltsAux = new VpxGaugeItem(L"Volt Aux", L"%.1f", 0.0f, 0.0f, 0.0f, nullptr, 2);
    vpxAmpsA = new VpxGaugeItem(L"Amp A", L"%.1f", 0.0f, 0.0f, 0.0f, nullptr, 0);
    vpxAmpsB = new VpxGaugeItem(L"Amp B", L"%.1f", 0.0f, 0.0f, 0.0f, nullptr, 1);
    applyFixedItemSettings();
}

// Re-applies the settings that do not depend on channel binding: ranges, limits and unit labels.
// It runs at creation and at the end of every binding.
void EnginePage::applyFixedItemSettings()
{
    // Celsius applies only when the temperature unit setting is 1, and atm only when the pressure
    // unit setting is 1.
    const bool celsius = get(gTemperatureUnit) == 1;
    const bool atm = get(gPressureUnits) == 1;
    if (oilTemperature) {
        const int lo = get(gOilTemperatureGraphMin);
        const int hi = get(gOilTemperatureGraphMax);
        // Graph minimum and maximum both 0 mean that no scale is set, and the range then falls
        // back to the unit's default.
        if (lo != 0 || hi != 0) oilTemperature->setRange(f(lo), f(hi));
        else if (celsius) oilTemperature->setRange(-20.0f, 150.0f);
        else oilTemperature->setRange(0.0f, 300.0f);
        oilTemperature->setLimits(f(get(gMinOilTemperature)), f(get(gMaxOilTemperature)));
    }
    if (oilPressure) {
        if (atm) {
            oilPressure->setLabel(L"Oil atm");
            oilPressure->setRange(0.0f, 10.0f);
            oilPressure->setFormat(L"%.1f");
        } else {
            oilPressure->setLabel(L"Oil Psi");
            oilPressure->setRange(0.0f, 99.0f);
            oilPressure->setFormat(L"%.0f");
        }
        // Order matters here. The unit range comes first, a maximum above 99 widens it to 0 to
        // 150, and an explicit graph scale overrides both. For example, psi with maximum 120 and
        // graph 0/0 gives 0 to 150, while graph 10/80 gives 10 to 80.
        if (get(gMaxOilPressure) > 99) oilPressure->setRange(0.0f, 150.0f);
        const int lo = get(gOilPressureGraphMin);
        const int hi = get(gOilPressureGraphMax);
        if (lo != 0 || hi != 0) oilPressure->setRange(f(lo), f(hi));
        oilPressure->setLimits(f(get(gMinOilPressure)), f(get(gMaxOilPressure)));
    }
    if (carbTemperature) {
        const int lo = get(gCarbTemperatureGraphMin);
        const int hi = get(gCarbTemperatureGraphMax);
        if (lo != 0 || hi != 0) carbTemperature->setRange(f(lo), f(hi));
        else if (celsius) carbTemperature->setRange(-35.0f, 50.0f);
        else carbTemperature->setRange(-30.0f, 120.0f);
        carbTemperature->setLimits(f(get(gMinCarbTemperature)), f(get(gMaxCarbTemperature)));
    }
    if (coolantTemperature) {
        const int lo = get(gCoolantTemperatureGraphMin);
        const int hi = get(gCoolantTemperatureGraphMax);
        if (lo != 0 || hi != 0) coolantTemperature->setRange(f(lo), f(hi));
        else if (celsius) coolantTemperature->setRange(-45.0f, 150.0f);
        else coolantTemperature->setRange(-50.0f, 300.0f);
        coolantTemperature->setLimits(f(get(gMinCoolantTemperature)), f(get(gMaxCoolantTemperature)));
    }
    if (monitorVolts) {
        // An empty scale (Min equal to Max) is taken as it is: the item gives the fraction 0.
        monitorVolts->setRange(f(get(gOkuVoltGraphMin)), f(get(gOkuVoltGraphMax)));
        monitorVolts->setLimits(gMinOkuVoltage.load(kRelaxed), gMaxOkuVoltage.load(kRelaxed));
    }
    for (int i = 0; i < kBusItemCount; ++i) {
        if (!busVoltageItems[i]) continue;
        busVoltageItems[i]->setRange(f(get(gEfisVoltGraphMin[i])), f(get(gEfisVoltGraphMax[i])));
        busVoltageItems[i]->setLimits(gMinEfisVoltageBus[i].load(kRelaxed), gMaxEfisVoltageBus[i].load(kRelaxed));
    }
    if (fuelPressure) fuelPressure->setLabel(atm ? L"Fuel atm" : L"Fuel Psi");
    if (hydPressure1) hydPressure1->setLabel(atm ? L"Hyd atm1" : L"Hyd Psi1");
    if (hydPressure2) hydPressure2->setLabel(atm ? L"Hyd atm2" : L"Hyd Psi2");
    if (waterPressure) waterPressure->setLabel(atm ? L"H2O atm" : L"H2O Psi");
    if (airPressure) airPressure->setLabel(atm ? L"Air atm" : L"Air Psi");
    const float egtMin = f(get(gEgtVerticalGraphMin));
    const float egtMax = f(get(gEgtVerticalGraphMax));
    // All three TIT items share the EGT vertical scale and the TIT limits.
    for (RangeGaugeItem* item : {tit1, tit2, highestTit}) {
        if (!item) continue;
        item->setRange(egtMin, egtMax);
        item->setLimits(f(get(gMinTit)), f(get(gMaxTit)));
    }
    // The VP-X scale settings are in tenths: 120 and 150 give a range of 12.0 to 15.0.
    auto vpx = [](VpxGaugeItem* item, const std::atomic<int>& lo, const std::atomic<int>& hi) {
        if (item) item->setRange(f(get(lo)) * 0.1f, f(get(hi)) * 0.1f);
    };
    vpx(vpxVoltsA, gVp200VoltGraphMin, gVp200VoltGraphMax);
    vpx(vpxVoltsB, gVp200VoltBGraphMin, gVp200VoltBGraphMax);
    vpx(vpxVoltsAux, gVp200VoltAuxGraphMin, gVp200VoltAuxGraphMax);
    vpx(vpxAmpsA, gVp200AmpGraphMin, gVp200AmpGraphMax);
    vpx(vpxAmpsB, gVp200AmpBGraphMin, gVp200AmpBGraphMax);
}

void EnginePage::bindInputChannels()
{
    // 1. Reset.
    gTankChannelCount.store(0, kRelaxed);
    leftTankPresent.store(0, kRelaxed);
    centerTankPresent.store(0, kRelaxed);
    rightTankPresent.store(0, kRelaxed);
    // -1 marks a surface with no channel, until an aux channel with a flap or trim function claims
    // it.
    for (auto& channel : gEngineTrimChannel) channel.store(-1, kRelaxed);
    gFuelPressureOnAux.store(0, kRelaxed);
    // Labels are copied again, so a renamed channel shows its new name after rebinding.
    for (int i = 0; i < kAuxItemCount; ++i)
        copyName(auxLabels[i], std::size(auxLabels[i]), gAuxName[i]);
    for (int i = 0; i < kAnalogItemCount; ++i)
        copyName(analogLabels[i], std::size(analogLabels[i]), gAnalogAuxName[i]);

    // 2. and 3. The channels by their function.
    std::vector<const void*> bound;
    bound.reserve(kAuxItemCount + kAnalogItemCount);
    // Aux channels bind first and analog inputs after, so an analog input that shares a function
    // with an aux channel sets that item's final settings.
    for (int i = 0; i < kAuxItemCount; ++i)
        bindChannel(*this, auxChannel(*this, i), i, bound);
    if (anyAnalogAux()) {
        for (int i = 0; i < kAnalogItemCount; ++i) {
            if (!analogIsAux(i)) continue;
            const Channel c = analogChannel(*this, i);
            // Analog inputs bind only when set to "Aux (OKU compatible)", and only with functions
            // 1 to 17.
            if (c.code >= 1 && c.code <= kFunctionTorque) bindChannel(*this, c, i, bound);
        }
    }

    // Items that have no channel now go back to their construction state, so that a channel given
    // another function leaves no stale reading showing as live.
    if (!isBound(bound, &manifoldPressureValid)) {
        manifoldPressureValid.store(&gEngineDataValid, kRelaxed);
        manifoldPressure.store(0, kRelaxed);
        manifoldPressureDecimal.store(1, kRelaxed);
        manifoldPressureLow.store(0, kRelaxed);
        manifoldPressureHigh.store(0, kRelaxed);
    }
    // kFunctionAux is absent, because with no own item enginePageItemForFunction gives null for
    // it. The aux and analog items are reset by the loops below.
    static constexpr int kItemCodes[] = {kFunctionFuelPressure, kFunctionAmp,  kFunctionGearBox, kFunctionAmp2,
                                         kFunctionHyd1,         kFunctionHyd2, kFunctionWater,   kFunctionAir,
                                         kFunctionTorque};
    for (int code : kItemCodes) {
        RangeGaugeItem* item = enginePageItemForFunction(*this, code, nullptr);
        if (item && !isBound(bound, item)) resetItem(item, code);
    }
    for (RangeGaugeItem* item : auxItems)
        if (item && !isBound(bound, item)) resetItem(item, kFunctionAux);
    for (RangeGaugeItem* item : analogItems)
        if (item && !isBound(bound, item)) resetItem(item, kFunctionAux);
    for (TankFuelItem* tank : {leftTank, centerTank, rightTank})
        if (tank && !isBound(bound, tank)) resetTank(tank);

    // 4. The fixed items.
    applyFixedItemSettings();
}

void EnginePage::refreshChannelItems()
{
    // The tank sum restarts at 0 and is rebuilt by each tank channel in the loops below.
    gTankFuelSum.store(0.0f, kRelaxed);
    // One snapshot, so all six aux values come from the same engine record.
    const EngineData data = gEngineData.snapshot();
    const int cylinders = get(gNumberCylinders);
    for (int i = 0; i < kAuxItemCount; ++i)
        refreshChannel(*this, auxChannel(*this, i), data.aux[i], cylinders);
    if (anyAnalogAux()) {
        for (int i = 0; i < kAnalogItemCount; ++i) {
            if (!analogIsAux(i)) continue;
            // Analog inputs take their values from the analog board's aux values, not from the
            // engine record.
            refreshChannel(*this, analogChannel(*this, i), gAnalogAuxValue[i].load(kRelaxed), cylinders);
        }
    }
}

void EnginePage::setBusVoltages()
{
    for (int i = 0; i < kBusItemCount; ++i)
        if (busVoltageItems[i]) busVoltageItems[i]->setValue(static_cast<float>(gBusVoltage[i].load(kRelaxed)) * 0.0001f);
}

void EnginePage::refreshVpxGauges()
{
    const VPower* vpower = gVPower;
    // With no VP-X object nothing changes. A pair that is not present also keeps its last values.
    if (!vpower) return;
    std::int32_t volts = 0;
    std::int32_t ampsValue = 0;
    if (vpower->hasVoltAmpA()) {
        vpower->getVoltAmpA(volts, ampsValue);
        // VP-X values are in tenths: 142 shows as 14.2.
        if (vpxVoltsA) vpxVoltsA->setValue(f(volts) * 0.1f);
        if (vpxAmpsA) vpxAmpsA->setValue(f(ampsValue) * 0.1f);
    }
    if (vpower->hasVoltAmpB()) {
        vpower->getVoltAmpB(volts, ampsValue);
        if (vpxVoltsB) vpxVoltsB->setValue(f(volts) * 0.1f);
        if (vpxAmpsB) vpxAmpsB->setValue(f(ampsValue) * 0.1f);
    }
    if (vpower->hasVoltAux() && vpxVoltsAux) vpxVoltsAux->setValue(f(vpower->getVoltAux()) * 0.1f);
}

// Each call allocates a new factory, or returns null.
BarViewFactory* EnginePage::createBarFactory(int code)
{
    GaugeItem* item = nullptr;
    switch (code) {
    case 1: item = oilPressure; break;
    case 2: item = oilTemperature; break;
    case 3: item = coolantTemperature; break;
    case 4: item = hydPressure1; break;
    case 5: item = hydPressure2; break;
    case 6: item = waterPressure; break;
    case 7: item = airPressure; break;
    case 8: item = monitorVolts; break;
    case 9: item = amps; break;
    case 10: item = amps2; break;
    // Codes 11 to 16 select aux items 0 to 5, 17 to 24 select analog items 0 to 7, and 25 to 27
    // select bus items 0 to 2.
    case 11: case 12: case 13: case 14: case 15: case 16: item = auxItems[code - 11]; break;
    case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: item = analogItems[code - 17]; break;
    case 25: case 26: case 27: item = busVoltageItems[code - 25]; break;
    case 28: item = gearboxTemperature; break;
    case 29: item = torque; break;
    case 30: item = leftTank; break;
    case 31: item = centerTank; break;
    case 32: item = rightTank; break;
    case 33: item = fuelPressure; break;
    case 34: item = fuelFlowItem; break;
    // Carb temperature is the only item that gets a PlainBarViewFactory.
    case 35: return carbTemperature ? new PlainBarViewFactory(carbTemperature) : nullptr;
    case 36: item = vpxVoltsA; break;
    case 37: item = vpxVoltsB; break;
    case 38: item = vpxAmpsA; break;
    case 39: item = vpxAmpsB; break;
    case 40: item = vpxVoltsAux; break;
    case 41: item = fuelTotal; break;
    case 61: item = highestTit; break;
    case 64: item = tit1; break;
    case 65: item = tit2; break;
    // Codes 42 to 60, 62, 63, anything above 65, and 0 or below have no item.
    default: return nullptr;
    }
    // A known code whose item was never created also gives null.
    return item ? new BarViewFactory(item) : nullptr;
}
