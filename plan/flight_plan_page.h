#pragma once
// The flight-plan page: its state word, the legs table's window over the shown chain, the edit
// operations behind the Legs, load-list and save-list keys, and what the identifier entry, the
// waypoint editor, the lists and the import page share with them.
//
// The chain words (flight_plan_page_model.h and the gLegs* words here), gIdentMatch and the list
// cursors are guarded by gPlanMutex. Lock order: gPlanMutex, then the menu engine's mutex (key
// handlers run without the menu engine's mutex, so labels may be refreshed with gPlanMutex held).

#include "plan/flight_plan_page_model.h"
#include "plan/plan_waypoint.h"

#include <atomic>
#include <string>

namespace host { class DrawContext; }

enum FlightPlanPageState : int {
    kPlanPageWaitDatabasePlan = 0,
    kPlanPageWaitDatabaseDirect = 1,
    kPlanPageLegs = 2,
    kPlanPageLoadList = 3,
    kPlanPageSaveList = 4,
    kPlanPagePlanIdentEntry = 5,
    kPlanPageDirectIdentEntry = 6,
    kPlanPagePlanIdentList = 7,
    kPlanPageDirectIdentList = 8,
    kPlanPagePlanWaypointCreate = 9,
    kPlanPageDirectWaypointCreate = 10,
    kPlanPageUserWaypointList = 11,
    kPlanPageUserIdentEntry = 12,
    kPlanPageUserWaypointCreate = 13,
    kPlanPagePresentPositionWaypoint = 14,
    kPlanPageUserWaypointEdit = 15,
    kPlanPageLoadNameEdit = 16,
    kPlanPageSaveNameChoice = 17,
    kPlanPageSaveNameEdit = 18,
    kPlanPageImport = 19,
};

// The page's state (a FlightPlanPageState). Starts at 0; every way into the page sets it.
// flightPlanPageState()/setFlightPlanPageState() (plan/plan_menu_actions.h) read and write it.
extern std::atomic<int> gFlightPlanPageState;

// The legs table's window (under gPlanMutex). gLegsCursor null: the empty row after the last node.
extern PlanWaypoint* gLegsCursor;
extern PlanWaypoint* gLegsFirstRow;
extern PlanWaypoint* gLegsRowEnd;  // node after the last row shown (null at the end)
extern int gLegsRowCount;          // rows in use, at most kLegsRows
extern int gLegsFirstRowIndex;     // nodes before gLegsFirstRow; -1 with an empty chain
inline constexpr int kLegsRows = 6;
// The attitude overlay behind every state ("PFD On"/"PFD Off").
extern std::atomic<int> gPlanPfdShown;

// The load and save lists' cursor and first row shown (a window of 6 rows), under gPlanMutex.
extern int gListCursor;
extern int gListFirstRow;
// The name editor's text (16 characters and the terminator). Defined with the edit operations
// (plan/flight_plan_edit.cpp); the identifier entry and name editor only use them.
extern char gPlanNameEntry[17];

// The waypoint chosen in the identifier entry (valid flag set when there is one) and whether it is
// a user waypoint. Under gPlanMutex.
extern PlanWaypoint gIdentMatch;
extern int gIdentMatchIsUser;

// Draws the page's current state; called by the frame once per paint on page 27.
void drawFlightPlanPages(host::DrawContext& dc, int left, int top, int right, int bottom);
// Sets labels, kinds and handlers of the page's static menu records for the current state.
// Takes the menu engine's mutex; may be called with gPlanMutex held.
void refreshFlightPlanKeys();

// Starts a direct-to to target (a copy is taken; the target's neighbours are ignored): DIRECT
// mode, the old target into the history, origin from the present position, the route rebuilt, the
// shown chain rebuilt on the flight-plan page; then the background save, the link mark and the leg
// notice. Takes gPlanMutex itself (call it without).
void beginDirectTo(const PlanWaypoint& target);

// The ENTER of the identifier entry opened by "Insert Before"/"Add": inserts a copy of gIdentMatch
// before the legs cursor (or after the shown tail), then back to the Legs state. Takes gPlanMutex.
// Returns 1 when a node was inserted.
int insertIdentMatch();

// Opens the identifier entry in state 5 (plan) or 6 (direct-to): empty entry (or prefilled with
// prefill's identifier and record), keys refreshed, entry menus shown. The identifier entry owns
// it (plan/ident_entry.cpp).
void openIdentEntry(int state, const PlanWaypoint* prefill);

// The Legs state's controls (each usable as a key handler: the int is unused, 0 is returned).
int insertBeforeKey(int = 0);   // "Insert Before" / "Add"
int directModeKey(int = 0);     // "Direct Mode" / "Seq Mode"
int setLegKey(int = 0);         // "Set Leg"
int gotoLegKey(int = 0);        // "Direct" / "Goto Leg"
int clearDirectToKey(int = 0);  // "Clear" (DIRECT mode)
int deleteLegWaypoint(int = 0); // "Del WP"
int reversePlan(int = 0);       // "Rev FP"
int openLoadList(int = 0);      // "Sel FP"
int openSaveList(int = 0);      // "Save"
int moveLegsCursor(int code);   // "Select": 2 one node down, 1 one node up
int showLegDetails(int = 0);    // "Details"
int togglePlanPfd(int = 0);     // "PFD On" / "PFD Off"
int toggleInternalExternal(int = 0);  // "Internal" / "External"

// Load and save lists (the prompts' YES: clearPlan and deletePlan, plan/plan_menu_actions.h).
int planListUp(int = 0);
int planListDown(int = 0);
int loadPlanFromList(int = 0);   // "Load"
int editLoadListName(int = 0);   // "Edit Name" of the load list
int savePlanToList(int = 0);     // "Save" of the save list
int editSaveListName(int = 0);   // "Edit Name" of state 17

// The common frame of every state: the title box across the top (dark blue with white text, or
// yellow with black text for the external route) in the 16-pixel title font; returns the top of
// the content (2 pixels below the box). A prompt box centred near the bottom.
int drawPlanTitle(host::DrawContext& dc, int left, int top, int right, const std::wstring& title, bool external = false);
void drawPlanPrompt(host::DrawContext& dc, int left, int right, int bottom, const std::wstring& text);

// The states drawn by the identifier entry and editor, the lists and the import page (called by
// drawFlightPlanPages under no lock; each takes the lock it needs): plan/plan_entry_pages.cpp;
// the import page in plan/import_page.cpp.
void drawPlanLists(host::DrawContext& dc, int left, int top, int right, int bottom);        // 3, 4, 17
void drawIdentEntry(host::DrawContext& dc, int left, int top, int right, int bottom);       // 5, 6, 12
void drawIdentMatchList(host::DrawContext& dc, int left, int top, int right, int bottom);   // 7, 8
void drawWaypointEditor(host::DrawContext& dc, int left, int top, int right, int bottom);   // 9, 10, 13-15
void drawUserWaypointList(host::DrawContext& dc, int left, int top, int right, int bottom); // 11
void drawPlanNameEditor(host::DrawContext& dc, int left, int top, int right, int bottom);   // 16, 18
void runImportPage(host::DrawContext& dc, int left, int top, int right, int bottom);        // 19

// Caller holds gPlanMutex. Frees the page's own copy of a chain (the direct-to history or the
// external route) and empties the shown chain and its window; a store chain is only forgotten.
void releaseShownChain();

// Caller holds gPlanMutex. Keeps gLegsCursor inside the 6-row window and refills the window words.
void fitLegsWindow();

// Names a saved plan after the shown chain: "%s - %s" of first and last identifiers, numbered
// "%s %d" when other slots carry the same base. Caller holds gPlanMutex. Exposed for tests.
void nameSavedPlan(int slotIndex);
