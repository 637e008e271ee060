#pragma once
// The moving map's view: its layout for a page (window, rose, regions, symbols), range changes,
// re-centring, and the view's start-up and shut-down. The record itself (gMapView, the range
// tables and the view words) is in plan/map_view_state.h, with the threads' rules for its words.
//
// Threads: the UI thread lays the view out (setMapLayout, only while holding the map render
// thread's render mutex) and re-centres it; the key panel's thread steps the range.

#include "plan/map_view_state.h"
#include "settings/map_state_values.h"

namespace host { class DrawContext; }

// Layout flags (the last argument of setMapLayout).
inline constexpr int kMapLayoutFullCircle = 1;
inline constexpr int kMapLayoutHsi = 2;
inline constexpr int kMapLayoutNorthUp = 4;
inline constexpr int kMapLayoutUnused = 8;  // passed on some pages, no effect
inline constexpr int kMapLayoutWx500Circle = 16;
inline constexpr int kMapLayoutWx500Arc = 32;

// The view record (MapView, gMapView, the range tables, the view words): plan/map_view_state.h.

// Start-up (UI thread, after the drawing table exists) and shut-down.
void initMapView(host::DrawContext& dc, int left, int top, int right, int bottom);
void freeMapView();
// Lays the view out for a page (called under the render mutex).
void setMapLayout(host::DrawContext& dc, int left, int top, int right, int bottom, int flags);
// Re-applies the range of the current page (WX-500 step, terrain grid fit or the map step).
void applyMapRange();
// Sets the range (1 to 500 display units, else ignored) and derives the scale and radii.
void setMapScale(int range);
// Sets gMapRangeIndex and the scale (an index outside 0 to 11 is ignored).
void setMapRangeIndex(int index);
// The range of the terrain grid view for gMapZoomMode.
void fitMapRangeToGrid();
void createAirportSymbolBitmaps(host::DrawContext& dc);
void rebuildAirportSymbolBitmaps(host::DrawContext& dc);
// Re-centres the view on the aircraft (keeping the pan offset).
void updateMapCentre();
// The selected-heading line from the aircraft (rotation: the map's, radians).
void drawSelectedHeadingLine(host::DrawContext& dc, float rotation);
// " Loading " in the middle of the window.
void drawMapLoadingBanner(host::DrawContext& dc);

// The render pass (renderMapContent): map/map_render_pass.h; the page frame (drawMapPage):
// map/map_page.h.
