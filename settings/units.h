#pragma once
// Conversions between the internal units (nautical miles, knots, feet, degrees Fahrenheit,
// US gallons) and the units the pilot chose to see, heading rounding, and the COM band check.

#include <cstdint>

float convertSpeedToUser(float knots);
float convertSpeedFromUser(float value);
float convertDistanceToUser(float nm);
float convertDistanceFromUser(float value);
float convertTempToUser(float fahrenheit);
float convertVolumeToUser(float gallons);
float convertVolumeFromUser(float value);

std::int32_t convertTempToUserInt(std::int32_t fahrenheit);
std::int32_t convertUserHeightToFeet(std::int32_t value);
std::int32_t convertUserRangeToNm(std::int32_t value);

const char* getSpeedUnitLabel();
const char* getSpeedUnitLabelLower();

// Whole-degree headings as shown: 1 to 360, north shown as 360.
std::int32_t roundHeadingRad(float angleRad);
std::int32_t roundHeadingDeg(float angleDeg);
// The same of a true angle made magnetic with the selected fix's variation.
std::int32_t roundMagHeadingRad(float trueRad);
std::int32_t roundMagHeadingDeg(float trueDeg);

// 1 when the frequency (kHz, 121.500 MHz as 121500) is on the COM band's 25 kHz raster.
int isValidComFrequency(std::int32_t kHz);
