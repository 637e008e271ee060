#pragma once
// The time of the last takeoff (UTC seconds; 0 none), kept in the saved state (state key 46).
// The frame's in-flight detection sets it at each takeoff (app/frame_flight_logic.cpp).

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint32_t> gTakeoffTime;
