#pragma once
// The engine monitor reader and the current engine data record, as the start-up and the frame
// use them. Not built yet: no reader, and the record was never received.

#include "host/time.h"

#include <atomic>

struct EngineData {
    std::atomic<host::Tick> receiveTick{0};
    std::atomic<bool> received{false};
    // Outside air temperature, degrees F.
    std::atomic<float> outsideAirTemp{0.0f};
};

extern EngineData gEngineData;

void createEngineMonitorReader();
void destroyEngineMonitorReader();
