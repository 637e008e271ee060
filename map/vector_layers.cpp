/*
 * Draws the vector map layers (lakes and streams, state outlines, roads, railroads and places)
 * from the map databases on the render thread. Each layer fetches its database, refreshes its
 * cache origin and transform, and re-queries its area list only in the frame whose rebuildStage
 * equals its own stage, so the lists kept in gMapView are reused between queries. Records carry
 * their points projected to layer offsets, recomputed only when the origin's generation changes,
 * and are turned into screen points every frame. Marks derived from frameCounter stop a record
 * from being drawn twice in one pass, and labels share gMapView's declutter grid.
 */
#include "map/map_draw_words.h"
#include "map/vector_layers.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "map/map_layer_cache.h"
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "navdb/feature_record.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/place_record.h"
#include "navdb/states_database.h"
#include "navdb/states_record.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_settings.h"
#include "settings/units.h"

#include <cstdlib>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// Indices into gGdi.fonts, gGdi.pens and gGdi.brushes.
constexpr int kLabelFont = 10;
constexpr int kBlackPen = 2;
constexpr int kBlackBrush = 3;
constexpr int kPlaceBrush = 8;
constexpr int kWaterBrush = 17;
constexpr int kStatePen = 21;
constexpr int kWaterPen = 43;
constexpr int kRoadPen = 44;
constexpr int kRailroadPen = 45;
constexpr int kRoadDarkPen = 46;
constexpr int kRailroadDarkPen = 47;

// Compared with gMapView.rebuildStage: a layer re-queries its area only in the frame carrying its
// own stage.
constexpr int kStatesStage = 5;
constexpr int kWaterStage = 6;
constexpr int kRoadStage = 7;
constexpr int kRailroadStage = 8;
constexpr int kPlaceStage = 9;

// Slots passed to gMapDatabases.feature to fetch each layer's database.
constexpr int kWaterSlot = 5;
constexpr int kRoadSlot = 6;
constexpr int kRailroadSlot = 7;
constexpr int kPlaceSlot = 8;

// Below this range in nautical miles every place is shown and the population threshold is left
// unchanged.
constexpr int kPlaceCloseNm = 5;


// A layer's screen points: grown to the largest part met and never shrunk, so a render allocates
// nothing once it is large enough. Render thread only.
class ScreenScratch {
public:
    // Returns storage for at least n points, valid until a later call grows it; null when growing
    // fails, in which case the vector keeps its old size and contents.
    host::Point* reserve(std::size_t n)
    {
        if (n > points_.size()) {
            try {
                points_.resize(n);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        return points_.data();
    }

private:
    std::vector<host::Point> points_;
};

// One scratch per layer, so a layer's points never share storage with another layer's.
ScreenScratch gWaterScratch;
ScreenScratch gRoadScratch;
ScreenScratch gRailroadScratch;

// Offsets to screen points, through a small stack buffer of converted points.
void toScreen(const LayerTransform& t, const LayerOffset* source, host::Point* out, std::size_t count)
{
    // Converts at most 128 offsets per call, so 300 points go through as 128, 128 and 44.
    constexpr std::size_t kChunk = 128;
    LayerPoint converted[kChunk];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < kChunk ? count - done : kChunk;
        transformLayerPoints(&t, source + done, converted, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) out[done + i] = {converted[i].x, converted[i].y};
        done += n;
    }
}

// The query box of the view's query radius, corners saturated at the poles and at 180 degrees.
LayerQueryBox viewQueryBox()
{
    // The query radius is stored in user units and converted before it sizes the box.
    float north = 0, west = 0, south = 0, east = 0;
    getMapViewBox(convertDistanceFromUser(static_cast<float>(get(gMapView.queryRadius))), &north, &west, &south,
                  &east);
    return layerQueryBox(north, west, south, east);
}

void queryFeatureKind(NavDatabase& db, NavRecordKind kind, NavQueryResult*& holder)
{
    const LayerQueryBox b = viewQueryBox();
    // The previous list is freed before the new one is stored, so the holder keeps exactly one
    // list, or null when the query returns none.
    adoptQueryList(holder, db.queryArea(b.north, b.west, b.south, b.east, static_cast<std::uint32_t>(kind)));
}

void refreshOrigin(LayerCacheOrigin& origin, LayerTransform& t)
{
    // A reset origin gets a new generation, so every record reprojects its points the next time it
    // is claimed.
    if (layerCacheNeedsRequery(&origin)) resetLayerCacheOrigin(&origin);
    makeLayerTransform(&t, &origin);
}

// A record of the list, fetched with a reference the caller releases; null for another kind.
FeatureRecord* fetchFeature(NavDatabase& db, const NavQueryIterator& it, NavRecordKind kind)
{
    // The kind is checked again because the returned record can be of another kind; a mismatched
    // one is released here so the caller only ever releases what it receives.
    NavRecord* r = db.getRecord(it.cell(), static_cast<std::uint32_t>(kind), it.index());
    if (!r) return nullptr;
    if (r->kind() != static_cast<std::uint32_t>(kind)) {
        r->release();
        return nullptr;
    }
    return static_cast<FeatureRecord*>(r);
}

// Calls f(record) for every record of the list (released after).
template <typename F>
void forEachFeature(NavDatabase& db, const NavQueryResult* list, NavRecordKind kind, F f)
{
    if (!list) return;
    NavQueryIterator it;
    for (it.begin(*list); !it.atEnd(); it.next()) {
        FeatureRecord* r = fetchFeature(db, it, kind);
        if (!r) continue;
        f(*r);
        r->release();
    }
}

// The record's mark takes `mark` and its points are brought up to the origin's generation; false
// when the record already carries the mark (drawn in this pass).
bool claimForPass(const LayerTransform& t, const LayerCacheOrigin& origin, FeatureRecord& r, int mark)
{
    // Each pass uses its own mark, so a record already claimed in one pass is still drawn in the
    // next, while one listed twice in the same list is drawn once.
    FeatureDrawState& d = r.drawState();
    if (d.drawnFrame == mark) return false;
    d.drawnFrame = mark;
    // Projection is lazy: it runs only for records actually drawn since the origin last changed.
    if (d.originGeneration != origin.generation) {
        d.originGeneration = origin.generation;
        projectFeatureRecord(t, r);
    }
    return true;
}

// The screen points of a projected part in the scratch array; null when it has none or the array
// cannot grow.
host::Point* partOnScreen(const LayerTransform& t, const FeaturePart& part, ScreenScratch& scratch)
{
    // Parts whose offset allocation failed in projectFeatureRecord have no projected points and
    // are skipped here.
    if (!part.projected || part.pointCount == 0) return nullptr;
    host::Point* pts = scratch.reserve(part.pointCount);
    if (!pts) return nullptr;
    // The returned pointer points into the scratch and is overwritten by the next part, so it must
    // be drawn before the next call.
    toScreen(t, part.projected.get(), pts, part.pointCount);
    return pts;
}

void drawPolylines(host::DrawContext& dc, const LayerTransform& t, FeatureRecord& r, ScreenScratch& scratch)
{
    for (std::uint32_t i = 0; i < r.partCount(); ++i) {
        const FeaturePart* part = r.part(i);
        host::Point* pts = partOnScreen(t, *part, scratch);
        if (pts) dc.drawPolyline({pts, part->pointCount});
    }
}

// "%.31hs" of a name; returns the length.
int labelText(const char* name, wchar_t (&text)[32])
{
    text[0] = L'\0';
    // %hs reads a narrow string into the wide buffer, and .31 keeps at most 31 characters so the
    // terminator always fits.
    host::formatTo(text, 32, L"%.31hs", name);
    text[31] = L'\0';
    return static_cast<int>(std::wcslen(text));
}

// The label's screen position (its point) and size, measured once into the record.
bool placeLabel(host::DrawContext& dc, const LayerTransform& t, FeatureRecord& r, wchar_t (&text)[32], int& left,
                int& y, bool keepHeight)
{
    if (!r.name()) return false;
    const int n = labelText(r.name(), text);
    FeatureDrawState& d = r.drawState();
    // A width of 0 means not yet measured; the measured size is cached in the record so the text
    // is measured once rather than every frame.
    if (d.labelWidth == 0) {
        host::Rect extent{0, 0, 0, 0};
        dc.drawTextInRect({text, static_cast<std::size_t>(n)}, extent,
                          host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
        d.labelWidth = extent.right - extent.left;
        if (keepHeight) d.labelHeight = extent.bottom - extent.top;
    }
    const LayerOffset point{d.labelX, d.labelY};
    host::Point screen;
    toScreen(t, &point, &screen, 1);
    // The label is centred horizontally on its anchor point, which projectFeatureRecord sets only
    // for named records.
    left = screen.x - d.labelWidth / 2;
    y = screen.y;
    return true;
}

// An area label: always drawn, its cells claimed without a test.
void drawAreaLabel(host::DrawContext& dc, const LayerTransform& t, FeatureRecord& r)
{
    wchar_t text[32];
    int left = 0, y = 0;
    if (!placeLabel(dc, t, r, text, left, y, true)) return;
    // Area labels claim their cells without a test, so they are drawn even over other labels;
    // because they run before line labels, stream labels then give way to them.
    gMapView.declutterGrid.mark(left, y, r.drawState().labelWidth, r.drawState().labelHeight);
    dc.drawTextAt(left, y, text);
}

// A line label: drawn only where no label is yet, then its cells claimed.
void drawLineLabel(host::DrawContext& dc, const LayerTransform& t, FeatureRecord& r)
{
    wchar_t text[32];
    int left = 0, y = 0;
    if (!placeLabel(dc, t, r, text, left, y, true)) return;
    const FeatureDrawState& d = r.drawState();
    DeclutterGrid& grid = gMapView.declutterGrid;
    // The label is dropped for this frame when any of its cells are already taken.
    if (!grid.isFree(left, y, d.labelWidth, d.labelHeight)) return;
    grid.mark(left, y, d.labelWidth, d.labelHeight);
    dc.drawTextAt(left, y, text);
}

// Labels of a list, each record once (mark frameCounter).
template <typename Draw>
void drawLabels(host::DrawContext& dc, NavDatabase& db, const NavQueryResult* list, NavRecordKind kind,
                const LayerTransform& t, int frame, Draw draw)
{
    forEachFeature(db, list, kind, [&](FeatureRecord& r) {
        FeatureDrawState& d = r.drawState();
        // Labels use the bare frame mark, unlike the frame + 1 and frame + 2 used for drawing, so
        // a record drawn this frame is still labelled once.
        if (d.drawnFrame == frame) return;
        d.drawnFrame = frame;
        draw(dc, t, r);
    });
}

void selectLabelFont(host::DrawContext& dc, host::Colour colour)
{
    dc.selectFont(gGdi.fonts[kLabelFont]);
    dc.setTextColour(colour);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
}

// ---- State outlines ----

// Every part of the outline as a closed ring of offsets (allocated once per part).
void projectStateOutline(const LayerTransform& t, StatesPolygon& outline, const StatesPoint* shared)
{
    for (std::uint32_t p = 0; p < outline.polygonCount(); ++p) {
        StatesPolygonEntry& polygon = outline.polygon(p);
        for (std::uint32_t k = 0; k < polygon.partCount; ++k) {
            StatesOutlinePart& part = polygon.parts[k];
            // Run indices below the shared point count: the loader refuses any other record.
            std::uint64_t count = 1;
            for (std::uint32_t i = 0; i < part.runCount; ++i) {
                const StatesRun& run = part.runs[i];
                count += (run.end > run.start ? run.end - run.start : run.start - run.end) + std::uint64_t{1};
            }
            // The buffer is allocated on the first projection only and reused for later ones;
            // parts too large or failing to allocate stay unprojected and are skipped when drawn.
            if (!part.projected) {
                if (count > 0x7FFFFFFF) continue;
                part.projected.reset(new (std::nothrow) LayerOffset[count]);
                if (!part.projected) continue;
                part.projectedCount = static_cast<std::uint32_t>(count);
            }
            std::uint32_t n = 0;
            for (std::uint32_t i = 0; i < part.runCount; ++i) {
                const StatesRun& run = part.runs[i];
                const int step = run.end >= run.start ? 1 : -1;
                // Walks from start to end inclusive in either direction; the break on end keeps
                // the unsigned index from stepping past a run ending at 0.
                for (std::uint32_t j = run.start;; j += step) {
                    const StatesPoint& sp = shared[j];
                    toLayerOffset(&t, static_cast<float>(geoAngleToLatitude(sp.latitude)),
                                  static_cast<float>(geoAngleToLongitude(sp.longitude)), &part.projected[n].x,
                                  &part.projected[n].y);
                    ++n;
                    if (j == run.end) break;
                }
            }
            // Closes the ring by repeating the first offset; a part with no runs gets a single
            // zero offset.
            part.projected[n] = n > 0 ? part.projected[0] : LayerOffset{};
        }
    }
}

// Each part in polylines of at most 99 points of its own, every later piece joined to the last
// point of the one before, so the ring stays continuous and closes.
void drawStateOutline(host::DrawContext& dc, const LayerTransform& t, const StatesPolygon& outline)
{
    // One extra point for the last point of the previous piece.
    host::Point scratch[kStateOutlinePiece + 1];
    for (std::uint32_t p = 0; p < outline.polygonCount(); ++p) {
        const StatesPolygonEntry& polygon = outline.polygon(p);
        for (std::uint32_t k = 0; k < polygon.partCount; ++k) {
            const StatesOutlinePart& part = polygon.parts[k];
            if (!part.projected) continue;
            const std::uint32_t total = part.projectedCount;
            bool first = true;
            for (std::uint32_t from = 0; from < total;) {
                const std::uint32_t n = total - from < kStateOutlinePiece ? total - from : kStateOutlinePiece;
                if (first) {
                    toScreen(t, part.projected.get() + from, scratch, n);
                    dc.drawPolyline({scratch, n});
                } else {
                    // Later pieces start one point earlier so that they join the previous piece;
                    // with a piece size of 99 and 250 points, the pieces cover 0 to 98, 98 to 197
                    // and 197 to 249.
                    toScreen(t, part.projected.get() + from - 1, scratch, n + 1);
                    dc.drawPolyline({scratch, n + 1});
                }
                first = false;
                from += n;
            }
        }
    }
}

}  // namespace

void adoptQueryList(NavQueryResult*& holder, NavQueryResult* result)
{
    // Frees whatever the holder held before taking result, which may be null.
    NavQueryResult::free(holder);
    holder = result;
}

void projectFeatureRecord(const LayerTransform& t, FeatureRecord& r)
{
    for (std::uint32_t i = 0; i < r.partCount(); ++i) {
        FeaturePart* part = r.part(i);
        if (part->pointCount == 0) continue;
        if (!part->projected) {
            // Allocated once per part and reused whenever the origin changes; when allocation
            // fails the part stays unprojected and is not drawn.
            part->projected.reset(new (std::nothrow) FeatureOffset[part->pointCount]);
            if (!part->projected) continue;
        }
        for (std::uint32_t k = 0; k < part->pointCount; ++k) {
            const FeaturePosition& pos = part->points[k];
            toLayerOffset(&t, static_cast<float>(geoAngleToLatitude(pos.latitude)),
                          static_cast<float>(geoAngleToLongitude(pos.longitude)), &part->projected[k].x,
                          &part->projected[k].y);
        }
    }
    // The label anchor is projected only for named records, the only ones placeLabel positions.
    if (r.name()) {
        FeatureDrawState& d = r.drawState();
        toLayerOffset(&t, static_cast<float>(geoAngleToLatitude(r.anchorLatitude())),
                      static_cast<float>(geoAngleToLongitude(r.anchorLongitude())), &d.labelX, &d.labelY);
    }
}

void drawWaterLayer(host::DrawContext& dc)
{
    NavDatabase* db = gMapDatabases.feature(kWaterSlot);
    if (!db) return;
    MapView& v = gMapView;
    selectLabelFont(dc, host::rgb(255, 255, 255));
    LayerTransform t;
    refreshOrigin(v.waterOrigin, t);
    // Both water lists are re-queried in the same stage.
    if (get(v.rebuildStage) == kWaterStage) {
        queryFeatureKind(*db, NavRecordKind::WaterArea, v.waterAreaList);
        queryFeatureKind(*db, NavRecordKind::WaterLine, v.waterLineList);
    }
    const int frame = get(v.frameCounter);
    // Lake and stream labels appear only up to the configured maximum range.
    const bool labels = get(v.range) <= get(gMaxMapRangeLakeStreamLabels);

    // Lakes: the outline in the water colours, every further part an island in black.
    forEachFeature(*db, v.waterAreaList, NavRecordKind::WaterArea, [&](FeatureRecord& r) {
        if (!claimForPass(t, v.waterOrigin, r, frame + 1)) return;
        for (std::uint32_t i = 0; i < r.partCount(); ++i) {
            const FeaturePart* part = r.part(i);
            host::Point* pts = partOnScreen(t, *part, gWaterScratch);
            if (!pts) continue;
            // Part 0 is filled in the water colours, and every later part is filled black over it
            // as an island.
            dc.selectPen(gGdi.pens[i == 0 ? kWaterPen : kBlackPen]);
            dc.selectBrush(gGdi.brushes[i == 0 ? kWaterBrush : kBlackBrush]);
            dc.drawPolygon({pts, part->pointCount});
        }
    });
    // Area labels are drawn before the water lines, so streams pass over them and stream labels
    // then give way to them.
    if (labels) drawLabels(dc, *db, v.waterAreaList, NavRecordKind::WaterArea, t, frame, drawAreaLabel);

    // Without a line list neither the pen is selected nor any line or label drawn.
    if (v.waterLineList) {
        dc.selectPen(gGdi.pens[kWaterPen]);
        forEachFeature(*db, v.waterLineList, NavRecordKind::WaterLine, [&](FeatureRecord& r) {
            if (claimForPass(t, v.waterOrigin, r, frame + 1)) drawPolylines(dc, t, r, gWaterScratch);
        });
        if (labels) drawLabels(dc, *db, v.waterLineList, NavRecordKind::WaterLine, t, frame, drawLineLabel);
    }
}

void drawStateOutlineLayer(host::DrawContext& dc)
{
    // Acquire load, so contents written before the pointer was stored with release order are seen
    // here.
    StatesDatabase* db = gMapDatabases.states.load(std::memory_order_acquire);
    if (!db) return;
    MapView& v = gMapView;
    LayerTransform t;
    refreshOrigin(v.stateOrigin, t);
    if (get(v.rebuildStage) == kStatesStage) {
        const LayerQueryBox b = viewQueryBox();
        // Kind 0 asks for state outlines; only records of kind 0 are drawn below.
        adoptQueryList(v.stateList, db->queryArea(b.north, b.west, b.south, b.east, 0));
    }
    if (!v.stateList) return;
    dc.selectPen(gGdi.pens[kStatePen]);
    const int frame = get(v.frameCounter);
    const StatesPoint* shared = db->sharedPoints();
    NavQueryIterator it;
    for (it.begin(*v.stateList); !it.atEnd(); it.next()) {
        StatesRecord* record = db->getRecord(it.cell(), 0, it.index());
        if (!record) continue;
        if (record->kind() == 0) {
            auto* outline = static_cast<StatesPolygon*>(record);
            // Outlines keep their own frame mark and origin generation, checked just like
            // claimForPass does for feature records.
            if (outline->drawnFrameMark != frame) {
                outline->drawnFrameMark = frame;
                if (outline->originGeneration != v.stateOrigin.generation) {
                    outline->originGeneration = v.stateOrigin.generation;
                    projectStateOutline(t, *outline, shared);
                }
                drawStateOutline(dc, t, *outline);
            }
        }
        // Every fetched record is released, including those of another kind.
        releaseStateOutline(record);
    }
}

void drawRoadLayer(host::DrawContext& dc)
{
    NavDatabase* db = gMapDatabases.feature(kRoadSlot);
    if (!db) return;
    MapView& v = gMapView;
    // A filled background selects the darker pens and label colour.
    const bool dark = get(v.backgroundFilled) != 0;
    selectLabelFont(dc, dark ? host::rgb(51, 51, 0) : host::rgb(102, 102, 51));
    LayerTransform t;
    refreshOrigin(v.roadOrigin, t);
    if (get(v.rebuildStage) == kRoadStage) queryFeatureKind(*db, NavRecordKind::Road, v.roadList);
    if (!v.roadList) return;
    const int frame = get(v.frameCounter);
    // A 3-pixel line with a 1-pixel black centre line.
    const int pens[2] = {dark ? kRoadDarkPen : kRoadPen, kBlackPen};
    // A distinct mark per pass lets each road be claimed once in each of the two passes.
    const int marks[2] = {frame + 2, frame + 1};
    for (int pass = 0; pass < 2; ++pass) {
        dc.selectPen(gGdi.pens[pens[pass]]);
        forEachFeature(*db, v.roadList, NavRecordKind::Road, [&](FeatureRecord& r) {
            if (claimForPass(t, v.roadOrigin, r, marks[pass])) drawPolylines(dc, t, r, gRoadScratch);
        });
    }
    // Road labels appear only up to kRoadLabelMaxRange and give way to labels already placed.
    if (get(v.range) <= kRoadLabelMaxRange)
        drawLabels(dc, *db, v.roadList, NavRecordKind::Road, t, frame, drawLineLabel);
}

void drawRailroadLayer(host::DrawContext& dc)
{
    NavDatabase* db = gMapDatabases.feature(kRailroadSlot);
    if (!db) return;
    MapView& v = gMapView;
    const bool dark = get(v.backgroundFilled) != 0;
    selectLabelFont(dc, dark ? host::rgb(51, 51, 51) : host::rgb(102, 102, 102));
    LayerTransform t;
    refreshOrigin(v.railroadOrigin, t);
    if (get(v.rebuildStage) == kRailroadStage) queryFeatureKind(*db, NavRecordKind::Railroad, v.railroadList);
    if (!v.railroadList) return;
    const int frame = get(v.frameCounter);
    dc.selectPen(gGdi.pens[dark ? kRailroadDarkPen : kRailroadPen]);
    // Railroads are drawn in a single pass without labels.
    forEachFeature(*db, v.railroadList, NavRecordKind::Railroad, [&](FeatureRecord& r) {
        if (claimForPass(t, v.railroadOrigin, r, frame + 1)) drawPolylines(dc, t, r, gRailroadScratch);
    });
}

void drawPlaceLayer(host::DrawContext& dc)
{
    NavDatabase* db = gMapDatabases.feature(kPlaceSlot);
    if (!db) return;
    MapView& v = gMapView;
    selectLabelFont(dc, host::rgb(255, 255, 255));
    // Places use no layer origin: each one is projected straight to the map every frame.
    if (get(v.rebuildStage) == kPlaceStage) queryFeatureKind(*db, NavRecordKind::Place, v.placeList);
    const bool close = convertUserRangeToNm(get(v.range)) < kPlaceCloseNm;
    const int threshold = v.placeThreshold;
    // Population bounds one step above and below the current threshold, held in long long so the
    // sum and difference cannot overflow int.
    const long long above = static_cast<long long>(threshold) + kPlaceThresholdStep;
    const long long near = static_cast<long long>(threshold) - kPlaceThresholdStep;
    int aboveCount = 0, nearCount = 0, shown = 0;
    if (v.placeList) {
        dc.selectPen(gGdi.pens[kBlackPen]);
        dc.selectBrush(gGdi.brushes[kPlaceBrush]);
        NavQueryIterator it;
        for (it.begin(*v.placeList); !it.atEnd(); it.next()) {
            NavRecord* record = db->getRecord(it.cell(), static_cast<std::uint32_t>(NavRecordKind::Place), it.index());
            if (!record) continue;
            if (record->kind() == static_cast<std::uint32_t>(NavRecordKind::Place)) {
                auto* place = static_cast<PlaceRecord*>(record);
                const int population = place->population();
                if (population >= above) ++aboveCount;
                if (population >= near) ++nearCount;
                // Places at or above the threshold are shown, or every place when the range is
                // close; shown counts them even when they fail to project.
                if (population >= threshold || close) {
                    ++shown;
                    int x = 0, y = 0;
                    if (projectToMap(place->latitude(), place->longitude(), &x, &y)) {
                        // A small square centred on the place, then its name centred on the same
                        // point without any declutter test.
                        dc.drawRectangle({x - 2, y - 2, x + 3, y + 3});
                        if (place->name()) {
                            wchar_t text[32];
                            const int n = labelText(place->name(), text);
                            // As for feature labels, a zero width means not yet measured, so each
                            // name is measured once and cached in the record.
                            if (place->labelWidth() == 0) {
                                host::Rect extent{0, 0, 0, 0};
                                dc.drawTextInRect({text, static_cast<std::size_t>(n)}, extent,
                                                  host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
                                place->setLabelWidth(extent.right - extent.left);
                            }
                            dc.drawTextAt(x - place->labelWidth() / 2, y, {text, static_cast<std::size_t>(n)});
                        }
                    }
                }
            }
            record->release();
        }
    }
    // At close range all places are shown, so the threshold is left as it is.
    if (close) return;
    // With more than 10 places shown and at least 2 still shown one step higher, the threshold
    // rises by one step; otherwise, when fewer than 2 are shown or one step lower would show at
    // most 10, it falls by one step, but only while it is at least -1.
    if (shown > 10 && aboveCount >= 2) {
        v.placeThreshold = threshold + kPlaceThresholdStep;
    } else if ((shown < 2 || nearCount <= 10) && threshold >= -1) {
        v.placeThreshold = threshold - kPlaceThresholdStep;
    }
}
