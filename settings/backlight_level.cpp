/*
 * Defines the backlight level word, starting at 255, the largest value a byte holds.
 */
#include "settings/backlight_level.h"

std::atomic<std::uint8_t> gBacklightLevel{255};
