#pragma once
// The clock settings ("Clock" under General Setup). The set-up pages write them; the UTC clock and
// the clock displays read them without a lock.

#include <atomic>

// "Set Mode": 0 Auto, 1 Manual (every time offer of the sources is ignored). Default Auto.
extern std::atomic<int> gClockSetMode;
inline constexpr int kClockSetModeManual = 1;
// "Local Time Offset": minutes, -1440 to 1440 in steps of 15. Default 0.
extern std::atomic<int> gLocalTimeOffset;
