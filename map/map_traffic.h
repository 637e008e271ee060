#pragma once
// Traffic on the map: the display lists that follow the targets of the three sources that report
// traffic relative to the aircraft (ARINC, GTX 330, the portable Zaon detector), the drawing of
// those lists and of the ADS-B store, the SHOW TRAFFIC source filter, the status legend at the
// map's right edge and the TRAFFIC ALERT window.
//
// Each source comes from this unit's own device while that is usable, else from the copy another
// display relays over the link (dulink/relayed_traffic.h). The merge never writes into a table a
// reader thread fills: it copies the table whole (field by field from the atomic words, or through
// the reader's snapshot) into a copy of its own and computes the fresh flags, true bearings,
// positions and altitudes there.
//
// Threads: the merge, the drawing, the legend and the window run on the UI thread (the map page
// frame), which alone touches the display lists. The SHOW TRAFFIC entries run on the key panel's
// thread and write gTrafficSourceFilter only.

#include "dulink/relative_target.h"

#include <atomic>

namespace host { class DrawContext; }

// The traffic source the map shows, gTrafficSourceFilter (State.dat key 94):
// settings/map_state_values.h. 0 ALL, 1 ADS-B, 2 GTX330, 3 ARINC, 4 ZAON.
enum TrafficSource : int {
    kTrafficSourceAll = 0,
    kTrafficSourceAdsb = 1,
    kTrafficSourceGtx330 = 2,
    kTrafficSourceArinc = 3,
    kTrafficSourceZaon = 4,
};

// The display lists (zero at start; slots keep their targets' position history between frames).
inline constexpr int kArincTrafficSlots = 32;
inline constexpr int kGtx330TrafficSlots = 32;
inline constexpr int kZaonTrafficSlots = 3;
extern RelativeTarget gArincTrafficDisplay[kArincTrafficSlots];
extern RelativeTarget gGtx330TrafficDisplay[kGtx330TrafficSlots];
extern RelativeTarget gZaonTrafficDisplay[kZaonTrafficSlots];

// Once per frame before drawing: the three merges, then the view's ADS-B availability.
void updateTrafficDisplayLists();
// One source each: takes the own table when usable, else the link's copy, and pairs its current
// entries with the display list's slots; clears the view's availability flag when neither is usable
// (the list is then left as it was).
void mergeArincTraffic();
void mergeGtx330Traffic();
void mergeZaonTraffic();

// Draws a display list (one of the three above, count entries) at rotation (radians), out to
// maxDistance display units at scale pixels per unit around (cx, cy), distances from the map
// centre when fromMapCentre is non-zero, else from the aircraft. Returns 1 when a drawn target lay
// nearer than 2 display units and the page is a full map page or Wx500, else 0. ARINC slots take
// their position samples and direction sectors here.
int drawRelativeTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre,
                        int cx, int cy, RelativeTarget* list, int count);
// The same for the ADS-B store's valid targets.
int drawAdsbTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre, int cx,
                    int cy);

// Every list whose availability flag is set and whose source the filter lets through, in the
// order ARINC, GTX 330, Zaon, ADS-B; 1 when one of them returned 1.
int drawTrafficTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre,
                       int cx, int cy);

// SHOW TRAFFIC: the position of the filter in the list the menu shows ("ALL", then each source
// whose availability flag is set or which is the filter), the number of entries for a filter
// above 4; and the entries, which set the filter to 0 .. 4.
int getTrafficSourceChoice(int = 0);
int showAllTraffic(int = 0);
int showAdsbTraffic(int = 0);
int showGtx330Traffic(int = 0);
int showArincTraffic(int = 0);
int showZaonTraffic(int = 0);
// The sources SHOW TRAFFIC lists (1 to 4, in that order): available now or the current filter.
bool isTrafficSourceListed(int source);

// The legend lines (traffic source and state, WX-500 state) stacked upward from y = bottom at the
// map window's right edge.
void drawMapStatusLegend(host::DrawContext& dc, int bottom);
// The TRAFFIC ALERT window at the map window's left edge.
void drawTrafficAlertWindow(host::DrawContext& dc);
