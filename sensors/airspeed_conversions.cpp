/*
 * Converts between indicated and true airspeed through standard-atmosphere pressure, picks the
 * outside air temperature from the configured source, and computes the altimeter correction and
 * density altitude. Each conversion first calls selectOutsideAirTemp, which stores its choice in
 * gOutsideAirTemp, and trueFromIndicated stores the Mach number it derives, so these calls change
 * shared values.
 */
#include "sensors/airspeed_conversions.h"

#include "base/frame_flags.h"
#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_state_values.h"

#include <cmath>

namespace {

float fahrenheitToCelsius(float f) { return (f - 32.0f) * 0.5555556f; }

// The altitude of the standard-atmosphere temperature in the IAS/TAS conversions.
std::int32_t correctedAltitude(std::int32_t pressureAltitudeFeet)
{
    const float setting = gAltimeterSetting.load(kRelaxed);
    const float factor = setting > 29.92f ? 910.0f : 945.0f;
    // Same factor as altimeterCorrectionFeet, but added to the altitude before a single
    // truncation: 10000 ft at 29.42 gives 10000 - 472.5, stored as 9527.
    return static_cast<std::int32_t>(static_cast<float>(pressureAltitudeFeet) + (setting - 29.92f) * factor);
}

// Pressure (inHg) of the standard atmosphere at a pressure altitude.
double staticPressure(std::int32_t pressureAltitudeFeet)
{
    // At 0 ft the base is 1, so the result is 29.92126.
    return std::pow(1.0 - 6.8755856e-6 * pressureAltitudeFeet, 5.2558797) * 29.92126;
}

float trueFromIndicated(float knots, std::int32_t pressureAltitudeFeet, float temperatureC)
{
    const double v = static_cast<double>(knots) * 0.0015117647;
    // Impact pressure from the speed, then Mach from its ratio to static pressure; true airspeed
    // scales Mach by the square root of the temperature in kelvin. A speed of 0 gives Mach 0 and 0
    // knots.
    const double qc = (std::pow(1.0 + 0.2 * v * v, 3.5) - 1.0) * 29.92126;
    const double p = staticPressure(pressureAltitudeFeet);
    const double mach = std::sqrt(5.0 * (std::pow(qc / p + 1.0, 0.2857142857142857) - 1.0));
    gMachNumber.store(static_cast<float>(mach), kRelaxed);
    return static_cast<float>(38.967854 * std::sqrt(static_cast<double>(temperatureC) + 273.15) * mach);
}

}  // namespace

std::int32_t altimeterCorrectionFeet(float altimeterSetting)
{
    const float factor = altimeterSetting > 29.92f ? 910.0f : 945.0f;
    // The cast truncates toward zero: 29.82 gives -94.5, stored as -94.
    return static_cast<std::int32_t>((altimeterSetting - 29.92f) * factor);
}

float selectOutsideAirTemp(std::int32_t standardAltitudeFeet)
{
    // Example: 10000 ft gives 15 - 19.812 = -4.812 degrees C.
    const float standard = 15.0f - static_cast<float>(standardAltitudeFeet) * 0.0019812f;
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    const bool engineValid = gEngineDataValid.load(kRelaxed) != 0;
    const int ahrsF = gAhrsData.snapshot().outsideAirTemp;
    const float engineC = fahrenheitToCelsius(static_cast<float>(gEngineData.snapshot().oat));
    float t = 0.0f;
    switch (gOutsideAirTemperatureSource.load(kRelaxed)) {
    case 0:
        // Source 0 prefers a current AHRS reading of at least -40 F, then valid engine data, then
        // the standard value; sources 1 and 2 use only their own sensor with the standard
        // fallback.
        if (ahrsCurrent && ahrsF >= -40)
            t = fahrenheitToCelsius(static_cast<float>(ahrsF));
        else if (engineValid)
            t = engineC;
        else
            t = standard;
        break;
    case 1:
        t = ahrsCurrent ? fahrenheitToCelsius(static_cast<float>(ahrsF)) : standard;
        break;
    case 2:
        t = engineValid ? engineC : standard;
        break;
    default:
        // Any other source value leaves gOutsideAirTemp unchanged and returns it.
        return gOutsideAirTemp.load(kRelaxed);
    }
    gOutsideAirTemp.store(t, kRelaxed);
    return t;
}

float convertIasToTas(float indicatedKnots, std::int32_t pressureAltitudeFeet)
{
    const float t = selectOutsideAirTemp(correctedAltitude(pressureAltitudeFeet));
    return trueFromIndicated(indicatedKnots, pressureAltitudeFeet, t);
}

float convertTasToIas(float trueKnots, std::int32_t pressureAltitudeFeet)
{
    const float t = selectOutsideAirTemp(correctedAltitude(pressureAltitudeFeet));
    // The reverse of trueFromIndicated: Mach from true speed and temperature, impact pressure from
    // Mach, then indicated speed; this path does not store the Mach number.
    const double mach = static_cast<double>(trueKnots) / (38.967854 * std::sqrt(static_cast<double>(t) + 273.15));
    const double q = std::pow(1.0 + 0.2 * mach * mach, 3.5) - 1.0;
    const double r = staticPressure(pressureAltitudeFeet) * 0.03342105;
    return static_cast<float>(661.4786 * std::sqrt(5.0 * (std::pow(r * q + 1.0, 0.2857142857142857) - 1.0)));
}

float computeTrueAirspeed()
{
    // The temperature fallback uses the indicated altitude, while the conversion uses the AHRS
    // pressure altitude.
    const float t = selectOutsideAirTemp(gBaroAltitude.load(kRelaxed));
    return trueFromIndicated(gCalibratedAirspeed.load(kRelaxed), gAhrsData.snapshot().pressureAltitude, t);
}

// applyAirspeedCorrection reads the published table: setup_pages/tas_corrections_page.cpp.

std::int32_t computeDensityAltitude(std::int32_t pressureAltitudeFeet, float outsideAirTempC)
{
    const double ts = 15.0 - pressureAltitudeFeet * 0.0019812 + 273.15;
    const double ratio = ts / (static_cast<double>(outsideAirTempC) + 273.15);
    // ts is the standard temperature in kelvin; when the outside temperature equals it the ratio
    // is 1 and the result is the pressure altitude, and a warmer day gives a higher density
    // altitude.
    return static_cast<std::int32_t>((1.0 - std::pow(ratio, 0.234969)) * ts * 504.74459923278823 + pressureAltitudeFeet);
}
