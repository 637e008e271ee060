#pragma once
// The navaid and fix layers of the moving map: each keeps the records of the view box in the view
// (queried on its own rebuild stage, navaids 2 and fixes 3) with a draw cache on every record, a
// visibility mask set every render, and draws symbols and then labels. Also the navaid symbol
// bitmaps made at start-up and the FIX menu's filter.
//
// Threads: the layers run on the map render thread under their list mutexes (the render pass
// holds them); the map cursor reads the lists, masks and the caches' screen positions under the
// same mutexes on the UI thread. gFixFilter (settings/map_state_values.h) is written by the menu
// handlers on the key panel's thread and read once per render.

#include "map/map_layer_cache.h"

#include <atomic>

namespace host { class DrawContext; }

class NavaidLayerCache final : public MapLayerCache {
public:
    std::atomic<int> screenX{0}, screenY{0};
    int navaidType = 0;  // 1 VOR, 2 VORTAC, 3 TACAN, 4 VOR/DME, 5 NDB, 7 NDB/DME, 9 DME
    wchar_t ident[6] = {};
    int identLength = 0;
    int labelWidth = -1, labelHeight = 0;
};

class FixLayerCache final : public MapLayerCache {
public:
    std::atomic<int> screenX{0}, screenY{0};
    wchar_t ident[6] = {};
    int identLength = 0;
    int labelWidth = -1, labelHeight = 0;
};

NavaidLayerCache* navaidLayerCache(const NavRecord* record);
FixLayerCache* fixLayerCache(const NavRecord* record);

// Start-up: the navaid symbols of gMapView, one bitmap per navaid type (none for 3, 6, 8 and 9).
void createNavaidSymbols(host::DrawContext& dc);
// Each queries on its stage, then projects and draws its list (the caller holds the list's mutex;
// the box is the render pass's view box). Nothing happens without a database.
void drawNavaidLayer(host::DrawContext& dc, float north, float west, float south, float east);
void drawFixLayer(host::DrawContext& dc, float north, float west, float south, float east);

// The fix type bits a gFixFilter choice shows (0 NONE, 1 ALL, 2 HI, 3 LO, 4 TERM).
int fixFilterMask(int filter);

// FIX menu handlers: NONE, ALL, HI, LO, TERM set gFixFilter to 0 to 4; each returns 0.
int onFixFilterNone(int = 0);
int onFixFilterAll(int = 0);
int onFixFilterHi(int = 0);
int onFixFilterLo(int = 0);
int onFixFilterTerm(int = 0);
// The FIX menu's highlighted entry: gFixFilter when 1 to 4, else 0.
int getFixFilterChoice(int = 0);
