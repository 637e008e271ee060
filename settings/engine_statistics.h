#pragma once
// The engine statistics kept in the saved state, with the sums and counts their averages are
// made of. The engine page's update accumulates the fuel-flow and fuel-economy averages and the
// fuel used under its mutex; the frame's takeoff step restarts them (the restart flags and fuel
// used 0); the settings conversion of old files restarts them too. Readers take each word
// without a lock. The engine time since the oil hours were reset (state key 38) is
// gEngineTimeTenths, counted by acceptEngineData (engine/engine_data.h).

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct EngineStatistics {
    // Distances flown by ground speed and by true airspeed (key 39, 40): user speed unit x
    // milliseconds, 64-bit (a 32-bit sum wraps after about 1,193 units of distance). Added to by
    // the air-data computation and the per-frame wind triangle.
    std::atomic<std::uint64_t> groundDistance{0};
    std::atomic<std::uint64_t> airDistance{0};
    std::atomic<float> fuelFlowAverage{0.0f};        // key 41
    std::atomic<int> fuelFlowAverageRestart{0};      // 1: the engine page clears that average
    std::atomic<float> fuelFlowSum{0.0f};
    std::atomic<std::int32_t> fuelFlowCount{0};
    std::atomic<float> fuelUsed{0.0f};               // key 42
    std::atomic<float> speedPerFuelAverage{0.0f};    // key 43
    std::atomic<int> speedPerFuelAverageRestart{0};
    std::atomic<float> speedPerFuelSum{0.0f};
    std::atomic<std::int32_t> speedPerFuelCount{0};
    std::atomic<float> averageGroundSpeed{0.0f};     // key 44 (the wind triangle's average)
    std::atomic<float> averageTrueAirspeed{0.0f};    // key 45 (the air data's average)
};

extern EngineStatistics gEngineStatistics;

// Guards the take, the copy and the engine-time words of acceptEngineData.
extern std::mutex gEngineDataMutex;
// Engine running time: tenths of an hour (state key 38), milliseconds not yet worth a tenth, and
// the tick of the last record counted (0 none).
extern std::atomic<std::uint32_t> gEngineTimeTenths;
extern std::atomic<std::uint32_t> gEngineTimeMs;
extern std::atomic<host::Tick> gEngineTimeLastTick;
// Clears the three engine-time words (the oil-hours reset), under gEngineDataMutex.
void resetEngineTime();

