#pragma once
// The GPS failing in flight, as the annunciators show it: the GPS steering command lost, RAIM
// unavailable, 75 s of dead reckoning since the last fix and the GPS1 lost flag set 5 s ago, with
// GPS1 the navigation source. The position stays valid (dead-reckoned).
#include "base/frame_flags.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"

#include <mutex>

inline void loseTheGpsInFlight()
{
    gRollSteeringMissing.store(1);
    gPositionValid.store(1);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.integrityFlags = 1;
    }
    gDeadReckoning.store(1);
    gLastPositionFixTick.store(host::tick() - 75000);
    gNavSource.store(kNavGps1);
    gLostGps.store(1);
    gLostGpsTick.store(host::tick() - 5000);
}

// Back to a GPS that never failed (the position's validity left as it is).
inline void clearTheGpsLoss()
{
    gRollSteeringMissing.store(0);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.integrityFlags = 0;
    }
    gDeadReckoning.store(0);
    gLastPositionFixTick.store(0);
    gLostGps.store(0);
    gLostGpsTick.store(0);
}
