/*
 * Works out what the aircraft should fly laterally and the roll command that flies it.
 * findLateralTarget tries cases A1 to A8 in order and the first that matches gives the target;
 * computeLateralSteering takes that target and may override it with the servo link's hold modes.
 * It then runs either the heading law or the navigation law (or uses the turn-anticipation roll)
 * and clamps the result to the bank limit. The four integrators in gLateralIntegrators carry over
 * between packets and only grow while integration is allowed; the hold modes also write the held
 * heading, the heading bug and the hold flags.
 */
#include "sensors/lateral_steering.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_profile.h"
#include "sensors/turn_anticipation.h"
#include "sensors/waypoint_hold.h"
#include "sensors/wind_estimate.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_state_values.h"

#include <algorithm>
#include <cmath>

// Kept across calls; the navigation law sets crossTrack to zero whenever its gain ki is zero, and
// the other three are only ever clamped.
LateralSteeringIntegrators gLateralIntegrators;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// This is 10800/pi, so one minute of arc on the sphere is one nautical mile.
constexpr double kRadius = 3437.7467707849396;  // nm
constexpr float kFeetPerNm = 6076.115f;
constexpr float kFiveDegrees = 0.08726646f;

template <class T>
T get(const std::atomic<T>& a) { return a.load(kRelaxed); }

// -pi..pi.
double wrap(double x) { return std::fmod(x + 3.0 * kPi, kTwoPi) - kPi; }
// 0..2 pi.
double normalise(double x) { return std::fmod(x + kTwoPi, kTwoPi); }
// A magnetic course made true.
float trueCourse(float magnetic) { return static_cast<float>(normalise(magnetic - get(gMagneticVariation))); }

bool isGpsSource(int source) { return source == kNavGps1 || source == kNavGps2; }
bool isNavSource(int source) { return source == kNavNav1 || source == kNavNav2; }

const SteeringProfile& profile() { return *gSteeringProfile.load(kRelaxed); }
// The laws scale by speed differently when this pointer identity holds.
bool firstProfile() { return gSteeringProfile.load(kRelaxed) == &kSteeringProfiles[0]; }
// Coefficient n of the active profile; the laws use indices 0 to 10.
float entry(int n) { return static_cast<float>(profile().entries[static_cast<std::size_t>(n)]); }

// The synthetic approach has captured and no radio approach is selected: the navigation law
// with the approach gain, whatever the navigation source.
bool sapCaptured() { return get(gSapCaptured) != 0 && get(gApproachMode) == kApproachOff; }
// The same on a GPS source, where the synthetic approach also gives the target and the intercept
// limit.
bool sapOnGps() { return sapCaptured() && isGpsSource(get(gNavSource)); }

// Case A6: a NAV radio or an approach.
LateralTarget radioNavigation()
{
    const int source = get(gNavSource);
    // A NAV source picks its own course slot, and any other source falls back to NAV1. A GPSV
    // approach replaces this with the GPS slot of the source.
    int slot = source == kNavNav2 ? kCourseSlotNav2 : kCourseSlotNav1;
    if (get(gApproachMode) == kApproachGpsv) slot = source == kNavGps2 ? kCourseSlotGps2 : kCourseSlotGps1;
    LateralTarget t;
    t.exists = true;
    t.radioNavigation = true;
    // A localizer without a valid deviation flies the track of the localizer reference heading
    // with no cross-track.
    if (gCdi.isLocalizer.load(kRelaxed) && !gCdi.lateralValid.load(kRelaxed)) {
        t.desiredCourse = computeTrackForTrueHeading(get(gLocReferenceHeading));
        t.crossTrack = 0.0f;
    } else {
        t.desiredCourse = trueCourse(get(gNavSourceCourses[slot]));
        // Example: a deviation of 607.6 gives -10 x 607.6 / 6076.115, about -1 nm.
        t.crossTrack = -10.0f * static_cast<float>(gCdi.lateralDeviation.load(kRelaxed)) * (1.0f / kFeetPerNm);
    }
    return t;
}

}  // namespace

bool findCourseCrossTrack(float waypointLat, float waypointLon, float desiredCourse, float& crossTrack,
                          float* acceptedDistance)
{
    // Turns a clockwise-from-north course into a counterclockwise-from-east angle: course 0 gives
    // 0.5 pi, and course 0.5 pi (east) gives 0.
    const double a = std::fmod(2.5 * kPi - static_cast<double>(desiredCourse), kTwoPi);
    float lat = waypointLat;
    float lon = waypointLon;
    double step = 0.0;
    // The first test is at the waypoint itself (step 0), and the probe distance grows by 10 nm per
    // pass, for kCourseProbeMaxSteps + 1 tests in all.
    for (int i = 0; i <= kCourseProbeMaxSteps; ++i) {
        double b = 0.0;
        const double d = computeGreatCircleFromOwnship(lat, lon, &b);
        // 0.785 rad is 45 degrees. A probe point within 9 nm, or more than 45 degrees off the
        // course line, is rejected.
        if (d > 9.0 && std::fabs(wrap(b - a)) <= 0.78539818525) {
            // Spherical cross-track; d = 10 nm with b - a = 0.1 rad gives about 0.998 nm.
            crossTrack = static_cast<float>(kRadius * std::asin(std::sin(d / kRadius) * std::sin(b - a)));
            if (acceptedDistance) *acceptedDistance = static_cast<float>(d);
            // crossTrack has already been written even when this returns false.
            return std::isfinite(crossTrack);
        }
        step += 10.0;
        computeDestination(step, a, &lat, &lon);
    }
    return false;
}

LateralTarget findLateralTarget()
{
    LateralTarget t;
    const int source = get(gNavSource);
    const bool gps = isGpsSource(source);
    const int gpsSlot = source == kNavGps2 ? kCourseSlotGps2 : kCourseSlotGps1;

    // The cases are ordered, so an earlier one shadows later ones. For example, a captured
    // approach (A2) wins over heading mode (A3).
    if (sapCaptured() && gps) {  // A1
        const AdvisedRunwayGeometry g = advisedRunwayGeometrySnapshot();
        t.exists = true;
        t.desiredCourse = g.finalCourse * static_cast<float>(kPi / 180.0);
        t.crossTrack = g.crossTrack;
        return t;
    }
    if (get(gApproachCaptured) != 0) return radioNavigation();  // A2
    // Heading mode, or a GPS source with no valid position, steers the heading to steer and leaves
    // crossTrack at 0.
    if (get(gLateralApMode) == 1 || (gps && get(gPositionValid) == 0)) {  // A3
        t.exists = true;
        t.desiredCourse = computeHeadingToSteer();
        return t;
    }
    if (isNavSource(source)) return radioNavigation();  // A4
    // A source that is neither GPS nor NAV gives no target.
    if (!gps) return t;
    if (get(gDestinationValid) == 0) {  // A5
        t.exists = true;
        t.desiredCourse = trueCourse(get(gNavSourceCourses[gpsSlot]));
        return t;
    }
    const GpsWaypoint destination = gpsDestinationSnapshot();
    // Both waypoint coordinates must be present. Here exists is the probe's success, so a failed
    // probe gives no target.
    if (get(gWaypointHoldState) != 0 && destination.destinationLatPresent && destination.destinationLonPresent) {  // A7
        t.desiredCourse = trueCourse(get(gSelectedCourse));
        t.exists = findCourseCrossTrack(destination.destinationLat, destination.destinationLon, t.desiredCourse,
                                        t.crossTrack);
        return t;
    }
    // A8: the receiver's cross-track error with its desired track.
    if (destination.desiredTrackPresent != 0) {
        t.exists = true;
        t.crossTrack = destination.crossTrackError;
        t.desiredCourse = destination.desiredTrack * static_cast<float>(kPi / 180.0);
    }
    return t;
}

int isTurnAnticipationReached(float crossTrack, float trackError, float bankLimit)
{
    // s is speed / 150, so 150 kt gives 1 and 300 kt gives 2.
    const float speed = get(gPositionValid) ? get(gGroundSpeed) : get(gTrueAirspeed);
    const float s = std::max(speed, 1.0f) * 0.0066666668f;
    const float g = static_cast<float>(get(gCrossTrackGainXTGain)) * 0.01f;
    // The navigation law's proportional term without the radio gains, integrators or intercept
    // clamp, compared against the bank limit scaled the same way the law scales its clamp.
    float a = crossTrack * kFeetPerNm * -entry(0) * g * 0.0001f;
    if (firstProfile()) a /= s;
    const float b = static_cast<float>(std::sin(static_cast<double>(trackError))) * speed * entry(2) * 0.0001f * g + a;
    const float limit = firstProfile() ? bankLimit : bankLimit * s;
    return b > limit || b < -limit ? 1 : 0;
}

LateralSteering computeLateralSteering(const AhrsData& ahrs, float steeringKnots, host::Tick now)
{
    LateralSteering out;
    LateralTarget target = findLateralTarget();

    // B. Bank limit, integrator gate and special modes.
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    const bool present = link && link->isPresent();
    // Without a present servo link the limit is a fixed 30 degrees.
    out.bankLimit = present ? static_cast<float>(get(gBankAngleLimit)) * static_cast<float>(kPi / 180.0) : 0.52359879f;
    if (present) {
        int hundred = 100;
        // Raises the heading gain once from 100 to 200; any other value is left alone.
        gHeadingGain.compare_exchange_strong(hundred, 200, kRelaxed);
    }
    const bool rollEngaged =
        link && (link->isEngaged(kServoRoll) || (link->remoteReportFlags(kServoRoll) & 4u) != 0);
    // Integrators only accumulate with no servo link present, or while roll is engaged or remote
    // report bit 4 is set.
    const bool integrate = !present || rollEngaged;
    const bool usableHeading = ahrs.attitudeValid && (ahrs.headingStatus & 3) != 0;
    // Without attitude and heading the result has no target, a roll of 0 and the bank limit
    // already set.
    if (!usableHeading) return out;

    // Hold modes apply only with a present link, so link is non-null in the branches below.
    const int holdMode = present ? get(gHeadingHoldMode) : 0;
    bool headingLaw = false;
    if (holdMode != 0) {
        target.exists = true;
        if (holdMode == 1) {
            // -1 means no heading is held; the present heading is captured only once the roll is
            // within 5 degrees.
            if (link->headingToHold.load(kRelaxed) == -1.0f && std::fabs(ahrs.rollRaw) <= kFiveDegrees)
                link->headingToHold.store(get(gTrueHeading), kRelaxed);
            const float hold = link->headingToHold.load(kRelaxed);
            if (hold != -1.0f) target.desiredCourse = computeTrackForTrueHeading(hold);
            else target.desiredCourse = get(gPositionValid) ? get(gTrack) : get(gTrueHeading);
            headingLaw = true;
        } else if (holdMode == 3) {
            headingLaw = true;
        } else if (holdMode == 2 && (get(gHoldModeFlags) & 1) == 0) {
            // S&L: wings level until the bank is within 5 degrees, then hold the present heading.
            out.target = true;
            if (std::fabs(ahrs.rollRaw) <= kFiveDegrees) {
                gHeadingBug.store(static_cast<float>(normalise(get(gTrueHeading) + get(gMagneticVariation))), kRelaxed);
                gHoldModeFlags.fetch_or(1, kRelaxed);
                if (DULink* du = gDULink.load(std::memory_order_acquire)) du->markDirty(4);
            }
            return out;
        }
    }
    if (!target.exists) return out;
    out.target = true;

    const bool approachLike = get(gApproachCaptured) != 0 || sapCaptured();
    // Lateral mode 1 also uses the heading law, but only when no approach has captured.
    if (!headingLaw) headingLaw = get(gLateralApMode) == 1 && !approachLike;

    const bool positionValid = get(gPositionValid) != 0;
    const float groundSpeed = get(gGroundSpeed);
    // The GPS track is used only with a valid position and more than 5 kt ground speed.
    const float referenceTrack = positionValid && groundSpeed > 5.0f ? get(gTrack) : get(gTrueHeading);
    const float lawSpeed = positionValid ? groundSpeed : get(gTrueAirspeed);
    LateralSteeringIntegrators& in = gLateralIntegrators;
    float roll = 0.0f;

    if (headingLaw) {
        // D. Heading law.
        const float scale = ahrs.airspeedValid ? steeringKnots * 0.00359618594f : 1.0f;
        double e = wrap(static_cast<double>(target.desiredCourse) - referenceTrack);
        // In mode 3 an error beyond 170 degrees is forced to -pi, so a near-reciprocal error
        // always turns the same way.
        if (holdMode == 3 && e > 2.96705985) e = -kPi;
        float term = 0.0f;
        if (present) {
            // Only errors under 12 degrees are integrated.
            if (integrate && std::fabs(e) < 0.209439516) in.heading += static_cast<float>(e);
            // The limit keeps the integral term within 2 degrees after scaling; with scale 1 the
            // limit is 34.9.
            const float limit = 0.0349065848f / (scale * 0.001f);
            in.heading = std::clamp(in.heading, -limit, limit);
            term = in.heading * 0.001f;
        }
        roll = (static_cast<float>(get(gHeadingGain)) * 0.01f * static_cast<float>(e) * 0.7f + term) * scale;
    } else {
        // C. Navigation law.
        TurnAnticipationState& turn = gTurnAnticipation;
        // The turn-anticipation roll is used while anticipation is in use and in state 1, an
        // internal plan is active and the deadline has not passed.
        if (get(turn.inUse) != 0 && get(gInternalPlanActive) != 0 && get(turn.state) == 1 &&
            host::isAhead(now, get(turn.deadline))) {
            double c = 0.0;
            const double d = computeGreatCircle(get(turn.turnPointLat), get(turn.turnPointLon), get(gOwnLat),
                                                get(gOwnLon), &c);
            // Converts the great-circle angle back to the course convention, the inverse of the
            // probe's conversion.
            const double b = std::fmod(2.5 * kPi - c, kTwoPi);
            const float newCourse = get(turn.newCourse);
            const auto xt = static_cast<float>(kRadius * std::asin(std::sin(d / kRadius) * std::sin(newCourse - b)));
            evaluateTurnAnticipation(turn, get(turn.oldCourse), newCourse, xt);
            turn.steeringTime.store(now + 200, kRelaxed);
            roll = get(turn.rollCommand);
        } else {
            const bool first = firstProfile();
            const bool localizer = target.radioNavigation && gCdi.isLocalizer.load(kRelaxed);
            // 1/150 again: 300 kt gives s = 2.
            const float s = std::max(lawSpeed, 1.0f) * 0.0066666668f;
            const float g = static_cast<float>(get(gCrossTrackGainXTGain)) * 0.01f;
            float p = target.crossTrack * kFeetPerNm * -entry(0) * g * 0.0001f;
            if (first) p /= s;
            if (target.radioNavigation) {
                if (!localizer) p *= static_cast<float>(get(gVorGain)) * 0.01f;
                else p *= entry(1) * 0.01f * static_cast<float>(get(gLocalizerGain)) * 0.01f;
            }
            const float e = static_cast<float>(wrap(static_cast<double>(target.desiredCourse) - referenceTrack));
            // With the first profile, a radio target has no track-error term.
            if (!(target.radioNavigation && first))
                p += static_cast<float>(std::sin(static_cast<double>(e))) * lawSpeed * entry(localizer ? 3 : 2) * 0.0001f * g;
            // The intercept limit defaults to 45 degrees. A localizer intercept sets its own
            // angle, and the synthetic approach on GPS is checked last, so it wins.
            float limit = 0.785398185f;
            if (get(gApproachCaptured) != 0 && gLocInterceptActive.load(kRelaxed)) limit = get(gLocInterceptAngle);
            if (sapOnGps()) limit = get(gSapInterceptAngle);
            if (!first) limit *= s;
            p = std::clamp(p, -limit, limit);

            // Only radio targets integrate cross-track; without a position ki is 20.
            const float ki = target.radioNavigation ? (positionValid ? entry(7) : 20.0f) : 0.0f;
            if (ki != 0.0f) {
                if (integrate) in.crossTrack += p;
                // Bounds the integral term so that, with |p|, it stays within 45 degrees. For
                // example, p = 0.3 gives (0.785 - 0.3) / (ki x 0.00001).
                float l = std::fabs((0.785398185f - std::fabs(p)) / (ki * 0.00001f));
                if (first) l /= s;
                in.crossTrack = std::clamp(in.crossTrack, -l, l);
            } else {
                in.crossTrack = 0.0f;
            }
            if (integrate && entry(9) != 0.0f) {
                in.trackError += e;
                // The bound on the track-error integral comes from entry(10), in tenths of a
                // degree.
                const float l = (entry(10) * 0.1f * static_cast<float>(kPi / 180.0)) / (entry(9) * 0.00001f);
                in.trackError = std::clamp(in.trackError, -l, l);
            }
            float c = 0.0f;
            if (first) {
                c = (ki * 0.00001f * in.crossTrack + e + p) * s;
            } else {
                c = entry(9) * 0.00001f * in.trackError - entry(8) * 0.01f * ahrs.yawRate +
                    ki * 0.00001f * in.crossTrack + e * s + p;
            }
            if (integrate) in.command += c;
            if (entry(6) != 0.0f) {
                // Bounds the command integral's contribution to 2.5 degrees.
                const float l = 0.0436332338f / (entry(6) * 0.00001f);
                in.command = std::clamp(in.command, -l, l);
            }
            // entry(5) is used with an approach captured or the synthetic approach captured, and
            // entry(4) otherwise.
            const float gain = approachLike ? entry(5) : entry(4);
            roll = (entry(6) * 0.00001f * in.command + gain * c * 0.1f) * static_cast<float>(get(gRollGain)) * 0.01f;
        }
    }
    // E. Bank limit.
    out.rollCommand = std::clamp(roll, -out.bankLimit, out.bankLimit);
    return out;
}
