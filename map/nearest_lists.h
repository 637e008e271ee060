#pragma once
// The four nearest lists (NEAREST AIRPORTS, WEATHER, NAVAIDS, METAR): each page loads its list on
// a short-lived worker thread around the map centre, shows a searching message until the thread
// has ended, then up to ten rows nearest first; the knobs move the highlight and open the details
// page, the keys tune a radio or fly direct.
//
// Threads: the loader holds gNearestMutex (navdb/database_manager.h) for its whole run and writes
// the lists. The page (UI thread) reads gNearestList without the mutex only in state 2, after it
// has seen the loader end (the join orders the loader's writes before its reads); a new load
// starts only from state 0. The knob and keys take the mutex before they read an entry.

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace host { class DrawContext; }
class AirportRecord;
class NavaidRecord;
class NavRecord;
struct MetarReport;

// 0 start (no loader started yet), 1 searching, 2 shown.
extern std::atomic<int> gNearestState;
extern std::atomic<const wchar_t*> gNearestMessage;
// The loader (UI thread only).
extern host::Thread gNearestThread;
// The last query results (counted references), and the sorted list shown (borrowed pointers).
extern AirportRecord** gNearestAirportQuery;
extern int gNearestAirportQueryCount;
extern NavaidRecord** gNearestNavaidQuery;
extern int gNearestNavaidQueryCount;
extern NavRecord** gNearestList;
extern std::atomic<int> gNearestCount;
extern std::atomic<int> gNearestFirstRow;
extern std::atomic<int> gNearestRow;
// The SELECT knobs' acceleration: repeat count, last code, last tick.
extern std::atomic<int> gNearestKnobRepeat;
extern std::atomic<int> gNearestKnobLastCode;
extern std::atomic<std::uint32_t> gNearestKnobTick;

// The loader thread bodies.
void loadNearestAirports();
void loadNearestWeatherAirports();
void loadNearestNavaids();
void loadNearestMetarAirports();

// Draws the page of gCurrentPage and runs its load cycle.
void drawNearestPage(host::DrawContext& dc, int left, int top, int right, int bottom);
// The SELECT knob (second knob); the first knob's form exchanges codes 1 and 2.
int onNearestSelectKnob(int code);
int onNearestSelectKnob1(int code);
// Radio 0 SL30-1, 1 SL30-2, 2 SL40.
int tuneNearestCtaf(int radio);
int tuneNearestWeatherFrequency(int radio);
int tuneNearestNavaid(int radio);
int directToNearest(int = 0);
int directToSelection(int = 0);
// "(R)" for a private or military airport, else "".
const wchar_t* airportUseSuffix(const AirportRecord& airport);
// Frees the lists and the query results (shut-down, after the loader has ended).
void freeNearestLists();

// The METAR row's cells.
struct NearestMetarCells {
    std::wstring ceiling, visibility, winds;
    int category = 0;  // 0 unknown, 1 LIFR, 2 IFR, 3 MVFR, 4 VFR
};
// With no report: "---" three times, category 0. distanceUnit as gDistanceUnit.
NearestMetarCells nearestMetarCells(const MetarReport* report, int distanceUnit);
// The METAR station of an airport: its 4-letter identifier, "K" + a 3-letter one; false otherwise.
bool nearestMetarStation(const AirportRecord& airport, char (&station)[8]);
