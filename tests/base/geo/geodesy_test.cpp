/*
 * Checks the spherical geodesy functions: flat range, great-circle distance and course, initial
 * course, destination point, bounding box, and the forms that start at the stored own position.
 * Angles are direction angles counted counterclockwise from east, so 0 is east and pi/2 is north,
 * and one degree of arc measures 60. Fixed cases cover the poles, the antimeridian and coincident
 * points. Then 500 seeded random pairs are compared against haversine formulas written in this
 * file.
 */
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;
// 10800 / pi, so an arc of one degree on this sphere has length exactly 60.
constexpr double kR = 3437.7467707849396;

TEST(Geodesy, FlatRangeDirections)
{
    struct Case {
        float lat2, lon2;
        double angle;
    };
    const Case cases[] = {{1, 0, kPi / 2}, {0, 1, 0}, {0, -1, kPi}, {-1, 0, 3 * kPi / 2}};
    for (const auto& c : cases) {
        double angle = -1;
        EXPECT_NEAR(computeFlatRange(0, 0, c.lat2, c.lon2, &angle), 60.0, 1e-9);
        EXPECT_NEAR(angle, c.angle, 1e-6);
    }
    // A null angle pointer is accepted. One degree north and one east gives the flat diagonal of
    // 60√2.
    EXPECT_NEAR(computeFlatRange(0, 0, 1, 1, nullptr), 60.0 * std::sqrt(2.0), 1e-9);
}

TEST(Geodesy, GreatCircleCases)
{
    double course = -1;
    // Coincident points give distance 0 and fall back to a course of pi/2.
    EXPECT_EQ(computeGreatCircle(12, 34, 12, 34, &course), 0.0);
    EXPECT_DOUBLE_EQ(course, kPi / 2);
    EXPECT_NEAR(computeGreatCircle(0, 0, 0, 1, &course), 60.0, 1e-6);
    EXPECT_NEAR(course, 0.0, 1e-9);
    computeGreatCircle(10, 0, 20, 0, &course);
    EXPECT_NEAR(course, kPi / 2, 1e-9);
    for (float lon : {-120.0f, 0.0f, 45.0f}) {
        computeGreatCircle(90, 0, 10, lon, &course);
        EXPECT_NEAR(course, 3 * kPi / 2, 1e-9) << "from the north pole everything is south";
    }
    EXPECT_NEAR(computeInitialCourse(0, 0, 0, 1), 0.0, 1e-12);
    EXPECT_NEAR(computeInitialCourse(0, 0, 1, 0), kPi / 2, 1e-12);
    EXPECT_NEAR(computeInitialCourse(5, 5, 5, 5), kPi / 2, 1e-12);
}

TEST(Geodesy, DestinationAndBox)
{
    float lat = 0, lon = 0;
    computeDestination(60, kPi / 2, &lat, &lon);
    EXPECT_NEAR(lat, 1.0f, 1e-5f);
    EXPECT_NEAR(lon, 0.0f, 1e-5f);
    lat = 0;
    lon = 179.5f;
    computeDestination(60, 0, &lat, &lon);
    EXPECT_NEAR(lon, -179.5f, 1e-4f);

    float n, w, s, e;
    // A box of radius 60 around longitude 179.5 crosses the antimeridian, so its east edge wraps
    // to a value below its west edge.
    computeLatLonBox(60, 0, 179.5f, &n, &w, &s, &e);
    EXPECT_NEAR(n, 1.0f, 1e-6f);
    EXPECT_NEAR(s, -1.0f, 1e-6f);
    EXPECT_NEAR(w, 178.49985f, 2e-5f);
    EXPECT_NEAR(e, -179.49985f, 2e-5f);
    // From latitude 89.5 the box reaches the pole, so the north edge is clamped to 90 and the
    // longitudes span the whole circle.
    computeLatLonBox(60, 89.5f, 0, &n, &w, &s, &e);
    EXPECT_EQ(n, 90.0f);
    EXPECT_NEAR(s, 88.5f, 1e-5f);
    EXPECT_EQ(w, -180.0f);
    EXPECT_EQ(e, 180.0f);
    // A corrupt longitude must not hang the wrap.
    computeLatLonBox(60, 0, 1e30f, &n, &w, &s, &e);
    computeLatLonBox(60, 0, INFINITY, &n, &w, &s, &e);
}

// Reference formulas on the same sphere, written independently (compass courses, haversine).
double refDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180, dl = (lon2 - lon1) * kPi / 180;
    const double h = std::pow(std::sin((p2 - p1) / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    return 2 * kR * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}
double refCompassCourse(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180, dl = (lon2 - lon1) * kPi / 180;
    const double c = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    return std::fmod(c + 2 * kPi, 2 * kPi);
}
// Turns a compass course (clockwise from north) into a direction angle. Compass 0 gives 5pi/2 mod
// 2pi = pi/2, and compass pi/2 gives 2pi mod 2pi = 0.
double toDirectionAngle(double compass) { return std::fmod(5 * kPi / 2 - compass, 2 * kPi); }
// Smallest separation of two angles on the circle, between 0 and pi.
double angleDiff(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 2 * kPi);
    return std::min(d, 2 * kPi - d);
}

TEST(Geodesy, AgreesWithAnIndependentComputationOnAGrid)
{
    // A fixed seed keeps the 500 cases the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> latD(-80, 80), lonD(-180, 180), distD(1, 500), angD(0, 6.28f);
    for (int i = 0; i < 500; ++i) {
        const float lat1 = latD(rng), lon1 = lonD(rng), lat2 = latD(rng), lon2 = lonD(rng);
        double course = 0;
        const double d = computeGreatCircle(lat1, lon1, lat2, lon2, &course);
        const double ref = refDistance(lat1, lon1, lat2, lon2);
        EXPECT_NEAR(d, ref, 1e-6 * ref + 1e-6);
        const double refAngle = toDirectionAngle(refCompassCourse(lat1, lon1, lat2, lon2));
        // Course is skipped within 1 of coincident or antipodal points, where the direction is
        // poorly defined.
        if (ref > 1.0 && ref < kPi * kR - 1.0) {
            EXPECT_LT(angleDiff(course, refAngle), 1e-6) << lat1 << "," << lon1 << " -> " << lat2 << "," << lon2;
            EXPECT_LT(angleDiff(computeInitialCourse(lat1, lon1, lat2, lon2), refAngle), 1e-6);
        }
        // Forward then back: the destination lies at the distance and direction asked.
        float lat = lat1, lon = lon1;
        const double dist = distD(rng), ang = angD(rng);
        computeDestination(dist, ang, &lat, &lon);
        // Passes the start through the same float degree-to-radian factor, so rounding of that
        // conversion does not count against the tolerance.
        const float startLat = static_cast<float>(static_cast<double>(lat1 * 0.017453292f) * 180 / kPi);
        const float startLon = static_cast<float>(static_cast<double>(lon1 * 0.017453292f) * 180 / kPi);
        EXPECT_NEAR(refDistance(startLat, startLon, lat, lon), dist, 2e-3);
        EXPECT_LT(angleDiff(toDirectionAngle(refCompassCourse(startLat, startLon, lat, lon)), ang), 1e-4);
    }
}

TEST(Geodesy, OwnshipFormsUseThePresentPosition)
{
    setOwnPosition(45.0f, -120.0f);
    double a1 = 0, a2 = 0;
    const double flat = computeFlatRangeFromOwnship(46.0f, -119.0f, &a1);
    const double flatRef = computeFlatRange(45.0f, -120.0f, 46.0f, -119.0f, &a2);
    EXPECT_NEAR(flat, flatRef, 1e-3);
    EXPECT_NEAR(a1, a2, 1e-5);
    const double gc = computeGreatCircleFromOwnship(46.0f, -119.0f, &a1);
    EXPECT_NEAR(gc, computeGreatCircle(45.0f, -120.0f, 46.0f, -119.0f, &a2), 1e-3);
    EXPECT_NEAR(a1, a2, 1e-5);
    float lat = 0, lon = 0;
    // 60 due north of 45, -120 is 46, -120.
    computeDestinationFromOwnship(60, kPi / 2, &lat, &lon);
    EXPECT_NEAR(lat, 46.0f, 1e-4f);
    EXPECT_NEAR(lon, -120.0f, 1e-4f);
    // Puts the shared own position back for tests that run later.
    setOwnPosition(0, 0);
}

}  // namespace
