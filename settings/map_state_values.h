#pragma once
// The moving map's state words that the state saver keeps in State.dat. The map view's two
// rotations (keys 16 and 17) are fields of gMapView (map/map_view.h).

#include <atomic>

// The map range step, an index of MapRangeTable (key 15; 5, 20 units, at start-up);
// setMapRangeIndex (map/map_view.h) applies a new one.
extern std::atomic<int> gMapRangeIndex;
// The WX-500 page's range step, an index of Wx500RangeTable (key 56; 3, 200, at start-up).
extern std::atomic<int> gWx500RangeIndex;
// The map background layer (key 33), one of MapBackground.
extern std::atomic<int> gMapBackground;
enum MapBackground : int {
    kMapBackgroundNone = 0,
    kMapBackgroundRadar = 1,
    kMapBackgroundTerrain = 2,
    kMapBackgroundWind = 3,
    kMapBackgroundMetars = 4,
};
// The map menus' switches of the weather receiver's radar image and lightning (1 at start-up).
extern std::atomic<int> gMapRadarShown;
extern std::atomic<int> gMapLightningShown;
// The WX-500 page's field of view: 0 the 360 degree view, 1 the 120 degree view ahead.
extern std::atomic<int> gWx500View;
extern std::atomic<int> gFixFilter;      // 53
extern std::atomic<int> gMapOptionWord;  // 57
// The lightning detector's presentation on the map and the WX-500 page (key 55): 0 HIDE, 1 CELL
// (at start-up), 2 STRIKE.
extern std::atomic<int> gWx500DisplayMode;
// The traffic source the map shows (key 94), 0 ALL, 1 ADS-B, 2 GTX330, 3 ARINC, 4 ZAON.
extern std::atomic<int> gTrafficSourceFilter;
