#pragma once
// The air-data, wind and track values every part of the system reads: written by the air-data
// computation (AHRS reader thread), the wind estimate (GPS publishing thread) and the per-frame
// wind triangle (UI thread). Plain words without a lock (a reader may see the previous value);
// the trip sums are kept under gTripMutex, the wind ring gives readers whole records.
//
// Units: knots, feet, feet per minute, radians, degrees C; all start at zero.

#include "host/mutex.h"
#include "host/time.h"
#include "sensors/gps_receivers.h"

#include <atomic>
#include <cstdint>

extern std::atomic<float> gRoll;
extern std::atomic<float> gPitch;
extern std::atomic<float> gCosRoll;
extern std::atomic<float> gSinRoll;
// (AHRS heading + 2 pi - gMagneticVariation) mod 2 pi.
extern std::atomic<float> gTrueHeading;
extern std::atomic<float> gVerticalSpeed;       // ft/min
extern std::atomic<float> gIndicatedAirspeed;   // kt
extern std::atomic<float> gCalibratedAirspeed;  // kt, after the airspeed correction table
extern std::atomic<float> gTrueAirspeed;        // kt
extern std::atomic<float> gMachNumber;
extern std::atomic<float> gOutsideAirTemp;      // degrees C, of the last airspeed conversion
extern std::atomic<std::int32_t> gBaroAltitude;            // indicated altitude, ft
extern std::atomic<std::int32_t> gBaroAltitudeUnfiltered;  // ft
extern std::atomic<std::int32_t> gDensityAltitude;         // ft
extern std::atomic<float> gStandardRateBank;    // bank of a 3 degree/s turn at gTrueAirspeed
extern std::atomic<std::int32_t> gVneIas;       // user speed unit; kept while Vne is converted
extern std::atomic<float> gAhrsTurnRate;        // rad/s, smoothed
extern std::atomic<float> gAhrsTurnRateHeading;
extern std::atomic<host::Tick> gAhrsTurnRateTick;

// Trip values, in the user speed unit. The distances (user speed unit x milliseconds, 64-bit: a
// 32-bit sum wraps after about 1,193 units of distance) and the two averages are the saved engine
// statistics (State.dat keys 39, 40, 44, 45): one variable each, named here for the air data.
struct TripSums {
    std::atomic<std::uint64_t>& airDistance;  // gEngineStatistics.airDistance
    host::Tick airDistanceTick = 0;
    float tasSum = 0.0f;
    std::uint32_t tasCount = 0;
    std::atomic<float>& tasAverage;           // gEngineStatistics.averageTrueAirspeed
    std::atomic<std::uint64_t>& groundDistance;  // gEngineStatistics.groundDistance
    host::Tick groundDistanceTick = 0;
    float gsSum = 0.0f;
    std::uint32_t gsCount = 0;
    std::atomic<float>& gsAverage;            // gEngineStatistics.averageGroundSpeed
};
// The air values under gTripMutex (the frame's gFlightSumsMutex); the ground values are the UI
// thread's own.
extern TripSums gTripSums;
// gTripMutex is the start-up's gFlightSumsMutex (one mutex, two names); before the start-up has
// made it, a mutex of the air data's own. Never null.
host::Mutex* tripMutex();

// Wind estimate.
struct WindRecord {
    float olderDirection = 0.0f;
    float olderSpeed = 0.0f;
    host::Tick olderTick = 0;
    float newerDirection = 0.0f;
    float newerSpeed = 0.0f;
    host::Tick newerTick = 0;
};
extern std::atomic<float> gWindX;
extern std::atomic<float> gWindY;
extern std::atomic<float> gWindSpeed;            // kt
extern std::atomic<float> gWindDirection;        // from, true, 0..2 pi
extern std::atomic<float> gWindDirectionDisplay;
// The fix tick of the last estimate: the frame's gWindEstimateTick (one variable, two names).
inline std::atomic<host::Tick>& gWindTick = gWindEstimateTick;
extern std::atomic<float> gGpsTurnRate;          // rad/s, smoothed
extern std::atomic<float> gGpsTurnRateTrack;
extern std::atomic<host::Tick> gGpsTurnRateTick;
// 1 while |gGpsTurnRate| < 0.3 degrees/s; 1 at start.
extern std::atomic<int> gGpsSteadyTrack;
extern std::atomic<float> gGroundSpeed;          // kt
extern std::atomic<float> gDriftAngle;           // track - heading
extern std::atomic<float> gTrack;                // true, 0..2 pi
extern std::atomic<float> gTrackCopy;

// The current record of the three-slot wind ring (a whole copy), and the ring index (0..2).
WindRecord getCurrentWindRecord();
void setWindRecordIndex(int index);
// The next estimate: the new slot holds the current slot's newer half as its older half.
void pushWindRecord(float direction, float speed, host::Tick now);

// Guards the flight distance and average true-airspeed sums (cleared by the frame at takeoff).
extern std::atomic<host::Mutex*> gFlightSumsMutex;
