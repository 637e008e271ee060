/*
 * Soft-key and knob handlers for the moving map. The pan keys shift the shared gMapView pan
 * offsets by a quarter of the current range and bump its view-change counter. The LTG, RADAR and
 * SHOW entries read and write the map settings atomics, and the TAF exit clears the details page
 * words. startMapPan records the return page in gSlewReturnPage only when no pan is active, and
 * endMapPan reads it back, so a pan sequence starts with startMapPan. Most handlers ignore their
 * int and return 0; the choice getters return the index of the current entry.
 */
#include "map/map_menu_actions.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "map/map_view.h"
#include "menus/page_keys.h"
#include "pfd/pfd_utilities.h"
#include "plan/ident_entry.h"
#include "plan/map_view_state.h"
#include "plan/waypoint_editor.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "traffic_wx/weather.h"

// Kept as an int so the page id fits an atomic. It starts as Map, so an endMapPan with no earlier
// startMapPan still lands on Map.
std::atomic<int> gSlewReturnPage{static_cast<int>(PageId::Map)};

namespace {

// Adds d by a compare-exchange retry loop: a failed exchange reloads v with the current value and
// the sum is tried again, so concurrent adds are not lost.
void addTo(std::atomic<float>& a, float d)
{
    float v = a.load(kRelaxed);
    while (!a.compare_exchange_weak(v, v + d, kRelaxed)) {
    }
}

// Moves the offset chosen by the member pointer by a quarter of the range in the sign's direction.
// At range 20, north adds 5 to panNorthArcMin and south subtracts 5. The release increment follows
// the store so a reader that sees the new count also sees the offset.
int pan(std::atomic<float> MapView::*offset, float sign)
{
    MapView& v = gMapView;
    addTo(v.*offset, sign * static_cast<float>(v.range.load(kRelaxed)) / 4.0f);
    v.viewChangeCount.fetch_add(1, std::memory_order_release);
    return 0;
}

// Shared by all five SHOW entries: the background is stored first, then applyMapRange rebuilds the
// view with it.
int setBackground(int background)
{
    gMapBackground.store(background, kRelaxed);
    applyMapRange();
    return 0;
}

}  // namespace

int startMapPan(int)
{
    MapView& v = gMapView;
    // Only the first press of a pan zeroes the offsets and records the return page. A repeat press
    // would otherwise record MapCursor itself, which is current by then.
    if (!v.panActive.load(kRelaxed)) {
        v.panNorthArcMin.store(0.0f, kRelaxed);
        v.panEastArcMin.store(0.0f, kRelaxed);
        v.panActive.store(1, kRelaxed);
        gSlewReturnPage.store(static_cast<int>(currentPage()), kRelaxed);
    }
    // The page change, range reapply and menu refresh run on every press, repeat or not.
    setCurrentPage(PageId::MapCursor);
    applyMapRange();
    showPageMenu();
    return 0;
}

int panMapNorth(int) { return pan(&MapView::panNorthArcMin, 1.0f); }
int panMapSouth(int) { return pan(&MapView::panNorthArcMin, -1.0f); }
int panMapEast(int) { return pan(&MapView::panEastArcMin, 1.0f); }
int panMapWest(int) { return pan(&MapView::panEastArcMin, -1.0f); }

int endMapPan(int)
{
    MapView& v = gMapView;
    v.panActive.store(0, kRelaxed);
    const auto back = static_cast<PageId>(gSlewReturnPage.load(kRelaxed));
    // A recorded MapCursor falls back to Map, so ending a pan does not leave the cursor page
    // showing.
    setCurrentPage(back == PageId::MapCursor ? PageId::Map : back);
    // The bumped count differs from lastDrawnViewChange, which drawMapPage uses to show the
    // loading banner.
    v.viewChangeCount.fetch_add(1, std::memory_order_release);
    applyMapRange();
    showPageMenu();
    return 0;
}

// 0 (ON) only when the stored word is exactly 1; any other value reads as OFF (1).
int getLightningChoice(int) { return gMapLightningShown.load(kRelaxed) == 1 ? 0 : 1; }
int getRadarChoice(int) { return gMapRadarShown.load(kRelaxed) == 1 ? 0 : 1; }
int setLightningOn(int)
{
    gMapLightningShown.store(1, kRelaxed);
    return 0;
}
int setLightningOff(int)
{
    gMapLightningShown.store(0, kRelaxed);
    return 0;
}
int setRadarOn(int)
{
    gMapRadarShown.store(1, kRelaxed);
    return 0;
}
int setRadarOff(int)
{
    gMapRadarShown.store(0, kRelaxed);
    return 0;
}

// Backgrounds are listed as follows: NONE always, RADAR and METARS with datalink weather, TERRAIN
// when terrain is enabled, and WIND when a weather reader exists. The current background stays
// listed even when its source is gone, so the list can still show it.
int getBackgroundChoice(int)
{
    const int b = gMapBackground.load(kRelaxed);
    const bool datalink = isDatalinkWeatherAvailable();
    const bool listed[5] = {
        true,
        datalink || b == kMapBackgroundRadar,
        gTerrainEnabled.load(kRelaxed) != 0 || b == kMapBackgroundTerrain,
        (gWeather && gWeather->hasReader()) || b == kMapBackgroundWind,
        datalink || b == kMapBackgroundMetars,
    };
    // List order: RADAR, TERRAIN, WIND, METARS, NONE.
    static constexpr int kOrder[5] = {kMapBackgroundRadar, kMapBackgroundTerrain, kMapBackgroundWind,
                                      kMapBackgroundMetars, kMapBackgroundNone};
    // Counts listed entries ahead of the current one. Example: no datalink, terrain on, no reader,
    // b NONE: RADAR, WIND and METARS are skipped, TERRAIN takes index 0, and NONE returns 1. A b
    // matching no listed entry returns the listed count.
    int index = 0;
    for (int background : kOrder) {
        // listed is indexed by the background number itself, so every kOrder value must lie in
        // 0..4.
        if (!listed[background]) continue;
        if (background == b) return index;
        ++index;
    }
    return index;
}

int showRadarBackground(int) { return setBackground(kMapBackgroundRadar); }
int showTerrainBackground(int) { return setBackground(kMapBackgroundTerrain); }
int showWindsBackground(int) { return setBackground(kMapBackgroundWind); }
int showMetarsBackground(int) { return setBackground(kMapBackgroundMetars); }
int showNoBackground(int) { return setBackground(kMapBackgroundNone); }

// Any number other than the four named backgrounds, NONE included, goes to showNoBackground.
int showMapBackground(int background)
{
    switch (background) {
    case kMapBackgroundRadar: return showRadarBackground();
    case kMapBackgroundTerrain: return showTerrainBackground();
    case kMapBackgroundWind: return showWindsBackground();
    case kMapBackgroundMetars: return showMetarsBackground();
    default: return showNoBackground();
    }
}

// Scroll and the TAF flag are reset before leaving, so the next details page visit starts at its
// top without the TAF.
int leaveTafPage(int)
{
    gMapView.detailsScroll.store(0, kRelaxed);
    gMapView.detailsShowTaf.store(0, kRelaxed);
    popPageHistory(PageId::ObjectDetails);
    return 0;
}

// Both forward to their entry functions and return those results unchanged.
int directToSelected(int) { return directToKey(); }
int createUserWaypointAtCursor(int) { return createWaypointHere(); }
