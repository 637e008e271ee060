#pragma once
// The waypoints the autopilot outputs steer to, shared by the NMEA-0183 sentences and the
// aviation-format block: the GPS destination (normal and hold cases), the heading guidance (the
// advised runway's centreline or the heading to steer), the selected course and a NAV radio's
// course line. Each reads the published values without a lock, except the GPS destination (copied
// under its mutex) and the advised runway geometry (copied whole).
//
// Directions here are compass directions, radians true, clockwise from north, unless named
// otherwise. Every walk that pushes a point outwards stops after one circumference of the sphere
// or at a non-finite range or bearing, keeping the last point.

#include "sensors/gps_receivers.h"

#include <cstddef>

namespace autopilot_guidance {

struct Waypoint {
    char status = 'V';
    float crossTrack = 0.0f;  // nm, positive when the aircraft is right of course
    char origin[32] = {};
    char destination[32] = {};
    float lat = 0.0f;
    float lon = 0.0f;
    float range = 0.0f;       // nm
    float bearingDeg = 0.0f;  // true
    float closingSpeed = 0.0f;
    char arrival = 'V';
    // The invented waypoints' course (radians true); the runway case's final course.
    float courseRad = 0.0f;
    bool runway = false;  // the heading guidance's runway case
};

// The range (nm) and compass bearing (radians) from the present position to a point.
void rangeAndBearing(float lat, float lon, double& range, double& bearing);
// A point distance nm from (lat, lon) along the compass course (radians).
void movePoint(float& lat, float& lon, double distance, double course);
// (course + 2 pi - gMagneticVariation) mod 2 pi.
double magneticToTrue(double course);
// The closing speed of an invented point at that compass bearing: gGroundSpeed x cos(gTrack - b).
float closingSpeed(double bearing);
// a - b wrapped to -pi..pi.
double angleDifference(double a, double b);
// Compass radians to degrees 0..360.
float compassDegrees(double course);

// The GPS destination: normal case, or with hold pushed ahead along gSelectedCourse. hold tells
// which case ran (the hold case needs gWaypointHoldState and the destination position).
Waypoint destination(const GpsWaypoint& record, bool& hold);
// The hold case alone, from a destination position.
Waypoint destinationHold(const GpsWaypoint& record);
// The heading guidance: the runway case with gSapCaptured and a GPS source, else the heading to
// steer.
Waypoint heading();
// The selected course of gNavSource's GPS (GPS2 with source 4, else GPS1).
Waypoint course();
// The course line of gNavSource's NAV radio (NAV2 with source 3, else NAV1).
Waypoint nav();

// gNavSource is GPS1 or GPS2.
bool gpsSource();
// The "GPS Coupler" cross-track replacement when gAutopilotSerialOutput is 1, else crossTrack.
float couplerCrossTrack(float crossTrack, float steering, unsigned tick, unsigned now);

// An identifier as it may stand in an output field: at most `field` characters, without the
// characters that would end or shift a field (",", "*", "$", "!", "\", "^", "~") and without
// control or non-ASCII bytes. out holds field + 1 bytes.
void cleanIdentifier(const char* in, char* out, std::size_t field);

// Steps of the pushed walks: one circumference of the sphere, nm.
inline constexpr double kWalkLimitNm = 2.0 * 3.141592653589793 * 3437.7467707849396;

}  // namespace autopilot_guidance
