#pragma once
// The airspace layer of the moving map. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

// Draws the airspace of the box (the caller holds the airspace list mutex).
void drawAirspaceLayer(host::DrawContext& dc, float north, float west, float south, float east);

#include "map/map_layer_cache.h"

#include <atomic>

// The airspace layer's draw cache on an airspace record. Not built yet beyond the map cursor's
// candidate stamp: an airspace standing several times in the list is a cursor candidate once.
class AirspaceLayerCache final : public MapLayerCache {
public:
    std::atomic<int> candidateStamp{-1};
};
// The cache of a record (null when it has none or another kind's).
AirspaceLayerCache* airspaceLayerCache(const NavRecord* record);
