#pragma once
// The map render pass: everything of a map page under the page frame, drawn on the map render
// thread into its back map picture while the thread holds its render mutex.
//
// The pass also runs the staged rebuild of the database layers after a view change (one layer
// may query its database per pass, by gMapView.rebuildStage) and holds the costly layers back
// until the view has not changed for 3000 ms ("settled").

#include <atomic>

namespace host { class DrawContext; }

// The viewChangeCount whose staged rebuild completed once after the view settled (-1 at start).
extern std::atomic<int> gMapRebuildDoneCount;

// How long the view must stand still before the costly layers are drawn (ms).
inline constexpr unsigned kMapSettleMs = 3000;

// Draws one map picture into dc (already cleared to black). Render thread only.
void renderMapContent(host::DrawContext& dc);

// The winds level index for an altitude (feet) with "Auto": 1 the surface, n = 2 to 15 the level
// of 3 x (n - 1) thousand feet, the nearest one (the lower one on a tie).
int nearestWindsLevelIndex(float altitudeFt);
