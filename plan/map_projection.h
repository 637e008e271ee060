#pragma once
// The map's projection: distance and bearing from the map centre (flat, and great circle from 75
// display units on), the point projections onto the screen, the inverse for a screen point, the
// latitude/longitude box of the view, and the fixed-point transforms with which the vector layers
// keep their shapes between frames. Everything reads gMapView without a lock.
//
// Bearings are radians counter-clockwise from east in [0, 2 pi); the map rotation is radians
// clockwise from true north (0 north-up, else the track or the heading rotation of the view).
// Positions are float degrees; screen points int pixels.

#include "navdb/layer_offset.h"

#include <atomic>
#include <cstdint>

struct LayerCacheOrigin;

// Double to int, truncated toward zero and held to the int range (NaN gives 0).
int saturatingTrunc(double value);

// The map rotation: 0 when north-up, else the view's track rotation with gMapTrackUp, else its
// heading rotation.
float mapRotation();

// Distance (nm) from the map centre; the bearing into *bearing when not null.
double flatDistanceBearing(float lat, float lon, double* bearing);
double greatCircleDistanceBearing(float lat, float lon, double* bearing);

// Point projections. The rejecting ones return false for a point beyond viewRadius (unless the
// layout is a full circle) or, in grid mode, outside the drawing bounds; x and y are then written in
// grid mode and left untouched otherwise. The unclipped ones always place the point.
bool projectToMap(float lat, float lon, int* x, int* y);
void projectToMapUnclipped(float lat, float lon, int* x, int* y);
void projectToMapFlatUnclipped(float lat, float lon, int* x, int* y);
bool projectToMapGreatCircle(float lat, float lon, int* x, int* y);
void projectToMapGreatCircleUnclipped(float lat, float lon, int* x, int* y);
// The projection with its own scale (pixels per display unit), rotation and centre; distances
// from the map centre when fromMapCentre is non-zero, else from the aircraft. No grid mode.
bool projectWithParameters(float lat, float lon, float maxDistance, float scale, int fromMapCentre, float rotation,
                           int cx, int cy, int* x, int* y);
// Pixel offset of point 2 from point 1 at the map scale, north-up (gridMode 1: the grid formula).
void projectOffsetOnMap(float lat1, float lon1, float lat2, float lon2, int gridMode, int* dx, int* dy);
// The point at distance nm and bearing from the map centre.
void positionFromDistanceBearing(double distance, double bearing, float* lat, float* lon);
// The position under a screen point.
void screenToPosition(int x, int y, float* lat, float* lon);
// The latitude/longitude box around the map centre for radius nm (west > east when it crosses the
// 180 degree meridian; all longitudes when a pole lies inside).
void getMapViewBox(float radius, float* north, float* west, float* south, float* east);

// Layer caches: the per-frame transform from 1/1024 offsets to screen pixels.
struct LayerTransform {
    float cosRotation = 1.0f;
    float sinRotation = 0.0f;
    float pixelsPerNm = 0.0f;
    int gridMode = 0;
    float cosOriginLat = 1.0f;
    float originLatDeg = 0.0f;
    float originLonDeg = 0.0f;
    int originX = 0;
    int originY = 0;
};

// LayerOffset: a shape point as offsets from its origin (navdb/layer_offset.h).
// A converted screen point.
struct LayerPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// True when the grid mode changed or the origin is more than 50 nm from the map centre.
bool layerCacheNeedsRequery(const LayerCacheOrigin* origin);
// Moves the origin to the map centre and the current grid mode, and raises its generation.
void resetLayerCacheOrigin(LayerCacheOrigin* origin);
void makeLayerTransform(LayerTransform* transform, const LayerCacheOrigin* origin);
void toLayerOffset(const LayerTransform* transform, float lat, float lon, std::int32_t* dx, std::int32_t* dy);
// Offsets to screen points.
void transformLayerPoints(const LayerTransform* transform, const LayerOffset* source, LayerPoint* destination,
                          int count);
// The two halves of transformLayerPoints without the origin's screen position: scaling (still
// x 1024) and rotation (with the shift).
void scaleLayerPoints(const LayerTransform* transform, const LayerOffset* source, LayerOffset* destination,
                      int count);
void rotateLayerPoints(const LayerTransform* transform, const LayerOffset* source, LayerPoint* destination,
                       int count);
