/*
 * Works out where each scripted target is at a given moment. The constructor lays out the fixed
 * set of targets as start offsets and motions. On its first call, at() anchors the scene to the
 * own aircraft, then turns each target's offset, straight or circular path and vertical speed into
 * latitude, longitude and altitude on a flat local grid. The two free functions give great-circle
 * distance and bearing on a sphere of kEarthNm radius, independent of the scene.
 */
#include "sim/traffic_scene.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.141592653589793;
// Earth radius in nautical miles, so a central angle in radians times this value is a distance in
// nm.
constexpr double kEarthNm = 3440.065;
double radians(double d) { return d * kPi / 180.0; }

SceneTarget make(std::uint32_t address, TrafficRoute route, const char* callsign, double north, double east, double altitude,
                 double track, double speed)
{
    SceneTarget t;
    t.address = address;
    t.route = route;
    t.callsign = callsign;
    t.northNm = north;
    t.eastNm = east;
    t.altitudeOffsetFt = altitude;
    t.trackDeg = track;
    t.speedKt = speed;
    return t;
}

}  // namespace

// Spherical law of cosines: the cosine of the central angle comes from both latitudes and the
// longitude gap, then acos times the radius gives nm.
double sceneDistanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    // Rounding can push c slightly past ±1 for identical or antipodal points, which would make
    // acos return NaN; the clamp keeps it in range.
    return std::acos(std::clamp(c, -1.0, 1.0)) * kEarthNm;
}

// Initial great-circle bearing from point 1. atan2 returns (-180, 180], so negatives are shifted
// into [0, 360): for example -90 becomes 270.
double sceneBearingDeg(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = radians(lat1), p2 = radians(lat2), dl = radians(lon2 - lon1);
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double b = std::atan2(y, x) * 180.0 / kPi;
    return b < 0 ? b + 360.0 : b;
}

// Builds the fixed list of targets once. Fields not set through make() keep their SceneTarget
// defaults: no turn, no climb, heard from 0 s onward.
TrafficScene::TrafficScene(std::uint32_t ownModeS)
{
    using R = TrafficRoute;
    targets_.push_back(make(0xA00001, R::TrafficReport, "STRAIT1", 3.0, 2.0, 1000, 270, 120));
    SceneTarget turning = make(0xA00002, R::UatLong, "TURN2", -4.0, 3.0, -500, 0, 100);
    turning.turnRateDps = 3.0;
    targets_.push_back(turning);
    SceneTarget climbing = make(0xA00003, R::Es1090, "CLIMB3", 5.0, -5.0, -1500, 90, 140);
    climbing.verticalSpeedFpm = 800;
    targets_.push_back(climbing);
    SceneTarget descending = make(0xA00004, R::UatBasic, "", -2.0, -6.0, 2000, 45, 110);
    descending.verticalSpeedFpm = -700;
    targets_.push_back(descending);
    targets_.push_back(make(0xA00005, R::VendorTraffic, "CROSS5", 0.5, 4.0, 0, 270, 160));
    targets_.push_back(make(0xA00006, R::Es1090, "CLOSE6", 0.4, 0.3, 300, 160, 100));
    SceneTarget taxi = make(0xA00007, R::Es1090, "TAXI7", 1.5, -1.0, 0, 200, 15);
    taxi.onGround = true;
    targets_.push_back(taxi);
    // The ghost's offsets are all zero because at() ignores them and copies the own aircraft's
    // state each call.
    SceneTarget ghost = make(0xB00008, R::TrafficReport, "", 0, 0, 0, 0, 0);
    ghost.addressType = 3;
    ghost.ghost = true;
    targets_.push_back(ghost);
    // Only the low 24 bits of the given address are used, matching a 24-bit address field:
    // 0x1ACE123 becomes 0xACE123.
    targets_.push_back(make(ownModeS & 0xFFFFFF, R::TrafficReport, "OWNSELF", 1.0, 1.0, 0, 0, 0));
    SceneTarget late = make(0xA0000A, R::TrafficReport, "LATE10", -3.0, -1.0, 700, 180, 90);
    late.appearSeconds = 4.0;
    targets_.push_back(late);
    SceneTarget quiet = make(0xA0000B, R::TrafficReport, "QUIET11", 2.0, -3.0, -800, 90, 90);
    quiet.silentSeconds = 4.0;
    targets_.push_back(quiet);
}

std::vector<SceneTargetState> TrafficScene::at(double seconds, const FlightState& own)
{
    // Only the first call records the anchor. Later own positions do not move the targets, so they
    // fly on independently of the own aircraft, except for the ghost.
    if (!anchored_) {
        anchored_ = true;
        anchorLat_ = own.latitudeDeg;
        anchorLon_ = own.longitudeDeg;
        anchorAltitude_ = own.altitudeFt;
    }
    std::vector<SceneTargetState> out;
    for (const SceneTarget& t : targets_) {
        // A target is heard only for appearSeconds <= seconds < silentSeconds. LATE10 is absent
        // before 4 s, and QUIET11 is heard only before 4 s.
        if (seconds < t.appearSeconds || seconds >= t.silentSeconds) continue;
        SceneTargetState s;
        // Points into targets_, which is filled only in the constructor, so the pointer stays
        // valid while this scene lives.
        s.target = &t;
        if (t.ghost) {
            s.latitudeDeg = own.latitudeDeg;
            s.longitudeDeg = own.longitudeDeg;
            s.altitudeFt = own.altitudeFt;
            s.trackDeg = own.trackDeg;
            s.speedKt = own.groundSpeedKt;
            s.verticalSpeedFpm = own.verticalSpeedFpm;
            out.push_back(s);
            continue;
        }
        double north = t.northNm;
        double east = t.eastNm;
        double track = t.trackDeg;
        const double dist = t.speedKt * seconds / 3600.0;
        if (t.turnRateDps != 0.0) {
            // Turn radius in nm is speed in nm per second over turn rate in radians per second.
            // For TURN2 (100 kt, 3 °/s): 0.02778 / 0.05236 gives about 0.53 nm.
            const double radius = t.speedKt / 3600.0 / radians(std::fabs(t.turnRateDps));
            const double turned = t.turnRateDps * seconds;
            const double sign = t.turnRateDps > 0 ? 1.0 : -1.0;
            const double a0 = radians(t.trackDeg), a1 = radians(t.trackDeg + turned);
            // Centre to the right (or left) of the start track.
            north += sign * radius * (std::sin(a1) - std::sin(a0));
            east -= sign * radius * (std::cos(a1) - std::cos(a0));
            // Adding 3600 keeps the fmod argument positive for left turns of up to ten full
            // circles, so the track stays in [0, 360).
            track = std::fmod(t.trackDeg + turned + 3600.0, 360.0);
        } else {
            north += dist * std::cos(radians(track));
            east += dist * std::sin(radians(track));
        }
        // Flat-earth step from the anchor: one degree of latitude is 60 nm. A degree of longitude
        // shrinks by cos(latitude), so at 60° latitude 1 nm east is 1/30 of a degree.
        s.latitudeDeg = anchorLat_ + north / 60.0;
        s.longitudeDeg = anchorLon_ + east / (60.0 * std::cos(radians(anchorLat_)));
        s.trackDeg = track;
        s.speedKt = t.speedKt;
        s.onGround = t.onGround;
        s.verticalSpeedFpm = t.onGround ? 0.0 : t.verticalSpeedFpm;
        // Ground targets sit at the fixed groundAltitude_ (430 ft), not relative to the anchor.
        // Airborne ones climb linearly: CLIMB3 starts 1500 ft below and after 60 s at 800 fpm is
        // 700 ft below.
        s.altitudeFt = t.onGround ? groundAltitude_ : anchorAltitude_ + t.altitudeOffsetFt + t.verticalSpeedFpm * seconds / 60.0;
        out.push_back(s);
    }
    return out;
}

}  // namespace sim
