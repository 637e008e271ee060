/*
 * Defines the shared air-data, wind and track values with their start values, the trip sums bound
 * to the engine statistics, and the three-slot wind ring. The trip mutex falls back to a local
 * mutex until start-up publishes gFlightSumsMutex. The wind ring's index and slots change only
 * under gWindRingMutex, so a reader's copy is never part old and part new.
 */
#include "sensors/air_data_values.h"

#include "settings/engine_statistics.h"

#include <mutex>

std::atomic<host::Mutex*> gFlightSumsMutex{nullptr};
std::atomic<float> gRoll{0.0f};
std::atomic<float> gPitch{0.0f};
std::atomic<float> gCosRoll{0.0f};
std::atomic<float> gSinRoll{0.0f};
std::atomic<float> gTrueHeading{0.0f};
std::atomic<float> gVerticalSpeed{0.0f};
std::atomic<float> gIndicatedAirspeed{0.0f};
std::atomic<float> gCalibratedAirspeed{0.0f};
std::atomic<float> gTrueAirspeed{0.0f};
std::atomic<float> gMachNumber{0.0f};
std::atomic<float> gOutsideAirTemp{0.0f};
std::atomic<std::int32_t> gBaroAltitude{0};
std::atomic<std::int32_t> gBaroAltitudeUnfiltered{0};
std::atomic<std::int32_t> gDensityAltitude{0};
std::atomic<float> gStandardRateBank{0.0f};
std::atomic<std::int32_t> gVneIas{0};
std::atomic<float> gAhrsTurnRate{0.0f};
std::atomic<float> gAhrsTurnRateHeading{0.0f};
std::atomic<host::Tick> gAhrsTurnRateTick{0};

// The initializers follow the field order: each reference binds to the engine-statistics variable
// it shares, and the other fields start at zero.
TripSums gTripSums{gEngineStatistics.airDistance,       0, 0.0f, 0, gEngineStatistics.averageTrueAirspeed,
                   gEngineStatistics.groundDistance, 0, 0.0f, 0, gEngineStatistics.averageGroundSpeed};

host::Mutex* tripMutex()
{
    // Before the start-up has made the frame's mutex (tests, tools), one of our own.
    static host::Mutex fallback;
    // Acquire load, so a mutex published by start-up is seen fully made; until then every caller
    // shares the one fallback.
    host::Mutex* mutex = gFlightSumsMutex.load(std::memory_order_acquire);
    return mutex ? mutex : &fallback;
}

std::atomic<float> gWindX{0.0f};
std::atomic<float> gWindY{0.0f};
std::atomic<float> gWindSpeed{0.0f};
std::atomic<float> gWindDirection{0.0f};
std::atomic<float> gWindDirectionDisplay{0.0f};
std::atomic<float> gGpsTurnRate{0.0f};
std::atomic<float> gGpsTurnRateTrack{0.0f};
std::atomic<host::Tick> gGpsTurnRateTick{0};
std::atomic<int> gGpsSteadyTrack{1};
std::atomic<float> gGroundSpeed{0.0f};
std::atomic<float> gDriftAngle{0.0f};
std::atomic<float> gTrack{0.0f};
std::atomic<float> gTrackCopy{0.0f};

namespace {
// The ring and its index; a short lock makes every copy whole.
std::mutex gWindRingMutex;
WindRecord gWindRecords[3];
int gWindRecordIndex = 0;
}  // namespace

WindRecord getCurrentWindRecord()
{
    std::lock_guard lock(gWindRingMutex);
    return gWindRecords[gWindRecordIndex];
}

void setWindRecordIndex(int index)
{
    std::lock_guard lock(gWindRingMutex);
    // An index outside 0..2 is ignored.
    if (index >= 0 && index < 3) gWindRecordIndex = index;
}

void pushWindRecord(float direction, float speed, host::Tick now)
{
    std::lock_guard lock(gWindRingMutex);
    const WindRecord& current = gWindRecords[gWindRecordIndex];
    // Example: from slot 2 the next is slot 0, which gets slot 2's newer direction, speed and tick
    // as its older half and the new estimate as its newer half; only then does the index move.
    const int next = (gWindRecordIndex + 1) % 3;
    gWindRecords[next] = {current.newerDirection, current.newerSpeed, current.newerTick, direction, speed, now};
    gWindRecordIndex = next;
}
