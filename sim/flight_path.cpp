// unity: alone (its file-local names clash with its neighbours')
#include "sim/flight_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStep = 0.02;  // seconds per integration step
constexpr double kG = 32.174;   // ft/s^2
constexpr double kKtToFps = 6076.115 / 3600.0;

struct Segment {
    double seconds;      // length (the last segment lasts for ever)
    bool onGround;
    double indicatedKt;  // target speed (ground speed while taxiing)
    double verticalFpm;  // target vertical speed
    double bankDeg;      // target bank
};

// Field elevation 430 ft; pattern height 1500 ft.
constexpr Segment kScript[] = {
    {40, true, 12, 0, 0},       // taxi out
    {10, true, 0, 0, 0},        // hold short, run-up
    {25, true, 65, 0, 0},       // take-off roll
    {120, false, 80, 800, 0},   // climb out
    {30, false, 85, 600, -20},  // climbing left turn
    {120, false, 90, 700, 0},   // climb to about 4500 ft
    {60, false, 120, 0, 0},     // level off and speed up
    {40, false, 120, 0, 25},    // right turn
    {90, false, 120, 0, 0},     // level cruise
    {200, false, 110, -600, 0}, // descent
    {30, false, 100, -300, -15},
    {1e18, false, 95, 0, 15},   // circle at pattern height
};
constexpr std::size_t kSegments = sizeof kScript / sizeof kScript[0];

// Moves value towards target by at most rate * dt.
double approach(double value, double target, double rate, double dt)
{
    const double d = target - value;
    const double maxStep = rate * dt;
    return value + std::clamp(d, -maxStep, maxStep);
}

double wrap360(double deg)
{
    const double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// The standard atmosphere's density ratio at a pressure altitude (troposphere).
double densityRatio(double altitudeFt) { return std::pow(1.0 - 6.8755856e-6 * altitudeFt, 4.2558797); }

}  // namespace

double FlightState::magneticHeadingDeg() const { return wrap360(headingDeg + magneticVariationDeg); }

FlightPath::FlightPath() = default;

double FlightPath::scriptSeconds()
{
    double total = 0;
    for (std::size_t i = 0; i + 1 < kSegments; ++i) total += kScript[i].seconds;
    return total;
}

void FlightPath::advanceTo(double seconds)
{
    while (state_.seconds + kStep <= seconds) step(kStep);
}

void FlightPath::step(double dt)
{
    FlightState& s = state_;
    while (segment_ + 1 < kSegments && s.seconds - segmentStart_ >= kScript[segment_].seconds) {
        segmentStart_ += kScript[segment_].seconds;
        ++segment_;
    }
    const Segment& seg = kScript[segment_];
    s.seconds += dt;
    s.onGround = seg.onGround;

    const double previousIas = s.indicatedKt;
    if (seg.onGround) {
        // Taxi and take-off roll: ground speed from the script; airspeed only once rolling fast.
        s.groundSpeedKt = approach(s.groundSpeedKt, seg.indicatedKt, 4.0, dt);
        s.indicatedKt = s.groundSpeedKt > 30 ? s.groundSpeedKt : 0.0;
        s.verticalSpeedFpm = 0.0;
        s.rollDeg = 0.0;
        s.pitchDeg = s.groundSpeedKt > 55 ? approach(s.pitchDeg, 6.0, 3.0, dt) : approach(s.pitchDeg, 0.0, 3.0, dt);
        // Taxi turns gently towards the runway heading (160 degrees, then 340 for take-off).
        const double targetHeading = segment_ < 1 ? 70.0 : 340.0;
        const double d = std::remainder(targetHeading - s.headingDeg, 360.0);
        s.turnRateDps = std::clamp(d, -10.0, 10.0) * (s.groundSpeedKt > 1 ? 1.0 : 0.0) * 0.5;
        s.headingDeg = wrap360(s.headingDeg + s.turnRateDps * dt);
        s.trueAirspeedKt = s.indicatedKt / std::sqrt(densityRatio(s.altitudeFt));
        s.normalG = 1.0;
    } else {
        s.indicatedKt = approach(s.indicatedKt, seg.indicatedKt, 1.5, dt);
        s.verticalSpeedFpm = approach(s.verticalSpeedFpm, seg.verticalFpm, 200.0, dt);
        // Level off near pattern height in the last segment.
        if (segment_ + 1 == kSegments) s.verticalSpeedFpm = approach(s.verticalSpeedFpm, (1500.0 - s.altitudeFt) * 2.0, 200.0, dt);
        s.rollDeg = approach(s.rollDeg, seg.bankDeg, 8.0, dt);
        s.trueAirspeedKt = s.indicatedKt / std::sqrt(densityRatio(s.altitudeFt));
        const double tasFps = std::max(1.0, s.trueAirspeedKt * kKtToFps);
        const double bank = s.rollDeg * kPi / 180.0;
        s.turnRateDps = kG * std::tan(bank) / tasFps * 180.0 / kPi;
        s.headingDeg = wrap360(s.headingDeg + s.turnRateDps * dt);
        const double gamma = std::asin(std::clamp(s.verticalSpeedFpm / 60.0 / tasFps, -1.0, 1.0));
        const double aoa = 2.0 + 60.0 / std::max(60.0, s.indicatedKt);  // degrees, more when slow
        s.pitchDeg = gamma * 180.0 / kPi + aoa;
        s.normalG = 1.0 / std::cos(bank);
        s.groundSpeedKt = s.trueAirspeedKt * std::cos(gamma);
    }
    s.altitudeFt += s.verticalSpeedFpm / 60.0 * dt;
    s.trackDeg = s.headingDeg;
    s.airspeedTrendKtps = (s.indicatedKt - previousIas) / dt;
    // Standard temperature lapse: 59 F at sea level, 3.566 F per 1000 ft.
    s.outsideAirTempF = 59.0 - 3.566 * s.altitudeFt / 1000.0;
    const double distanceNm = s.groundSpeedKt * dt / 3600.0;
    const double trackRad = s.trackDeg * kPi / 180.0;
    s.latitudeDeg += distanceNm * std::cos(trackRad) / 60.0;
    s.longitudeDeg += distanceNm * std::sin(trackRad) / (60.0 * std::cos(s.latitudeDeg * kPi / 180.0));
}

}  // namespace sim
