#pragma once
// Display-unit maintenance settings read outside the set-up pages.
#include <atomic>
#include <cstdint>

// "PIC commands in triplicate": 1 sends the backlight and discrete-output commands three times.
extern std::atomic<std::uint32_t> gPicCommandsTriplicate;

// "VP-200: Swap Pitch Limits" (key 973): 1 swaps the unit's "PU" and "PN" values.
extern std::atomic<int> gVp200SwapPitchLimits;

// "Divide XTE by 5 (GX60)" (key 838): 1 divides the aviation-format cross-track error by 5.
extern std::atomic<int> gDivideXteBy5;
