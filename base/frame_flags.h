#pragma once
// The validity flags the frame writes once per frame (sections 4 and 6) and every thread reads
// without a lock (a reader may see the previous frame's value). 1 or 0.

#include "host/event.h"
#include "host/time.h"

#include <atomic>

extern std::atomic<int> gAhrsCurrent;
extern std::atomic<int> gHeadingValid;
extern std::atomic<int> gMagneticHeadingValid;
// The map's name of the same flag.
inline std::atomic<int>& gHeadingFullValid = gMagneticHeadingValid;
extern std::atomic<int> gAhrs1Current;
extern std::atomic<int> gAhrs2Current;
extern std::atomic<int> gAhrs1AuxCurrent;
extern std::atomic<int> gAhrs2AuxCurrent;
extern std::atomic<int> gAhrs1NewVersion;
extern std::atomic<int> gAhrs2NewVersion;
extern std::atomic<int> gAhrsNewVersion;
extern std::atomic<int> gAnalogDataValid;
extern std::atomic<int> gEngineDataValid;
extern std::atomic<int> gDestinationValid;
extern std::atomic<int> gPositionValid;
extern std::atomic<int> gPositionStale;
extern std::atomic<int> gGpsFixValid;
// The position is valid only by dead reckoning (no current GPS position); the map's
// "DEAD RECKONING" warning. The map's texts call it gGpsLost.
extern std::atomic<int> gDeadReckoning;
// The map's names of the same flags.
inline std::atomic<int>& gGpsFixCurrent = gGpsFixValid;
inline std::atomic<int>& gGpsDestinationCurrent = gDestinationValid;
inline std::atomic<int>& gGpsLost = gDeadReckoning;
extern std::atomic<int> gWindValid;

// A record's stamp counts as received within maxAge when it is not 0 (0: never received) and
// is within maxAge of now (a stamp from the future counts as fresh).
bool receivedWithin(host::Tick now, host::Tick stamp, std::uint32_t maxAge);

// Set while the aircraft is in flight (kept by the flight logic).
extern std::atomic<int> gInFlight;
// The one blink phase: 1 for the first 500 ms of every second (set by the frame).
extern std::atomic<int> gBlinkOn;
// Manual-reset event, set by the frame while gPositionValid holds.
extern std::atomic<host::Event*> gPositionValidEvent;
