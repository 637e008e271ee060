#include "io/arinc_labels.h"

#include "io/arinc.h"

#include "host/mutex.h"

// Not built yet: nothing is decoded or transmitted.

std::atomic<int> gRollSteeringMissing{0};

void ARINC::decodeWord(std::uint32_t, int) {}
std::uint32_t ARINC::sendDueLabels(host::Tick) { return 1000; }

void storeArincTransmitBlock(const ArincTransmitBlock& block)
{
    if (ARINC* arinc = gArinc.load(std::memory_order_acquire)) arinc->storeTransmitBlock(block);
}


void updateArincFreshness() {}
void clearArincTargets() {}

#include <mutex>

namespace {
host::Mutex& ownDataMutex()
{
    static host::Mutex mutex;
    return mutex;
}
ArincOwnData gOwnData;
}  // namespace

void storeArincOwnData(const ArincOwnData& block)
{
    std::lock_guard lock(ownDataMutex());
    gOwnData = block;
}

ArincOwnData readArincOwnData()
{
    std::lock_guard lock(ownDataMutex());
    return gOwnData;
}

bool getRollSteeringCommand(float& radians)
{
    radians = 0.0f;
    return false;
}
