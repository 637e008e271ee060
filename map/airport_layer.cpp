/*
 * Draws the map's airport symbols, runway lines, labels and METAR boxes from a per-record
 * AirportLayerCache that queryMapAirports attaches through makeCacheFor. drawAirportLayer first
 * gathers the map state into an AirportPass. placeAirport then decides for each airport whether it
 * shows (range gates, route marking, auto-declutter), projects it and stores its screen position
 * and symbol style (via setAirportSymbolStyle) in the cache, while tracking the placed airport
 * nearest the view centre. That airport is published to gMapView.nearestAirport, the drawing steps
 * read back only the cache fields, and the device context's objects are restored afterwards. When
 * a recount was due, the pass's counts set gAirportDeclutterLevel and schedule the next recount.
 */
#include "map/airport_layer.h"
#include "map/map_draw_words.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "map/airport_station_model.h"
#include "map/map_view.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "pfd/airport_runways.h"
#include "pfd/pfd_utilities.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/route.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

// Size classes below this level are hidden by auto-declutter; -1 hides none, since the lowest
// class (private use) is -1.
std::atomic<int> gAirportDeclutterLevel{-1};
// Tick at which the next recount is due; step 7 moves it on by kAirportRecountIntervalMs.
std::atomic<std::uint32_t> gAirportRecountTime{0};

namespace {

constexpr float kDegToRad = 0.017453292f;

// Drawing table entries.
constexpr int kBlackBrush = 3;
constexpr int kAirportBrush = 9;
constexpr int kVfrBrush = 7;
constexpr int kMetarModelBrush = 20;
constexpr int kBlackPen = 2;
constexpr int kRunwayLinePen = 3;
constexpr int kMetarBoxPen = 18;
constexpr int kHsiOutlinePen = 29;
constexpr int kOutlinePen = 38;
constexpr int kMetarModelPen = 50;


const AirportRecord* asAirport(const NavRecord* record)
{
    // Checks the kind before the static_cast; a null record or any other kind gives null.
    return record && record->kind() == static_cast<std::uint32_t>(NavRecordKind::Airport)
               ? static_cast<const AirportRecord*>(record)
               : nullptr;
}

bool isPrivateUse(const AirportRecord& airport)
{
    // Military fields count as private use, so they get size class -1 and the R mark like private
    // ones.
    return airport.use() == kAirportUsePrivate || airport.use() == kAirportUseMilitary;
}

MapLayerCache* makeCacheFor(NavRecord& record)
{
    // Non-airport records get no cache, so the layer skips them.
    const AirportRecord* airport = asAirport(&record);
    if (!airport) return nullptr;
    AirportLayerCache* cache = makeAirportLayerCache(*airport);
    // Links the cache back to the record it is attached to; makeAirportLayerCache leaves this
    // null.
    if (cache) cache->record = &record;
    return cache;
}

// The record of gActiveRoute's active waypoint, asked for only while the route is current (its
// last change less than 10 s old). The waypoint copy holds the record's reference for the pass.
const NavRecord* activeWaypointAirport(RouteWaypoint& active)
{
    if (gRouteChangedRecently.load(kRelaxed) == 0 || !gActiveRoute.getActiveWaypoint(active)) return nullptr;
    return active.navRecord();
}

// Everything one pass decides at its start.
struct AirportPass {
    // Map range, compared with the per-class range settings and with 10 and 20 distance units.
    int range = 0;
    int background = kMapBackgroundNone;
    // Rebuild stage; stage 1 refreshes the METAR flag and lets setAirportSymbolStyle choose
    // brushes again.
    int stage = 0;
    bool hsi = false;
    // Set only with auto-declutter on and the recount time reached; counts are kept only on such
    // passes.
    bool recount = false;
    bool autoDeclutter = false;
    bool within10 = false;
    bool within20 = false;
    int mode = 0;
    int declutterLevel = -1;
    const NavRecord* active = nullptr;
    int counted[3] = {};  // all, class 0 and up, class 1 and up
};

bool metarColouringAllowed(int background)
{
    const PageId page = currentPage();
    // Setting 0 always allows METAR colours, 1 only on the north-up and cursor map pages or with
    // the METAR background, 2 only with the METAR background, other values never.
    switch (get(gColorAirportsUsingMetars)) {
    case 0:
        return true;
    case 1:
        return page == PageId::MapNorthUp || page == PageId::MapCursor || background == kMapBackgroundMetars;
    case 2:
        return background == kMapBackgroundMetars;
    default:
        return false;
    }
}

bool passesRangeGate(const AirportPass& p, int sizeClass)
{
    // Private-use airports (class -1) pass only the first gate; class 2 passes any gate. E.g. with
    // a range above the small maximum but within the medium one, only classes 1 and 2 show.
    return p.range <= get(gMaxMapRangePrivateAirports) ||
           (p.range <= get(gMaxMapRangeSmallAirports) && sizeClass >= 0) ||
           (p.range <= get(gMaxMapRangeMediumAirports) && sizeClass >= 1) ||
           (p.range <= get(gMaxMapRangeLargeAirports) && sizeClass == 2);
}

// Step 2.2: the METAR flag, refreshed on the first stage of a rebuild when the store changed.
bool metarCandidate(const AirportPass& p, AirportLayerCache& cache)
{
    if (p.background != kMapBackgroundMetars) return false;
    const int generation = gMetarStore.generation();
    char station[8];
    // Refreshed only on stage 1 and only when the store's generation changed; otherwise the flag
    // from the last refresh is kept, also when the station name cannot be formed.
    if (p.stage == 1 && generation != cache.metarStamp && airportStationName(cache, station)) {
        cache.metarStamp = generation;
        cache.metarFlag = (gAdsb && gAdsb->hasMetar(station)) || gMetarStore.contains(station);
    }
    return cache.metarFlag != 0;
}

struct Nearest {
    NavRecord* record = nullptr;
    // -1 means no airport has been placed yet this pass.
    long long distance2 = -1;
};

// Steps 2.3 to 2.9 for one airport.
void placeAirport(host::DrawContext& dc, AirportPass& p, NavRecord* record, AirportLayerCache& cache, float rotation,
                  Nearest& nearest)
{
    const MapView& v = gMapView;
    // Cleared each pass, so an airport not placed now has shape 0 and is skipped by the drawing
    // steps.
    cache.symbolFlags.store(0, kRelaxed);
    cache.drawn.store(0, kRelaxed);
    const bool candidate = metarCandidate(p, cache);
    const bool routeMarked = get(cache.routeMark) != 0;
    const bool isActive = record == p.active;
    bool drawn = false;
    bool show = routeMarked || passesRangeGate(p, cache.sizeClass);
    bool hiddenByDeclutter = false;
    // Route-marked airports are never decluttered; a decluttered one is still projected and
    // counted on a recount pass but not drawn.
    if (show && !routeMarked && p.autoDeclutter && cache.sizeClass < p.declutterLevel) {
        hiddenByDeclutter = true;
        show = p.recount;  // still projected and counted, never drawn
    }
    if (show) {
        int x = 0, y = 0;
        bool placed = true;
        // The active waypoint's airport is projected without clipping and always counts as placed;
        // route-marked ones use the great-circle projection, others the plain one, and both can
        // fail.
        if (isActive)
            projectToMapGreatCircleUnclipped(cache.latitude, cache.longitude, &x, &y);
        else if (routeMarked)
            placed = projectToMapGreatCircle(cache.latitude, cache.longitude, &x, &y);
        else
            placed = projectToMap(cache.latitude, cache.longitude, &x, &y);
        if (placed) {
            cache.screenX.store(x, kRelaxed);
            cache.screenY.store(y, kRelaxed);
            if (p.recount) {
                ++p.counted[0];
                if (cache.sizeClass >= 0) ++p.counted[1];
                if (cache.sizeClass >= 1) ++p.counted[2];
            }
            // On the HSI layout only route-marked airports are styled.
            if (!hiddenByDeclutter && (!p.hsi || routeMarked)) {
                bool runways = false;
                const AirportRecord* airport = asAirport(record);
                // Runways are drawn within 10 units, or within 20 for the active waypoint; then no
                // symbol style is set, so the airport has no disc but still counts as drawn and as
                // a nearest candidate.
                if (airport && (p.within10 || (p.within20 && isActive)))
                    runways = drawAirportRunways(dc, *airport, rotation) != 0;
                if (!runways) setAirportSymbolStyle(cache, p.mode);
                drawn = true;
                // Squared distance from the view centre in 64 bits, so large screen offsets cannot
                // overflow.
                const long long dx = x - get(v.centreX), dy = y - get(v.centreY);
                const long long d2 = dx * dx + dy * dy;
                // The first drawn airport, then any strictly nearer one; ties keep the earlier.
                if (nearest.distance2 < 0 || d2 < nearest.distance2) {
                    nearest.record = record;
                    nearest.distance2 = d2;
                }
            }
        }
    }
    // An airport not drawn but with a METAR still gets an unlabelled small symbol, marked
    // METAR-only so no station model is drawn for it.
    if (!drawn && candidate) {
        int x = 0, y = 0;
        if (projectToMap(cache.latitude, cache.longitude, &x, &y)) {
            cache.screenX.store(x, kRelaxed);
            cache.screenY.store(y, kRelaxed);
            setAirportSymbolStyle(cache, p.mode | kAirportStyleMetarCandidate);
            cache.symbolFlags.fetch_or(kAirportFlagMetarOnly, kRelaxed);
            drawn = true;
        }
    }
    if (drawn) cache.drawn.store(1, kRelaxed);
}

void storeNearest(NavRecord* record)
{
    // The new record is referenced before the old one is released, and the exchange means a reader
    // never sees a released record; null clears the nearest airport.
    if (record) record->addRef();
    if (NavRecord* old = gMapView.nearestAirport.exchange(record, std::memory_order_acq_rel)) old->release();
}

void drawPrivateMark(host::DrawContext& dc, int x, int y)
{
    // The letter R as one polyline over a few pixels around the centre.
    const host::Point r[8] = {{x - 2, y + 3}, {x - 2, y - 3}, {x + 1, y - 3}, {x + 2, y - 1},
                              {x + 1, y},     {x - 2, y},     {x + 1, y},     {x + 2, y + 4}};
    const host::PenRef old = dc.selectPen(gGdi.pens[kBlackPen]);
    dc.drawPolyline(r);
    dc.selectPen(old);
}

std::wstring_view identText(const AirportLayerCache& cache)
{
    // Uses identLength, not a terminator, to bound the text.
    return {cache.ident, static_cast<std::size_t>(cache.identLength)};
}

int symbolRadius(const AirportLayerCache& cache)
{
    const MapView& v = gMapView;
    // Small symbols use the inner radius, all other shapes the full radius.
    return (get(cache.symbolFlags) & kAirportShapeMask) == kAirportShapeSmall ? get(v.airportSymbolInnerRadius)
                                                                               : get(v.airportSymbolRadius);
}

// Step 4: discs, R marks and labels.
void drawSymbols(host::DrawContext& dc, const AirportPass& p, NavRecord* const* records, int count)
{
    const MapView& v = gMapView;
    dc.selectFont(gGdi.fonts[layerLabelFont()]);
    dc.setTextColour(p.hsi ? host::rgb(126, 63, 20) : host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.selectPen(gGdi.pens[p.hsi ? kHsiOutlinePen : kOutlinePen]);
    // Brushes are reselected only when an airport's brush differs from the current one.
    int current = p.hsi ? kHollowBrush : kAirportBrush;
    dc.selectBrush(gGdi.brushes[current]);
    for (int i = 0; i < count; ++i) {
        AirportLayerCache* cache = airportLayerCache(records[i]);
        if (!cache) continue;
        const int shape = get(cache->symbolFlags) & kAirportShapeMask;
        // Shape 0 means the airport was not styled this pass.
        if (shape == 0) continue;
        int brush = cache->symbolBrush;
        // An unset brush, or the black brush without the METAR background, falls back to the
        // airport brush.
        if (brush < 0 || (brush == kBlackBrush && p.background != kMapBackgroundMetars)) brush = kAirportBrush;
        if (brush != current) {
            dc.selectBrush(gGdi.brushes[brush]);
            current = brush;
        }
        const int x = get(cache->screenX), y = get(cache->screenY);
        const int r = shape == kAirportShapeSmall ? get(v.airportSymbolInnerRadius) : get(v.airportSymbolRadius);
        // The +1 on right and bottom gives a disc 2r+1 pixels across, centred on the point.
        dc.drawEllipse({x - r, y - r, x + r + 1, y + r + 1});
        if (cache->privateUse) drawPrivateMark(dc, x, y);
        // -1 means not measured yet; the text is measured once with kCalcRect (not drawn) and kept
        // for later passes and the METAR boxes.
        if (cache->labelWidth == -1) {
            host::Rect extent{0, 0, 0, 0};
            dc.drawTextInRect(identText(*cache), extent, host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
            cache->labelWidth = extent.right - extent.left;
            cache->labelHeight = extent.bottom - extent.top;
        }
        // The label is centred under the disc, one pixel below its edge.
        if (get(cache->symbolFlags) & kAirportFlagLabel)
            dc.drawTextAt(x - cache->labelWidth / 2, y + r + 1, identText(*cache));
    }
}

// Step 5: the longest runway's direction across the large discs.
void drawRunwayLines(host::DrawContext& dc, float rotation, NavRecord* const* records, int count)
{
    const int radius = get(gMapView.airportSymbolRadius);
    dc.selectPen(gGdi.pens[kRunwayLinePen]);
    for (int i = 0; i < count; ++i) {
        const AirportLayerCache* cache = airportLayerCache(records[i]);
        if (!cache || (get(cache->symbolFlags) & kAirportShapeMask) != kAirportShapeLarge) continue;
        // A negative course is skipped; makeAirportLayerCache sets it only from the longest
        // runway's first end.
        if (cache->runwayCourse < 0.0f) continue;
        // Course is made relative to the map rotation; since screen y grows downward, the line
        // runs from (x-dx, y+dy) to (x+dx, y-dy). E.g. course 90 and rotation 0 give dx = radius,
        // dy = 0, a horizontal line.
        const float a = cache->runwayCourseRadians - rotation;
        const int dx = static_cast<int>(static_cast<float>(radius) * std::sin(a));
        const int dy = static_cast<int>(static_cast<float>(radius) * std::cos(a));
        const int x = get(cache->screenX), y = get(cache->screenY);
        dc.setPosition({x - dx, y + dy});
        dc.drawLineTo({x + dx, y - dy});
        if (cache->privateUse) drawPrivateMark(dc, x, y);
    }
}

// Step 6: station models and the METAR boxes.
void drawMetarBoxes(host::DrawContext& dc, const AirportPass& p, float rotation, NavRecord* const* records, int count)
{
    // Station models only on the METAR background, and not for METAR-only airports.
    if (p.background == kMapBackgroundMetars) {
        dc.selectPen(gGdi.pens[kMetarModelPen]);
        dc.selectBrush(gGdi.brushes[kMetarModelBrush]);
        for (int i = 0; i < count; ++i) {
            const AirportLayerCache* cache = airportLayerCache(records[i]);
            if (!cache) continue;
            const int flags = get(cache->symbolFlags);
            if ((flags & kAirportFlagMetarBox) && !(flags & kAirportFlagMetarOnly))
                drawAirportStationModel(dc, *cache, rotation);
        }
    }
    dc.selectPen(gGdi.pens[kMetarBoxPen]);
    int current = kBlackBrush;
    dc.selectBrush(gGdi.brushes[current]);
    dc.setTextColour(host::rgb(255, 255, 255));
    for (int i = 0; i < count; ++i) {
        AirportLayerCache* cache = airportLayerCache(records[i]);
        if (!cache || !(get(cache->symbolFlags) & kAirportFlagMetarBox)) continue;
        // An unset brush becomes black; on the VFR brush the text is black, on the others white.
        const int brush = cache->symbolBrush < 0 ? kBlackBrush : cache->symbolBrush;
        if (brush != current) {
            dc.selectBrush(gGdi.brushes[brush]);
            dc.setTextColour(brush == kVfrBrush ? host::rgb(0, 0, 0) : host::rgb(255, 255, 255));
            current = brush;
        }
        // A box needs the label size, so an unmeasured airport gets no box this pass.
        if (cache->labelWidth == -1) continue;  // measured in the symbol pass
        const int x = get(cache->screenX), y = get(cache->screenY);
        const int left = x - cache->labelWidth / 2 - 1;
        // The box sits just below the symbol, one pixel wider than the label on each side.
        const int top = y + symbolRadius(*cache) + 1;
        dc.drawRectangle({left, top, left + cache->labelWidth + 2, top + cache->labelHeight + 2});
        dc.drawTextAt(left + 2, top + 1, identText(*cache));
    }
}

}  // namespace

AirportLayerCache* airportLayerCache(const NavRecord* record)
{
    // dynamic_cast makes any other kind of attachment give null.
    return record ? dynamic_cast<AirportLayerCache*>(record->attachment()) : nullptr;
}

AirportLayerCache* makeAirportLayerCache(const AirportRecord& airport)
{
    // Allocation failure gives null, so that record gets no cache.
    AirportLayerCache* cache = new (std::nothrow) AirportLayerCache;
    if (!cache) return nullptr;
    cache->identLength = formatLayerIdent(airport.displayIdent(), cache->ident);
    cache->latitude = airport.latitude();
    cache->longitude = airport.longitude();
    const Runway* longest = airport.longestRunway();
    const RunwayEnd* first = longest ? longest->firstEnd() : nullptr;
    if (first) {
        cache->runwayCourse = first->course();
        // The course is kept in degrees and in radians, for the course test and the runway line.
        cache->runwayCourseRadians = first->course() * kDegToRad;
    }
    cache->privateUse = isPrivateUse(airport);
    // Private-use airports get class -1, so only the private range gate shows them.
    cache->sizeClass = cache->privateUse ? -1 : airport.sizeClass();
    cache->record = nullptr;
    return cache;
}

bool airportStationName(const AirportLayerCache& cache, char (&station)[8])
{
    const int n = cache.identLength;
    // Idents shorter than two characters give no station name.
    if (n < 2) return false;
    int out = 0;
    // Two- and three-character idents get a 'K' prefix, e.g. "SEA" gives "KSEA"; longer idents
    // keep their first four characters.
    if (n <= 3) station[out++] = 'K';
    for (int i = 0; i < n && i < 4 && out < 7; ++i) station[out++] = static_cast<char>(cache.ident[i]);
    station[out] = '\0';
    return true;
}

void queryMapAirports(float north, float west, float south, float east, NavRecord**& list, int& count)
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    // Without a database the list and count stay unchanged.
    if (!db) return;
    replaceLayerList(*db, static_cast<std::uint32_t>(NavRecordKind::Airport), layerQueryBox(north, west, south, east),
                     &makeCacheFor, true, list, count, nullptr);
}

void setAirportSymbolStyle(AirportLayerCache& cache, int mode)
{
    const MapView& v = gMapView;
    // The brush is chosen again when never set (-1) or on the first rebuild stage; otherwise the
    // earlier choice stays.
    const bool rechoose = cache.symbolBrush == -1 || get(v.rebuildStage) == 1;
    const bool within20 = (mode & kAirportStyleWithin20) != 0;
    const bool candidateOnly = (mode & kAirportStyleMetarCandidate) != 0;
    const bool course = cache.runwayCourse >= 0.0f;
    const int background = get(gMapBackground);
    // HSI layout: a small labelled hollow symbol.
    if (get(v.hsiLayout)) {
        cache.symbolFlags.store(kAirportShapeSmall | kAirportFlagLabel, kRelaxed);
        cache.symbolBrush = kHollowBrush;
    } else if (background != kMapBackgroundNone && !candidateOnly) {
        const int shape = within20 && course ? kAirportShapeLarge : kAirportShapeSmall;
        cache.symbolFlags.store(kAirportFlagMetarBox | shape, kRelaxed);
        if (rechoose) {
            cache.symbolBrush = kBlackBrush;
            if (background == kMapBackgroundMetars) buildAirportStationModel(cache);
        }
    } else if (within20 && !candidateOnly && course) {
        cache.symbolFlags.store(kAirportShapeLarge | kAirportFlagLabel, kRelaxed);
        cache.symbolBrush = kAirportBrush;
    } else {
        // Otherwise a small symbol, unlabelled for METAR-only airports; with METAR colours the
        // brush is black and a station model is built.
        cache.symbolFlags.store(candidateOnly ? kAirportShapeSmall : kAirportShapeSmall | kAirportFlagLabel, kRelaxed);
        if (rechoose) {
            cache.symbolBrush = kAirportBrush;
            if (mode & kAirportStyleMetarColours) {
                cache.symbolBrush = kBlackBrush;
                buildAirportStationModel(cache);
            }
        }
    }
}

void drawAirportLayer(host::DrawContext& dc, float rotation)
{
    MapView& v = gMapView;
    // Without a database nothing is drawn and the nearest airport is left unchanged.
    if (!gNavDatabase.load(std::memory_order_acquire)) return;
    NavRecord* const* records = v.airportRecords;
    const int count = v.airportCount;
    // 1.
    AirportPass p;
    const std::uint32_t now = host::tick();
    p.range = get(v.range);
    p.background = get(gMapBackground);
    p.stage = get(v.rebuildStage);
    p.hsi = get(v.hsiLayout) != 0;
    p.autoDeclutter = get(gAutoDeclutter) != 0;
    p.recount = p.autoDeclutter && host::isAhead(gAirportRecountTime.load(kRelaxed), now);
    p.declutterLevel = get(gAirportDeclutterLevel);
    // The range is compared with 10 and 20 distance units converted to the user's units.
    p.within10 = static_cast<float>(p.range) <= convertDistanceToUser(10.0f);
    p.within20 = static_cast<float>(p.range) <= convertDistanceToUser(20.0f);
    if (p.within20) p.mode |= kAirportStyleWithin20;
    if (isDatalinkMetarAvailable() && metarColouringAllowed(p.background)) p.mode |= kAirportStyleMetarColours;
    RouteWaypoint activeWaypoint;
    // activeWaypoint lives for the whole pass and holds the record's reference while p.active
    // points at it.
    p.active = activeWaypointAirport(activeWaypoint);
    // 2.
    Nearest nearest;
    for (int i = 0; i < count; ++i) {
        AirportLayerCache* cache = airportLayerCache(records[i]);
        if (cache) placeAirport(dc, p, records[i], *cache, rotation, nearest);
    }
    // 3.
    storeNearest(nearest.record);
    // 4-6.
    const host::Colour oldColour = dc.textColour();
    // The drawing steps select their own font, pen, brush, text colour and mode, so these are
    // saved and restored after them.
    const host::BackgroundMode oldMode = dc.backgroundMode();
    const host::FontRef savedFont = dc.font();
    const host::PenRef savedPen = dc.pen();
    const host::BrushRef savedBrush = dc.brush();
    // Symbols come first: they measure the labels the METAR boxes need, and the runway lines are
    // drawn over the discs.
    drawSymbols(dc, p, records, count);
    if (p.within20 && !p.hsi) drawRunwayLines(dc, rotation, records, count);
    if (p.background != kMapBackgroundNone && !p.hsi) drawMetarBoxes(dc, p, rotation, records, count);
    dc.selectFont(savedFont);
    dc.selectPen(savedPen);
    dc.selectBrush(savedBrush);
    dc.setTextColour(oldColour);
    dc.setBackgroundMode(oldMode);
    // 7.
    if (p.recount) {
        int level = -1;
        // The highest level whose count reaches the threshold wins, e.g. classes 1 and up alone
        // reaching it give level 2, leaving only class 2 shown.
        if (p.counted[2] >= kAirportDeclutterCount)
            level = 2;
        else if (p.counted[1] >= kAirportDeclutterCount)
            level = 1;
        else if (p.counted[0] >= kAirportDeclutterCount)
            level = 0;
        gAirportDeclutterLevel.store(level, kRelaxed);
        // The next recount waits a full interval from this pass.
        gAirportRecountTime.store(now + kAirportRecountIntervalMs, kRelaxed);
    }
}
