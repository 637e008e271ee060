#pragma once
// The engine monitor reader and the current engine data record, as the start-up and the frame
// use them. Not built yet: no reader, and the record was never received.

#include "host/time.h"

#include <atomic>
#include <cstdint>

struct EngineData {
    std::atomic<host::Tick> receiveTick{0};
    std::atomic<bool> received{false};
    // Outside air temperature, degrees F.
    std::atomic<float> outsideAirTemp{0.0f};
    // Fuel flow (US gallons per hour) and RPM, as the fuel/air and power-unit outputs read them.
    // No reader yet: 0, and never valid (gEngineDataValid stays clear).
    std::atomic<float> fuelFlow{0.0f};
    std::atomic<std::int16_t> rpm{0};
};

extern EngineData gEngineData;

void createEngineMonitorReader();
void destroyEngineMonitorReader();
