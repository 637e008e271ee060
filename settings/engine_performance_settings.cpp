/*
 * Defines the power and fuel-scale tables with their defaults and a reset that writes those
 * defaults back. The power rows return to 0, which marks them empty because a speed or altitude of
 * 0 or less is empty. The fuel points return to -1.
 */
#include "settings/engine_performance_settings.h"

std::atomic<int> gRatedHorsepower{0};
std::atomic<int> gPowerRpm[kPowerTableRows]{};
std::atomic<float> gPowerMap55[kPowerTableRows]{};
std::atomic<float> gPowerMap75[kPowerTableRows]{};
std::atomic<int> gPowerAltitude[kPowerTableRows]{};
std::atomic<float> gPowerDeltaHp[kPowerTableRows]{};

std::atomic<int> gFuelProbeLeft[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gFuelActualLeft[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gFuelProbeCenter[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gFuelActualCenter[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gFuelProbeRight[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gFuelActualRight[kFuelScaleRows]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void resetEnginePerformanceSettings()
{
    // Relaxed stores impose no order between the words, so a reader running alongside the reset
    // may see some rows cleared and others not yet.
    constexpr auto relaxed = std::memory_order_relaxed;
    gRatedHorsepower.store(0, relaxed);
    for (int i = 0; i < kPowerTableRows; ++i) {
        gPowerRpm[i].store(0, relaxed);
        gPowerMap55[i].store(0.0f, relaxed);
        gPowerMap75[i].store(0.0f, relaxed);
        gPowerAltitude[i].store(0, relaxed);
        gPowerDeltaHp[i].store(0.0f, relaxed);
    }
    // The six arrays decay to pointers in the braced list, so one loop clears every tank's probe
    // and actual columns. The actual values also become -1, although only a negative probe marks a
    // point empty.
    for (std::atomic<int>* table : {gFuelProbeLeft, gFuelActualLeft, gFuelProbeCenter, gFuelActualCenter,
                                    gFuelProbeRight, gFuelActualRight}) {
        for (int i = 0; i < kFuelScaleRows; ++i) table[i].store(-1, relaxed);
    }
}
