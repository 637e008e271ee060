#pragma once
// The moving map's soft keys, choice getters, choice entries and knob functions that its menus
// hold: the pan keys, the background choice SHOW, the RADAR and LTG switches and the TAF page's
// exit. The cursor's SELECT knob and WPT DETAILS: map/map_cursor.h; the winds keys:
// map/winds_keys.h; the details page keys: map/object_details_page.h; the nearest lists:
// map/nearest_lists.h.
//
// Threads: every handler runs on the key panel's thread and writes atomics that the UI and render
// threads read.
//
// "Direct" (directToSelected: the flight plan's direct-to entry, plan/ident_entry.h) and "CREATE WP"
// (createUserWaypointAtCursor: the waypoint editor at the present position, plan/waypoint_editor.h).
// Built elsewhere: the WX-500 keys CLEAR WX500, WX500 and WXFOV (map/lightning_layer.h), LOOP
// (radarLoopChoice, traffic_wx/weather.h) and GPS SEQ (app/menus/run_time_menus.cpp); the main
// map menu's table and its left-out rules: app/menus/main_menu.cpp.

#include <atomic>

// The page shown when the map was first panned; endMapPan returns to it (Map at start).
extern std::atomic<int> gSlewReturnPage;

// Pan keys.
int startMapPan(int = 0);
int panMapNorth(int = 0);
int panMapSouth(int = 0);
int panMapEast(int = 0);
int panMapWest(int = 0);
int endMapPan(int = 0);

// LTG and RADAR: current choice 0 ON, 1 OFF, and their entries.
int getLightningChoice(int = 0);
int getRadarChoice(int = 0);
int setLightningOn(int = 0);
int setLightningOff(int = 0);
int setRadarOn(int = 0);
int setRadarOff(int = 0);

// SHOW: the index of the background in the SHOW list as built now (one past the end when it is
// not listed), and the entries.
int getBackgroundChoice(int = 0);
int showRadarBackground(int = 0);
int showTerrainBackground(int = 0);
int showWindsBackground(int = 0);
int showMetarsBackground(int = 0);
int showNoBackground(int = 0);
// Sets a background by its number (0 NONE .. 4 METARS) through the entry of that background.
int showMapBackground(int background);

// The TAF page's exit: clears the details page words and returns through the page history.
int leaveTafPage(int = 0);

int directToSelected(int = 0);
int createUserWaypointAtCursor(int = 0);
