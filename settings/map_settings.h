#pragma once
// "Moving Map" and "Built-in Data" settings: the map's orientation and symbols, the largest map
// range at which each kind of database object is drawn, terrain, obstacles, traffic, lightning
// and weather overlays, METAR/TAF text and the built-in special-use areas. Each word is the bound
// variable of its set-up item and holds the declared default from the moment the item exists.

#include <atomic>

// "Up reference" (157): 0 Heading, 1 Track. Default Track.
extern std::atomic<int> gMapUpReference;
// "Airport Symbol Size" (256): 6 Small, 8 Large. Default 6.
extern std::atomic<int> gAirportSymbolSize;
// "Label Font Size" (257): 0 Small, 1 Large. Default 0.
extern std::atomic<int> gLabelFontSize;
// "Plane Symbol" (479): 0 Conventional, 1 Canard. Default 0.
extern std::atomic<int> gPlaneSymbol;
// "Connect Bearing Pointers" (542): 0 No, 1 Yes. Default 0.
extern std::atomic<int> gConnectBearingPointers;

// The largest map range (a MapRangeChoices value, 0 Off) at which each kind is drawn; the
// state outlines are drawn from their range on.
extern std::atomic<int> gMaxMapRangePrivateAirports;   // 983, default 20
extern std::atomic<int> gMaxMapRangeSmallAirports;     // 13, 35
extern std::atomic<int> gMaxMapRangeMediumAirports;    // 14, 35
extern std::atomic<int> gMaxMapRangeLargeAirports;     // 15, 300
extern std::atomic<int> gMaxMapRangeVor;               // 16, 50
extern std::atomic<int> gMaxMapRangeNdb;               // 17, 10
extern std::atomic<int> gMaxMapRangeUserWaypoints;     // 153, 50
inline std::atomic<int>& gMaxRangeUserWaypoints = gMaxMapRangeUserWaypoints;  // the map's name
extern std::atomic<int> gMaxMapRangeAirspaces;         // 220, 50
extern std::atomic<int> gMaxMapRangeHighFixIntersect;  // 839, 50
extern std::atomic<int> gMaxMapRangeLowFixIntersect;   // 849, 50
extern std::atomic<int> gMaxMapRangeTermFixIntersect;  // 850, 10
extern std::atomic<int> gMaxMapRangeLakesStreams;      // 903, 50
extern std::atomic<int> gMaxMapRangeLakeStreamLabels;  // 904, 35
extern std::atomic<int> gMinMapRangeStateOutlines;     // 905, 100
extern std::atomic<int> gMaxMapRangeRoads;             // 958, 35
extern std::atomic<int> gMaxMapRangeRailroads;         // 959, 35
extern std::atomic<int> gMaxMapRangePopulatedPlaces;   // 960, 100
// "Max obstructions distance" (18): an ObstacleRangeChoices value. Default 10.
extern std::atomic<int> gMaxObstructionsDistance;

// "Obstacle alarm" (254): 0 Off, 1 On. Default On.
extern std::atomic<int> gObstacleAlarm;
// "Terrain" (546): 0 Off, 1 On. Default Off.
extern std::atomic<int> gTerrainEnabled;
// "Terrain alarm" (536): 0 Off, 1 On. Default On.
extern std::atomic<int> gTerrainAlarm;
// "Auto Declutter" (348), "Traffic Alert Window" (961): 0 Off, 1 On. Default On.
extern std::atomic<int> gAutoDeclutter;
extern std::atomic<int> gTrafficAlertWindow;
// "Traffic Call Signs" (1246): 0 Off, 1 Small, 2 Large. Default Small.
extern std::atomic<int> gTrafficCallSigns;
// "Show Lightning (XM)" (471): 0 On all MAP pages, 1 On North Up MAP only. Default 0.
extern std::atomic<int> gShowLightningXm;
// "Show AIRMET" (472), "Color airports using METARS" (768): 0 On all MAP pages, 1 On North Up
// MAP only, 2 No. Default 0.
extern std::atomic<int> gShowAirmet;
extern std::atomic<int> gColorAirportsUsingMetars;
// The map-database layers (968, 967, 969, 970, 971): 1 On all MAP pages, 2 On North Up MAP only.
// Default 2.
extern std::atomic<int> gShowLakesStreams;
extern std::atomic<int> gShowStateOutlines;
extern std::atomic<int> gShowRoads;
extern std::atomic<int> gShowRailroads;
extern std::atomic<int> gShowPopulatedPlaces;
// "METAR Text" (469), "TAF Text" (769): 0 Translated, 1 Raw. Default 0.
extern std::atomic<int> gMetarText;
extern std::atomic<int> gTafText;
// "Alternate METAR/TAF Range" (1222): 0..100. Default 30.
extern std::atomic<int> gAlternateMetarTafRange;
// "Background color" (972): 0 Off, 1 On. Default On.
extern std::atomic<int> gBackgroundColor;

// "Built-in Data": the built-in special-use areas (1014 to 1017), 0 Off, 1 On. Default On.
extern std::atomic<int> gDcSfra60nmiRing;
extern std::atomic<int> gDcSfra30nmiRing;
extern std::atomic<int> gDcLeesburgTfr;
extern std::atomic<int> gP40ExpandedTfr;
