/*
 * Defines the frame's validity flags, all 0 at start, the position event pointer, null until
 * stored, and receivedWithin.
 */
#include "base/frame_flags.h"

#include "host/memory_order.h"


std::atomic<int> gAhrsCurrent{0};
std::atomic<int> gHeadingValid{0};
std::atomic<int> gMagneticHeadingValid{0};
std::atomic<int> gAhrs1Current{0};
std::atomic<int> gAhrs2Current{0};
std::atomic<int> gAhrs1AuxCurrent{0};
std::atomic<int> gAhrs2AuxCurrent{0};
std::atomic<int> gAhrs1NewVersion{0};
std::atomic<int> gAhrs2NewVersion{0};
std::atomic<int> gAhrsNewVersion{0};
std::atomic<int> gAnalogDataValid{0};
std::atomic<int> gEngineDataValid{0};
std::atomic<int> gDestinationValid{0};
std::atomic<int> gPositionValid{0};
std::atomic<int> gPositionStale{0};
std::atomic<int> gGpsFixValid{0};
std::atomic<int> gDeadReckoning{0};
std::atomic<int> gWindValid{0};
std::atomic<int> gInFlight{0};
std::atomic<int> gBlinkOn{0};
std::atomic<host::Event*> gPositionValidEvent{nullptr};


bool receivedWithin(host::Tick now, host::Tick stamp, std::uint32_t maxAge)
{
    // A zero stamp short-circuits before the age test, so a record never received counts as stale
    // even when now is small.
    return stamp != 0 && host::isWithin(now, stamp, maxAge);
}

