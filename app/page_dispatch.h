#pragma once
// Section 10 of the frame: draws the page selected by gCurrentPage into the back buffer.
//
// Pages drawn "black" get the whole back buffer filled black before their routine runs;
// full-screen page routines receive (0, 0, width - 1, height - 1). A value without a page draws
// the Boot picture: the co-processor loader screen while it is active, else black with
// "Configuring...".

#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"

#include <atomic>

// The map layout code last applied with setMapLayout (0 at start).
extern std::atomic<int> gAppliedMapLayout;

// Draws one page into dc (the back buffer's context); now is the frame's tick.
void drawPage(host::DrawContext& dc, PageId page, host::Tick now);
// "Configuring..." in font 0, white, transparent, at (0, 0).
void drawConfiguringText(host::DrawContext& dc);
