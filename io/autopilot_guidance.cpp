/*
 * Builds the waypoints that the autopilot sentences and blocks point at. The invented waypoints
 * (ten miles along a course, the NAV course line, the runway walk) start from the invented
 * defaults and are then measured from the present position. The GPS destination instead copies the
 * record's fields. Compass directions cross into the geodesy routines through flipDirection,
 * because those routines take angles counter-clockwise from east. The point-pushing walks accept
 * the first point that lies more than 9 nm ahead and within 45 degrees of their reference course.
 */
#include "io/autopilot_guidance.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_output_settings.h"
#include "settings/autopilot_state.h"

#include <cmath>
#include <cstring>

namespace autopilot_guidance {
namespace {

// All angles here are radians. kFiveHalfPi serves flipDirection, and kQuarterPi is the 45-degree
// cone that the walks accept.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kFiveHalfPi = 2.5 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kQuarterPi = kPi / 4.0;

// A compass course and a geodesy direction angle (counter-clockwise from east) turn into each
// other by the same rule.
double flipDirection(double a)
{
    // Example: compass north (0) gives 2.5π mod 2π = π/2, and compass east (π/2) gives 0. fmod
    // keeps the dividend's sign, so an angle above 2.5π leaves a negative remainder, which the
    // next line lifts into 0..2π.
    double r = std::fmod(kFiveHalfPi - a, kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return r;
}

void setText(char (&to)[32], const char* text)
{
    // Copies at most 31 bytes and terminates the copy every time, so a longer source is cut off
    // and never overruns the 32-byte field.
    const std::size_t n = strnlen(text, sizeof to - 1);
    std::memcpy(to, text, n);
    to[n] = '\0';
}

void invented(Waypoint& w)
{
    // These are the defaults for waypoints that no GPS record describes: active only while the
    // position is valid, placeholder identifiers, and never arrived.
    w.status = gPositionValid.load(kRelaxed) ? 'A' : 'V';
    setText(w.origin, "000");
    setText(w.destination, "001");
    w.arrival = 'V';
}

// The range, bearing and closing speed of the point the waypoint holds.
void measure(Waypoint& w)
{
    double range = 0.0, bearing = 0.0;
    rangeAndBearing(w.lat, w.lon, range, bearing);
    w.range = static_cast<float>(range);
    w.bearingDeg = compassDegrees(bearing);
    w.closingSpeed = closingSpeed(bearing);
}

// A point ten miles ahead of the present position along the course.
Waypoint tenMilesAlong(double course)
{
    Waypoint w;
    invented(w);
    // The geodesy call takes its angle counter-clockwise from east, hence the flip. The distance
    // is in nm, like the measured range.
    computeDestinationFromOwnship(10.0, flipDirection(course), &w.lat, &w.lon);
    measure(w);
    w.courseRad = static_cast<float>(course);
    return w;
}

}  // namespace

void rangeAndBearing(float lat, float lon, double& range, double& bearing)
{
    double angle = 0.0;
    // The great-circle routine reports the direction as a geodesy angle through its out parameter;
    // flipping that angle gives the compass bearing.
    range = computeGreatCircleFromOwnship(lat, lon, &angle);
    bearing = flipDirection(angle);
}

void movePoint(float& lat, float& lon, double distance, double course)
{
    computeDestination(distance, flipDirection(course), &lat, &lon);
}

double magneticToTrue(double course)
{
    // Adding 2π before fmod keeps the dividend positive for ordinary variations. Example: 0.1 rad
    // with a variation of 0.2 gives 6.383 − 0.2 ≈ 6.183.
    double r = std::fmod(course + kTwoPi - static_cast<double>(gMagneticVariation.load(kRelaxed)), kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return r;
}

float closingSpeed(double bearing)
{
    // A track equal to the bearing gives the full ground speed, 90 degrees off gives 0, and flying
    // away gives a negative value.
    return static_cast<float>(gGroundSpeed.load(kRelaxed) *
                              std::cos(static_cast<double>(gTrack.load(kRelaxed)) - bearing));
}

double angleDifference(double a, double b)
{
    // Example: a = 0.1 and b = 6.2 give −6.1, which wraps to about 0.183, the short way round.
    double d = std::fmod(a - b, kTwoPi);
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

float compassDegrees(double course)
{
    // Example: −π/2 becomes 3π/2, which is returned as 270.
    double r = std::fmod(course, kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return static_cast<float>(r / kDegToRad);
}

bool gpsSource()
{
    const int source = gNavSource.load(kRelaxed);
    return source == kNavGps1 || source == kNavGps2;
}

float couplerCrossTrack(float crossTrack, float steering, unsigned tick, unsigned now)
{
    // Only the coupler setting replaces the cross-track; under any other setting it passes through
    // unchanged.
    if (gAutopilotSerialOutput.load(kRelaxed) != 1) return crossTrack;
    // A roll command with tick 0 (invalid), or one at least 1000 ms old, gives 0, so a stale
    // command cannot keep turning the autopilot.
    if (tick == 0 || host::ageMs(now, tick) >= 1000) return 0.0f;
    // Example: gain 100 and steering 0.1 rad give 1 × 0.1 × −45.4545 ≈ −4.55.
    return static_cast<float>(gGpsCouplerGain.load(kRelaxed)) * 0.01f * steering * -45.4545f;
}

void cleanIdentifier(const char* in, char* out, std::size_t field)
{
    constexpr std::size_t kLongestInput = 32;  // the records' identifier fields
    std::size_t n = 0;
    // Reads at most 32 input bytes and stops at the terminator or once `field` characters are
    // kept. A null input gives an empty string.
    for (std::size_t i = 0; in && i < kLongestInput && in[i] != '\0' && n < field; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x20 || c >= 0x7F || std::strchr(",*$!\\^~", c)) continue;
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
}

Waypoint destination(const GpsWaypoint& record, bool& hold)
{
    // The hold case needs both destination coordinates. Without either one, the normal case runs
    // even while hold is set.
    hold = gWaypointHoldState.load(kRelaxed) != 0 && record.destinationLatPresent && record.destinationLonPresent;
    if (hold) return destinationHold(record);
    Waypoint w;
    w.status = record.valid ? 'A' : 'V';
    setText(w.origin, record.origin.text);
    setText(w.destination, record.destination.text);
    w.crossTrack = record.crossTrackError;
    w.range = record.range;
    w.bearingDeg = record.bearing;
    w.closingSpeed = record.closingSpeed;
    w.arrival = record.arrival ? 'A' : 'V';
    // Without a destination position, the point is rebuilt from the present position along the
    // record's range and bearing. The bearing is in degrees and is converted here.
    if (record.destinationLatPresent && record.destinationLonPresent) {
        w.lat = record.destinationLat;
        w.lon = record.destinationLon;
    } else {
        w.lat = gOwnLat.load(kRelaxed);
        w.lon = gOwnLon.load(kRelaxed);
        movePoint(w.lat, w.lon, record.range, record.bearing * kDegToRad);
    }
    return w;
}

Waypoint destinationHold(const GpsWaypoint& record)
{
    Waypoint w;
    w.status = record.valid ? 'A' : 'V';
    setText(w.origin, record.origin.text);
    setText(w.destination, record.destination.text);
    // The selected course is magnetic, while the walk and the cross-track formula work in true.
    const double course = magneticToTrue(gSelectedCourse.load(kRelaxed));
    w.lat = record.destinationLat;
    w.lon = record.destinationLon;
    // The point moves 0, 10, 30, 60, ... nm beyond the waypoint until it lies more than 9 nm ahead
    // within 45 degrees of the course.
    double range = 0.0, bearing = 0.0, step = 0.0, moved = 0.0;
    for (;;) {
        if (step > 0.0) {
            movePoint(w.lat, w.lon, step, course);
            moved += step;
        }
        rangeAndBearing(w.lat, w.lon, range, bearing);
        step += 10.0;
        // A non-finite measurement ends the walk at the last point; no comparison with NaN would
        // ever satisfy the next test.
        if (!std::isfinite(range) || !std::isfinite(bearing)) break;
        if (range > 9.0 && std::fabs(angleDifference(bearing, course)) <= kQuarterPi) break;
        // Bounds the walk when no point ever qualifies.
        if (moved >= kWalkLimitNm) break;
    }
    // This is the spherical cross-track from the line through the pushed point along the course. A
    // point bearing left of the course (course − bearing > 0) gives a positive value, meaning the
    // aircraft is right of course. A 10 nm range with the bearing equal to the course gives 0.
    w.crossTrack = static_cast<float>(kEarthRadiusNm *
                                      std::asin(std::sin(range / kEarthRadiusNm) * std::sin(course - bearing)));
    w.range = static_cast<float>(range);
    w.bearingDeg = compassDegrees(bearing);
    w.closingSpeed = closingSpeed(bearing);
    w.arrival = 'V';
    w.courseRad = static_cast<float>(course);
    return w;
}

Waypoint heading()
{
    // Without SAP capture on a GPS source, the waypoint lies ten miles along the heading to steer,
    // with no cross-track.
    if (!(gSapCaptured.load(kRelaxed) && gpsSource())) {
        Waypoint w = tenMilesAlong(computeHeadingToSteer());
        w.crossTrack = 0.0f;
        return w;
    }
    // On the advised runway's extended centreline: the first point 10, 20, 30, ... nm out from the
    // runway end that lies more than 9 nm ahead within 45 degrees of the final approach course.
    const AdvisedRunwayGeometry runway = advisedRunwayGeometrySnapshot();
    const double finalCourse = runway.finalCourse * kDegToRad;
    // Points go out from the runway end, opposite the final course. A final course of 90° puts
    // them at compass 270, west of the runway end.
    const double outbound = finalCourse + kPi;
    Waypoint w;
    invented(w);
    double range = 0.0, bearing = 0.0;
    for (double d = 10.0;; d += 10.0) {
        // Each distance restarts from the runway end, so d is the whole offset. In the hold walk,
        // by contrast, the steps add up.
        w.lat = runway.runwayEndLat;
        w.lon = runway.runwayEndLon;
        movePoint(w.lat, w.lon, d, outbound);
        rangeAndBearing(w.lat, w.lon, range, bearing);
        if (!std::isfinite(range) || !std::isfinite(bearing)) break;
        if (range > 9.0 && std::fabs(angleDifference(bearing, finalCourse)) <= kQuarterPi) break;
        if (d >= kWalkLimitNm) break;
    }
    // The cross-track comes from the runway geometry, not from the walked point.
    w.crossTrack = runway.crossTrack;
    w.range = static_cast<float>(range);
    w.bearingDeg = compassDegrees(bearing);
    w.closingSpeed = closingSpeed(bearing);
    w.courseRad = static_cast<float>(finalCourse);
    w.runway = true;
    return w;
}

Waypoint course()
{
    // Any source other than GPS2 reads the GPS1 slot.
    const int slot = gNavSource.load(kRelaxed) == kNavGps2 ? kCourseSlotGps2 : kCourseSlotGps1;
    Waypoint w = tenMilesAlong(magneticToTrue(gNavSourceCourses[slot].load(kRelaxed)));
    w.crossTrack = 0.0f;
    return w;
}

Waypoint nav()
{
    const int slot = gNavSource.load(kRelaxed) == kNavNav2 ? kCourseSlotNav2 : kCourseSlotNav1;
    const double course = magneticToTrue(gNavSourceCourses[slot].load(kRelaxed));
    const float offset = static_cast<float>(gCdi.lateralDeviation.load(kRelaxed)) * -10.0f * (1.0f / 6076.115f);
    // The point lies 10 nm down the course line, offset across it. atan2 gives the angle to that
    // point, and 10 / cos(angle) is its distance. Example: an offset of 1 nm gives an angle of
    // about 0.0997 rad and a distance of about 10.05 nm.
    const double angle = std::atan2(static_cast<double>(offset), 10.0);
    const double bearing = course - angle;
    Waypoint w;
    invented(w);
    computeDestinationFromOwnship(10.0 / std::cos(angle), flipDirection(bearing), &w.lat, &w.lon);
    double range = 0.0, measured = 0.0;
    rangeAndBearing(w.lat, w.lon, range, measured);
    w.range = static_cast<float>(range);
    // The reported bearing is the aimed bearing, while the range is measured to the computed
    // point.
    w.bearingDeg = compassDegrees(bearing);
    w.closingSpeed = closingSpeed(bearing);
    w.crossTrack = offset;
    w.courseRad = static_cast<float>(course);
    return w;
}

}  // namespace autopilot_guidance
