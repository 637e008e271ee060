#pragma once
// Airspeed conversions of the air data: indicated or calibrated to true airspeed and back through
// the standard atmosphere, the outside air temperature source, the altimeter correction and the
// airspeed correction table.
//
// Speeds in knots, altitudes in feet, temperatures in degrees C. Each conversion chooses the
// outside air temperature ("Outside Air Temperature Source") and stores it in gOutsideAirTemp;
// the IAS-to-TAS and calibrated conversions also store gMachNumber.

#include <cstdint>

// The altimeter correction for a setting in inHg: (setting - 29.92) x 910 above 29.92, else
// x 945, truncated toward zero.
std::int32_t altimeterCorrectionFeet(float altimeterSetting);
// The outside air temperature by the source setting, with the standard-atmosphere value at
// standardAltitudeFeet as the fallback; stored in gOutsideAirTemp and returned.
float selectOutsideAirTemp(std::int32_t standardAltitudeFeet);

float convertIasToTas(float indicatedKnots, std::int32_t pressureAltitudeFeet);
float convertTasToIas(float trueKnots, std::int32_t pressureAltitudeFeet);
// From gCalibratedAirspeed and the pressure altitude of gAhrsData (temperature fallback at
// gBaroAltitude).
float computeTrueAirspeed();
// The airspeed correction table applied to an airspeed in ft/s.
float applyAirspeedCorrection(float feetPerSecond);
// The density altitude for a pressure altitude and an outside air temperature (degrees C).
std::int32_t computeDensityAltitude(std::int32_t pressureAltitudeFeet, float outsideAirTempC);
