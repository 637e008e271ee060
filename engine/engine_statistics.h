#pragma once
// The engine statistics kept in the saved state. Not built yet: the figures exist and are never
// accumulated; the settings conversion of old files restarts them.

#include <atomic>
#include <cstdint>

struct EngineStatistics {
    std::atomic<std::uint32_t> engineTime{0};        // since the oil hours were reset (state key 38)
    std::atomic<std::uint32_t> groundDistance{0};    // key 39
    std::atomic<std::uint32_t> airDistance{0};       // key 40
    std::atomic<float> fuelFlowAverage{0.0f};        // key 41
    std::atomic<int> fuelFlowAverageRestart{0};      // 1: the engine page clears that average
    std::atomic<float> fuelUsed{0.0f};               // key 42
    std::atomic<float> speedPerFuelAverage{0.0f};    // key 43
    std::atomic<int> speedPerFuelAverageRestart{0};
    std::atomic<float> averageGroundSpeed{0.0f};     // key 44
    std::atomic<float> averageTrueAirspeed{0.0f};    // key 45
};

extern EngineStatistics gEngineStatistics;
