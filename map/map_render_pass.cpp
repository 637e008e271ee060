// unity: alone (its file-local names clash with its neighbours')
#include "map/map_render_pass.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "map/airport_layer.h"
#include "map/airspace_layer.h"
#include "map/flight_plan_layer.h"
#include "map/lightning_layer.h"
#include "map/map_cursor.h"
#include "map/map_hsi.h"
#include "map/map_page.h"
#include "map/map_rose.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "map/terrain_overlay.h"
#include "map/vector_layers.h"
#include "map/winds_keys.h"
#include "navdb/database_manager.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_utilities.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_function_settings.h"
#include "settings/map_settings.h"
#include "settings/units.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

// Starts at -1 so that the first view count whose settled rebuild completes, even 0, differs from
// it and is recorded by endOfPass.
std::atomic<int> gMapRebuildDoneCount{-1};

namespace {

constexpr float kTwoPi = 6.2831855f;
// Converts tenths of a degree to radians, the unit of the WX500 detector heading, e.g. 900 gives
// about 1.5708.
constexpr float kTenthDegreeToRad = 0.1f * 0.017453292f;
constexpr int kStatusFont = 0;
constexpr int kBackgroundBrush = 18;
constexpr int kBlackBrush = 3;
// Added to the tick difference before it is divided into minutes for a radar image that carries a
// reference tick.
constexpr std::uint32_t kRadarAgeBias = 86400000;

// Relaxed reads of the settings and view words; on treats any nonzero value as set.
int get(const std::atomic<int>& word) { return word.load(kRelaxed); }
bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }

// The latitude and longitude edges that getMapViewBox gives for a radius around the view; the
// layer draws and queries take them in north, west, south, east order.
struct ViewBox {
    float north = 0.0f, west = 0.0f, south = 0.0f, east = 0.0f;
};

ViewBox viewBox(float radiusNm)
{
    ViewBox b;
    getMapViewBox(radiusNm, &b.north, &b.west, &b.south, &b.east);
    return b;
}

// Everything one pass decides at its start and hands to its steps.
struct PassState {
    int count = 0;  // viewChangeCount read once
    // Ground speed over 60, e.g. 120 gives 2; drawObstacles uses it where it exceeds the obstacle
    // distance setting.
    float obstacleReachNm = 0.0f;
    // The map rotation in radians; a negative value got one turn added in updateRotations.
    float rotation = 0.0f;
    // True once the view has stood still for kMapSettleMs; the costly layers wait for it.
    bool settled = false;
    // 1 after a view change restarted the rebuild, 2 once the stage wrapped past 9, 0 otherwise;
    // endOfPass publishes it.
    int stageFlag = 0;
    PageId page = PageId::Map;
    int background = kMapBackgroundNone;
    int range = 0;
    bool northUp = false;
    bool hsi = false;
    // What this pass's radar draw returned; cleared in drawSettledLayers, read by the lightning
    // step and the status panel.
    RadarImageResult radar{};
};

// The weather steps need both the weather object and its reader; either missing skips them.
bool weatherConfigured() { return gWeather && gWeather->hasReader(); }

// Whether a map database layer has anything to load (the staged rebuild passes over it otherwise).
bool layerShown(bool databaseOpen, const std::atomic<int>& rangeSetting, const std::atomic<int>& showSetting)
{
    // Nothing loads in the HSI layout or at a zero range setting; a layer hidden by its show
    // setting still loads on north-up views, the same rule drawSettledLayers uses to draw it.
    const MapView& v = gMapView;
    return !on(v.hsiLayout) && databaseOpen && get(rangeSetting) != 0 &&
           (get(showSetting) == 1 || on(v.northUp));
}

// The rebuild pairs feature kind 5 with the lakes and streams settings, 6 with roads and 8 with
// populated places.
bool featureDatabaseOpen(int kind) { return gMapDatabases.feature(kind) != nullptr; }

// Step 8: the next rebuild stage; sets the pass's stage flag.
void advanceRebuildStage(PassState& p)
{
    MapView& v = gMapView;
    // A view drawn for the first time restarts the rebuild at stage 1, whatever stage it had
    // reached.
    if (p.count != get(v.lastDrawnViewChange)) {
        v.rebuildStage.store(1, kRelaxed);
        p.stageFlag = 1;
        return;
    }
    // Lakes, roads and places never load with the METAR background; the state outlines still may.
    const bool notMetars = p.background != kMapBackgroundMetars;
    // Each pass moves one stage on, skipping in the same pass the stages whose layer has nothing
    // to load, e.g. 4 becomes 5, then 6 when the states are not shown, then 7 when lakes are not
    // shown either. Stage 8 has no check and is never skipped.
    int stage = get(v.rebuildStage) + 1;
    if (stage == 5 &&
        !layerShown(gMapDatabases.states.load(std::memory_order_acquire) != nullptr, gMinMapRangeStateOutlines,
                    gShowStateOutlines))
        stage = 6;
    if (stage == 6 && !(notMetars && layerShown(featureDatabaseOpen(5), gMaxMapRangeLakesStreams, gShowLakesStreams)))
        stage = 7;
    if (stage == 7 && !(notMetars && layerShown(featureDatabaseOpen(6), gMaxMapRangeRoads, gShowRoads))) stage = 8;
    // Skipping 9 gives 10, which the wrap below treats like the end of stage 9.
    if (stage == 9 &&
        !(notMetars && layerShown(featureDatabaseOpen(8), gMaxMapRangePopulatedPlaces, gShowPopulatedPlaces)))
        stage = 10;
    // Past 9 the cycle is done: stage 0 and flag 2, and since 0 + 1 is 1 the next pass starts the
    // cycle again at stage 1.
    if (stage < 1 || stage > 9) {
        stage = 0;
        p.stageFlag = 2;
    }
    v.rebuildStage.store(stage, kRelaxed);
}

// Step 2: the rotations of the view and the map rotation of this pass.
float updateRotations(PageId page)
{
    MapView& v = gMapView;
    float heading = gTrueHeading.load(kRelaxed);
    // On the WX500 page with neither heading nor position valid, the detector's own heading is
    // used, or 0 when it has none.
    if (page == PageId::Wx500 && !on(gHeadingValid) && !on(gPositionValid)) {
        heading = 0.0f;
        if (gWX500 && gWX500->hasValidHeading())
            heading = static_cast<float>(gWX500->detectorHeading()) * kTenthDegreeToRad;
    }
    v.headingRotation.store(heading, kRelaxed);
    v.trackRotation.store(gTrack.load(kRelaxed), kRelaxed);
    float rotation = mapRotation();
    // One turn is added to a negative rotation, e.g. -0.5 gives 5.7831855.
    if (rotation < 0.0f) rotation += kTwoPi;
    return rotation;
}

bool altitudeKnown()
{
    // The AHRS altitude counts only while the AHRS is current; otherwise a current GPS fix of
    // quality 1 or more with an antenna altitude is needed.
    if (on(gAhrsCurrent) && gAhrsData.snapshot().altitudeValid) return true;
    if (!on(gGpsFixCurrent)) return false;
    const GpsFixRecord fix = copyGpsFix(&gGpsFix);
    return fix.fixQuality >= 1 && fix.antennaAltitudePresent != 0;
}

void drawObstacles(host::DrawContext& dc, const PassState& p)
{
    // The radius is the larger of the distance setting and the reach, e.g. a setting of 5 and
    // ground speed 600 give 10.
    const float r = std::max(static_cast<float>(get(gMaxObstructionsDistance)), p.obstacleReachNm);
    if (!altitudeKnown()) return;
    const ViewBox box = viewBox(r);
    traceCall("drawObstacleLayer");
    drawObstacleLayer(dc, box.north, box.west, box.south, box.east);
}

bool timedLock(const std::unique_ptr<host::Mutex>& mutex)
{
    // False when the mutex was never made or was not had within 100 ms; callers then skip their
    // layer for this pass and release only after success.
    return mutex && host::acquired(mutex->wait(100));
}

// Step 22: the airport list query of stage 1.
void queryAirports(const PassState& p, const ViewBox& box)
{
    MapView& v = gMapView;
    // Only stage 1 queries airports, so the list is refreshed once per rebuild cycle.
    if (get(v.rebuildStage) != 1) return;
    const int r = p.range;
    // The query runs when the range is within the limit of at least one airport class.
    if (!(r <= get(gMaxMapRangePrivateAirports) || r <= get(gMaxMapRangeSmallAirports) ||
          r <= get(gMaxMapRangeMediumAirports) || r <= get(gMaxMapRangeLargeAirports)))
        return;
    if (!timedLock(v.airportListMutex)) return;
    ViewBox query = box;
    // A query radius under 20 after conversion is widened to a box of radius 20.
    if (convertDistanceFromUser(static_cast<float>(get(v.queryRadius))) < 20.0f) query = viewBox(20.0f);
    traceCall("queryMapAirports");
    // The records and their count are written while airportListMutex is held.
    queryMapAirports(query.north, query.west, query.south, query.east, v.airportRecords, v.airportCount);
    v.airportListMutex->release();
}

// Step 23.2: airspace, the product overlay and the NOTAM graphics.
void drawAirspaceStep(host::DrawContext& dc, const PassState& p)
{
    MapView& v = gMapView;
    // The airspace, the overlay and the NOTAM graphics all need the range within the airspace
    // limit and a background other than METARs.
    if (p.range > get(gMaxMapRangeAirspaces) || p.background == kMapBackgroundMetars) return;
    // The box radius is at least 20 in user units before conversion, e.g. a query radius of 10
    // gives 20.
    const int q = std::max(get(v.queryRadius), 20);
    const ViewBox box = viewBox(convertDistanceFromUser(static_cast<float>(q)));
    // Until the view settles, nothing of this step is drawn.
    if (!p.settled) return;
    // A lock not had in time skips only the airspace; the TFRs and NOTAM graphics still draw.
    if (timedLock(v.airspaceListMutex)) {
        traceCall("drawAirspaceLayer");
        drawAirspaceLayer(dc, box.north, box.west, box.south, box.east);
        v.airspaceListMutex->release();
    }
    if (weatherConfigured()) {
        traceCall("Weather::drawTfrs");
        gWeather->drawTfrs(dc);
    }
    // NOTAM graphics need an ADS-B input port or relayed data held by the ADS-B object.
    if (gAdsb && (gAdsb->hasInputPort() || gAdsb->holdsRelayedData())) {
        traceCall("drawNotamGraphics");
        drawNotamGraphics(gAdsb, dc);
    }
}

// Step 24: navaids and fixes, each under its list mutex.
void drawNavaidsAndFixes(host::DrawContext& dc, const PassState& p, const ViewBox& box)
{
    MapView& v = gMapView;
    if (!p.settled || p.background == kMapBackgroundMetars) return;
    // Each list draws only when the range is within at least one of its class limits and its own
    // mutex was had in time; navaids and fixes do not depend on each other.
    if ((p.range <= get(gMaxMapRangeVor) || p.range <= get(gMaxMapRangeNdb)) && timedLock(v.navaidListMutex)) {
        traceCall("drawNavaidLayer");
        drawNavaidLayer(dc, box.north, box.west, box.south, box.east);
        v.navaidListMutex->release();
    }
    if ((p.range <= get(gMaxMapRangeHighFixIntersect) || p.range <= get(gMaxMapRangeLowFixIntersect) ||
         p.range <= get(gMaxMapRangeTermFixIntersect)) &&
        timedLock(v.fixListMutex)) {
        traceCall("drawFixLayer");
        drawFixLayer(dc, box.north, box.west, box.south, box.east);
        v.fixListMutex->release();
    }
}

// Step 19: the winds level and drawing.
void drawWindsStep(host::DrawContext& dc, const PassState& p)
{
    // Level 0 is Auto: the index nearest the barometric altitude.
    int index = get(gWindsLevel);
    if (index == 0) index = nearestWindsLevelIndex(static_cast<float>(gBaroAltitude.load(kRelaxed)));
    // The level shown is published before drawing; a failed draw replaces it with 255, which the
    // status panel shows as None.
    gWindsShownLevel.store(index, kRelaxed);
    traceCall("Weather::drawWinds");
    // Index n asks for 3 x (n - 1) thousand feet, e.g. index 4 gives 9.
    if (!gWeather->drawWinds(dc, 3 * (index - 1), p.rotation)) gWindsShownLevel.store(255, kRelaxed);
}

// Steps 15 to 21: the layers of a settled pass outside the HSI layout.
void drawSettledLayers(host::DrawContext& dc, PassState& p)
{
    MapView& v = gMapView;
    const bool notMetars = p.background != kMapBackgroundMetars;
    // A layer whose show setting is not 1 still draws on north-up views.
    auto showsOn = [&p](const std::atomic<int>& show) { return get(show) == 1 || p.northUp; };
    if (p.range <= get(gMaxMapRangeLakesStreams) && showsOn(gShowLakesStreams) && notMetars) {
        traceCall("drawWaterLayer");
        drawWaterLayer(dc);
    }
    // Cleared on every settled pass so no older radar result reaches the lightning step or the
    // panel.
    p.radar = {};
    // Radar needs its shown flag, the radar background and the weather object; the result carries
    // the image time or a reference tick.
    if (on(gMapRadarShown) && p.background == kMapBackgroundRadar && gWeather) {
        traceCall("Weather::drawRadarOnMap");
        p.radar = gWeather->drawRadarOnMap(dc, v.centreLatDeg.load(kRelaxed), v.centreLonDeg.load(kRelaxed),
                                           get(v.drawLeft), get(v.windowTop), get(v.drawRight), get(v.windowBottom),
                                           get(v.centreOffsetY), v.pixelsPerUnit.load(kRelaxed));
    }
    const int minStates = get(gMinMapRangeStateOutlines);
    // State outlines use a minimum range, unlike the other layers: 0 turns them off, otherwise
    // they draw at that range and above, also with the METAR background.
    if (minStates != 0 && p.range >= minStates && showsOn(gShowStateOutlines)) {
        traceCall("drawStateOutlineLayer");
        drawStateOutlineLayer(dc);
    }
    if (p.range <= get(gMaxMapRangeRoads) && showsOn(gShowRoads) && notMetars) {
        traceCall("drawRoadLayer");
        drawRoadLayer(dc);
    }
    if (p.range <= get(gMaxMapRangeRailroads) && showsOn(gShowRailroads) && notMetars) {
        traceCall("drawRailroadLayer");
        drawRailroadLayer(dc);
    }
    if (p.range <= get(gMaxMapRangePopulatedPlaces) && showsOn(gShowPopulatedPlaces) && notMetars) {
        traceCall("drawPlaceLayer");
        drawPlaceLayer(dc);
    }
    if (p.background == kMapBackgroundWind && weatherConfigured()) drawWindsStep(dc, p);
    if (weatherConfigured()) {
        // A lightning setting of 0 draws on every page and 1 only on the north-up and cursor
        // pages; other values never draw.
        const int xm = get(gShowLightningXm);
        const bool northUpPage = p.page == PageId::MapNorthUp || p.page == PageId::MapCursor;
        if ((xm == 0 || (xm == 1 && northUpPage)) && on(gMapLightningShown)) {
            traceCall("Weather::drawLightning");
            // The satellite frame drawn in this pass; 1 keeps the strikes looping by themselves
            // while LOOP is on and the radar is off; 0 shows the newest set.
            std::uint32_t radarTime = 0;
            if (p.radar.time != 0) radarTime = p.radar.time;
            else if (on(gRadarLoop) && !on(gMapRadarShown)) radarTime = 1;
            gWeather->drawLightning(dc, radarTime);
        }
    }
    // Stormscope strikes need a WX500 reader, their setting on and a range of at least 25
    // converted to user units.
    if (gWX500 && gWX500->hasReader() && get(gShowLightningStormscope) != 0 &&
        static_cast<float>(p.range) >= convertDistanceToUser(25.0f)) {
        traceCall("drawLightningLayer");
        drawLightningLayer(dc);
    }
}

// ---- Status panel ----

constexpr const wchar_t* kTerrainStatusTexts[] = {
    nullptr,        L"Reloading",    L"Not ready",    L"Waiting USB", L"No database",
    L"Loading",     nullptr,         L"Low memory",   L"Bad database", L"ERROR",
};

// The panel's lines; second empty for a one-line panel. False when the background has no panel.
struct StatusPanelText {
    const wchar_t* first = nullptr;
    wchar_t second[32] = {};
    // Terrain panels measure and place their lines differently from the radar and winds panels.
    bool terrain = false;
};

void radarSecondLine(const PassState& p, wchar_t (&out)[32])
{
    // The second line by precedence: Off, an age from the reference tick, an age or UTC time from
    // the image time, Loading, then None.
    if (!on(gMapRadarShown)) {
        host::formatTo(out, 32, L"Off");
    } else if (p.radar.reference != 0) {
        // Unsigned tick arithmetic, divided into whole minutes after the bias.
        const std::uint32_t minutes = (host::tick() - p.radar.reference + kRadarAgeBias) / 60000;
        host::formatTo(out, 32, L"%u min old", minutes);
    } else if (p.radar.time != 0) {
        std::uint32_t now = 0;
        if (gUtcClock.now(now)) {
            // An image time ahead of the clock counts as 0 minutes and the age is capped at 999,
            // e.g. 3600 s gives 60.
            unsigned long minutes = now < p.radar.time ? 0 : (now - p.radar.time) / 60;
            if (minutes > 999) minutes = 999;
            host::formatTo(out, 32, L"%lu min old", minutes);
        } else {
            // Without UTC the image's own hours and minutes are shown instead of an age.
            CalendarTime t;
            secondsToCalendar(p.radar.time, t);
            host::formatTo(out, 32, L"%02u:%02uZ", static_cast<unsigned>(t.hours), static_cast<unsigned>(t.minutes));
        }
    } else if (gWeather && gWeather->isRadarLoading()) {
        host::formatTo(out, 32, L"Loading");
    } else {
        host::formatTo(out, 32, L"None");
    }
}

bool statusPanelText(const PassState& p, StatusPanelText& text)
{
    switch (p.background) {
    case kMapBackgroundRadar:
        // Without datalink weather the radar background has no panel.
        if (!isDatalinkWeatherAvailable()) return false;
        text.first = L"Radar";
        radarSecondLine(p, text.second);
        return true;
    case kMapBackgroundTerrain: {
        text.first = L"Terrain";
        text.terrain = true;
        const int status = gTerrainStatus.load(kRelaxed);
        // A status of 0 or terrain disabled shows Disabled; status 6 and those outside 1 to 9
        // leave the second line empty, giving a one-line panel.
        if (!on(gTerrainEnabled) || status == 0) {
            host::formatTo(text.second, 32, L"Disabled");
        } else if (status > 0 && status < 10 && kTerrainStatusTexts[status]) {
            host::formatTo(text.second, 32, L"%s", kTerrainStatusTexts[status]);
        }
        return true;
    }
    case kMapBackgroundWind: {
        if (!weatherConfigured()) return false;
        text.first = L"Winds";
        const int level = get(gWindsLevel);
        // A failed winds draw wins over the level; otherwise 0 is Auto, 1 Surface and n the
        // altitude, e.g. level 5 gives 12 kft.
        if (get(gWindsShownLevel) == 255)
            host::formatTo(text.second, 32, L"None");
        else if (level == 0)
            host::formatTo(text.second, 32, L"Auto");
        else if (level == 1)
            host::formatTo(text.second, 32, L"Surface");
        else
            host::formatTo(text.second, 32, L"%d kft", 3 * (level - 1));
        return true;
    }
    default:
        return false;
    }
}

host::Size measureLine(host::DrawContext& dc, std::wstring_view text)
{
    host::Rect r{0, 0, 0, 0};
    // With kCalcRect the text is measured, not drawn: the rectangle is set to its one-line extent,
    // whose size is returned.
    dc.drawTextInRect(text, r, host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kCalcRect);
    return {r.right - r.left, r.bottom - r.top};
}

// Step 27's panel (the caller selected the window region).
void drawStatusPanel(host::DrawContext& dc, const PassState& p)
{
    StatusPanelText text;
    if (!statusPanelText(p, text)) return;
    const MapView& v = gMapView;
    // Font, colour and background mode are restored in reverse order at the end.
    const host::FontRef oldFont = dc.selectFont(gGdi.fonts[kStatusFont]);
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const std::wstring_view second(text.second);
    const bool twoLines = !second.empty();
    // The width comes from the word Terrain on a terrain panel, else from the second line; h is
    // one line's height.
    const host::Size size = measureLine(dc, text.terrain ? std::wstring_view(L"Terrain") : second);
    const int w = size.cx, h = size.cy;
    host::Rect box{};
    int textX = 0;
    // On the cursor page the panel sits at the left edge from y = 70, e.g. with h = 16 a
    // non-terrain panel and a two-line terrain panel both end at 106.
    if (p.page == PageId::MapCursor) {
        const int bottom = text.terrain ? (twoLines ? 74 + 2 * h : 74 + h) : 2 * (h + 37);
        box = {0, 70, w + 2, bottom};
        textX = 0;
    } else {
        const int left = get(v.windowLeft) + 60;
        const int bottom = get(v.windowBottom);
        const int top = text.terrain ? (twoLines ? bottom - 4 - 2 * h : bottom - 4 - h) : bottom - 2 * (h + 2);
        box = {left, top, left + w + 4, bottom};
        textX = left + 2;
    }
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    // Terrain text starts at the box top, the others 2 pixels lower; the second line sits one line
    // height plus 2 below the top.
    const int firstY = text.terrain ? box.top : box.top + 2;
    dc.drawTextAt(textX, firstY, text.first);
    if (twoLines) dc.drawTextAt(textX, box.top + h + 2, second);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    dc.selectFont(oldFont);
}

bool statusPanelPage(PageId page)
{
    // The status panel belongs to these four pages only.
    return page == PageId::Map || page == PageId::MapCircle || page == PageId::MapNorthUp || page == PageId::MapCursor;
}

// Step 32's bookkeeping.
void endOfPass(const PassState& p)
{
    MapView& v = gMapView;
    // The settle clock starts at the first pass that draws a new view count, so settled means
    // kMapSettleMs since that pass.
    if (get(v.lastDrawnViewChange) != p.count) v.viewChangeTick.store(host::tick(), kRelaxed);
    v.lastDrawnViewChange.store(p.count, kRelaxed);
    v.renderStageFlag.store(p.stageFlag, kRelaxed);
    // A rebuild counts as done once per view count, on a settled pass where the stage wrapped; the
    // cursor candidate tick is then reset to 0.
    if (gMapRebuildDoneCount.load(kRelaxed) != p.count && p.settled && p.stageFlag == 2) {
        gMapRebuildDoneCount.store(p.count, kRelaxed);
        gCursorCandidateBuildTick.store(0, kRelaxed);
    }
}

void selectClip(host::DrawContext& dc, const host::Rect* region)
{
    // A null region means no clipping.
    if (region)
        dc.setClip(*region);
    else
        dc.clearClip();
}

// Steps 30 and 31.
void drawLubberRouteAndPointers(host::DrawContext& dc, const PassState& p)
{
    traceCall("drawLubberLine");
    drawLubberLine(dc);
    // Route legs need a valid position and are never drawn on the PFD HSI page.
    if (on(gPositionValid) && p.page != PageId::PfdHsi) {
        traceCall("drawRouteLegs");
        drawRouteLegs(dc, p.rotation);
    }
    // The bearing and GPS course pointers are drawn only in the HSI layout.
    if (p.hsi) {
        traceCall("drawBearingPointers");
        drawBearingPointers(dc);
        traceCall("drawGpsCoursePointer");
        drawGpsCoursePointer(dc);
    }
}

}  // namespace

int nearestWindsLevelIndex(float altitudeFt)
{
    // Index 1 is the surface at 0 ft; a later index wins only when strictly nearer, so ties keep
    // the lower one, e.g. 4500 ft is 1500 from both 3000 and 6000 and gives 2. Negative altitudes
    // give 1 and only altitudes above 40 500 ft give 15.
    int best = 1;
    float bestDistance = std::fabs(altitudeFt);
    for (int index = 2; index <= 15; ++index) {
        const float distance = std::fabs(altitudeFt - static_cast<float>(3000 * (index - 1)));
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

void renderMapContent(host::DrawContext& dc)
{
    MapView& v = gMapView;
    PassState p;
    // 1.
    p.count = v.viewChangeCount.load(std::memory_order_acquire);
    p.obstacleReachNm = gGroundSpeed.load(kRelaxed) / 60.0f;
    p.page = currentPage();
    p.background = get(gMapBackground);
    p.northUp = on(v.northUp);
    p.hsi = on(v.hsiLayout);
    // Cleared every pass; only the background fill below sets it again.
    v.backgroundFilled.store(0, kRelaxed);
    // 2-4.
    p.rotation = updateRotations(p.page);
    selectMapDrawBounds();
    updateMapCentre();
    // 5.
    v.frameCounter.fetch_add(1, kRelaxed);
    // 6.
    const bool newView = p.count != get(v.lastDrawnViewChange);
    // A new view wakes the weather renderer and holds the costly layers back for this pass.
    if (newView) {
        if (gWeather) {
            traceCall("Weather::wakeRenderer");
            gWeather->wakeRenderer();
        }
        p.settled = false;
    } else {
        // Settled when at least kMapSettleMs have passed since endOfPass stamped the view change,
        // e.g. 2999 ms is not yet settled.
        p.settled = host::ageMs(host::tick(), v.viewChangeTick.load(kRelaxed)) >= kMapSettleMs;
    }
    // 7.
    const int symbolSize = get(gAirportSymbolSize);
    // A changed symbol size rebuilds the airport symbol bitmaps once, with an inner radius one
    // less, e.g. 6 gives 5.
    if (get(v.airportSymbolRadius) != symbolSize) {
        v.airportSymbolRadius.store(symbolSize, kRelaxed);
        v.airportSymbolInnerRadius.store(symbolSize - 1, kRelaxed);
        rebuildAirportSymbolBitmaps(dc);
    }
    // 8.
    advanceRebuildStage(p);
    // Read after the rebuild stage advanced; every step below uses this one value.
    p.range = get(v.range);
    const bool positionValid = on(gPositionValid);
    // 9.
    if (on(gBackgroundColor) && positionValid && p.background != kMapBackgroundTerrain && !p.hsi &&
        p.page != PageId::Wx500) {
        dc.setClip(v.windowRegion);
        dc.fillWithBrush({get(v.windowLeft), get(v.windowTop), get(v.windowRight), get(v.windowBottom)},
                         gGdi.brushes[kBackgroundBrush]);
        v.backgroundFilled.store(1, kRelaxed);
    }
    // 10.
    const host::Rect* clip = v.clipRegion.load(std::memory_order_acquire);
    selectClip(dc, clip);
    // The WX500 page draws only obstacles with a position, then lightning from range 25 up, else
    // the lubber line and pointers.
    if (p.page == PageId::Wx500) {
        // 28-29.
        if (positionValid) drawObstacles(dc, p);
        if (static_cast<float>(p.range) >= convertDistanceToUser(25.0f)) {
            traceCall("drawLightningLayer");
            drawLightningLayer(dc);
        } else {
            drawLubberRouteAndPointers(dc, p);
        }
    } else if (!positionValid) {
        // Without a position only the lubber line and, in the HSI layout, the pointers are drawn,
        // since the route legs need a position.
        drawLubberRouteAndPointers(dc, p);
    } else {
        // 11.
        v.declutterGrid.bits.fill(0);
        // This box, from the query radius, is shared by the airport query and the navaid and fix
        // layers.
        const ViewBox box = viewBox(convertDistanceFromUser(static_cast<float>(get(v.queryRadius))));
        // 12.
        if (!p.hsi && p.settled && gWeather) {
            const int airmet = get(gShowAirmet);
            if (airmet == 0 || (airmet == 1 && (p.page == PageId::MapNorthUp || p.page == PageId::MapCursor))) {
                traceCall("Weather::drawAirmets");
                gWeather->drawAirmets(dc);
            }
        }
        // 13.
        if (p.settled) {
            traceCall("drawTerrainOverlay");
            drawTerrainOverlay(dc);
        }
        // 14-21.
        if (!p.hsi && p.settled) drawSettledLayers(dc, p);
        // 22.
        queryAirports(p, box);
        // 23.
        if (p.page != PageId::PfdHsi) {
            // With no background the airports draw before the airspace and the waypoints; with a
            // background they draw after the waypoints, over them.
            if (p.background == kMapBackgroundNone) {
                traceCall("drawAirportLayer");
                drawAirportLayer(dc, p.rotation);
            }
            drawAirspaceStep(dc, p);
        }
        // 24.
        drawNavaidsAndFixes(dc, p, box);
        // 25.
        if (p.page != PageId::PfdHsi) {
            traceCall("drawFlightPlanWaypoints");
            drawFlightPlanWaypoints(dc, p.rotation);
            if (p.background != kMapBackgroundNone) {
                traceCall("drawAirportLayer");
                drawAirportLayer(dc, p.rotation);
            }
        }
        // 26.
        drawObstacles(dc, p);
        // 27.
        dc.setClip(v.windowRegion);
        // Only on a settled view with the cursor hidden.
        if (p.settled && !on(v.cursorShown) && statusPanelPage(p.page)) drawStatusPanel(dc, p);
        selectClip(dc, clip);
        // 30-31.
        drawLubberRouteAndPointers(dc, p);
    }
    // 32.
    dc.clearClip();
    // Runs after all drawing, as it replaces lastDrawnViewChange, which the steps above compared
    // with this pass's count.
    endOfPass(p);
}
