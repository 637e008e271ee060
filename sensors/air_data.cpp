/*
 * Turns one attitude packet into the published air-data values. Each call takes a single snapshot
 * of gAhrsData and derives attitude, true heading, airspeeds, altitudes, turn rate and steady
 * flight from it, storing each into its atomic. The order matters: later steps read values stored
 * by earlier ones, and the airspeed conversions store the outside air temperature that density
 * altitude then uses. The trip distance and average true airspeed are updated under the trip
 * mutex, and the recorder's automatic start and stop counters are fed once per packet.
 */
#include "sensors/air_data.h"

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/air_data_values.h"
#include "sensors/airspeed_conversions.h"
#include "sensors/flight_data.h"
#include "sensors/wind_estimate.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <cmath>
#include <mutex>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kFeetPerSecondToKnots = 3600.0f * 0.00016457884f;

// The air trip values under gTripMutex.
void addAirTrip(const AhrsData& ahrs, float trueAirspeed)
{
    std::lock_guard lock(*tripMutex());
    TripSums& t = gTripSums;
    const bool inFlight = gInFlight.load(kRelaxed) != 0;
    // dt runs from the tick of the last distance step. A gap of 2000 or more restarts from this
    // packet without adding distance; 1000 to 1999 adds dt times true airspeed in the user unit,
    // e.g. 1200 x 100 = 120000, and restarts; below 1000 it waits for a later packet.
    const std::uint32_t dt = ahrs.packetTick - t.airDistanceTick;
    if (dt >= 2000) {
        t.airDistanceTick = ahrs.packetTick;
    } else if (dt >= 1000) {
        if (inFlight && trueAirspeed > 0.0f)
            t.airDistance += static_cast<std::uint64_t>(static_cast<double>(dt) * convertSpeedToUser(trueAirspeed));
        t.airDistanceTick = ahrs.packetTick;
    }
    if (ahrs.airspeedValid && inFlight && trueAirspeed >= 0.0f) {
        t.tasSum += convertSpeedToUser(trueAirspeed);
        t.tasCount += 1;
        // The average is recomputed from the running sum and count of the in-flight valid samples.
        t.tasAverage = t.tasSum / static_cast<float>(t.tasCount);
    }
}

void countAutomaticRecording(const AhrsData& ahrs, float indicatedKnots)
{
    DemoRecorder* recorder = gDemoRecorder;
    // Nothing is counted without a recorder, with automatic start and stop off, or in demo mode.
    if (!recorder || gAutomaticStartStop.load(kRelaxed) == 0 || gDemoMode.load(kRelaxed)) return;
    const float s = convertSpeedToUser(indicatedKnots);
    const int start = gAutoStartAirspeed.load(kRelaxed);
    bool startHolds = false;
    // A setting of 1 compares the raw AHRS airspeed with 50; any other nonzero setting compares
    // the indicated airspeed in the user unit with the setting; 0 passes false.
    if (start == 1)
        startHolds = ahrs.airspeedValid && ahrs.airspeed > 50.0f;
    else if (start != 0)
        startHolds = ahrs.airspeedValid && s > static_cast<float>(start);
    // The counters are fed on every packet, with false whenever the condition fails.
    recorder->countAirspeedStart(startHolds);
    const int stop = gAutoStopAirspeed.load(kRelaxed);
    bool stopHolds = false;
    if (stop == 1)
        stopHolds = !ahrs.airspeedValid || ahrs.airspeed <= 50.0f;
    else if (stop != 0)
        stopHolds = s < static_cast<float>(stop);
    recorder->countAirspeedStop(stopHolds);
}

}  // namespace

void computeAirData()
{
    // One copy, so every step below works on the same packet.
    const AhrsData ahrs = gAhrsData.snapshot();

    // 1-2. Attitude, true heading, vertical speed.
    gPitch.store(ahrs.pitch, kRelaxed);
    gRoll.store(ahrs.roll, kRelaxed);
    gCosRoll.store(std::cos(ahrs.roll), kRelaxed);
    gSinRoll.store(std::sin(ahrs.roll), kRelaxed);
    const double trueHeading =
        std::fmod(static_cast<double>(ahrs.heading) + kTwoPi - gMagneticVariation.load(kRelaxed), kTwoPi);
    gTrueHeading.store(static_cast<float>(trueHeading < 0 ? trueHeading + kTwoPi : trueHeading), kRelaxed);
    gVerticalSpeed.store(static_cast<float>(ahrs.verticalSpeed), kRelaxed);

    // 3. Indicated and calibrated airspeed.
    const float indicated = ahrs.airspeed * kFeetPerSecondToKnots;
    gIndicatedAirspeed.store(indicated, kRelaxed);
    // Calibrated airspeed is stored before computeTrueAirspeed, which reads gCalibratedAirspeed.
    gCalibratedAirspeed.store(applyAirspeedCorrection(ahrs.airspeed) * kFeetPerSecondToKnots, kRelaxed);

    // 4. Barometric altitude.
    const std::int32_t k = altimeterCorrectionFeet(gAltimeterSetting.load(kRelaxed));
    // Example: a setting of 30.12 adds 0.2 x 910 = 182 ft to both altitudes; gBaroAltitude is set
    // before computeTrueAirspeed uses it for the temperature fallback.
    gBaroAltitude.store(ahrs.pressureAltitude + k, kRelaxed);
    gBaroAltitudeUnfiltered.store(ahrs.pressureAltitudeRaw + k, kRelaxed);

    // 5-6. True airspeed, Vne as indicated airspeed.
    const float trueAirspeed = computeTrueAirspeed();
    gTrueAirspeed.store(trueAirspeed, kRelaxed);
    // Without the conversion gVneIas keeps its last value; with it, Vne goes from the user unit to
    // knots, is taken as true airspeed at the pressure altitude, and comes back as indicated speed
    // in the user unit, truncated.
    if (gConvertVneTasIas.load(kRelaxed)) {
        const float vneKnots = convertSpeedFromUser(static_cast<float>(gNeverExceedSpeedVne.load(kRelaxed)));
        gVneIas.store(static_cast<std::int32_t>(convertSpeedToUser(convertTasToIas(vneKnots, ahrs.pressureAltitude))),
                      kRelaxed);
    }

    // 7-8. Density altitude, standard-rate bank.
    gDensityAltitude.store(computeDensityAltitude(ahrs.pressureAltitude, gOutsideAirTemp.load(kRelaxed)), kRelaxed);
    gStandardRateBank.store(std::atan(trueAirspeed * 0.002746732f), kRelaxed);

    // 9. AHRS turn rate.
    const std::int32_t elapsed = static_cast<std::int32_t>(ahrs.packetTick - gAhrsTurnRateTick.load(kRelaxed));
    // The rate is resampled only after more than 500 ticks, scaled by 0.001 to seconds and
    // smoothed one quarter new to three quarters old: a heading change of 0.1 rad over 1000 ticks
    // from a rate of 0 gives 0.025 rad/s.
    if (elapsed > 500) {
        const double rate = wrapAngle(static_cast<double>(ahrs.heading) - gAhrsTurnRateHeading.load(kRelaxed)) * 0.25 /
                                (elapsed * 0.001) +
                            0.75 * gAhrsTurnRate.load(kRelaxed);
        gAhrsTurnRate.store(static_cast<float>(rate), kRelaxed);
        gAhrsTurnRateHeading.store(ahrs.heading, kRelaxed);
        gAhrsTurnRateTick.store(ahrs.packetTick, kRelaxed);
    }

    // 10. Steady flight.
    const bool steady = ahrs.airspeedTrend < 1.0f && ahrs.verticalSpeed < 100 &&
                        std::fabs(gAhrsTurnRate.load(kRelaxed)) <= 0.005235988f;
    gSteadyFlight.store(steady ? 1 : 0, kRelaxed);

    // 11-12. Trip values, automatic recording.
    addAirTrip(ahrs, trueAirspeed);
    countAutomaticRecording(ahrs, indicated);
}

bool getBaroAltitude(int& altitudeFeet)
{
    if (!gAhrsCurrent.load(std::memory_order_relaxed)) return false;
    if (!gAhrsData.snapshot().altitudeValid) return false;
    altitudeFeet = gBaroAltitude.load(std::memory_order_relaxed);
    return true;
}
