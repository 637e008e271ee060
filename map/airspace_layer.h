#pragma once
// The airspace layer of the moving map: the airspaces of the view box (database records and the
// built-in areas) with a draw cache on each, drawn letter by letter (C, B, R, then P on top), the
// airspaces across the track line at the aircraft's altitude drawn again highlighted with their
// limits label, and the airspace under the map cursor drawn once more with the cursor pen.
//
// Threads: everything runs on the map render thread while the render pass holds the view's
// airspace list mutex. The map cursor reads the list and the caches' candidate stamp on the UI
// thread under the same mutex.

#include "map/map_layer_cache.h"
#include "plan/map_projection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }
class AirspaceRecord;

// Draws the airspace of the box (the caller holds the airspace list mutex). On rebuild stage 4
// the list is queried again first.
void drawAirspaceLayer(host::DrawContext& dc, float north, float west, float south, float east);

// Replaces the list by the airspaces of the box: the database's kind-3 records, then the enabled
// built-in areas. Nothing happens without a database; a query without result, or a list array that
// cannot be allocated, keeps the current list.
void queryMapAirspaces(float north, float west, float south, float east, NavRecord**& records, int& count);

// The text of one altitude limit (reference code and value in feet, AltitudeReference): "SFC" for
// 0 and hundreds of feet ("%d", truncated toward zero) for references 1 and 2, "UNLTD" for 3,
// "SFC" or "FL%d" for 4, empty for any other reference. Writes at most size characters with the
// terminator; nothing when size is 0.
void formatAltitudeLimit(int reference, std::int32_t value, wchar_t* text, std::size_t size);

// The airspace layer's draw cache on an airspace record: the outline as fixed-point offsets from
// the layer's origin (rebuilt when the origin's generation changes), the label's base and shift,
// and this render's list links.
class AirspaceLayerCache final : public MapLayerCache {
public:
    // Marks, stamp and generation one below the view's current ones, so the first drawing builds.
    AirspaceLayerCache();
    ~AirspaceLayerCache() override;
    AirspaceLayerCache(const AirspaceLayerCache&) = delete;
    AirspaceLayerCache& operator=(const AirspaceLayerCache&) = delete;

    int drawnFrame = 0;                // frameCounter of the render that drew the record last
    std::atomic<int> candidateStamp{-1};  // the map cursor's (UI thread, under the list mutex)
    NavRecord* secondPassLink = nullptr;
    NavRecord* letterLinks[4] = {};    // next record of this render's P, R, B and C lists
    int originGeneration = 0;
    LayerOffset* points = nullptr;     // null until built
    int* elementPointCounts = nullptr;  // per element, only for an outline of arcs that is not one chain
    int chainPointCount = 0;           // the points of a one-chain outline; 0 with circles or rings
    LayerOffset labelBase{};
    LayerOffset labelShift{};          // pixels x 1024, each component within +-19456
    int pointCount = 0;                // points held in `points`

    void freePoints();
};
// The cache of a record (null when it has none or another kind's).
AirspaceLayerCache* airspaceLayerCache(const NavRecord* record);

// A render's list of records linked through their caches (first and last).
struct AirspaceDrawList {
    NavRecord* first = nullptr;
    NavRecord* last = nullptr;
};

// Screen bounds of what one airspace drew.
struct AirspaceScreenBounds {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    void add(int x, int y);
};

// Draws one airspace (pass 0 or 1; highlight for the airspace under the cursor). True when it must
// be drawn again in the second pass (it lies across the track line at the aircraft's altitude).
bool drawAirspace(host::DrawContext& dc, const LayerTransform& transform, NavRecord& record, int pass, bool highlight);
// Draws a letter list (letter slot 0 P, 1 R, 2 B, 3 C) in pass 0, moving the records that ask for
// it into the second-pass list (a record without cache is drawn in pass 1 at once).
void drawAirspaceListPass(host::DrawContext& dc, NavRecord* list, int letterSlot, AirspaceDrawList& secondPass,
                          const LayerTransform& transform);
// Appends a record to the second-pass list; false when it has no cache.
bool appendSecondPass(AirspaceDrawList& list, NavRecord* record);
// The limits label of an airspace around (x, y): ceiling over floor with a line between, the class
// or type letters to the right.
void drawAirspaceLabel(host::DrawContext& dc, const AirspaceRecord& record, int x, int y);
// A circle of the terrain grid projection as a 73-point polyline around the projected centre (x, y)
// (radius nm, scale pixels per display unit).
void drawProjectedCircle(host::DrawContext& dc, float latitude, float longitude, float radius, float scale, int x,
                         int y, AirspaceScreenBounds& bounds);
// The 73 layer offsets of a grid circle (radius nm) around the offset (x, y), appended at
// cache[count] (count advanced).
void appendCircleOffsets(const LayerTransform& transform, float radius, std::int32_t x, std::int32_t y,
                         LayerOffset* cache, int& count);

// The arc's angles (radians, clockwise from north) in drawing order, 5 degrees apart with the exact
// end angle last: at most 73. Returns the count.
int airspaceArcAngles(float startDeg, float endDeg, int direction, float* angles);
