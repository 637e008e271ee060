// Navigation along the active leg of the internal flight plan: what an external navigator would
// report (distance, bearing, desired track, cross-track, closure), and the leg sequencing.
#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "plan/flight_plan.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_math.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/lateral_steering.h"
#include "sensors/waypoint_hold.h"
#include "settings/general_setup_settings.h"

#include "host/memory_order.h"

#include <cmath>
#include <cstring>
#include <mutex>

// Navigator-style report on the current target, rewritten by navigateActiveLeg while gPlanMutex is
// held; invalidation clears its flags but keeps its last numbers.
GpsWaypoint gPlanDestination;

namespace {

constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRadToDeg = 180.0 / kPi;
// Range in nm below which the target counts as reached; the arrival flag then stays latched for
// that same target.
constexpr float kArrivalNm = 0.25f;

// ((x + 3 pi) mod 2 pi) - pi, in [-pi, pi).
double normalize(double x)
{
    // fmod keeps the sign of its argument, so inputs below -3 pi need the extra turn. Example:
    // -pi/2 gives pi/2 - pi = -pi/2, while +pi comes out as -pi.
    double r = std::fmod(x + 3.0 * kPi, kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return r - kPi;
}

// The compass course (clockwise from true north, radians) of a direction angle of the geodesy.
double compass(double angle)
{
    // The geodesy angle runs counter-clockwise from east: an angle of 0 gives pi/2 (east) and pi/2
    // gives 0 (north).
    double c = std::fmod(2.5 * kPi - angle, kTwoPi);
    if (c < 0.0) c += kTwoPi;
    return c;
}

// Great-circle distance (nm) and compass course from point 1 to point 2.
double courseBetween(float lat1, float lon1, float lat2, float lon2, double* distance)
{
    double angle = 0.0;
    const double d = computeGreatCircle(lat1, lon1, lat2, lon2, &angle);
    if (distance) *distance = d;
    return compass(angle);
}

// The distance (nm) of the aircraft from the great circle through a point on a compass course,
// positive to the right of it.
double crossTrackFrom(float lat, float lon, double course)
{
    double angle = 0.0;
    const double d = computeGreatCircle(lat, lon, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), &angle);
    // Spherical cross-track, asin(sin(d/R) sin(bearing to aircraft - course)) times R: with course
    // 0 and the aircraft 10 nm due east of the point, the sine is 1 and the result is about +10
    // nm.
    return kEarthRadiusNm * std::asin(std::sin(d / kEarthRadiusNm) * std::sin(compass(angle) - course));
}

void setIdent(WaypointIdent& ident, const char* text) { ident.assign(text); }

// Clears every presence flag, the arrival latch and both idents; numeric fields keep their old
// values, and the tick comes from the current GPS navigation snapshot.
void invalidate(GpsWaypoint& w)
{
    w.valid = false;
    w.rangePresent = 0;
    w.bearingPresent = 0;
    w.desiredTrackPresent = 0;
    w.routeDistancePresent = 0;
    w.closingSpeedPresent = 0;
    w.arrival = 0;
    w.destinationLatPresent = w.destinationLonPresent = 0;
    w.originLatPresent = w.originLonPresent = 0;
    setIdent(w.origin, "");
    setIdent(w.destination, "");
    w.tick = copyGpsNav(&gGpsNav).tick;
}

// Sets a missing origin from the present position; true when it was set.
bool fillOrigin(PlanOrigin& origin, bool positionValid)
{
    if (origin.valid || !positionValid) return false;
    origin.valid = 1;
    origin.lat = gOwnLat.load(kRelaxed);
    origin.lon = gOwnLon.load(kRelaxed);
    return true;
}

}  // namespace

// Returns whether gPlanDestination is valid. changed collects origin fills and sequencing, so the
// route is rebuilt while gPlanMutex is held and the save starts only after the lock is released.
bool navigateActiveLeg()
{
    GpsWaypoint& out = gPlanDestination;
    bool changed = false;
    {
        std::lock_guard<host::Mutex> planLock(gPlanMutex);
        const int mode = gPlanMode;
        const bool positionValid = gPositionValid.load(kRelaxed) != 0;

        // 1. Target.
        PlanWaypoint* target = nullptr;
        if (mode == kPlanModePlan) target = gActivePlanWaypoint;
        else if (mode == kPlanModeDirect) target = &gDirectToWaypoint;
        if (target && !target->valid) target = nullptr;

        // 2. Start point.
        if (mode == kPlanModeDirect) changed |= fillOrigin(gDirectToOrigin, positionValid);
        else if (mode == kPlanModePlan) changed |= fillOrigin(gActivePlanOrigin, positionValid);

        if (!positionValid || !target) {
            invalidate(out);
        } else {
            // 3. The target from the present position.
            out.valid = true;
            double bearingAngle = 0.0;
            const double d = computeGreatCircleFromOwnship(target->lat, target->lon, &bearingAngle);
            const double b = compass(bearingAngle);
            out.range = static_cast<float>(d);
            out.rangePresent = 1;
            out.bearing = static_cast<float>(b * kRadToDeg);
            out.bearingPresent = 1;
            // Latch: once arrival was set for this target it stays set; a new target must come
            // within kArrivalNm to set it.
            if ((out.arrival && gArrivalTarget == target) || d < kArrivalNm) {
                out.arrival = 1;
                gArrivalTarget = target;
            } else {
                out.arrival = 0;
            }
            out.destinationLat = target->lat;
            out.destinationLon = target->lon;
            out.destinationLatPresent = out.destinationLonPresent = 1;
            setIdent(out.destination, target->ident);
            const float track = gTrack.load(kRelaxed);
            // Ground speed projected on the line to the target: with the target 60 degrees off the
            // track, closure is half the ground speed; behind the aircraft it is negative.
            out.closingSpeed = static_cast<float>(gGroundSpeed.load(kRelaxed) * std::cos(b - track));
            out.closingSpeedPresent = 1;

            // 4. From-point.
            bool haveFrom = false;
            float fromLat = 0.0f;
            float fromLon = 0.0f;
            const char* fromName = "";
            // The from-point is the preceding waypoint; a target without one uses the plan or
            // direct-to origin, reported under the ident "000".
            if (target->previous) {
                haveFrom = true;
                fromLat = target->previous->lat;
                fromLon = target->previous->lon;
                fromName = target->previous->ident;
            } else {
                const PlanOrigin& origin = mode == kPlanModePlan ? gActivePlanOrigin : gDirectToOrigin;
                if (origin.valid) {
                    haveFrom = true;
                    fromLat = origin.lat;
                    fromLon = origin.lon;
                    fromName = "000";
                }
            }

            bool passed = false;
            double legCourse = 0.0;
            if (!haveFrom) {
                out.desiredTrackPresent = 0;
                out.originLatPresent = out.originLonPresent = 0;
                out.crossTrackError = 0.0f;
                setIdent(out.origin, "");
            } else {
                // 5. The leg from F to T.
                legCourse = courseBetween(fromLat, fromLon, target->lat, target->lon, nullptr);
                out.desiredTrack = static_cast<float>(legCourse * kRadToDeg);
                out.desiredTrackPresent = 1;
                const double back = courseBetween(target->lat, target->lon, fromLat, fromLon, nullptr);
                const PlanWaypoint* next = target->next;
                // h is half the turn at the target measured from the back course, and a is where
                // the aircraft lies seen from the target. For a straight continuation the outbound
                // course is back + pi, normalize gives -pi, h = -pi/2, and the leg is not passed
                // while -pi/2 < a <= pi/2, i.e. until the aircraft crosses the perpendicular
                // through the target; the last waypoint uses h = pi/2, the same perpendicular.
                const double h =
                    next ? normalize(courseBetween(target->lat, target->lon, next->lat, next->lon, nullptr) - back) / 2.0
                         : kPi / 2.0;
                const double a = normalize(
                    courseBetween(target->lat, target->lon, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), nullptr) -
                    back);
                const bool notPassed = h >= 0.0 ? (-kPi / 2.0 <= a && a < h) : (h < a && a <= kPi / 2.0);
                passed = !notPassed;
                // Once passed, cross-track is reported as 0 rather than measured against a leg
                // already left.
                out.crossTrackError = passed ? 0.0f : static_cast<float>(crossTrackFrom(fromLat, fromLon, legCourse));
                out.originLat = fromLat;
                out.originLon = fromLon;
                out.originLatPresent = out.originLonPresent = 1;
                setIdent(out.origin, fromName);
            }

            // 6. Turn test.
            const int hold = gWaypointHoldState.load(kRelaxed);
            const PlanWaypoint* next = target->next;
            bool turnDue = false;
            // Anticipation only for the active plan waypoint with a from-point, no hold, a valid
            // next waypoint and a range within a tenth of the setting: a setting of 25 allows it
            // from 2.5 nm.
            if (haveFrom && mode == kPlanModePlan && target == gActivePlanWaypoint && hold == 0 &&
                d <= gTurnAnticipationRange.load(kRelaxed) * 0.1 && next && next->valid) {
                const double c2 = courseBetween(target->lat, target->lon, next->lat, next->lon, nullptr);
                const double x = crossTrackFrom(target->lat, target->lon, c2);
                // A return of 0 means the turn onto the next leg is due; the inputs are the
                // aircraft's cross-track from the next leg, the next course relative to the track,
                // and the size of the turn.
                turnDue = isTurnAnticipationReached(static_cast<float>(x), static_cast<float>(normalize(c2 - track)),
                                                    static_cast<float>(std::fabs(normalize(c2 - legCourse)))) == 0;
            }

            // 7. Sequencing.
            if (hold != 1 && target == gActivePlanWaypoint && next && next->valid && (turnDue || passed)) {
                gActivePlanWaypoint = target->next;
                applyUserWaypointPosition(gActivePlanWaypoint);
                changed = true;
            }

            // 8. Destination distance.
            gPlanRoute.touch();
            // Straight great-circle distance to the last waypoint or the direct-to target, not the
            // sum of the legs.
            if (mode == kPlanModePlan && gActivePlanTail) {
                out.routeDistance = static_cast<float>(
                    computeGreatCircleFromOwnship(gActivePlanTail->lat, gActivePlanTail->lon, nullptr));
                out.routeDistancePresent = 1;
            } else if (mode == kPlanModeDirect && gDirectToWaypoint.valid) {
                out.routeDistance = static_cast<float>(
                    computeGreatCircleFromOwnship(gDirectToWaypoint.lat, gDirectToWaypoint.lon, nullptr));
                out.routeDistancePresent = 1;
            } else {
                out.routeDistancePresent = 0;
            }
            out.tick = host::tick();
        }
        // 10.
        if (changed) updatePlanRoute();
    }
    if (changed) savePlansInBackground();
    return out.valid;
}
