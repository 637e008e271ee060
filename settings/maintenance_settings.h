#pragma once
// Display-unit maintenance settings read outside the set-up pages.
#include <atomic>
#include <cstdint>

// "PIC commands in triplicate": 1 sends the backlight and discrete-output commands three times.
extern std::atomic<std::uint32_t> gPicCommandsTriplicate;
