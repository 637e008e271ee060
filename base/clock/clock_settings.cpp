/*
 * Defines both clock settings, starting at 0: Auto mode and no offset.
 */
#include "base/clock/clock_settings.h"

std::atomic<int> gClockSetMode{0};
std::atomic<int> gLocalTimeOffset{0};
