#pragma once
// The engine widget card: one 400 x 240 picture with the engine page's widgets drawn from fixed
// data: the EGT and CHT trend graphs, two dials (one in an unacknowledged alarm), the EGT bar
// graph in lean finding with its first and last peaked boxes, the CHT bar graph (compact, one
// cylinder in alarm) and the flap, elevator, aileron and rudder trim widgets.
//
// The tools/widgetcard program writes it as PNGs for a person to look at (both blink phases); a
// test compares them with reviewed golden pictures.

#include "host/draw_context.h"

namespace widgetcard {

inline constexpr int kWidth = 400;
inline constexpr int kHeight = 240;

// Draws the card into dc's picture (kWidth x kHeight) with the drawing table made
// (createGdiResources). Sets the engine data, flap and trim calibration, channel and blink words it
// needs for the draw and puts them back afterwards.
void drawEngineWidgetCard(host::DrawContext& dc, bool blinkOn);

}  // namespace widgetcard
