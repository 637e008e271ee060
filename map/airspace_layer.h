#pragma once
// The airspace layer of the moving map. Not built yet beyond the limit texts: nothing is drawn.

#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }

// Draws the airspace of the box (the caller holds the airspace list mutex).
void drawAirspaceLayer(host::DrawContext& dc, float north, float west, float south, float east);

// The text of one altitude limit (reference code and value in feet, AltitudeReference): "SFC" for
// 0 and hundreds of feet ("%d", truncated toward zero) for references 1 and 2, "UNLTD" for 3,
// "SFC" or "FL%d" for 4, empty for any other reference. Writes at most size characters with the
// terminator; nothing when size is 0.
void formatAltitudeLimit(int reference, std::int32_t value, wchar_t* text, std::size_t size);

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
