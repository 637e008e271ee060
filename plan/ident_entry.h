#pragma once
// Identifier entry, match list, character-group keyboards and the plan name editor of the
// flight-plan page (states 5, 6, 12: identifier entry; 7, 8: match list; 16, 18: name editor), and
// the keys that start or cancel a direct-to from the entry.
//
// Waypoints are typed with five soft keys, each carrying a group of characters: each press of a
// key steps to the next character of its group (the menu engine counts), pressing another key
// moves on to the next position. After every change of the identifier the look-up runs: database
// records of that identifier near a reference point, else a user waypoint, and the "K" prefix
// alternative.
//
// Threads: the key handlers run on the key panel's thread, the drawing on the UI thread. Every
// buffer here is guarded by gPlanMutex (recursive); user waypoints are read under their table's
// mutex, taken after gPlanMutex. Key labels are refreshed after the change, under the menu
// engine's mutex (plan, then menu engine).

// gIdentMatch (the waypoint the typed identifier selects) and gIdentMatchIsUser ("(USER)"), the
// list cursor and first row (the match list shares them with the flight-plan lists) and
// gPlanNameEntry live with the page: plan/flight_plan_page.h.
#include "plan/flight_plan_page.h"
#include "plan/plan_waypoint.h"

#include <vector>

class NavRecord;

// The identifier typed (up to 5 characters, NUL-padded), the cursor in it (0-4) or in the plan
// name (0-15), and the character-group key pressed last (-1 none).
extern char gEntryIdent[6];
extern int gEntryCursor;
extern int gLastCharKey;
// Every database record of the identifier, nearest first from the reference point.
struct IdentMatchNode {
    NavRecord* record = nullptr;  // counted reference
    float distanceNm = 0.0f;
};
extern std::vector<IdentMatchNode> gIdentMatches;
extern int gIdentMatchCount;
// The record of the identifier with a "K" added or removed (valid flag: whether there is one).
extern PlanWaypoint gAlternateMatch;

// The six character sets of five groups each: 0 identifiers, 1 digits, 2 latitude hemisphere,
// 3 longitude hemisphere, 4 elevation sign, 5 plan names.
inline constexpr int kCharSetCount = 6;
extern const char* const kCharGroups[kCharSetCount][5];
// The same groups as soft-key labels.
extern const wchar_t* const kCharGroupLabels[kCharSetCount][5];

// A character-group key: k the key (0-4), i the index of the character in its group.
void typeCharGroupKey(int k, int i);
// The five keys' handlers (one per key, the menu engine hands over the character index).
int charGroupKey1(int index);
int charGroupKey2(int index);
int charGroupKey3(int index);
int charGroupKey4(int index);
int charGroupKey5(int index);

// Identifier keys and knob functions. Each returns 0.
int clearEntryChar(int = 0);     // "CLR"
int nextEntryChar(int = 0);      // "NEXT"
int confirmIdentEntry(int = 0);  // "CREATE" / "ENTER"
int toggleIdentK(int = 0);       // "ADD K" / "REM K"
int showIdentMatches(int = 0);   // "LIST"
int chooseIdentMatch(int = 0);   // "ENTER" of the match list
int useMapCursorIdent(int = 0);  // "USE MAP"
int exitIdentEntry(int = 0);     // "EXIT" / "CANCEL"
// "SELECT" of the match list: 1 up, 2 down, 3 (push) chooses.
int stepIdentMatch(int code);

// Direct-to from the entry.
int openDirectToEntry(int = 0);
int directToKey(int = 0);
int cancelDirectTo(int = 0);
// Looks up gEntryIdent (record: the record it is known to stand for, or null).
void lookupEntryIdent(NavRecord* record);
// The direct-to entry: state 6, or state 5 outside PLAN mode.
bool isDirectToEntry();
// The reference point of the look-up: the waypoint before the legs cursor in PLAN mode (false:
// the present position).
bool identReferencePoint(float& lat, float& lon);

// Name editor: "CURSOR" (2 back, 1 forward), "NEXT", "SAVE" (also YES of "Save changes?"),
// "CLEAR".
int stepNameCursor(int code);
int nextNameChar(int = 0);
int saveEditedPlanName(int = 0);
int clearPlanName(int = 0);

// The knob functions of the identifier entry as the menus hold them: each acts on its push (code 0
// in the selection mode, or 3) and returns 0.
int identClearKnob(int code);
int identExitKnob(int code);
int identNextKnob(int code);
int identConfirmKnob(int code);
int identKKnob(int code);
int identListKnob(int code);
int identUseMapKnob(int code);
int nameNextKnob(int code);
int nameSaveKnob(int code);
int nameClearKnob(int code);
// A knob function's push: code 0 (selection mode) or 3.
inline bool isKnobPush(int code) { return code == 0 || code == 3; }

// Key labels of the identifier entry (states 5, 6, 12), part of refreshFlightPlanKeys; the caller
// holds the menu engine's mutex.
void refreshIdentEntryKeys(int state);
// Identifier entry keys installed (plain character keys of set 0).
void installIdentCharKeys();
