#pragma once
// The waypoint editor of the flight-plan page (states 9, 10, 13, 14 and 15): one user waypoint's
// identifier, positioning (latitude/longitude, or range and bearing from a reference waypoint),
// reference, range, bearing (true or magnetic), latitude, longitude and elevation, typed one
// character at a time with the character-group keys (plan/ident_entry.h) and the knobs. SAVE
// stores it in the user waypoint table and WP.dat; opened from the identifier entry of a plan or
// a direct-to, the new waypoint then goes into the plan or becomes the direct-to target.
//
// Field indexes (gEditField): 0-4 identifier, 5 positioning; latitude/longitude mode: 6 latitude
// hemisphere, 7-12 its digits, 13 longitude hemisphere, 14-20 its digits, 21 elevation sign,
// 22-26 its digits; range/bearing mode: 6-10 reference, 11-15 range digits, 16-19 bearing
// digits, 20 true or magnetic, 36 elevation sign, 37-41 its digits (21-35, the computed position,
// are skipped).
//
// Threads: the buffers are guarded by gPlanMutex; the table by its own mutex, taken after
// gPlanMutex and never while WP.dat is written.

#include <cstdint>

// Reference identifier (5 characters, NUL-padded), range (5 digits, tenths) and bearing (4 digits,
// tenths), and the text "N000000W0000000+00000" of latitude, longitude and elevation.
extern char gEditReference[6];
extern char gEditRangeBearing[10];
extern char gEditCoordinates[22];
extern char gEditPreviousIdent[6];
extern int gEditField;
extern int gEditUsesRangeBearing;
extern int gEditMagnetic;

// Degrees to whole degrees, hundredths of minutes (rounded; 6000 carries into the degrees) and
// a negative flag (-1 below 0, else 0).
void splitDegreesMinutes(float value, int& degrees, int& hundredths, int& negative);
// Writes a position into the first 15 characters of gEditCoordinates (caller holds gPlanMutex).
void writeEditPosition(float lat, float lon);
// The character set (plan/ident_entry.h) of a field in the mode in force; -1 for the key fields.
int editFieldCharSet(int field);

// "CURSOR" (1 up, 2 down), "NEXT", "SAVE" (also YES of "Save changes?"), "USE PP", and the
// positioning keys. Each returns 0.
int stepEditField(int code);
int nextEditField(int = 0);
int saveEditedUserWaypoint(int = 0);
int usePresentPosition(int = 0);
int useLatLon(int = 0);
int useRangeBearing(int = 0);
int useTrueBearing(int = 0);
int useMagneticBearing(int = 0);
// Knob functions as the menus hold them (act on the push).
int editNextKnob(int code);
int editSaveKnob(int code);
int editUsePresentPositionKnob(int code);

// Recomputes latitude and longitude from the reference, range and bearing (caller holds gPlanMutex).
void recomputeEditPosition();
// A character typed at gEditField by the keyboard.
void typeEditCharacter(char c);

// Entry points: EDIT on the user waypoint list; "CREATE WP" (at the present position); CREATE of
// the identifier entry (state 9, 10 or 13).
int editUserWaypoint(int = 0);
int createWaypointHere(int = 0);
void openEditorForNewWaypoint(int state);

// Key labels by field (states 9, 10, 13, 14, 15), part of refreshFlightPlanKeys.
void refreshEditorKeys();

// Set when a SAVE found the user waypoint table full (the waypoint was not stored): STATUS
// reports it until the next successful save.
extern char gUserWaypointNotSaved[6];
// STATUS lines of the flight planning (the refresh of the STATUS window calls it).
void addPlanStatusMessages();
