#pragma once
// The map cursor: the SELECT knob steps the selection (plan/map_selection.h) from object to object
// clockwise or counter-clockwise around the map centre, among the airports, navaids, fixes,
// airspaces, TFR and NOTAM vertices drawn in the map window; a push opens the SELECT OBJECT AT
// CURSOR page when several database objects lie under the selection.
//
// Threads: updateMapCursor and collectObjectsUnderCursor run on the UI thread (the candidate list
// is the UI thread's own); the knob function runs on the key panel's thread and writes only the
// atomics of gCursorCycle, gMapView's cursor words and the selection (through its mutex).
// Candidates hold counted references on their records, released when the list is rebuilt.

#include "host/time.h"

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }
class NavRecord;

struct CursorCandidate {
    int kind = 0;                  // MapSelectionKind 1, 2 or 3
    NavRecord* record = nullptr;   // kind 1: a counted reference
    std::uint32_t object = 0;      // kind 2: the TFR identifier; kind 3: the NOTAM point key
    std::uint32_t vertex = 0;      // kind 2: the vertex index
    float relativeBearing = 0.0f;  // radians, [-pi, pi); 0 for the selected object
    float distance = 0.0f;         // nm from the map centre; 0 for the selected object
};

// The candidate cycle (candidates, candidateCount and selectedCandidate are the UI thread's) and
// the rows of the SELECT OBJECT AT CURSOR page.
struct CursorCycle {
    std::atomic<int> cursorStep{0};
    CursorCandidate** candidates = nullptr;
    int candidateCount = 0;
    std::atomic<host::Tick> lastStepTick{0};
    int selectedCandidate = 0;
    std::atomic<int> selectFirstRow{0};
    std::atomic<int> selectRow{0};
};
extern CursorCycle gCursorCycle;
// The tick the candidate list was last built and sorted (candidatesBuiltTick; the render pass
// sets it to 0 after a rebuild of the layers).
extern std::atomic<host::Tick> gCursorCandidateBuildTick;

// The per-frame update; rotation is the true bearing of the screen's up direction (radians).
void updateMapCursor(host::DrawContext& dc, float rotation);
// Rebuilds gMapView.objectsUnderCursor for the selected record; true with 2 or more entries.
bool collectObjectsUnderCursor();
// Sorts candidates in place: by relative bearing, distance, kind, object and vertex, with the
// current selection after every negative bearing and before every other.
void sortCursorCandidates(CursorCandidate** list, int count);
// Frees the candidates, the list of objects under the cursor and the selection (shut-down).
void freeMapCursor();

// The SELECT knob function of the map pages and of the SELECT OBJECT AT CURSOR page.
int onMapSelectKnob(int code);
// WPT DETAILS of the cursor keys: the active waypoint's record and its details page.
int showCursorWaypointDetails(int = 0);
