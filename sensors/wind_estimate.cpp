// unity: alone (its file-local names clash with its neighbours')
#include "sensors/wind_estimate.h"

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "settings/units.h"

#include <cmath>
#include <mutex>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Copies gGpsNav while holding gGpsNavMutex, so the caller works on one consistent record and not
// on fields that a writer is changing at the same time.
GpsNavRecord navSnapshot()
{
    std::lock_guard lock(gGpsNavMutex);
    return gGpsNav;
}

// std::fmod keeps the sign of its argument, so a negative remainder is shifted up by 2π to bring
// the result into 0..2π. For example, -1 rad becomes 5.283 rad.
float normalise(double radians)
{
    double r = std::fmod(radians, kTwoPi);
    if (r < 0) r += kTwoPi;
    return static_cast<float>(r);
}

}  // namespace

// The law of cosines on the wind and air vectors gives the ground speed. With the wind from
// straight ahead the angle is 0, so tas 100 and wind 20 give 80. A negative square from rounding
// is floored to 0. The same law gives the drift magnitude, with the cosine clamped to -1..1. The
// drift is negated when the wrapped wind-minus-heading angle is not negative. With a zero airspeed
// or ground speed, the drift stays 0 and no division happens.
WindTriangle solveWindTriangle(float heading, float windDirection, float windSpeed, float trueAirspeed)
{
    const double s = windSpeed;
    const double tas = trueAirspeed;
    const double angle = static_cast<double>(windDirection) - heading;
    const double gs2 = s * s + tas * tas - 2.0 * std::cos(angle) * s * tas;
    const double gs = gs2 < 0.0 ? 0.0 : std::sqrt(gs2);
    double drift = 0.0;
    if (tas != 0.0 && gs != 0.0) {
        const double c = (gs * gs + tas * tas - s * s) / (2.0 * tas * gs);
        drift = c < -1.0 ? kPi : c > 1.0 ? 0.0 : std::acos(c);
        if (wrapAngle(angle) >= 0.0) drift = -drift;
    }
    return {static_cast<float>(gs), static_cast<float>(drift)};
}

void updateWindFromGps(const GpsNavRecord* record)
{
    if (record == nullptr) return;
    // The record that feeds the virtual GPS2 stands for the GPS2 record while GPS2 is the source.
    if (gVirtualGps2.load(kRelaxed) != 0 && gNavSource.load(kRelaxed) == kNavGps2 &&
        record == gVirtualGps2Source.load(kRelaxed))
        record = &gGps2Nav;
    // Only the selected GPS record goes on; any other record returns here before any shared value
    // changes.
    if (record != gSelectedGpsRecord.load(kRelaxed)) return;
    const GpsNavRecord nav = navSnapshot();
    // Converts the GPS track from degrees to radians.
    const double tk = static_cast<double>(nav.track * 0.017453292f);
    const host::Tick now = host::tick();
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;

    // A wind estimate needs a valid fix no more than 10000 ticks old, current AHRS data, valid
    // airspeed and a roll under 0.5236 rad (30°).
    if (nav.valid && host::isWithin(now, nav.tick, 10000) && ahrsCurrent) {
        if (ahrs.airspeedValid && std::fabs(ahrs.roll) < 0.5235987901687622f) {
            const double gs = gGpsGroundSpeed.load(kRelaxed);
            const double tas = gTrueAirspeed.load(kRelaxed);
            const double th = gTrueHeading.load(kRelaxed);
            // The wind magnitude is the side between the air vector (tas along the true heading)
            // and the ground vector (gs along the track).
            const double u2 = tas * tas + gs * gs - 2.0 * gs * tas * std::cos(tk - th);
            double u = 0.0;
            double direction = 0.0;
            if (u2 >= 0.0) u = std::sqrt(u2);
            if (u != 0.0 && tas != 0.0) {
                const double c = (u2 + tas * tas - gs * gs) / (2.0 * tas * u);
                // Here a is the wind's angle off the heading, and adding π turns "toward" into
                // "from". Example: tk = th, tas 100, gs 80 gives u = 20 and c = 1, so a = π. The
                // direction is then th + 2π, a headwind from the nose.
                const double a = c < -1.0 ? 0.0 : c > 1.0 ? kPi : kPi - std::acos(c);
                direction = wrapAngle(tk - th) >= 0.0 ? th + a + kPi : th - a + kPi;
            }
            // The wind is smoothed as x/y components so that averaging never has to deal with
            // directions wrapping past 2π.
            const double wx = u * std::cos(direction);
            const double wy = u * std::sin(direction);
            if (std::isfinite(wx) && std::isfinite(wy)) {
                // Each fix moves the stored wind a quarter of the way toward the new estimate. A
                // non-finite estimate is skipped, so NaN never enters the filter.
                gWindX.store(static_cast<float>(0.75 * gWindX.load(kRelaxed) + 0.25 * wx), kRelaxed);
                gWindY.store(static_cast<float>(0.75 * gWindY.load(kRelaxed) + 0.25 * wy), kRelaxed);
            }
            const double x = gWindX.load(kRelaxed);
            const double y = gWindY.load(kRelaxed);
            const float speed = static_cast<float>(std::sqrt(x * x + y * y));
            // std::atan2 returns -π..π; adding 2π before normalising gives 0..2π.
            const float dir = normalise(std::atan2(y, x) + kTwoPi);
            gWindSpeed.store(speed, kRelaxed);
            gWindDirection.store(dir, kRelaxed);
            gWindDirectionDisplay.store(dir, kRelaxed);
            gWindTick.store(nav.tick, kRelaxed);
            pushWindRecord(dir, speed, now);
        }
    }
    // Without airspeed, the drift is the raw GPS track minus the true heading, not wrapped.
    if (ahrsCurrent && !ahrs.airspeedValid)
        gDriftAngle.store(static_cast<float>(tk - gTrueHeading.load(kRelaxed)), kRelaxed);

    // GPS turn rate.
    const host::Tick rateTick = gGpsTurnRateTick.load(kRelaxed);
    // The tick difference is cast to signed, so a rate tick later than the fix gives a negative
    // value and no update.
    const std::int32_t elapsed = static_cast<std::int32_t>(nav.tick - rateTick);
    if (elapsed > 500) {
        // The turn rate is updated at most once per 500 ticks. It is a quarter of the new track
        // change per (elapsed × 0.001) plus three quarters of the old rate. For example, 0.1 rad
        // over 1000 ticks from a rate of 0 gives 0.025.
        const double rate = wrapAngle(tk - gGpsTurnRateTrack.load(kRelaxed)) * 0.25 / (elapsed * 0.001) +
                            0.75 * gGpsTurnRate.load(kRelaxed);
        gGpsTurnRate.store(static_cast<float>(rate), kRelaxed);
        gGpsTurnRateTick.store(nav.tick, kRelaxed);
        gGpsTurnRateTrack.store(static_cast<float>(tk), kRelaxed);
    }
    // The track counts as steady while the smoothed rate magnitude is below 0.005236 (0.3° per
    // second).
    gGpsSteadyTrack.store(std::fabs(gGpsTurnRate.load(kRelaxed)) < 0.005235988f ? 1 : 0, kRelaxed);
}

void updateWindTriangle()
{
    const host::Tick now = host::tick();
    const bool headingValid = gHeadingValid.load(kRelaxed) != 0;
    const bool airspeedValid = gAhrsData.snapshot().airspeedValid;
    const float trueHeading = gTrueHeading.load(kRelaxed);

    // Without heading or airspeed, the ground speed is copied from GPS and the drift is left as it
    // was.
    if (!headingValid || !airspeedValid) {
        gGroundSpeed.store(gGpsGroundSpeed.load(kRelaxed), kRelaxed);
    } else {
        const WindRecord w = getCurrentWindRecord();
        const float tas = gTrueAirspeed.load(kRelaxed);
        const WindTriangle older = solveWindTriangle(trueHeading, w.olderDirection, w.olderSpeed, tas);
        const WindTriangle newer = solveWindTriangle(trueHeading, w.newerDirection, w.newerSpeed, tas);
        gGroundSpeed.store(newer.groundSpeed, kRelaxed);
        // The span between the two wind records is capped at 5000 ticks. It is 1 when the ticks
        // are equal, so the division below never divides by zero.
        const std::uint32_t span = w.newerTick != w.olderTick ? std::min<std::uint32_t>(w.newerTick - w.olderTick, 5000) : 1;
        // The drift glides from the older wind's value to the newer one's. With a span of 4000 and
        // 1000 ticks since the newer record, f is 0.25.
        const float f = std::min(1.0f, static_cast<float>(now - w.newerTick) / static_cast<float>(span));
        gDriftAngle.store(older.drift + (newer.drift - older.drift) * f, kRelaxed);
    }

    if (headingValid) {
        const float track = normalise(static_cast<double>(gDriftAngle.load(kRelaxed)) + trueHeading + kTwoPi);
        gTrack.store(track, kRelaxed);
        gTrackCopy.store(track, kRelaxed);
        if (gPositionValid.load(kRelaxed)) {
            // The dead-reckoning offsets are plain values, updated under gGpsNavMutex.
            std::lock_guard lock(gGpsNavMutex);
            const host::Tick base = gDeadReckoningTick.load(kRelaxed);
            const std::uint32_t elapsed = now - base;
            // Steps shorter than 10 ticks are skipped without moving the base tick, so short
            // intervals accumulate.
            if (elapsed >= 10) {
                // dt is elapsed / 3,600,000.
                const double dt = elapsed * 2.7777777777777776e-7;
                if (gDemoMode.load(kRelaxed)) {
                    gDrOffsetNorth += gDrLatRate.load(kRelaxed) * dt;
                    gDrOffsetEast += gDrLonRate.load(kRelaxed) * dt;
                } else {
                    // The distance flown becomes an arc in radians and then in degrees. The east
                    // offset is divided by the cosine of latitude because a degree of longitude
                    // shrinks with latitude.
                    const double a = gGroundSpeed.load(kRelaxed) * 0.0002908882086657216 * dt;
                    gDrOffsetNorth += a * std::cos(static_cast<double>(track)) * 57.29577951308232;
                    gDrOffsetEast += a * std::sin(static_cast<double>(track)) / gCosOwnLat.load(kRelaxed) * 57.29577951308232;
                }
                // The position is the last fix plus the accumulated offsets.
                setOwnPosition(static_cast<float>(gFixLat.load(kRelaxed) + gDrOffsetNorth),
                               static_cast<float>(gFixLon.load(kRelaxed) + gDrOffsetEast));
                gDeadReckoningTick.store(now, kRelaxed);
            }
        }
    } else {
        gTrack.store(navSnapshot().track * 0.017453292f, kRelaxed);
    }

    // Ground trip values (the UI thread's own).
    TripSums& t = gTripSums;
    const std::uint32_t dt = now - t.groundDistanceTick;
    // A gap of 10000 ticks or more only resets the tick, so the gap adds no distance. A gap under
    // 1000 leaves the tick alone so that the time accumulates.
    if (dt >= 10000) {
        t.groundDistanceTick = now;
    } else if (dt >= 1000) {
        const bool position = gPositionValid.load(kRelaxed) != 0;
        const float gs = gGroundSpeed.load(kRelaxed);
        if (position && gs > 0.0f)
            t.groundDistance += static_cast<std::uint64_t>(static_cast<double>(dt) * convertSpeedToUser(gs));
        t.groundDistanceTick = now;
        if (position) {
            t.gsSum += convertSpeedToUser(gs);
            t.gsCount += 1;
            t.gsAverage = t.gsSum / static_cast<float>(t.gsCount);
        }
    }
}

float computeTrackForTrueHeading(float trueHeading)
{
    // Without heading or airspeed, the heading is returned unchanged as the track.
    if (!gHeadingValid.load(kRelaxed) || !gAhrsData.snapshot().airspeedValid) return trueHeading;
    const WindTriangle w = solveWindTriangle(trueHeading, gWindDirection.load(kRelaxed), gWindSpeed.load(kRelaxed),
                                             gTrueAirspeed.load(kRelaxed));
    // The drift comes from the current smoothed wind, and the sum is not normalised.
    return trueHeading + w.drift;
}

float computeTrackForMagneticHeading(float magneticHeading)
{
    // Magnetic heading becomes true heading by subtracting the variation, normalised to 0..2π.
    return computeTrackForTrueHeading(
        normalise(static_cast<double>(magneticHeading) + kTwoPi - gMagneticVariation.load(kRelaxed)));
}
