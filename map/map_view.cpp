/*
 * Lays out the moving map's view record gMapView and keeps its scale, centre and resources in
 * step. initMapView stores the window, derives the arc geometry, sets the start-up range steps,
 * then builds the symbol pictures, list mutexes and the two raster overlays; setMapLayout repeats
 * the window, geometry and range steps for a page's layout flags. Every range change
 * (applyMapRange, fitMapRangeToGrid, setMapRangeIndex) ends in setMapScale, which derives pixels
 * per unit, the view radius and the query radius, then bumps viewChangeCount with release ordering
 * after those words are stored. updateMapCentre puts the centre on the aircraft, moved by the pan
 * offset in arc minutes. freeMapView takes each list mutex around its arrays and frees the
 * obstacle lists before the databases shut down.
 */
#include "map/frequency_lists.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "map/map_cursor.h"
#include "map/map_page.h"
#include "map/map_rose.h"
#include "map/navaid_layer.h"
#include "map/nearest_lists.h"
#include "map/terrain_overlay.h"
#include "navdb/database_manager.h"
#include "navdb/nav_query_result.h"
#include "navdb/nav_record.h"
#include "pfd/obstacle_layer.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "settings/map_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Start indices into MapRangeTable and Wx500RangeTable; applyMapRange uses an index only while it
// lies inside its table.
constexpr int kStartRangeIndex = 5;
constexpr int kStartWx500RangeIndex = 3;
constexpr int kRoseTickLength = 10;
constexpr int kRoseShortTickLength = 6;
constexpr int kWaypointSymbolRadius = 6;
constexpr int kTrafficShiftHsi = 50;
constexpr int kTrafficShift = 60;
// Pi / 10800: one arc minute in radians, used to turn the pan offsets into latitude and longitude.
constexpr double kRadiansPerArcMinute = 0.0002908882086657216;
constexpr float kDegreesPerRadian = 57.295776f;

// Relaxed access to the view's int words: atomic, with no ordering against other words.
int load(const std::atomic<int>& word) { return word.load(kRelaxed); }
void store(std::atomic<int>& word, int value) { word.store(value, kRelaxed); }

// The two rectangles of the window and the picture; clipRegion is set to the picture's.
void makeRegions(MapView& v)
{
    const int top = load(v.windowTop), bottom = load(v.windowBottom);
    // Right and bottom get +1, so the stored window edges are inclusive: left 0, right 319 gives a
    // region 320 pixels wide.
    v.windowRegion = {load(v.windowLeft), top, load(v.windowRight) + 1, bottom + 1};
    v.innerRegion = {load(v.innerLeft), top, load(v.innerRight) + 1, bottom + 1};
    // Release, so a thread that loads clipRegion with acquire sees the innerRegion fields written
    // just above.
    v.clipRegion.store(&v.innerRegion, std::memory_order_release);
}

void storeWindow(MapView& v, int left, int top, int right, int bottom)
{
    store(v.windowLeft, left);
    store(v.windowTop, top);
    store(v.windowRight, right);
    store(v.windowBottom, bottom);
    // Inner and draw edges start equal to the window edges, so innerRegion equals windowRegion
    // right after this.
    store(v.innerLeft, left);
    store(v.innerRight, right);
    store(v.drawLeft, left);
    store(v.drawRight, right);
}

host::PictureRef makeAirportCircle(host::DrawContext& dc, int r)
{
    // No picture for a non-positive radius; an airport symbol size of 1 gives an inner radius of 0
    // and so no small symbol.
    if (r <= 0) return nullptr;
    host::PictureRef picture = dc.makeCompatiblePicture(2 * r, 2 * r);
    if (!picture) return nullptr;
    host::DrawContext circle(picture);
    circle.fillSolid(picture->bounds(), host::rgb(0, 0, 0));
    circle.selectPen(gGdi.pens[38]);
    circle.selectBrush(gGdi.brushes[9]);
    circle.drawEllipse({0, 0, 2 * r, 2 * r});
    return picture;
}

Dib8* makeRaster()
{
    // Null on allocation failure; a raster whose pixel memory is not valid is deleted too, so
    // callers get either null or a valid raster.
    Dib8* dib = new (std::nothrow) Dib8(kMapRasterSide, kMapRasterSide);
    if (dib && !dib->valid()) {
        delete dib;
        dib = nullptr;
    }
    return dib;
}

// The pointer is swapped to null before the delete, so a later call, or a reader loading it, finds
// null rather than freed memory.
void freeRaster(std::atomic<Dib8*>& raster) { delete raster.exchange(nullptr, std::memory_order_acq_rel); }

bool onWx500Page() { return currentPage() == PageId::Wx500; }

}  // namespace

void initMapView(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    MapView& v = gMapView;
    // 1-2: the window, the arc layout of the whole window.
    storeWindow(v, left, top, right, bottom);
    // Arc layout: radius is 3/4 of the height and the centre sits that far below the top. Top 0,
    // bottom 200 gives radius 150, centreY 150 and centreOffsetY 50.
    const int radius = (bottom - top) * 3 / 4;
    store(v.roseRadius, radius);
    v.tickLength = kRoseTickLength;
    v.shortTickLength = kRoseShortTickLength;
    store(v.centreX, (left + right) / 2);
    store(v.centreY, top + radius);
    store(v.centreOffsetY, load(v.centreY) - (top + bottom) / 2);
    // 3: the start-up range steps.
    store(gMapRangeIndex, kStartRangeIndex);
    store(gWx500RangeIndex, kStartWx500RangeIndex);
    // Must follow the radius and window stores: setMapScale reads roseRadius and the window edges.
    applyMapRange();
    // 4: symbol sizes.
    store(v.airportSymbolRadius, load(gAirportSymbolSize));
    store(v.airportSymbolInnerRadius, load(gAirportSymbolSize) - 1);
    v.waypointSymbolRadius = kWaypointSymbolRadius;
    // 5: regions.
    makeRegions(v);
    // 6: cursor state, layer caches.
    store(v.cursorShown, 0);
    store(v.cursorX, 0);
    store(v.cursorY, 0);
    v.cursorLatDeg.store(0.0f, kRelaxed);
    v.cursorLonDeg.store(0.0f, kRelaxed);
    store(v.cursorKnobRepeat, 0);
    v.cursorKnobTick.store(0, kRelaxed);
    store(v.detailsScroll, 0);
    store(v.detailsShowTaf, 0);
    store(v.objectsUnderCursorRequest, 0);
    store(v.cursorLastKnobCode, 4);
    // Allocated without throwing, so a mutex may be null; freeMapView checks before waiting on it.
    v.airportListMutex.reset(new (std::nothrow) host::Mutex);
    v.navaidListMutex.reset(new (std::nothrow) host::Mutex);
    v.airspaceListMutex.reset(new (std::nothrow) host::Mutex);
    v.fixListMutex.reset(new (std::nothrow) host::Mutex);
    // Arrays left from an earlier start-up are released so the view starts with empty lists.
    releaseRecordArray(v.airportRecords, v.airportCount);
    releaseRecordArray(v.navaidRecords, v.navaidCount);
    releaseRecordArray(v.fixRecords, v.fixCount);
    releaseRecordArray(v.airspaceRecords, v.airspaceCount);
    releaseRecordArray(v.obstacleList, v.obstacleCount);
    delete[] v.navaidVisible;
    v.navaidVisible = nullptr;
    delete[] v.fixVisible;
    v.fixVisible = nullptr;
    store(v.altitudeArcShown, 1);
    store(v.roundLayout, 0);
    store(v.hsiLayout, 0);
    // 7: rose geometry, symbols, the database manager, navaid symbols.
    computeRoseGeometry(dc);
    createAirportSymbolBitmaps(dc);
    initDatabaseManager();
    createNavaidSymbols(dc);
    // 8: the HSI needles' dead bands.
    const int scale = (radius * 9000 / 6) / 200;
    v.hsiThresholds = {4, 4, scale > 0 ? 2025 / scale : 0};
    // 9: view change words.
    releaseNearestAirport(v);
    v.viewChangeCount.store(0, std::memory_order_release);
    // -1 differs from the count of 0 stored just above.
    store(v.lastDrawnViewChange, -1);
    v.viewChangeTick.store(0, kRelaxed);
    store(v.rebuildStage, 0);
    store(v.panActive, 0);
    v.panNorthArcMin.store(0.0f, kRelaxed);
    v.panEastArcMin.store(0.0f, kRelaxed);
    store(v.backgroundFilled, 0);
    store(v.renderStageFlag, 0);
    store(v.arincTrafficAvailable, 0);
    store(v.gtx330TrafficAvailable, 0);
    store(v.zaonTrafficAvailable, 0);
    store(v.adsbTrafficAvailable, 0);
    v.placeThreshold = -1;
    // 10: the raster overlays' pictures (null when memory runs out).
    freeRaster(gMapRasterA);
    freeRaster(gMapRasterB);
    gMapRasterA.store(makeRaster(), std::memory_order_release);
    gMapRasterB.store(makeRaster(), std::memory_order_release);
}

void freeMapView()
{
    MapView& v = gMapView;
    freeNearestLists();
    freeMapCursor();
    freeFrequencyLists();
    v.airportSymbolLarge.reset();
    v.airportSymbolSmall.reset();
    {
        // The render thread is gone by now; the mutex keeps a late cursor update out.
        host::Mutex* m = v.airportListMutex.get();
        // Holding the mutex while the array is released keeps a holder of the same mutex from
        // seeing a half-freed list.
        if (m) m->wait();
        releaseRecordArray(v.airportRecords, v.airportCount);
        if (m) m->release();
    }
    {
        host::Mutex* m = v.navaidListMutex.get();
        if (m) m->wait();
        releaseRecordArray(v.navaidRecords, v.navaidCount);
        delete[] v.navaidVisible;
        v.navaidVisible = nullptr;
        // The navaid symbol pictures are cleared under the same mutex as the navaid list.
        v.navaidSymbols = {};
        v.navaidSymbolSizes = {};
        if (m) m->release();
    }
    {
        host::Mutex* m = v.fixListMutex.get();
        if (m) m->wait();
        releaseRecordArray(v.fixRecords, v.fixCount);
        delete[] v.fixVisible;
        v.fixVisible = nullptr;
        if (m) m->release();
    }
    // The obstacle lists (the render thread's and the UI thread's) before the databases go.
    releaseRecordArray(v.obstacleList, v.obstacleCount);
    releaseNearbyObstacles();
    v.windowRegion = {};
    v.innerRegion = {};
    // clipRegion pointed at innerRegion, which was just cleared, so it is nulled.
    v.clipRegion.store(nullptr, std::memory_order_release);
    freeTerrainOverlayBuffers();
    shutdownDatabases();
    // The mutexes are destroyed only after every array they guard has been released above.
    v.airportListMutex.reset();
    v.navaidListMutex.reset();
    v.airspaceListMutex.reset();
    v.fixListMutex.reset();
    freeRaster(gMapRasterA);
    freeRaster(gMapRasterB);
}

void setMapLayout(host::DrawContext& dc, int left, int top, int right, int bottom, int flags)
{
    MapView& v = gMapView;
    // 1-2.
    storeWindow(v, left, top, right, bottom);
    const bool northUp = (flags & kMapLayoutNorthUp) != 0;
    // The traffic shift applies only when the traffic panel is shown and the map is not north-up.
    const bool shiftForTraffic = load(v.trafficPanelShown) != 0 && !northUp;
    const bool fullCircle = (flags & (kMapLayoutFullCircle | kMapLayoutWx500Circle)) != 0;
    int radius = 0, cx = 0, cy = 0;
    if (fullCircle) {
        // 3: full circle, sized for the HSI (or the WX-500 views), or below the title line.
        if (flags & (kMapLayoutHsi | kMapLayoutWx500Circle | kMapLayoutWx500Arc)) {
            const int width = right - left, height = bottom - top;
            // Width-limited when the window is no wider than tall: width 300, height 400 gives
            // (300 - 12) / 2 = 144. Otherwise height-limited, leaving 28 pixels above the circle
            // and half a tick below.
            radius = width <= height ? (width - 12) / 2 : (bottom - v.tickLength / 2 - top - 28) / 2;
            cx = (left + right) / 2;
            cy = top + 28 + radius;
        } else {
            // On north-up the title line pushes the circle down. With titleTop 20, bottom 220 and
            // tick 10: radius (220 - 10 - 20 - 20) / 2 = 85 and cy 20 + 5 + 85 = 110.
            const int titleTop = top + (northUp ? v.titleExtent.cy : 0);
            radius = (bottom - v.tickLength - titleTop - 20) / 2;
            cx = (left + right) / 2;
            cy = titleTop + v.tickLength / 2 + radius;
        }
        // Moves the centre right, 50 pixels on the HSI and 60 otherwise, leaving room for the
        // traffic panel.
        if (shiftForTraffic) cx += (flags & kMapLayoutHsi) ? kTrafficShiftHsi : kTrafficShift;
    } else {
        // 4: arc.
        radius = (bottom - top) * 3 / 4;
        cx = left + (right - left) / 2;
        cy = top + radius;
    }
    store(v.roseRadius, radius);
    store(v.centreX, cx);
    store(v.centreY, cy);
    // 5.
    store(v.centreOffsetY, cy - (top + bottom) / 2);
    store(v.roundLayout, fullCircle ? 1 : 0);
    store(v.hsiLayout, (flags & kMapLayoutHsi) ? 1 : 0);
    store(v.northUp, northUp ? 1 : 0);
    // 6-8.
    applyMapRange();
    makeRegions(v);
    computeRoseGeometry(dc);
}

void applyMapRange()
{
    const PageId page = currentPage();
    if (page == PageId::Wx500) {
        store(gMapGridMode, 0);
        const int index = load(gWx500RangeIndex);
        if (index >= 0 && index < kWx500RangeSteps) setMapScale(Wx500RangeTable[index]);
    } else if ((page == PageId::MapNorthUp || page == PageId::MapCursor) && load(gMapBackground) == 2) {
        store(gMapGridMode, 1);
        fitMapRangeToGrid();
    } else {
        store(gMapGridMode, 0);
        const int index = load(gMapRangeIndex);
        // An index outside the table leaves the scale as it was.
        if (index >= 0 && index < kMapRangeSteps) setMapScale(MapRangeTable[index]);
    }
}

void fitMapRangeToGrid()
{
    static constexpr float kNmPerPixelFactor[] = {0.25f, 0.5f, 1.0f};
    const int zoom = load(gMapZoomMode);
    // An unknown zoom mode leaves the scale unchanged.
    if (zoom < 0 || zoom > 2) return;
    const int height = load(gMapView.windowBottom) - load(gMapView.windowTop);
    // Window height times the zoom factor in nautical miles: height 200 at zoom 1 gives 100 nm,
    // converted to user units; setMapScale ignores a result outside 1 to 500.
    const float nm = static_cast<float>(height) * kNmPerPixelFactor[zoom];
    setMapScale(saturatingTrunc(convertDistanceToUser(nm)));
}

void setMapScale(int range)
{
    // A rejected range changes nothing and does not bump viewChangeCount.
    if (range < 1 || range > 500) return;
    MapView& v = gMapView;
    const bool panned = load(v.panActive) != 0;
    // While panned, the full window width counts; otherwise the inner width.
    const int width = panned ? load(v.windowRight) - load(v.windowLeft) : load(v.innerRight) - load(v.innerLeft);
    const int height = load(v.windowBottom) - load(v.windowTop);
    const int radius = load(v.roseRadius);
    float ppu = 0.0f, viewRadius = 0.0f;
    if (onWx500Page()) {
        // WX-500: the rose radius spans the range. Radius 150, range 50 gives 3 pixels per unit
        // and a view radius of 50.
        ppu = static_cast<float>(radius) / static_cast<float>(range);
        viewRadius = static_cast<float>(range);
    } else {
        // Other pages: the window height spans the range. Height 200, range 10 gives 20 pixels per
        // unit; radius 150 then gives a view radius of 7.5 units.
        ppu = static_cast<float>(height) / static_cast<float>(range);
        viewRadius = ppu > 0.0f ? static_cast<float>(radius) / ppu : 0.0f;
    }
    // Half the larger window side in units, and never less than the whole view radius. Width 320,
    // height 200 at 20 pixels per unit: 160 / 20 = 8, above the view's 7, so 8.
    int query = ppu > 0.0f ? saturatingTrunc(static_cast<float>(std::max(width, height) / 2) / ppu) : 0;
    const int viewWhole = saturatingTrunc(viewRadius);
    if (query < viewWhole) query = viewWhole;
    store(v.range, range);
    v.pixelsPerUnit.store(ppu, kRelaxed);
    v.viewRadius.store(viewRadius, kRelaxed);
    store(v.queryRadius, query);
    // Release after the scale words are stored, so a reader that acquires the new count sees the
    // new scale.
    v.viewChangeCount.fetch_add(1, std::memory_order_release);
}

void setMapRangeIndex(int index)
{
    if (index < 0 || index >= kMapRangeSteps) return;
    store(gMapRangeIndex, index);
    setMapScale(MapRangeTable[index]);
}

void createAirportSymbolBitmaps(host::DrawContext& dc)
{
    MapView& v = gMapView;
    v.airportSymbolLarge = makeAirportCircle(dc, load(v.airportSymbolRadius));
    v.airportSymbolSmall = makeAirportCircle(dc, load(v.airportSymbolInnerRadius));
}

void rebuildAirportSymbolBitmaps(host::DrawContext& dc)
{
    gMapView.airportSymbolLarge.reset();
    gMapView.airportSymbolSmall.reset();
    createAirportSymbolBitmaps(dc);
}

void updateMapCentre()
{
    MapView& v = gMapView;
    const float ownLat = gOwnLat.load(kRelaxed), ownLon = gOwnLon.load(kRelaxed);
    const float ownLatRad = gOwnLatRad.load(kRelaxed), ownLonRad = gOwnLonRad.load(kRelaxed);
    if (!load(v.panActive)) {
        v.centreLatDeg.store(ownLat, kRelaxed);
        v.centreLonDeg.store(ownLon, kRelaxed);
        v.centreLatRad.store(ownLatRad, kRelaxed);
        v.centreLonRad.store(ownLonRad, kRelaxed);
        v.cosCentreLat.store(gCosOwnLat.load(kRelaxed), kRelaxed);
        return;
    }
    const double dLat = v.panNorthArcMin.load(kRelaxed) * kRadiansPerArcMinute;
    // At a pole the east offset has no meaning: the cosine is kept off zero so that the centre
    // stays finite.
    double cosOwn = std::cos(static_cast<double>(ownLatRad));
    // A floor of 1e-6 on the cosine keeps the division below finite.
    if (std::fabs(cosOwn) < 1e-6) cosOwn = 1e-6;
    // East arc minutes grow in longitude with 1 / cos(latitude): 60 arc minutes at 60 degrees
    // latitude give about 0.0349 rad, 2 degrees.
    const double dLon = v.panEastArcMin.load(kRelaxed) * kRadiansPerArcMinute / cosOwn;
    constexpr double kTwoPi = 6.283185307179586;
    const float latRad = static_cast<float>(ownLatRad + dLat);
    double lonRad = ownLonRad + dLon;
    // Radians and degrees are wrapped separately into plus or minus pi and plus or minus 180.
    if (lonRad > kTwoPi / 2) lonRad -= kTwoPi;
    if (lonRad < -kTwoPi / 2) lonRad += kTwoPi;
    double lonDeg = ownLon + dLon * kDegreesPerRadian;
    if (lonDeg > 180.0) lonDeg -= 360.0;
    if (lonDeg < -180.0) lonDeg += 360.0;
    v.centreLatRad.store(latRad, kRelaxed);
    v.centreLonRad.store(static_cast<float>(lonRad), kRelaxed);
    v.centreLatDeg.store(static_cast<float>(ownLat + dLat * kDegreesPerRadian), kRelaxed);
    v.centreLonDeg.store(static_cast<float>(lonDeg), kRelaxed);
    // The cosine is taken at the panned centre's latitude, not the aircraft's.
    v.cosCentreLat.store(std::cos(latRad), kRelaxed);
}

void drawSelectedHeadingLine(host::DrawContext& dc, float rotation)
{
    const MapView& v = gMapView;
    constexpr double kPi = 3.14159265358979323846;
    const double psi = static_cast<double>(gHeadingBug.load(kRelaxed)) - gMagneticVariation.load(kRelaxed);
    // Folds psi - rotation into [-pi, pi), then turns it into a screen angle from the x axis. At
    // psi - rotation = 0: fmod(3 pi, 2 pi) - pi = 0, so a = pi / 2 and the line points straight
    // up.
    const double a = kPi / 2 - (std::fmod(psi + 3 * kPi - rotation, 2 * kPi) - kPi);
    const int cx = load(v.centreX), cy = load(v.centreY), r = load(v.roseRadius);
    const host::PenRef previous = dc.selectPen(gGdi.pens[9]);
    dc.setPosition({cx, cy});
    // y is subtracted because screen y grows downward.
    dc.drawLineTo({cx + saturatingTrunc(r * std::cos(a)), cy - saturatingTrunc(r * std::sin(a))});
    dc.selectPen(previous);
}

void drawMapLoadingBanner(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    constexpr std::wstring_view kText = L" Loading ";
    const host::FontRef previousFont = dc.selectFont(gGdi.fonts[0]);
    const host::Colour previousText = dc.setTextColour(host::rgb(255, 255, 0));
    const host::Colour previousBack = dc.setBackgroundColour(host::rgb(0, 0, 255));
    const host::BackgroundMode previousMode = dc.setBackgroundMode(host::BackgroundMode::Opaque);
    const host::Size size = dc.textExtent(kText);
    // Centred on the rose's centreX, which may carry the traffic shift, and on the window's
    // vertical middle.
    const int x = load(v.centreX) - size.cx / 2;
    const int y = (load(v.windowTop) + load(v.windowBottom)) / 2 - size.cy / 2;
    dc.drawTextAt(x, y, kText);
    dc.setBackgroundMode(previousMode);
    dc.setBackgroundColour(previousBack);
    dc.setTextColour(previousText);
    dc.selectFont(previousFont);
}

