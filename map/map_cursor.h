#pragma once
// The map cursor and object selection. Not built yet: the cursor does not move and no candidate list is built.

#include "host/time.h"

#include <atomic>
namespace host { class DrawContext; }

// The tick the candidate list of the cursor was last built (0: rebuild on the next step).
extern std::atomic<host::Tick> gCursorCandidateBuildTick;
void updateMapCursor(host::DrawContext& dc, float rotation);
