#pragma once
// The winds-aloft height keys of the map's WIND background: AUTO, UP, DOWN and the HEIGHT knob.
// The keys run on the key panel's thread; the render pass reads gWindsLevel and writes
// gWindsShownLevel.

#include <atomic>

// The pilot's level choice: 0 "Auto" (the level nearest the aircraft), 1 the surface, n = 2 to 15
// the level of 3 x (n - 1) thousand feet.
extern std::atomic<int> gWindsLevel;
// The level the render pass last drew (same numbering, without 0); 255 when it had no winds.
extern std::atomic<int> gWindsShownLevel;

int selectWindsAuto(int = 0);
// From AUTO both start at the shown level (UP at level 1 when none was shown; DOWN then does
// nothing); UP stops at 15, DOWN at 1.
int raiseWindsLevel(int = 0);
int lowerWindsLevel(int = 0);
// Code 1 raises, code 2 lowers, other codes nothing.
int onWindsHeightKnob(int code);
