/*
 * Defines the engine statistics, their mutex and the engine-time words. The reset clears the time
 * words together under that mutex.
 */
#include "settings/engine_statistics.h"

#include "host/memory_order.h"

EngineStatistics gEngineStatistics;
std::mutex gEngineDataMutex;
std::atomic<std::uint32_t> gEngineTimeTenths{0};
std::atomic<std::uint32_t> gEngineTimeMs{0};
std::atomic<host::Tick> gEngineTimeLastTick{0};

void resetEngineTime()
{
    std::lock_guard lock(gEngineDataMutex);
    gEngineTimeTenths.store(0, kRelaxed);
    gEngineTimeMs.store(0, kRelaxed);
    gEngineTimeLastTick.store(0, kRelaxed);
}
