#pragma once
// The synthetic approach's advised runway as the map reads it. The runway advisory is not built
// yet: no airport is advised (gAdvisedAirport null), the runway index is -1 and no end is advised,
// so no advisory is active. Tests set these words to mark a runway.

#include <atomic>

class AirportRecord;
class RunwayEnd;

extern std::atomic<const AirportRecord*> gAdvisedAirport;
extern std::atomic<int> gAdvisedRunwayIndex;  // -1: none
extern std::atomic<const RunwayEnd*> gAdvisedRunwayEnd;

// True while the synthetic approach is on (gSapState), no runway choice is pending
// (gRunwayChoiceState 0) and an end is advised.
bool isRunwayAdvisoryActive();
