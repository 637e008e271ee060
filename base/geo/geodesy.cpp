/*
 * Implements the header's sphere formulas, converting degrees to radians in double precision. Each
 * public function has a twin that starts from the own position and reads the radian copies and
 * cosine stored by setOwnPosition instead of converting again. The work is done by flatRange,
 * greatCircle and destination. The great-circle courses come out as negated compass courses, and
 * an offset of pi/2 or 5 pi/2 turns them into direction angles.
 */
#include "base/geo/geodesy.h"

#include "base/geo/own_position.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kNmToRad = 0.0002908882086657216;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreePi = 9.42477796076938;
constexpr double kFiveHalfPi = 7.853981633974483;

// Treats the distance as flat: it finds the north and east offsets in nm, scaling the east offset
// by the cosine of point 1's latitude. With no east offset the angle is pi/2 (north), which also
// covers identical points, or 3 pi/2 (south).
double flatRange(double lat1Rad, double lon1Rad, double cosLat1, double lat2Rad, double lon2Rad, double* angle)
{
    const double dN = (lat2Rad - lat1Rad) * kEarthRadiusNm;
    const double dE = (lon2Rad - lon1Rad) * cosLat1 * kEarthRadiusNm;
    if (angle) {
        if (dE == 0.0) {
            *angle = dN >= 0.0 ? static_cast<double>(1.5707964f) : static_cast<double>(4.712389f);
        } else {
            double a = std::atan2(dN, dE);
            if (a < 0.0) a += kTwoPi;
            *angle = a;
        }
    }
    return std::sqrt(dE * dE + dN * dN);
}

// Uses the haversine formula, where d is the central angle in radians. The cosine and sine of phi1
// are passed in so the own-position callers can use the stored cosine.
double greatCircle(double phi1, double lambda1, double cosPhi1, double sinPhi1, double phi2, double lambda2,
                   double* course)
{
    const double a = std::sin((phi2 - phi1) * 0.5);
    const double dLambda = lambda2 - lambda1;
    const double b = std::sin(dLambda * 0.5);
    const double cosPhi2 = std::cos(phi2);
    const double d = 2.0 * std::asin(std::sqrt(cosPhi2 * cosPhi1 * b * b + a * a));
    if (course) {
        double c;
        if (d < 1e-6) {
            c = 0.0;
        } else if (cosPhi1 < 1e-6) {
            c = phi1 > 0.0 ? kPi : 0.0;
        } else {
            const double x = (std::sin(phi2) - std::cos(d) * sinPhi1) / (cosPhi1 * std::sin(d));
            // Rounding can push x just outside the domain of acos, which is -1 to 1.
            if (x > 1.0) c = 0.0;
            else if (x < -1.0) c = kPi;
            else c = std::acos(x);
            // c becomes the negated compass course. Example: going due east along the equator, x
            // is 0 and acos gives pi/2. sin(dLambda) is positive, so c becomes 3 pi/2, and adding
            // pi/2 gives 2 pi, which wraps to 0 (east).
            if (std::sin(dLambda) >= 0.0) c = kTwoPi - c;
        }
        c += kHalfPi;
        if (c >= kTwoPi) c -= kTwoPi;
        *course = c;
    }
    return d * kEarthRadiusNm;
}

// The angle enters where a compass course would, so sin(angle) stands in for the course's cosine.
// The longitude is wrapped into -pi to pi; for example, 3.2 rad becomes about -3.083.
void destination(double distance, double angle, double phi1, double lambda1, float* latOut, float* lonOut)
{
    const double d = distance * kNmToRad;
    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    const double phi2 = std::asin(std::sin(angle) * std::sin(d) * cosPhi1 + std::cos(d) * sinPhi1);
    const double dLambda = std::atan2(cosPhi1 * std::sin(d) * std::cos(angle), std::cos(d) - std::sin(phi2) * sinPhi1);
    const double lambda2 = std::fmod(lambda1 + dLambda + kThreePi, kTwoPi) - kPi;
    *latOut = static_cast<float>(phi2 * kRadToDeg);
    *lonOut = static_cast<float>(lambda2 * kRadToDeg);
}

double ownLatRad() { return gOwnLatRad.load(std::memory_order_relaxed); }
double ownLonRad() { return gOwnLonRad.load(std::memory_order_relaxed); }

}  // namespace

double computeFlatRange(float lat1, float lon1, float lat2, float lon2, double* angle)
{
    const double lat1Rad = lat1 * kDegToRad;
    return flatRange(lat1Rad, lon1 * kDegToRad, std::cos(lat1Rad), lat2 * kDegToRad, lon2 * kDegToRad, angle);
}

double computeFlatRangeFromOwnship(float lat, float lon, double* angle)
{
    return flatRange(ownLatRad(), ownLonRad(), gCosOwnLat.load(std::memory_order_relaxed), lat * kDegToRad,
                     lon * kDegToRad, angle);
}

double computeGreatCircle(float lat1, float lon1, float lat2, float lon2, double* course)
{
    const double phi1 = lat1 * kDegToRad;
    return greatCircle(phi1, lon1 * kDegToRad, std::cos(phi1), std::sin(phi1), lat2 * kDegToRad, lon2 * kDegToRad,
                       course);
}

double computeGreatCircleFromOwnship(float lat, float lon, double* course)
{
    const double phi1 = ownLatRad();
    return greatCircle(phi1, ownLonRad(), gCosOwnLat.load(std::memory_order_relaxed), std::sin(phi1),
                       lat * kDegToRad, lon * kDegToRad, course);
}

double computeInitialCourse(float lat1, float lon1, float lat2, float lon2)
{
    const double phi1 = lat1 * kDegToRad;
    const double phi2 = lat2 * kDegToRad;
    const double dLambda = lon1 * kDegToRad - lon2 * kDegToRad;
    const double y = std::cos(phi2) * std::sin(dLambda);
    const double x = std::sin(phi2) * std::cos(phi1) - std::cos(dLambda) * std::cos(phi2) * std::sin(phi1);
    // Because dLambda is lon1 - lon2, atan2 gives the negated compass course. Adding 5 pi/2 keeps
    // the argument to fmod positive. Example: due east along the equator, atan2 is -pi/2 and the
    // result is 0.
    return std::fmod(std::atan2(y, x) + kFiveHalfPi, kTwoPi);
}

void computeDestination(double distance, double angle, float* lat, float* lon)
{
    // Converts with the same single-precision factor as setOwnPosition. The result overwrites the
    // start point.
    const double phi1 = static_cast<double>(*lat * 0.017453292f);
    const double lambda1 = static_cast<double>(*lon * 0.017453292f);
    destination(distance, angle, phi1, lambda1, lat, lon);
}

void computeDestinationFromOwnship(double distance, double angle, float* latOut, float* lonOut)
{
    destination(distance, angle, ownLatRad(), ownLonRad(), latOut, lonOut);
}

void computeLatLonBox(float radius, float lat, float lon, float* north, float* west, float* south, float* east)
{
    // One nautical mile is one minute of arc, so the radius covers radius/60 degrees of latitude.
    const float r = radius * 0.016666668f;
    float n = lat + r;
    if (n > 90.0f) n = 90.0f;
    float s = lat - r;
    if (s < -90.0f) s = -90.0f;
    *north = n;
    *south = s;
    // The latitude nearer a pole has the smaller cosine, so it sets the widest longitude span.
    const float widest = std::fabs(s) > std::fabs(n) ? s : n;
    const float c = static_cast<float>(std::cos(static_cast<double>(widest * 0.017453292f)));
    if (c >= 0.0001f) {
        // The wrapping below only raises west and only lowers east, so a box over the 180 meridian
        // keeps west above east. Example: lon 179 with dLon 2 gives west 177 and east -179.
        const float dLon = r / c;
        float w = lon - dLon;
        float e = lon + dLon;
        // A corrupt position far outside the range (or infinite) must not spin the loops below.
        if (!(std::fabs(w) <= 540.0f)) w = std::fmod(w, 360.0f);
        if (!(std::fabs(e) <= 540.0f)) e = std::fmod(e, 360.0f);
        while (w < -180.0f) w += 360.0f;
        while (e > 180.0f) e -= 360.0f;
        *west = w;
        *east = e;
    } else {
        *west = -180.0f;
        *east = 180.0f;
    }
}
