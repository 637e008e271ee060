/*
 * Holds the own-position atomics, which start at 0, 0 with a matching cosine of 1.
 */
#include "base/geo/own_position.h"

#include <cmath>

std::atomic<float> gOwnLat{0.0f};
std::atomic<float> gOwnLon{0.0f};
std::atomic<float> gOwnLatRad{0.0f};
std::atomic<float> gOwnLonRad{0.0f};
std::atomic<float> gCosOwnLat{1.0f};
std::atomic<float> gMagneticVariation{0.0f};
std::atomic<float> gMagneticVariationDeg{0.0f};

// Writes degrees, radians and the cosine as separate relaxed stores. The cosine is taken in double
// precision from the single-precision radians.
void setOwnPosition(float latDeg, float lonDeg)
{
    const float latRad = latDeg * 0.017453292f;
    const float lonRad = lonDeg * 0.017453292f;
    gOwnLat.store(latDeg, std::memory_order_relaxed);
    gOwnLon.store(lonDeg, std::memory_order_relaxed);
    gOwnLatRad.store(latRad, std::memory_order_relaxed);
    gOwnLonRad.store(lonRad, std::memory_order_relaxed);
    gCosOwnLat.store(static_cast<float>(std::cos(static_cast<double>(latRad))), std::memory_order_relaxed);
}
