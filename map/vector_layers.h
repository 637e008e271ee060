#pragma once
// The map's background features from the map databases: lakes and streams (water.db), state
// outlines (states.db), roads (roads.db), railroads (railroad.db) and populated places
// (popplace.db). The render pass calls one entry per layer on the map render thread, in the order
// water, state outlines, roads, railroads, places, after its own range and "Show" gates.
//
// Each layer keeps its database's last query result in gMapView and queries again only on its own
// rebuild stage after a view change (states 5, water 6, roads 7, railroads 8, places 9). Every
// record keeps its points as fixed-point offsets from the layer's origin, made once per origin
// generation, so a render only scales and rotates them. A record listed from several cells is
// drawn once per pass (its drawn-frame mark). Lake labels claim their cells in the declutter grid
// without testing it; stream and road labels are drawn only where the grid is free. Place labels
// do not use the grid.
//
// Everything here runs on the map render thread; the lists, origins, scratch arrays and the
// records' drawing fields are not shared with other threads.

#include <cstdint>

namespace host { class DrawContext; }
class NavQueryResult;
class NavRecord;
class FeatureRecord;
struct LayerTransform;

void drawWaterLayer(host::DrawContext& dc);
void drawStateOutlineLayer(host::DrawContext& dc);
void drawRoadLayer(host::DrawContext& dc);
void drawRailroadLayer(host::DrawContext& dc);
void drawPlaceLayer(host::DrawContext& dc);

// Frees the list the holder points to and moves the query's result into it; a query without a
// result (null) empties the holder's list.
void adoptQueryList(NavQueryResult*& holder, NavQueryResult* result);

// Road labels are drawn only at this range and below (display units), whatever the settings say.
inline constexpr int kRoadLabelMaxRange = 50;
// The population step of the place threshold.
inline constexpr int kPlaceThresholdStep = 10000;
// State outlines are drawn in polylines of at most this many points of their own.
inline constexpr int kStateOutlinePiece = 99;

// Projects a feature record's parts and label point with the layer's transform (parts whose array
// cannot be allocated stay unprojected). For the layers and their tests.
void projectFeatureRecord(const LayerTransform& transform, FeatureRecord& record);
