#include "io/peripheral_drivers.h"

#include <cmath>
#include <mutex>

void createAutopilotGpsWriter() {}
void destroyAutopilotGpsWriter() {}

namespace {
std::mutex gRollSteeringMutex;
float gRollSteering = 0.0f;
host::Tick gRollSteeringTick = 0;
}  // namespace

void setAutopilotRollSteering(float radians, host::Tick tick)
{
    std::lock_guard lock(gRollSteeringMutex);
    const bool finite = std::isfinite(radians);
    gRollSteering = finite ? radians : 0.0f;
    gRollSteeringTick = finite ? tick : 0;
}

void getAutopilotRollSteering(float& radians, host::Tick& tick)
{
    std::lock_guard lock(gRollSteeringMutex);
    radians = gRollSteering;
    tick = gRollSteeringTick;
}
