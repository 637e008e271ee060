#pragma once
// The present position and the magnetic variation of the selected GPS fix. Written by the GPS
// records and dead reckoning; read without a lock by the geodesy and the frame.

#include <atomic>

// Present position in degrees (north and east positive).
extern std::atomic<float> gOwnLat;
extern std::atomic<float> gOwnLon;
// The same in radians (degrees x 0.017453292, single precision), and the cosine of the latitude.
extern std::atomic<float> gOwnLatRad;
extern std::atomic<float> gOwnLonRad;
extern std::atomic<float> gCosOwnLat;
// The map's name of the same cosine.
inline std::atomic<float>& gOwnCosLat = gCosOwnLat;

// Magnetic variation of the selected fix, positive west: magnetic = true + variation.
extern std::atomic<float> gMagneticVariation;     // radians
extern std::atomic<float> gMagneticVariationDeg;  // degrees

// Sets the present position and its radian and cosine copies in one step.
void setOwnPosition(float latDeg, float lonDeg);
