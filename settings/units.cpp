/*
 * Converts values between the internal units and the pilot's chosen units, reading the unit
 * settings on every call, and rounds headings to whole degrees. Distance unit 1 uses statute
 * miles, 2 uses kilometres, and any other value keeps nautical miles or knots. Distances reuse the
 * speed factors, since both scale the nautical mile.
 */
#include "settings/units.h"

#include "base/geo/own_position.h"
#include "settings/general_settings.h"

#include <cmath>

namespace {

int distanceUnit() { return gDistanceUnit.load(std::memory_order_relaxed); }

// The shared last steps of heading rounding: round half up by truncation, remainder with the
// sign of n, 0 shown as 360. A value that is not a number (a lost sensor's NaN) reads 360, and one
// too large for a whole number of degrees is first brought within a turn, so that the conversion
// to an integer is always defined.
std::int32_t wrapHeading(float degrees)
{
    if (!std::isfinite(degrees)) return 360;
    if (std::fabs(degrees) >= 1.0e9f) degrees = std::fmod(degrees, 360.0f);
    // Adding 0.5 before truncation rounds half up for positive angles: 45.5 gives 46 and 359.6
    // gives 360, whose remainder 0 is shown as 360.
    const std::int32_t n = static_cast<std::int32_t>(degrees + 0.5f);
    const std::int32_t r = n - 360 * (n / 360);
    return r == 0 ? 360 : r;
}

}  // namespace

float convertSpeedToUser(float knots)
{
    switch (distanceUnit()) {
    case 1: return knots * 1.1507795f;
    case 2: return knots * 1.852f;
    default: return knots;
    }
}

float convertSpeedFromUser(float value)
{
    switch (distanceUnit()) {
    case 1: return value * 0.86897624f;
    case 2: return value * 0.5399568f;
    default: return value;
    }
}

float convertDistanceToUser(float nm) { return convertSpeedToUser(nm); }
float convertDistanceFromUser(float value) { return convertSpeedFromUser(value); }

float convertTempToUser(float fahrenheit)
{
    return gTemperatureUnit.load(std::memory_order_relaxed) == 1 ? (fahrenheit - 32.0f) * 0.5555556f : fahrenheit;
}

float convertVolumeToUser(float gallons)
{
    return gVolumeUnit.load(std::memory_order_relaxed) == 1 ? gallons * 3.7854118f : gallons;
}

float convertVolumeFromUser(float value)
{
    return gVolumeUnit.load(std::memory_order_relaxed) == 1 ? value * 0.26417205f : value;
}

std::int32_t convertTempToUserInt(std::int32_t fahrenheit)
{
    // Integer division truncates: 100 °F gives 68 * 5 / 9 = 37.
    return gTemperatureUnit.load(std::memory_order_relaxed) == 1 ? (fahrenheit - 32) * 5 / 9 : fahrenheit;
}

std::int32_t convertUserHeightToFeet(std::int32_t value)
{
    // Metres to feet by the exact ratio 1250/381: 100 gives 328. value * 1250 must fit in 32 bits.
    return distanceUnit() == 2 ? value * 1250 / 381 : value;
}

std::int32_t convertUserRangeToNm(std::int32_t value)
{
    switch (distanceUnit()) {
    // Statute miles are 5280/6076 of a nautical mile, so 10 gives 8; kilometres are 1250/2315 of
    // one, so 10 gives 5.
    case 1: return value * 5280 / 6076;
    case 2: return value * 1250 / 2315;
    default: return value;
    }
}

const char* getSpeedUnitLabel()
{
    switch (distanceUnit()) {
    case 1: return "MPH";
    case 2: return "KMH";
    default: return "KTS";
    }
}

const char* getSpeedUnitLabelLower()
{
    switch (distanceUnit()) {
    case 1: return "mph";
    case 2: return "kmh";
    default: return "kts";
    }
}

std::int32_t roundHeadingRad(float angleRad) { return wrapHeading(angleRad * 57.295776f); }

std::int32_t roundHeadingDeg(float angleDeg) { return wrapHeading(angleDeg); }

std::int32_t roundMagHeadingRad(float trueRad)
{
    // Adding 360 before fmod keeps moderately negative sums positive; for example, 350° true with
    // a variation of 15 gives 725, then 5.
    const float sum = trueRad * 57.295776f + gMagneticVariationDeg.load(std::memory_order_relaxed) + 360.0f;
    return wrapHeading(static_cast<float>(std::fmod(static_cast<double>(sum), 360.0)));
}

std::int32_t roundMagHeadingDeg(float trueDeg)
{
    const float sum = gMagneticVariationDeg.load(std::memory_order_relaxed) + trueDeg + 360.0f;
    return wrapHeading(static_cast<float>(std::fmod(static_cast<double>(sum), 360.0)));
}

int isValidComFrequency(std::int32_t kHz)
{
    const std::int32_t mhz = kHz / 1000;
    const std::int32_t rest = kHz % 1000;
    // For example, 121500 gives 121 MHz with remainder 500, a multiple of 25, so the result is 1;
    // 121510 gives 0. 162 MHz is also accepted.
    return ((mhz >= 118 && mhz <= 136) || mhz == 162) && rest % 25 == 0 ? 1 : 0;
}
