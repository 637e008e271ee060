/*
 * Defines the last takeoff time, 0 until a takeoff sets it.
 */
#include "base/clock/takeoff_time.h"

std::atomic<std::uint32_t> gTakeoffTime{0};
