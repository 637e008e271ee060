/*
 * Projects a world point, given as ground distance, relative bearing and altitude, onto attitude
 * display pixels. Both public functions shift the bearing while the flight path marker is pinned,
 * then find a lateral and an elevation angle in degrees. rotateOnto adds pitch, scales each angle
 * by its own tape's pixels per degree and rotates by roll. The two functions differ only in how
 * the lateral angle is found.
 */
#include "pfd/attitude_projection.h"

#include "base/frame_flight_values.h"
#include "host/memory_order.h"
#include "pfd/pfd_shared.h"
#include "sensors/air_data_values.h"

#include <cmath>

namespace {

constexpr float kRadToDegF = 57.295776f;

// The bearing shifted by the drift beyond the pinned flight path marker, back into [-pi, pi).
float shiftedBearing(float b)
{
    if (gDisplayDriftLimited.load(kRelaxed) == 0) return b;
    b -= gTrackMarkerExcess.load(kRelaxed);
    // A single wrap: for b = 3.0 and an excess of -0.5, b becomes 3.5 and then 3.5 - 2pi, about
    // -2.78.
    if (b < -kPiF) b += 2.0f * kPiF;
    else if (b >= kPiF) b -= 2.0f * kPiF;
    return b;
}

void rotateOnto(const AttitudeGeometry& g, const HeadingTapeGeometry& h, float lateralDeg, float elevationDeg, int& x,
                int& y)
{
    const float theta = gPitch.load(kRelaxed) * kRadToDegF;
    const float across = lateralDeg * h.pixelsPerDegree;
    // Pitch is added so that points below the horizon sit lower on the display as the nose rises.
    const float down = (elevationDeg + theta) * static_cast<float>(g.pixelsPerDegree);
    const float s = gSinRoll.load(kRelaxed);
    const float c = gCosRoll.load(kRelaxed);
    // With wings level (s 0, c 1) this reduces to centre plus across and centre plus down.
    x = h.centreX + static_cast<int>(down * s + across * c);
    y = g.centreY + static_cast<int>(down * c - across * s);
}

}  // namespace

void projectToAttitudeDisplay(const AttitudeGeometry& g, const HeadingTapeGeometry& h, float d, float b, float a,
                              int& x, int& y)
{
    b = shiftedBearing(b);
    const float f = d * static_cast<float>(std::cos(static_cast<double>(b)));
    const float slant = static_cast<float>(std::sqrt(static_cast<double>(f * f + a * a)));
    // A point at no distance and altitude 0 has no lateral angle of its own: straight ahead.
    const float ratio = slant > 0.0f ? f / slant : 0.0f;
    // With a = 0 and f > 0 the ratio is 1, so the lateral angle is just the bearing in degrees.
    const float lateral =
        static_cast<float>(std::atan(static_cast<double>(ratio) * std::tan(static_cast<double>(b)))) * kRadToDegF;
    const float below = static_cast<float>(gBaroAltitude.load(kRelaxed)) - a;
    const float elevation =
        static_cast<float>(std::atan2(static_cast<double>(below), static_cast<double>(f))) * kRadToDegF;
    rotateOnto(g, h, lateral, elevation, x, y);
}

void projectToAttitudeDisplaySimple(const AttitudeGeometry& g, const HeadingTapeGeometry& h, float d, float b,
                                    float a, int& x, int& y)
{
    b = shiftedBearing(b);
    const float f = d * static_cast<float>(std::cos(static_cast<double>(b)));
    const float below = static_cast<float>(gBaroAltitude.load(kRelaxed)) - a;
    float elevation = static_cast<float>(std::atan2(static_cast<double>(below), static_cast<double>(f))) * kRadToDegF;
    // Behind the aircraft f is negative, so a point level with the aircraft gives atan2 of 180;
    // this turns that into 0.
    if (b < -kPiF / 2.0f || b >= kPiF / 2.0f) elevation = 180.0f - elevation;
    rotateOnto(g, h, b * kRadToDegF, elevation, x, y);
}
