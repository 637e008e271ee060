#pragma once
// The "DIM" knob function: sets the backlight in doubling steps (0, 1, 2, 4, ..., 128, 255), sends
// the level to the co-processor and shows it as 1..10 in a box at the top left for 3 s.

#include "host/time.h"

#include <cstdint>

namespace host { class DrawContext; }

// The knob function (always returns 1, so a push moves the knob cycle on). Code 1 brightens,
// 2 dims; codes 3 and 4 hide the level box.
int adjustBacklight(int code);
// Drawn by the frame each frame.
void drawDimLevel(host::DrawContext& dc);
// The number the box shows for a level: 10 for 255, 1 for 0, else 1 + the level's bit length.
unsigned dimLevelNumber(std::uint8_t level);
// Whether the level box is to be drawn.
bool dimLevelShown();
