/*
 * Holds both relayed HSI bearings; a read succeeds only when the pointer's received, valid and
 * fresh flags are all set.
 */
#include "dulink/relayed_bearings.h"

RelayedBearing gRelayedBearings[2];

bool readRelayedBearing(int pointer, float& bearing)
{
    if (pointer < 1 || pointer > 2) return false;
    constexpr auto relaxed = std::memory_order_relaxed;
    const RelayedBearing& r = gRelayedBearings[pointer - 1];
    if (!r.received.load(relaxed) || !r.valid.load(relaxed) || !r.fresh.load(relaxed)) return false;
    bearing = r.bearing.load(relaxed);
    return true;
}
