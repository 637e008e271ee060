/*
 * Formats the numbered live values used in checklists as 8-bit text, and expands the "%n%"
 * placeholders in checklist lines into those values. formatLiveValue sends each number to a helper
 * by its range: engine monitor data, analog inputs, outside air temperature, AHRS data, the active
 * waypoint, or settings and autopilot words. A helper that finds its source not current writes
 * "---" in place of a number. Sources are read through relaxed loads or whole snapshots, and the
 * waypoint is copied under its mutex, so every value comes from one consistent read.
 * expandChecklistText calls formatLiveValue with just the room left in the output.
 */
#include "engine/live_values.h"

#include "base/frame_flags.h"
#include "engine/engine_page.h"
#include "engine/engine_values.h"
#include "engine/flap_trim_positions.h"
#include "engine/fuel_power.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "pfd/data_fields.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_state.h"
#include "settings/engine_display_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// The degree sign as a single byte of the 8-bit output text.
constexpr char kDegree = static_cast<char>(176);
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kHalfDegreeRad = 0.008726646f;
// Seconds per hour times nautical miles per foot, so feet per second times this gives knots.
constexpr float kFeetPerSecondToKnots = 3600.0f * 0.00016457884f;
// The engine monitor's and the analog inputs' aux kinds that show a tank's fuel.
constexpr int kAuxLeftFuel = 6;
constexpr int kAuxRightFuel = 7;
constexpr int kAuxCenterFuel = 8;
// "Analog N Function": "Aux (OKU compatible)".
constexpr int kAnalogAuxCompatible = 6;

bool engineValid() { return gEngineDataValid.load(kRelaxed) != 0; }
bool ahrsCurrent() { return gAhrsCurrent.load(kRelaxed) != 0; }

// Passing the text as an argument to "%s" keeps any '%' in it from being read as a conversion.
int put(char* out, std::size_t size, const char* text) { return host::formatTo(out, size, "%s", text); }
int dashes(char* out, std::size_t size) { return put(out, size, "---"); }

// A speed as the tachometer shows it: percent of "100% RPM" while it shows percent.
int tachometer(std::int32_t rpm)
{
    // A reference of 0 or less falls back to plain rpm. With 2430 rpm and a reference of 2700, the
    // result is 2430 * 100 / 2700 = 90 by integer division.
    const std::int32_t reference = gPercentRpmReference.load(kRelaxed);
    if (gTachometerUnit.load(kRelaxed) == 1 && reference > 0) return rpm * 100 / reference;
    return rpm;
}

// psi x 0.0702949 in whole kilograms per square centimetre, in the fixed-point steps the unit uses.
int psiToAtm(std::int32_t psi)
{
    const std::int32_t p = psi * 1000000;
    const std::int64_t high = (static_cast<std::int64_t>(p) * -1762325705LL) >> 32;
    const std::int32_t sum = p + static_cast<std::int32_t>(high);
    // The shift is applied to the magnitude, so negative readings truncate toward zero exactly as
    // positive ones do.
    return sum >= 0 ? sum >> 23 : -((-sum) >> 23);
}

int tankText(int kind, char* out, std::size_t size)
{
    // Formats the tank through the engine page's wide-text formatter, then narrows it.
    wchar_t text[32] = {};
    if (kind == kAuxLeftFuel) formatLeftTankFuel(text, 32);
    else if (kind == kAuxRightFuel) formatRightTankFuel(text, 32);
    else formatCenterTankFuel(text, 32);
    char narrow[32] = {};
    // Stops at 31 characters so narrow stays terminated. Characters above 0xFF cannot be one byte
    // and become '?'.
    for (std::size_t i = 0; i + 1 < 32 && text[i]; ++i)
        narrow[i] = static_cast<char>(text[i] > 0xFF ? L'?' : text[i]);
    return put(out, size, narrow);
}

// An auxiliary channel: a tank's fuel text, or the raw value in its function's unit.
int auxValue(int kind, std::int32_t raw, bool decimal, char* out, std::size_t size)
{
    // Tank functions show the tank item's text and ignore raw and Decimal.
    if (kind == kAuxLeftFuel || kind == kAuxRightFuel || kind == kAuxCenterFuel) return tankText(kind, out, size);
    const std::int32_t value = convertEngineValueUnits(kind, raw);
    // Decimal values are in tenths: a converted value of 123 prints as "12.3".
    if (decimal) return host::formatTo(out, size, "%.1f", static_cast<double>(value) * 0.1);
    return host::formatTo(out, size, "%d", value);
}

// A signed angle in degrees with its side: "12.5° Right".
int sideAngle(float rad, const char* positive, const char* negative, char* out, std::size_t size)
{
    // Within half a degree either side shows "Level". The magnitude is printed and the sign picks
    // the word, so 0.2182 rad prints as "12.5° Right".
    const char* side = rad >= kHalfDegreeRad ? positive : rad <= -kHalfDegreeRad ? negative : "Level";
    return host::formatTo(out, size, "%.1f%c %s", static_cast<double>(std::fabs(rad) * kDegreesPerRadian), kDegree,
                          side);
}

int trimText(bool (*read)(int&, int&), const char* positive, const char* negative, char* out, std::size_t size)
{
    int position = 0;
    int span = 0;
    // A failed read shows dashes rather than a stale position.
    if (!read(position, span)) return dashes(out, size);
    // A span of 0 or less gives 0%. Position -30 over span 120 gives -25, printed as "25% Left".
    const int percent = span > 0 ? position * 100 / span : 0;
    if (percent > 0) return host::formatTo(out, size, "%d%% %s", percent, positive);
    if (percent < 0) return host::formatTo(out, size, "%d%% %s", -percent, negative);
    return host::formatTo(out, size, "%d%%", percent);
}

const char* distanceUnitName()
{
    // Unit 1 is statute miles, unit 2 kilometres, and any other value nautical miles; nmToUnit
    // below uses the same cases.
    switch (gDistanceUnit.load(kRelaxed)) {
    case 1: return "mi";
    case 2: return "km";
    default: return "nmi";
    }
}

float nmToUnit(float nm)
{
    switch (gDistanceUnit.load(kRelaxed)) {
    case 1: return nm * 1.1507795f;
    case 2: return nm * 1.852f;
    default: return nm;
    }
}

int verticalSpeed(char* out, std::size_t size)
{
    const float v = gVerticalSpeed.load(kRelaxed);
    int r = 0;
    char sign = ' ';
    if (v > 0.0f) {
        // Rounds to tens with 5 rounding up: 123 gives 120 and 125 gives 130.
        r = 10 * static_cast<int>(std::trunc((v + 5.0f) * 0.1f));
        sign = '+';
    } else if (v < 0.0f) {
        // Negative speeds round away from zero only from 6: -125 gives (-129 * 0.1) truncated to
        // -12, shown as 120, and -126 gives 130.
        r = 10 * std::abs(static_cast<int>(std::trunc((v - 4.0f) * 0.1f)));
        sign = '-';
    }
    // A result of 0, such as from 3 fpm, shows no sign.
    if (r == 0) sign = ' ';
    return host::formatTo(out, size, "%c%d", sign, r);
}

int alignment(const AhrsData& a, char* out, std::size_t size)
{
    if (a.aligning) {
        // AHRS software below 0.50 gets a countdown; newer software just shows "ALIGNING".
        if (a.softwareMajor == 0 && a.softwareMinor < 50) {
            // The tick difference divided by 1000 is taken as elapsed seconds, and a negative
            // difference counts as 0.
            const std::int32_t elapsed = static_cast<std::int32_t>(host::tick() - a.alignStartTick) / 1000;
            int remaining = static_cast<int>(a.alignDurationSec) - (elapsed > 0 ? elapsed : 0);
            if (remaining < 0) remaining = 0;
            // Minutes and seconds left: a duration of 180 with 45 elapsed prints "2:15"; the
            // countdown stops at 0:00.
            return host::formatTo(out, size, "%d:%02d", remaining / 60, remaining % 60);
        }
        return put(out, size, "ALIGNING");
    }
    // Once alignment ends, a valid attitude reads COMPLETE and anything else FAIL.
    return put(out, size, a.attitudeValid ? "COMPLETE" : "FAIL");
}

bool anySensorFailed(const AhrsData& a)
{
    constexpr int kAirspeedValidFlag = 19;  // the one flag that reads the other way
    for (int i = 0; i < AhrsData::kFailureFlagCount; ++i) {
        if (i != kAirspeedValidFlag && a.failureFlag(i)) return true;
    }
    return false;
}

int outsideAirTemperature(char* out, std::size_t size)
{
    const int source = gOutsideAirTemperatureSource.load(kRelaxed);
    if (source < 0 || source > 2) return put(out, size, "???");
    const bool ahrs = ahrsCurrent();
    if (source != 2 && ahrs) {
        const int oat = gAhrsData.snapshot().outsideAirTemp;
        // Under source 0, an AHRS reading below -40 is passed over in favour of the engine
        // monitor's reading.
        if (source == 1 || oat >= -40) return formatTemperatureTextA(out, size, static_cast<float>(oat));
    }
    if (source != 1 && engineValid())
        return formatTemperatureTextA(out, size, static_cast<float>(gEngineData.snapshot().oat));
    return dashes(out, size);
}

// Variables 69 to 72: the active waypoint, read under its mutex.
int activeWaypoint(int n, char* out, std::size_t size)
{
    GpsWaypoint w;
    {
        // The lock covers only the copy, so the formatting below runs on a consistent waypoint
        // without holding the mutex.
        std::lock_guard lock(gGpsDestinationMutex);
        w = gGpsDestination;
    }
    switch (n) {
    case 69:
        if (!w.valid || w.destination.empty()) return dashes(out, size);
        // At most eight characters of the identifier are shown.
        return host::formatTo(out, size, "%.8s", w.destination.text);
    case 70: {
        if (!w.valid) return put(out, size, "--:--");
        // A closing speed near zero or missing skips the division, and the text becomes the 99:59
        // ceiling below.
        if (w.rangePresent && w.closingSpeedPresent && w.closingSpeed > 0.0001f) {
            // Range over closing speed is hours, and times 3600 gives whole seconds. 25 nm at 150
            // kt gives 600 s, shown as " 0:10".
            const double seconds = std::trunc(static_cast<double>(w.range) / w.closingSpeed * 3600.0);
            if (seconds < 100.0 * 3600.0) {
                const int s = static_cast<int>(seconds);
                const int h = s / 3600;
                const int m = s % 3600 / 60;
                // Under ten minutes, seconds are shown too: 570 s prints " 9m30s".
                if (h == 0 && m < 10) return host::formatTo(out, size, "%2dm%02ds", m, s % 60);
                return host::formatTo(out, size, "%2d:%02d", h, m);
            }
        }
        return host::formatTo(out, size, "%2d:%02d", 99, 59);
    }
    case 71: {
        if (!w.valid || !w.rangePresent) return dashes(out, size);
        const float d = nmToUnit(w.range);
        // Below 10 units the distance keeps one decimal; from 10 up it is rounded to whole units.
        return host::formatTo(out, size, d < 10.0f ? "%.1f %s" : "%.f %s", static_cast<double>(d), distanceUnitName());
    }
    default:
        if (!w.valid || !w.bearingPresent) return dashes(out, size);
        return host::formatTo(out, size, "%d%c", roundMagHeadingDeg(w.bearing), kDegree);
    }
}

int engineValue(int n, char* out, std::size_t size)
{
    if (!engineValid()) return dashes(out, size);
    const EngineData e = gEngineData.snapshot();
    // Numbers 1 to 9 map to EGT entries 0 to 8, and 10 to 15 to CHT entries 0 to 5.
    if (n >= 1 && n <= 9) return host::formatTo(out, size, "%d", e.egt[n - 1]);
    if (n >= 10 && n <= 15) return host::formatTo(out, size, "%d", e.cht[n - 10]);
    if (n >= 26 && n <= 31) {
        // Numbers 26 to 31 are AUX channels 0 to 5, each formatted by its current function and
        // Decimal flag.
        const int i = n - 26;
        return auxValue(gAuxFunction[i].load(kRelaxed), e.aux[i], gAuxIntegerDecimal[i].load(kRelaxed) != 0, out,
                        size);
    }
    switch (n) {
    case 0: return host::formatTo(out, size, "%d", tachometer(e.rpm));
    case 16: return host::formatTo(out, size, "%.1fV", static_cast<double>(e.volts));
    case 17: return host::formatTo(out, size, "%.1f", static_cast<double>(convertVolumeToUser(e.fuelFlow)));
    case 18: return host::formatTo(out, size, "%d", convertTempToUserInt(e.temperatureByte));
    case 19: return host::formatTo(out, size, "%d", convertTempToUserInt(e.carbTemp));
    case 20: return host::formatTo(out, size, "%d", convertTempToUserInt(e.coolantTemp));
    case 21: return host::formatTo(out, size, "%.1f", static_cast<double>(e.engineHours));
    case 22: return host::formatTo(out, size, "%.1f", static_cast<double>(getFuelRemaining()));
    case 23:
        // The flight hours and minutes are cut to their low byte before printing.
        return host::formatTo(out, size, "%u:%02u", static_cast<unsigned>(static_cast<std::uint8_t>(e.flightHours)),
                              static_cast<unsigned>(static_cast<std::uint8_t>(e.flightMinutes)));
    case 24:
        if (gTemperatureUnit.load(kRelaxed) == 1)
            return host::formatTo(out, size, "%.1f", static_cast<double>(convertTempToUser(e.oilTemp)));
        return host::formatTo(out, size, "%d", e.oilTemp);
    case 25:
        // Pressure unit 1 converts through psiToAtm; otherwise the raw psi value is printed.
        return host::formatTo(out, size, "%d", gPressureUnits.load(kRelaxed) == 1 ? psiToAtm(e.oilPressure) : e.oilPressure);
    case 32: {
        // Endurance in minutes as h:mm, so 135 prints "2:15".
        const unsigned minutes = static_cast<std::uint16_t>(enginePageEnduranceMinutes());
        return host::formatTo(out, size, "%u:%02u", minutes / 60, minutes % 60);
    }
    case 33: {
        if (!gPositionValid.load(kRelaxed)) return dashes(out, size);
        const float minutes = static_cast<float>(enginePageEnduranceMinutes());
        // Range is endurance times ground speed: 120 minutes at 150 gives 300 nm before unit
        // conversion.
        const float nm = minutes * gGroundSpeed.load(kRelaxed) / 60.0f;
        return host::formatTo(out, size, "%.0f %s", static_cast<double>(nmToUnit(nm)), distanceUnitName());
    }
    case 82: return host::formatTo(out, size, "%d", tachometer(e.rpm2));
    case 83: return host::formatTo(out, size, "%d", e.turbineN1);
    case 84: return host::formatTo(out, size, "%d", e.turbineN2);
    case 86: return host::formatTo(out, size, "%d", tachometer(e.rpm3));
    default: return host::formatTo(out, size, "%d", e.turbineN3);  // 87
    }
}

int ahrsValue(int n, char* out, std::size_t size)
{
    // One currency check covers both the global air-data words read first and the snapshot taken
    // only for the remaining numbers.
    if (!ahrsCurrent()) return dashes(out, size);
    switch (n) {
    case 48:
        return host::formatTo(out, size, "%.0f", static_cast<double>(convertSpeedToUser(gTrueAirspeed.load(kRelaxed))));
    case 49: return verticalSpeed(out, size);
    case 50: return host::formatTo(out, size, "%d", gBaroAltitude.load(kRelaxed));
    case 52: return host::formatTo(out, size, "%d", gDensityAltitude.load(kRelaxed));
    default: break;
    }
    const AhrsData a = gAhrsData.snapshot();
    switch (n) {
    case 47:
        // The AHRS airspeed is in feet per second and becomes knots before the user's speed unit
        // is applied.
        return host::formatTo(out, size, "%.0f", static_cast<double>(convertSpeedToUser(a.airspeed * kFeetPerSecondToKnots)));
    case 51: return host::formatTo(out, size, "%d", a.pressureAltitude);
    case 54: return alignment(a, out, size);
    case 55: return put(out, size, anySensorFailed(a) ? "FAIL" : "OK");
    case 56:
        if (gHeadingValid.load(kRelaxed)) return put(out, size, "OK");
        if (a.attitudeValid) return put(out, size, "NO HDG/TRK");
        return put(out, size, a.aligning ? "ALIGNING" : "FAIL");
    case 57: return put(out, size, a.altitudeValid ? "OK" : "FAIL");
    case 58: return sideAngle(a.roll, "Right", "Left", out, size);
    case 59: return sideAngle(a.pitch, "Up", "Down", out, size);
    case 60: return host::formatTo(out, size, "%d%c", roundHeadingRad(a.heading), kDegree);
    case 61: return sideAngle(a.accelRoll, "Right", "Left", out, size);
    case 62:
    case 63:
    // Numbers 62 to 64 pick supply voltages 0 to 2.
    case 64: return host::formatTo(out, size, "%.2fV", static_cast<double>(a.supplyVoltage[n - 62]));
    default: return host::formatTo(out, size, "%d", a.internalTemperature);  // 65
    }
}

}  // namespace

int formatLiveValue(int n, char* out, std::size_t size)
{
    if (n < 0 || n >= kLiveValueCount) return put(out, size, "???");
    // Every engine number goes to engineValue, which itself checks that engine data is current.
    if (n <= 33 || n == 82 || n == 83 || n == 84 || n == 86 || n == 87) return engineValue(n, out, size);
    if (n == 34) {
        float fraction = 0.0f;
        if (!computePercentPower(fraction)) return dashes(out, size);
        return host::formatTo(out, size, "%.0f%%", static_cast<double>(fraction * 100.0f));
    }
    if (n >= 35 && n <= 45) {
        if (!gAnalogDataValid.load(kRelaxed)) return dashes(out, size);
        // Bus voltages are stored in units of 0.0001 V: 138000 prints "13.80V".
        if (n <= 37) return host::formatTo(out, size, "%.2fV", gBusVoltage[n - 35].load(kRelaxed) * 0.0001);
        // Numbers 38 to 45 are analog inputs 0 to 7; an input that is not in Aux mode shows
        // dashes.
        const int i = n - 38;
        if (gAnalogFunction[i].load(kRelaxed) != kAnalogAuxCompatible) return dashes(out, size);
        return auxValue(gAnalogAuxFunction[i].load(kRelaxed), gAnalogAuxValue[i].load(kRelaxed),
                        gAnalogIntegerDecimal[i].load(kRelaxed) != 0, out, size);
    }
    if (n == 46) return outsideAirTemperature(out, size);
    if ((n >= 47 && n <= 52) || (n >= 54 && n <= 65)) return ahrsValue(n, out, size);
    if (n >= 69 && n <= 72) return activeWaypoint(n, out, size);
    switch (n) {
    case 53: {
        const float inches = gAltimeterSetting.load(kRelaxed);
        if (gBarosetUnits.load(kRelaxed) == 1)
            return host::formatTo(out, size, "%4.0f", static_cast<double>(inches) * 33.86388);
        return host::formatTo(out, size, "%05.2f", static_cast<double>(inches));
    }
    case 66: {
        int position = 0;
        int span = 0;
        if (!getFlapPosition(position, span)) return dashes(out, size);
        // Flap position as a whole percent of its span, with a span of 0 or less giving 0%.
        return host::formatTo(out, size, "%d%%", span > 0 ? position * 100 / span : 0);
    }
    case 67: return trimText(&getAileronTrimPosition, "Right", "Left", out, size);
    case 68: return trimText(&getElevatorTrimPosition, "Up", "Down", out, size);
    case 85: return trimText(&getRudderTrimPosition, "Right", "Left", out, size);
    case 73:
        if (!gPositionValid.load(kRelaxed)) return dashes(out, size);
        return host::formatTo(out, size, "%.0f", static_cast<double>(convertSpeedToUser(gGroundSpeed.load(kRelaxed))));
    case 74:
        if (!gWindValid.load(kRelaxed)) return dashes(out, size);
        return host::formatTo(out, size, "%.0f", static_cast<double>(convertSpeedToUser(gWindSpeed.load(kRelaxed))));
    case 75:
        if (!gWindValid.load(kRelaxed)) return dashes(out, size);
        return host::formatTo(out, size, "%03d%c", roundMagHeadingRad(gWindDirection.load(kRelaxed)), kDegree);
    case 76:
        switch (gNavSource.load(kRelaxed)) {
        case 0: return put(out, size, "GPS1");
        case 2: return put(out, size, "NAV1");
        case 3: return put(out, size, "NAV2");
        case 4: return put(out, size, "GPS2");
        default: return put(out, size, "???");
        }
    case 77: return put(out, size, gLateralApMode.load(kRelaxed) == 0 ? "NAV" : "HEADING SELECT");
    case 78:
        switch (gVerticalRateSelection.load(kRelaxed)) {
        case 3: return put(out, size, "ASPD");
        case 4: return put(out, size, "VS");
        case 5: return put(out, size, "VNAV");
        // Vertical rate selections other than 3, 4 and 5 all read AUTO.
        default: return put(out, size, "AUTO");
        }
    case 79: return host::formatTo(out, size, "%03d%c", roundHeadingRad(gHeadingBug.load(kRelaxed)), kDegree);
    case 80: return host::formatTo(out, size, "%03d%c", roundHeadingRad(gSelectedCourse.load(kRelaxed)), kDegree);
    default: return host::formatTo(out, size, "%d", gSelectedAltitude.load(kRelaxed));  // 81
    }
}

// Copies source to output. A "%%" pair becomes one '%', a "%n%" placeholder becomes live value n,
// and an unclosed '%' is copied with the rest of the line as it stands. room counts the bytes left
// before the terminator, and copying stops when it reaches 0. With size 0, nothing is written, not
// even a terminator.
void expandChecklistText(const char* source, char* output, std::size_t size)
{
    if (size == 0) return;
    std::size_t room = size - 1;
    char* out = output;
    const char* p = source;
    while (*p && room > 0) {
        if (*p != '%') {
            *out++ = *p++;
            --room;
            continue;
        }
        const char* close = p + 1;
        while (*close && *close != '%') ++close;
        if (!*close) {
            // The text ends inside a placeholder: the rest as it stands.
            while (*p && room > 0) {
                *out++ = *p++;
                --room;
            }
            break;
        }
        if (close == p + 1) {
            *out++ = '%';
            --room;
        } else {
            int n = 0;
            // Digits are read up to the first other character, so "%12x%" is value 12, and "%abc%"
            // has no digits and gives value 0.
            for (const char* d = p + 1; d < close && *d >= '0' && *d <= '9'; ++d) {
                n = n * 10 + (*d - '0');
                if (n > kLiveValueCount) n = kLiveValueCount;  // any larger number gives "???" alike
            }
            // One more byte for the formatter's terminator, which the final one below replaces.
            const int written = formatLiveValue(n, out, room + 1);
            // A negative result, or one longer than the room, counts as filling all of it: a value
            // of 8 characters with room 5 uses 5, and copying ends.
            const std::size_t used = written < 0 || static_cast<std::size_t>(written) > room
                                         ? room
                                         : static_cast<std::size_t>(written);
            out += used;
            room -= used;
        }
        // Resumes after the closing '%', so the placeholder itself never reaches the output.
        p = close + 1;
    }
    *out = '\0';
}
