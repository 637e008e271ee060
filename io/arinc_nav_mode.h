#pragma once
// What the ARINC receiver reports about an external navigator's mode, as the flight logic reads
// it. The ARINC decoding of these labels is not built yet: nothing has been received.

#include "host/time.h"

#include <atomic>

// The navigation-mode byte (0 none, 1 GPS, 2 VOR/ILS) and the tick it was received (0 never).
extern std::atomic<int> gArincNavMode;
extern std::atomic<host::Tick> gArincNavModeTick;
// Label 075's hold flag and whether it is fresh.
extern std::atomic<int> gArincLabel075Flag;
extern std::atomic<int> gArincLabel075Fresh;
