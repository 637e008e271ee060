#include "map/map_menu_actions.h"

int onMapSelectKnob(int) { return 0; }
int onNearestListKnob(int) { return 0; }

int toggleMapSlew(int) { return 0; }
int clearWx500Strikes(int) { return 0; }
int showWindsMenuKey(int) { return 0; }
int sendToSelectedRadio(int) { return 0; }
int directToSelected(int) { return 0; }
int showObjectTaf(int) { return 0; }
int moveMapCursorWest(int) { return 0; }
int moveMapCursorEast(int) { return 0; }
int moveMapCursorNorth(int) { return 0; }
int moveMapCursorSouth(int) { return 0; }
int exitMapCursor(int) { return 0; }
int openNearestFromMap(int) { return 0; }
int showFrequencyMenuKey(int) { return 0; }

int getWx500Choice(int) { return 0; }
int getWxFovChoice(int) { return 0; }
int getLightningChoice(int) { return 0; }
int getLoopChoice(int) { return 0; }
int getRadarChoice(int) { return 0; }
int getMapShowChoice(int) { return 0; }
int getTrafficSourceChoice(int) { return 0; }
int selectMapBackground(int) { return 0; }
int selectTrafficSource(int) { return 0; }
bool isTrafficSourceAvailable(int) { return false; }
int currentTrafficSource() { return 0; }

int showWindsBackground(int) { return 0; }
int setWindsHeightAuto(int) { return 0; }
int windsHeightUp(int) { return 0; }
int windsHeightDown(int) { return 0; }
int onWindsHeightKnob(int) { return 0; }
int showCursorWaypointDetails(int) { return 0; }
int createUserWaypointAtCursor(int) { return 0; }
bool isMapCursorActive() { return false; }
int selectedObjectKind() { return 0; }
