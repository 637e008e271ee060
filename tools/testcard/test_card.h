#pragma once
// The test card: one 400 x 240 picture with a sample of every kind of drawing object the display
// makes at start-up (every pen, every brush, every font with a label), rotated text, the special
// characters of the pages ("°", "²", "—"), an 8-bit picture copied with its colour key, a pattern
// brush, opaque and transparent text, and a clip rectangle cutting a shape and text.
//
// The tools/testcard program writes it as a PNG for a person to look at; a test compares it with
// a reviewed golden picture.

#include "host/draw_context.h"

namespace testcard {

inline constexpr int kWidth = 400;
inline constexpr int kHeight = 240;

// Draws the card into the picture selected into dc, from its top-left corner (kWidth x kHeight).
// Every colour drawn is one of the system palette's, so the card looks the same in an 8-bit
// picture. The context's pen, brush, font, colours, background mode and clip are left as they were.
void drawTestCard(host::DrawContext& dc);

}  // namespace testcard
