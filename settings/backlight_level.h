#pragma once
// The display's backlight level: the PIC controller sends it, the backlight knob and the set-up
// pages change it, the state saver keeps it.

#include <atomic>
#include <cstdint>

// The backlight level last sent or to be sent (255 at start).
extern std::atomic<std::uint8_t> gBacklightLevel;
