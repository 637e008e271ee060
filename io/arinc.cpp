#include "io/arinc.h"

void createArinc() {}
void destroyArinc() {}
void sendArincConfig() {}

#include "host/mutex.h"

#include <mutex>

namespace {
host::Mutex& blockMutex()
{
    static host::Mutex mutex;
    return mutex;
}
ArincOwnData gOwnData;
}  // namespace

void storeArincOwnData(const ArincOwnData& block)
{
    std::lock_guard lock(blockMutex());
    gOwnData = block;
}

ArincOwnData readArincOwnData()
{
    std::lock_guard lock(blockMutex());
    return gOwnData;
}

bool getRollSteeringCommand(float&) { return false; }
