#pragma once
// The moving map's soft keys, choice getters, choice entries and knob functions that its menus
// hold. The map pages are not built yet: each action does nothing, each getter answers the
// first choice (index 0), each knob function returns 0, and no traffic source is available.

// Knob functions (RNG, DETAILS and SCROLL: map/map_page.h).
int onMapSelectKnob(int code);
int onNearestListKnob(int code);

// Soft keys.
int toggleMapSlew(int = 0);
int clearWx500Strikes(int = 0);
int showWindsMenuKey(int = 0);
int sendToSelectedRadio(int = 0);
int directToSelected(int = 0);
int showObjectTaf(int = 0);
int moveMapCursorWest(int = 0);
int moveMapCursorEast(int = 0);
int moveMapCursorNorth(int = 0);
int moveMapCursorSouth(int = 0);
int exitMapCursor(int = 0);
int openNearestFromMap(int = 0);
int showFrequencyMenuKey(int = 0);

// Choice getters (the FIX menu's: map/navaid_layer.h).
int getWx500Choice(int = 0);
int getWxFovChoice(int = 0);
int getLightningChoice(int = 0);
int getLoopChoice(int = 0);
int getRadarChoice(int = 0);
int getMapShowChoice(int = 0);
int getTrafficSourceChoice(int = 0);
// Choice entries: a map background (0 NONE, 1 RADAR, 2 TERRAIN, 3 WIND, 4 METARS) and a traffic
// source (0 all, 1 to 4).
int selectMapBackground(int background);
int selectTrafficSource(int source);
// The traffic sources the map can show (1 ADS-B, 2 GTX330, 3 ARINC, 4 ZAON) and the current one.
bool isTrafficSourceAvailable(int source);
int currentTrafficSource();

// Winds view, map cursor and object-details keys.
int showWindsBackground(int = 0);
int setWindsHeightAuto(int = 0);
int windsHeightUp(int = 0);
int windsHeightDown(int = 0);
int onWindsHeightKnob(int code);
int showCursorWaypointDetails(int = 0);
int createUserWaypointAtCursor(int = 0);
// The map cursor is active (page 34 is the place to return to).
bool isMapCursorActive();
// The kind of the object selected on the map (0 none yet).
int selectedObjectKind();
