#pragma once
// The main menus of the flight display, the map and the engine page, rebuilt from fixed
// templates by the configuration, and the choice lists built when they are needed.

#include "menus/menu_item.h"

// Rebuilds the four main menus (flight display, flight display with HSI, map, engine), the
// approach choices and the kinds of the autopilot items from the configuration; clears
// rebuildRequested first. Callers that may race the drawing hold the menu engine's mutex.
void setupMainMenu();
// Installs the default menu of the current page (under the menu engine's mutex).
void showPageMenu();

// The main menus: 0 flight display, 1 flight display with HSI, 2 map, 3 engine page.
MenuItem* mainMenu(int which);
// The approach choices ("OFF", "GPSV", "LOC", "LOC-REV", "ILS"; GPSV and ILS only with the
// vertical autopilot functions).
MenuItem* approachChoiceList();

// "SHOW" of the map: "RADAR", "TERRAIN", "WIND", "METARS" as available (or in force), "NONE".
MenuItem* buildMapShowMenu();
// "SHOW TRAFFIC": "ALL", then each traffic source available or in force.
MenuItem* buildTrafficSourceMenu();
// "GPS SEQ": "AUTO", "HOLD" (greyed unless the unit's own flight plan is the source).
MenuItem* buildGpsSequenceMenu();

