#pragma once
// The time of the last takeoff (UTC seconds; 0 none), kept in the saved state (state key 46).
// The in-flight detection that sets it is not built yet.

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint32_t> gTakeoffTime;
