#pragma once
// Obstacles of the navigation database near the aircraft: tower symbols on the moving map, lines
// on the attitude display, and the one-minute look-ahead that feeds the obstacle alarm.
//
// Three computations look at the obstacles, each on the page where it runs, and each ends by
// writing its own result to gObstacleThreat: the map layer (map render thread), drawPfdObstacles
// (UI thread, attitude display) and checkObstacleProximity (UI thread, full-screen engine page).
// An obstacle threatens when it lies within one minute of flight and 25 degrees of the track and
// the projected path there passes between 100 ft below its ground elevation and 250 ft above its
// top. Below 0.1 kt of ground speed the projected altitude is the present altitude.
//
// The map layer keeps its list in gMapView.obstacleList (render thread); the flight display and
// the engine page share gNearbyObstacles (UI thread), reloaded on the first call and then on
// every second one. Every listed record holds one reference.

#include <atomic>

namespace host { class DrawContext; }
class NavRecord;
class ObstacleRecord;
struct AttitudeGeometry;
struct HeadingTapeGeometry;

// The flight display's and the engine page's list (UI thread only).
extern NavRecord** gNearbyObstacles;
extern int gNearbyObstacleCount;
// Paces the reload of gNearbyObstacles: 1 at load; a call that reads 1 reloads and sets it to 0.
extern int gObstacleRefreshCounter;
// 1 while an obstacle threatens; read by the obstacle alarm.
extern std::atomic<int> gObstacleThreat;

// Results of placeObstacleOnMap.
inline constexpr int kObstacleNotDrawn = 0;
inline constexpr int kObstacleNormal = 1;
inline constexpr int kObstacleThreat = 2;

// Replaces list/count with the obstacles (kind 2) of the box (degrees; west may exceed east across
// the date line). Records that do not decode are left out; the old list's references are released.
// Without a database, with an empty or failed query, or when the new array cannot be made, the
// old list stays.
void loadObstaclesInBox(float north, float west, float south, float east, NavRecord**& list, int& count);

// The map layer for the render pass's box: reloads the view's list while the pass rebuilds its
// layers, draws every obstacle placeObstacleOnMap places and stores the layer's threat.
void drawObstacleLayer(host::DrawContext& dc, float north, float west, float south, float east);

// Where an obstacle goes on the map: kObstacleNotDrawn, kObstacleNormal or kObstacleThreat (the
// projected path passes through its band), with the screen position in *x, *y. A threat within
// one minute and 25 degrees of the track raises the map layer's threat for the current pass. On
// the WX-500 page every obstacle gives kObstacleNotDrawn but is still examined.
int placeObstacleOnMap(float latitude, float longitude, int topElevation, int groundElevation, float oneMinuteNm,
                       int* x, int* y);

// The tower symbol at (x, y); kind kObstacleThreat draws it red, any other yellow.
void drawObstacleSymbol(host::DrawContext& dc, const ObstacleRecord* record, int x, int y, int kind);

// The engine page's check (once per frame).
void checkObstacleProximity();

// Map layer threat flag of the pass in progress (render thread; exposed for the layer's tests).
int obstacleLayerRunningThreat();
void resetObstacleLayerRunningThreat();

// Releases gNearbyObstacles and sets the counter back to 1 (shut-down and tests).
void releaseNearbyObstacles();

// The obstacles on the attitude display: a line from each obstacle's foot to its top.
void drawPfdObstacles(host::DrawContext& dc, const AttitudeGeometry& attitude, const HeadingTapeGeometry& heading);
