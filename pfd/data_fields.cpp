/*
 * Builds the text of each data-box cell kind into a fixed wide buffer. formatDataField checks the
 * label table first, then the engine and analog aux ranges and the power-bus voltages, then values
 * from GPS, AHRS and air data, and last the engine-monitor values, which show dashes while engine
 * data is not valid. Every path writes through put or a size-bounded formatter, so an overlong
 * text is cut and still terminated. The temperature, distance, pressure and tachometer unit
 * settings are read on every call, so a changed unit shows at the next format.
 */
#include "pfd/data_fields.h"

#include "base/frame_flags.h"
#include "engine/engine_page.h"
#include "engine/engine_values.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/text.h"
#include "io/analog_input_board.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using CellText = wchar_t[kDataFieldTextSize];

// The label kinds' texts, by kind (null: not a label kind).
constexpr const wchar_t* kFieldLabelTexts[kDataFieldKindCount] = {
    nullptr,   nullptr,  nullptr,  nullptr,   nullptr,  nullptr,  nullptr,  nullptr,  // 0-7
    nullptr,   nullptr,  nullptr,  nullptr,   nullptr,  nullptr,  nullptr,  nullptr,  // 8-15
    nullptr,   nullptr,  nullptr,  L"ETE",    L"RNG",   L"BEAR",  L"DEST",  L"RPM",   // 16-23
    L"OilT",   L"OilP",  L"MAP",   L"FPrs",   L"L Fuel", L"R Fuel", L"AMP", L"Volt1", // 24-31
    L"Volt2",  L"D Alt", L"OAT",   nullptr,   L"GS",    nullptr,  L"TAS",   nullptr,  // 32-39
    L"Power",  nullptr,  nullptr,  nullptr,   L"Volt3", L"Volts", nullptr,  nullptr,  // 40-47
    nullptr,   nullptr,  nullptr,  nullptr,   nullptr,  nullptr,  nullptr,  nullptr,  // 48-55
    nullptr,   nullptr,  L"RPM2",  L"N1",     L"N2",    nullptr,  L"Cool",  nullptr,  // 56-63
    L"Carb",   nullptr,  L"Hi EGT", nullptr,  L"Hi CHT", nullptr, L"Hi TIT", nullptr, // 64-71
    L"VS",     L"Flow",  nullptr,  nullptr,   L"RPM3",  L"N3",                        // 72-77
};

// Formats into the cell, cut to it and always terminated; returns the characters written.
template <class... Args>
int put(CellText& buffer, const wchar_t* fmt, Args... args)
{
    // Only a count below the cell size is taken as it stands; a negative result or one that
    // reaches the size means the text was cut or failed.
    const int n = host::formatTo(buffer, kDataFieldTextSize, fmt, args...);
    if (n >= 0 && static_cast<std::size_t>(n) < kDataFieldTextSize)
        return n;
    // Cut or failed text: the last slot is forced to NUL so the cell is always terminated, and the
    // full room less the NUL is reported.
    buffer[kDataFieldTextSize - 1] = L'\0';
    return static_cast<int>(kDataFieldTextSize - 1);
}

void putDashes(CellText& buffer) { put(buffer, L"---"); }

// Any setting other than 1 shows Fahrenheit.
const wchar_t* temperatureUnitText() { return gTemperatureUnit.load(kRelaxed) == 1 ? L"\u00b0C" : L"\u00b0F"; }

// formatTemperatureText, then the unit directly after the number.
void putTemperature(CellText& buffer, float fahrenheit)
{
    // n is always below the cell size because formatTemperatureText cuts to it, so rest is at
    // least 1 and the unit lands right after the number: 212 F with unit 1 gives 100.0°C.
    const int n = formatTemperatureText(buffer, kDataFieldTextSize, fahrenheit);
    const std::size_t rest = kDataFieldTextSize - static_cast<std::size_t>(n);
    const int m = host::formatTo(buffer + n, rest, L"%s", temperatureUnitText());
    // A unit that does not fit leaves cut text, so the last slot is terminated again.
    if (m < 0 || static_cast<std::size_t>(m) >= rest)
        buffer[kDataFieldTextSize - 1] = L'\0';
}

bool engineValid() { return gEngineDataValid.load(kRelaxed) != 0; }

// A second or third tachometer, in percent of "100% RPM" while the tachometer shows percent.
std::int32_t tachometerValue(std::int16_t rpm)
{
    // Example: a reference of 2700 and 2430 rpm gives 90, with integer division truncating; a
    // reference of 0 or less, or another unit setting, passes rpm through.
    const std::int32_t reference = gPercentRpmReference.load(kRelaxed);
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0)
        return static_cast<std::int32_t>(rpm) * 100 / reference;
    return rpm;
}

// The first five destination kinds' text, read from a whole copy of the destination.
void putDestinationField(CellText& buffer, int kind)
{
    // The whole copy keeps the name, range, speed and bearing of one destination together for the
    // rest of the switch.
    const bool valid = gDestinationValid.load(kRelaxed) != 0;
    const GpsWaypoint destination = gpsDestinationSnapshot();
    switch (kind) {
    case kFieldDestinationId: {
        if (!valid || destination.destination.empty()) {
            putDashes(buffer);
            return;
        }
        // Copied and widened one char at a time, stopping at the source's NUL, at the end of its
        // array, or one slot before the cell end so the NUL always fits.
        std::size_t i = 0;
        for (; i + 1 < kDataFieldTextSize && i < sizeof destination.destination.text &&
               destination.destination.text[i] != '\0';
             ++i)
            buffer[i] = host::widenChar(destination.destination.text[i]);
        buffer[i] = L'\0';
        return;
    }
    case kFieldDestinationEte: {
        if (!valid || !destination.rangePresent || !destination.closingSpeedPresent) {
            put(buffer, L"--:--");
            return;
        }
        // Limited in floating point before it becomes an integer: a speed barely above the
        // threshold (or a damaged distance) gives the 99:59 of "too long", never an out-of-range
        // conversion.
        const float speed = destination.closingSpeed;
        // NaN, zero and negative speeds also fail this test and show the too-long text.
        if (!(speed > 0.0001f)) {
            put(buffer, L"%2d:%02d", 99, 59);
            return;
        }
        // Range over closing speed is hours, and times 3600 gives seconds: 30 over 120 gives 900
        // s.
        const float seconds = destination.range / speed * 3600.0f;
        // NaN, negative values, and 100 hours or more also show 99:59, so the cast below always
        // has a value in range.
        if (!(seconds >= 0.0f) || seconds >= 100.0f * 3600.0f) {
            put(buffer, L"%2d:%02d", 99, 59);
            return;
        }
        // Truncated to whole seconds: 900 s gives h 0 and m 15, shown as " 0:15", while 300 s is
        // under ten minutes and shows " 5m00s".
        const std::int32_t s = static_cast<std::int32_t>(seconds);
        const std::int32_t h = s / 3600;
        const std::int32_t m = (s - 3600 * h) / 60;
        if (h == 0 && m < 10)
            put(buffer, L"%2dm%02ds", m, s % 60);
        else
            put(buffer, L"%2d:%02d", h, m);
        return;
    }
    case kFieldDestinationRange: {
        if (!valid || !destination.rangePresent) {
            putDashes(buffer);
            return;
        }
        // Unit 1 labels miles and unit 2 kilometres; any other value labels nautical miles.
        const int unit = gDistanceUnit.load(kRelaxed);
        const wchar_t* unitText = unit == 1 ? L"mi" : unit == 2 ? L"km" : L"nmi";
        const float range = convertDistanceToUser(destination.range);
        // One decimal below 10 in the user unit and whole numbers from 10 up, so 9.46 gives "9.5"
        // and 12.6 gives "13".
        put(buffer, range < 10.0f ? L"%.1f %s" : L"%.f %s", static_cast<double>(range), unitText);
        return;
    }
    default:  // kFieldDestinationBearing
        // A non-finite bearing is dashed even when it is flagged present.
        if (!valid || !destination.bearingPresent || !std::isfinite(destination.bearing)) {
            putDashes(buffer);
            return;
        }
        // Three digits with a degree sign, so 5 gives "005°".
        put(buffer, L"%03d%c", roundMagHeadingDeg(destination.bearing), L'\u00b0');
        return;
    }
}

// Highest EGT of cylinders 1 ... n ("Number of cylinders"); cylinder 1 is always taken.
std::int32_t highestEgt()
{
    const int cylinders = gNumberCylinders.load(kRelaxed);
    // The count is clamped to 1 ... kEngineEgtCount, so a setting of 0 or below still reads
    // cylinder 1 and a large one cannot index past the array.
    const int count = cylinders < 1 ? 1 : cylinders > kEngineEgtCount ? kEngineEgtCount : cylinders;
    // One snapshot serves every cylinder, so the maximum comes from a single reading.
    const EngineData engine = gEngineData.snapshot();
    std::int32_t highest = engine.egt[0];
    for (int i = 1; i < count; ++i)
        highest = std::max<std::int32_t>(highest, engine.egt[i]);
    return highest;
}

// Highest CHT of the first n values (n cylinders up to six), 12 - n above six; the first always.
std::int32_t highestCht()
{
    const int cylinders = gNumberCylinders.load(kRelaxed);
    // Above six cylinders the count becomes 12 - n, so 8 cylinders read 4 values and 6 cylinders
    // read 6; the result is then clamped to 1 ... kEngineChtCount.
    int count = cylinders <= 6 ? cylinders : 12 - cylinders;
    count = count < 1 ? 1 : count > kEngineChtCount ? kEngineChtCount : count;
    const EngineData engine = gEngineData.snapshot();
    std::int32_t highest = engine.cht[0];
    for (int i = 1; i < count; ++i)
        highest = std::max<std::int32_t>(highest, engine.cht[i]);
    return highest;
}

// Highest raw value of the aux inputs measuring a turbine inlet temperature (functions 11, 12).
bool highestTit(std::int32_t& raw)
{
    bool found = false;
    // Every channel with function 11 or 12 counts: the first match seeds raw, and later ones
    // replace it only when higher.
    for (int c = 0; c < kEngineAuxChannelCount; ++c) {
        const int function = gAuxFunction[c].load(kRelaxed);
        if (function != 11 && function != 12)
            continue;
        const std::int32_t value = gEngineData.snapshot().aux[c];
        if (!found || value > raw)
            raw = value;
        found = true;
    }
    // False when no channel has either function, with raw left unchanged.
    return found;
}

// Outside air temperature by "Outside Air Temperature Source" (0 Auto, 1 AHRS, 2 engine monitor).
bool outsideAirTemperature(float& fahrenheit)
{
    const int source = gOutsideAirTemperatureSource.load(kRelaxed);
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    // Auto and AHRS both try the AHRS first while it is current.
    if (source == 1 || source == 0) {
        if (ahrsCurrent) {
            const std::int8_t ahrs = gAhrsData.snapshot().outsideAirTemp;
            // In Auto, an AHRS reading below -40 is passed over in favour of the engine monitor;
            // the AHRS setting takes any reading.
            if (source == 1 || ahrs >= -40) {
                fahrenheit = static_cast<float>(ahrs);
                return true;
            }
        }
        // The AHRS setting never falls back to the engine monitor.
        if (source == 1)
            return false;
    }
    // The monitor reports whole degrees (a signed 16-bit value); anything else is not a reading.
    const float engine = static_cast<float>(gEngineData.snapshot().oat);
    // Reached for Auto and for source 2 or any other value, and valid engine data is required.
    if (engineValid() && engine >= -32768.0f && engine <= 32767.0f) {
        fahrenheit = engine;
        return true;
    }
    return false;
}

// The vertical speed rounded half up to tens, with its sign character ("+", "-" or a blank).
void putVerticalSpeed(CellText& buffer, std::int32_t v)
{
    wchar_t sign = L' ';
    std::int32_t w = v;
    // The value moves 5 away from zero before division that truncates toward zero: 47 gives +50,
    // 44 gives +40, 5 gives +10, -15 gives -10 and -16 gives -20; -5 to 4 show a blank sign and 0.
    if (v >= 5) {
        sign = L'+';
        w = v + 5;
    } else if (v <= -6) {
        sign = L'-';
        w = v - 4;
    }
    put(buffer, L"%c%d", sign, std::abs(w / 10 * 10));
}

// The text of an aux value with function `function`: a tank's own text, or the converted value,
// with one decimal when the input's "Integer/Decimal" setting is 1.
void putAuxValue(CellText& buffer, int function, std::int32_t raw, bool decimal)
{
    // Functions 6 to 8 are fuel tanks with their own text, which ignores raw and the decimal
    // setting.
    switch (function) {
    case 6: formatLeftTankFuel(buffer, kDataFieldTextSize); return;
    case 7: formatRightTankFuel(buffer, kDataFieldTextSize); return;
    case 8: formatCenterTankFuel(buffer, kDataFieldTextSize); return;
    default: break;
    }
    // Converted by function first; with decimal set, the result is shown in tenths, so 123 gives
    // "12.3".
    const std::int32_t value = convertEngineValueUnits(function, raw);
    if (decimal)
        put(buffer, L"%.1f", value * 0.1);
    else
        put(buffer, L"%d", value);
}

// Airspeed counts only while the AHRS is current and flags its airspeed valid.
bool ahrsAirspeedValid() { return gAhrsCurrent.load(kRelaxed) != 0 && gAhrsData.snapshot().airspeedValid; }

}  // namespace

const wchar_t* dataFieldLabelText(int kind)
{
    // An out-of-range kind gives null, the same as a value kind.
    return kind >= 0 && kind < kDataFieldKindCount ? kFieldLabelTexts[kind] : nullptr;
}

void formatDataField(wchar_t (&buffer)[kDataFieldTextSize], int kind)
{
    // Kind 0 (empty) and kinds past the table leave the buffer untouched, so the caller's earlier
    // text stays.
    if (kind < 1 || kind >= kDataFieldKindCount)
        return;
    // Label kinds come first; every other kind has a null entry and falls through.
    if (const wchar_t* label = kFieldLabelTexts[kind]) {
        put(buffer, L"%s", label);
        return;
    }
    // Engine aux kinds 8 ... 13 map to channels 0 ... 5 and check engine validity themselves.
    if (kind >= kFieldEngineAux1 && kind < kFieldEngineAux1 + kEngineAuxChannelCount) {
        formatEngineAuxValue(buffer, kind - kFieldEngineAux1);
        return;
    }
    // Analog aux kinds 46 ... 53 map to channels 0 ... 7.
    if (kind >= kFieldAnalogAux1 && kind < kFieldAnalogAux1 + kAnalogInputCount) {
        formatAnalogAuxValue(buffer, kind - kFieldAnalogAux1);
        return;
    }
    // Kinds 41 ... 43 index gBusVoltage 0 ... 2; the stored value is scaled by 0.0001, so 138000
    // shows "13.8V".
    if (kind >= kFieldPowerBus1Voltage && kind <= kFieldPowerBus1Voltage + 2) {
        if (gAnalogDataValid.load(kRelaxed) == 0)
            putDashes(buffer);
        else
            put(buffer, L"%.1fV", gBusVoltage[kind - kFieldPowerBus1Voltage].load(kRelaxed) * 0.0001);
        return;
    }
    // These kinds have their own sources and validity checks, and none of them needs engine data.
    switch (kind) {
    case kFieldDestinationId:
    case kFieldDestinationEte:
    case kFieldDestinationRange:
    case kFieldDestinationBearing: putDestinationField(buffer, kind); return;
    case kFieldOutsideAirTemperature: {
        float fahrenheit = 0.0f;
        if (outsideAirTemperature(fahrenheit))
            putTemperature(buffer, fahrenheit);
        else
            putDashes(buffer);
        return;
    }
    case kFieldDensityAltitude:
        // Density altitude needs only a current AHRS.
        if (gAhrsCurrent.load(kRelaxed) == 0)
            putDashes(buffer);
        else
            put(buffer, L"%d", gDensityAltitude.load(kRelaxed));
        return;
    case kFieldGroundSpeed:
        // Ground speed follows GPS position validity and is shown as a whole number in the user
        // speed unit.
        if (gPositionValid.load(kRelaxed) == 0)
            putDashes(buffer);
        else
            put(buffer, L"%.0f", static_cast<double>(convertSpeedToUser(gGroundSpeed.load(kRelaxed))));
        return;
    case kFieldTrueAirspeed:
        if (!ahrsAirspeedValid())
            putDashes(buffer);
        else
            put(buffer, L"%.0f", static_cast<double>(convertSpeedToUser(gTrueAirspeed.load(kRelaxed))));
        return;
    case kFieldPercentPower: {
        float fraction = 0.0f;
        // computePercentPower decides validity; a fraction of 0.654 shows "65%".
        if (computePercentPower(fraction))
            put(buffer, L"%.0f%%", static_cast<double>(fraction * 100.0f));
        else
            putDashes(buffer);
        return;
    }
    case kFieldVerticalSpeed: {
        const bool current = gAhrsCurrent.load(kRelaxed) != 0;
        const AhrsData ahrs = gAhrsData.snapshot();
        if (!current || !ahrs.altitudeValid)
            putDashes(buffer);
        else
            putVerticalSpeed(buffer, ahrs.verticalSpeed);
        return;
    }
    default: break;
    }

    // The engine monitor's values.
    if (!engineValid()) {
        // A kind not listed below also gets dashes here, while with valid data the final default
        // leaves the buffer as it was.
        putDashes(buffer);
        return;
    }
    switch (kind) {
    case kFieldRpm: put(buffer, L"%d", static_cast<std::int32_t>(getEngineRpm())); return;
    // The second and third tachometers may show percent; the first comes from getEngineRpm without
    // that scaling.
    case kFieldRpm2: put(buffer, L"%d", tachometerValue(gEngineData.snapshot().rpm2)); return;
    case kFieldRpm3: put(buffer, L"%d", tachometerValue(gEngineData.snapshot().rpm3)); return;
    case kFieldN1: put(buffer, L"%d", static_cast<std::int32_t>(gEngineData.snapshot().turbineN1)); return;
    case kFieldN2: put(buffer, L"%d", static_cast<std::int32_t>(gEngineData.snapshot().turbineN2)); return;
    case kFieldN3: put(buffer, L"%d", static_cast<std::int32_t>(gEngineData.snapshot().turbineN3)); return;
    case kFieldOilTemperature: putTemperature(buffer, static_cast<float>(gEngineData.snapshot().oilTemp)); return;
    case kFieldOilPressure: {
        std::int32_t pressure = gEngineData.snapshot().oilPressure;
        // Pressure unit 1 converts with integer arithmetic that truncates, so 60 becomes 4.
        if (gPressureUnits.load(kRelaxed) == 1)
            pressure = pressure * 1000000 / 14225778;
        put(buffer, L"%d", pressure);
        return;
    }
    case kFieldCoolantTemperature:
        put(buffer, L"%d", convertTempToUserInt(gEngineData.snapshot().coolantTemp));
        return;
    case kFieldCarbTemperature: put(buffer, L"%d", convertTempToUserInt(gEngineData.snapshot().carbTemp)); return;
    // EGT, CHT, coolant and carb temperatures are whole numbers in the user unit with no unit
    // text, unlike oil temperature.
    case kFieldHighestEgt: put(buffer, L"%d", convertTempToUserInt(highestEgt())); return;
    case kFieldHighestCht: put(buffer, L"%d", convertTempToUserInt(highestCht())); return;
    case kFieldHighestTit: {
        std::int32_t raw = 0;
        if (highestTit(raw))
            put(buffer, L"%d", convertEngineValueUnits(11, raw));
        else
            putDashes(buffer);
        return;
    }
    case kFieldEngineVolts: put(buffer, L"%.1fV", static_cast<double>(gEngineData.snapshot().volts)); return;
    case kFieldFuelFlow:
        put(buffer, L"%.1f", static_cast<double>(convertVolumeToUser(gEngineData.snapshot().fuelFlow)));
        return;
    case kFieldFuelRemaining: put(buffer, L"%.1f", static_cast<double>(getFuelRemaining())); return;
    case kFieldFuelRange: {
        if (gPositionValid.load(kRelaxed) == 0) {
            putDashes(buffer);
            return;
        }
        // Endurance minutes times ground speed over 60 gives distance in the ground speed's unit:
        // 90 minutes at 120 gives 180.
        const float minutes = static_cast<float>(enginePageEnduranceMinutes());
        float range = minutes * gGroundSpeed.load(kRelaxed) * 0.016666668f;
        const int unit = gDistanceUnit.load(kRelaxed);
        // Only miles and kilometres are converted; any other unit shows the figure unchanged,
        // labelled nautical miles.
        if (unit == 1 || unit == 2)
            range = convertDistanceToUser(range);
        put(buffer, unit == 1 ? L"%.0f mi" : unit == 2 ? L"%.0f km" : L"%.0f nmi", static_cast<double>(range));
        return;
    }
    // Any other kind leaves the buffer unchanged.
    default: return;
    }
}

void formatEngineAuxValue(wchar_t (&buffer)[kDataFieldTextSize], int channel)
{
    // A channel outside 0 ... 5 also gets dashes, before any array is indexed.
    if (!engineValid() || channel < 0 || channel >= kEngineAuxChannelCount) {
        putDashes(buffer);
        return;
    }
    putAuxValue(buffer, gAuxFunction[channel].load(kRelaxed), gEngineData.snapshot().aux[channel],
                gAuxIntegerDecimal[channel].load(kRelaxed) == 1);
}

void formatAnalogAuxValue(wchar_t (&buffer)[kDataFieldTextSize], int channel)
{
    // Function 6 is "Aux (OKU compatible)": the input carries an engine-monitor style value.
    constexpr int kAnalogAuxInputFunction = 6;
    // Dashes unless analog data is valid, the channel is in range and the input's function is aux;
    // the range check comes before indexing.
    if (gAnalogDataValid.load(kRelaxed) == 0 || channel < 0 || channel >= kAnalogInputCount ||
        gAnalogFunction[channel].load(kRelaxed) != kAnalogAuxInputFunction) {
        putDashes(buffer);
        return;
    }
    // The aux function and integer/decimal setting used here belong to the analog input, not to
    // the engine monitor's channels.
    putAuxValue(buffer, gAnalogAuxFunction[channel].load(kRelaxed), gAnalogAuxValue[channel].load(kRelaxed),
                gAnalogIntegerDecimal[channel].load(kRelaxed) == 1);
}

int formatTemperatureText(wchar_t* buffer, std::size_t size, float fahrenheit)
{
    // A zero size writes nothing, since there is no room even for the NUL.
    if (size == 0)
        return 0;
    // Celsius is shown with one decimal and Fahrenheit as a whole number: 98.6 F gives "37.0" or
    // "99".
    const int n = gTemperatureUnit.load(kRelaxed) == 1
                      ? host::formatTo(buffer, size, L"%.1f", static_cast<double>((fahrenheit - 32.0f) * 0.5555556f))
                      : host::formatTo(buffer, size, L"%.0f", static_cast<double>(fahrenheit));
    if (n >= 0 && static_cast<std::size_t>(n) < size)
        return n;
    // Cut text is terminated in its last slot and reported as size - 1, so a caller can always
    // append at the returned index.
    buffer[size - 1] = L'\0';
    return static_cast<int>(size - 1);
}

int formatTemperatureTextA(char* buffer, std::size_t size, float fahrenheit)
{
    // host::formatTo's result is returned unchanged, so unterminated output is left to the caller.
    return gTemperatureUnit.load(kRelaxed) == 1
               ? host::formatTo(buffer, size, "%.1f", static_cast<double>((fahrenheit - 32.0f) * 0.5555556f))
               : host::formatTo(buffer, size, "%.0f", static_cast<double>(fahrenheit));
}
