// unity: alone (its file-local names clash with its neighbours')
#include "map/map_cursor.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/geo/geodesy.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "map/airport_layer.h"
#include "map/airspace_layer.h"
#include "map/map_view.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "navdb/database_manager.h"
#include "navdb/nav_record.h"
#include "pfd/pfd_messages.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/route.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "traffic_wx/notam_store.h"
#include "traffic_wx/tfr_store.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

// Candidate array, selected index and pending knob steps. onMapSelectKnob adds steps, and
// updateMapCursor rebuilds the array and spends the steps.
CursorCycle gCursorCycle;
// Tick of the last completed rebuild; updateMapCursor reuses the list while it is younger than
// kListReuseMs.
std::atomic<host::Tick> gCursorCandidateBuildTick{0};

namespace {

constexpr double kPi = 3.14159265358979323846;
// Each layer-list mutex is waited for at most this long.
constexpr std::uint32_t kListWaitMs = 100;
// If the last step is older than kStepReuseMs, or the list is older than kListReuseMs, the next
// update rebuilds.
constexpr std::uint32_t kStepReuseMs = 10000;
constexpr std::uint32_t kListReuseMs = 30000;
// Half-width of the square, in pixels, that counts as under the cursor.
constexpr int kUnderCursorPixels = 5;

int get(const std::atomic<int>& a) { return a.load(kRelaxed); }

// The true bearing (radians clockwise from north) of a mathematical angle.
double trueBearing(double angle) { return std::fmod(2.5 * kPi - angle, 2.0 * kPi); }

// True bearing from the view centre to the point. It is the reference that candidate bearings are
// measured from.
double bearingFromCentre(float lat, float lon)
{
    const MapView& v = gMapView;
    return trueBearing(computeInitialCourse(v.centreLatDeg.load(kRelaxed), v.centreLonDeg.load(kRelaxed), lat, lon));
}

bool insideWindow(int x, int y)
{
    const MapView& v = gMapView;
    return x >= get(v.drawLeft) && x <= get(v.drawRight) && y >= get(v.windowTop) && y <= get(v.windowBottom);
}

// A null mask means every record is visible; otherwise bit i%32 of word i/32 is read, e.g. i=37
// reads bit 5 of word 1.
bool visibleBit(const std::uint32_t* mask, int i) { return !mask || (mask[i / 32] >> (i % 32)) & 1u; }

// True when the range is at or below at least one of the given layer limits.
bool withinAny(int range, std::initializer_list<const std::atomic<int>*> limits)
{
    for (const std::atomic<int>* l : limits)
        if (range <= get(*l)) return true;
    return false;
}

// The four layer-list mutexes, taken in order (airport, navaid, airspace, fix), each waited for
// at most 100 ms, and given back in the reverse order.
class LayerListLocks {
public:
    // Stops at the first missing or timed-out mutex and keeps those already held. Callers must
    // check all(); the destructor releases only the mutexes that were taken.
    LayerListLocks()
    {
        MapView& v = gMapView;
        host::Mutex* order[4] = {v.airportListMutex.get(), v.navaidListMutex.get(), v.airspaceListMutex.get(),
                                 v.fixListMutex.get()};
        for (host::Mutex* m : order) {
            if (!m || !host::acquired(m->wait(kListWaitMs))) return;
            held_[count_++] = m;
        }
    }
    ~LayerListLocks()
    {
        while (count_ > 0) held_[--count_]->release();
    }
    LayerListLocks(const LayerListLocks&) = delete;
    LayerListLocks& operator=(const LayerListLocks&) = delete;
    bool all() const { return count_ == 4; }

private:
    host::Mutex* held_[4] = {};
    int count_ = 0;
};

// Drops each candidate's reference on its record before deleting it. With a count of 0 only the
// (possibly null) array is deleted.
void freeCandidates()
{
    CursorCycle& c = gCursorCycle;
    for (int i = 0; i < c.candidateCount; ++i) {
        if (c.candidates[i]->record) c.candidates[i]->record->release();
        delete c.candidates[i];
    }
    delete[] c.candidates;
    c.candidates = nullptr;
    c.candidateCount = 0;
}

// Collects the candidates of one rebuild into the cycle's array.
class CandidateBuilder {
public:
    CandidateBuilder(const MapSelection& selection, double ref, int capacity)
        : selection_(selection), ref_(ref), capacity_(capacity)
    {
    }
    bool failed() const { return failed_; }
    // Capacity is the total worked out in rebuildCandidates; adds beyond it are dropped without
    // error.
    bool full() const { return gCursorCycle.candidateCount >= capacity_; }

    void add(int kind, NavRecord* record, std::uint32_t object, std::uint32_t vertex, double distance, double angle)
    {
        CursorCycle& c = gCursorCycle;
        // After one allocation failure every later add is ignored, and rebuildCandidates discards
        // the whole list.
        if (failed_ || full()) return;
        auto* cand = new (std::nothrow) CursorCandidate;
        if (!cand) {
            failed_ = true;
            return;
        }
        cand->kind = kind;
        cand->record = record;
        if (record) record->addRef();
        cand->object = object;
        cand->vertex = vertex;
        const double b = trueBearing(angle);
        // Wraps b - ref into [-pi, pi). E.g. b = 0.1 and ref = 6.2 give fmod(-6.1 + 3pi, 2pi) - pi
        // ≈ 0.18, so a point just past north lies slightly clockwise of a reference just before
        // it.
        const double r = std::fmod(b - ref_ + 3.0 * kPi, 2.0 * kPi) - kPi;
        // The current selection is pinned at bearing 0 and distance 0. Each other negative-bearing
        // candidate raises selectedCandidate, so after the sort it indexes the selection, or the
        // first non-negative candidate when the selection is absent.
        if (isSelection(*cand)) {
            cand->relativeBearing = 0.0f;
            cand->distance = 0.0f;
        } else {
            cand->relativeBearing = static_cast<float>(r);
            cand->distance = static_cast<float>(distance);
            if (cand->relativeBearing < 0.0f) ++c.selectedCandidate;
        }
        c.candidates[c.candidateCount++] = cand;
    }
    bool isSelection(const CursorCandidate& cand) const
    {
        if (cand.kind != selection_.kind) return false;
        switch (cand.kind) {
        case kSelectionRecord: return cand.record == selection_.record;
        case kSelectionTfrVertex: return cand.object == selection_.tfrId && cand.vertex == selection_.tfrVertex;
        case kSelectionNotamPoint: return cand.object == selection_.notamPoint;
        default: return false;
        }
    }
    double ref() const { return ref_; }

private:
    const MapSelection& selection_;
    double ref_;
    int capacity_;
    bool failed_ = false;
};

// Adds each non-null record whose mask bit is set and whose projection lands inside the draw
// window.
void addPointCandidates(CandidateBuilder& b, NavRecord** records, int count, const std::uint32_t* mask)
{
    for (int i = 0; i < count && !b.failed(); ++i) {
        NavRecord* r = records[i];
        if (!r || !visibleBit(mask, i)) continue;
        int x = 0, y = 0;
        if (!projectToMap(r->latitude(), r->longitude(), &x, &y) || !insideWindow(x, y)) continue;
        double a = 0.0;
        const double d = flatDistanceBearing(r->latitude(), r->longitude(), &a);
        b.add(kSelectionRecord, r, 0, 0, d, a);
    }
}

// Context passed through forEachNotamPoint's void pointer. limit caps additions at the point count
// taken before the store was locked.
struct NotamCollector {
    CandidateBuilder* builder;
    int limit;
    int added;
};

void collectNotamPoint(NotamPointKey key, const NotamReport* report, const NotamOverlay* overlay, void* context)
{
    auto* c = static_cast<NotamCollector*>(context);
    if (c->added >= c->limit) return;
    float lat = 0.0f, lon = 0.0f;
    if (!getOverlayPointPosition(report, key, overlay, &lat, &lon)) return;
    int x = 0, y = 0;
    if (!projectToMap(lat, lon, &x, &y) || !insideWindow(x, y)) return;
    double a = 0.0;
    const double d = flatDistanceBearing(lat, lon, &a);
    c->builder->add(kSelectionNotamPoint, nullptr, key, 0, d, a);
    ++c->added;
}

// Step 5: false when the update ends here (the mutexes are then given back by the caller).
bool rebuildCandidates(const MapSelection& selection, double ref, host::Tick now)
{
    MapView& v = gMapView;
    CursorCycle& c = gCursorCycle;
    // 1.
    const int stamp = v.candidateStamp.fetch_add(1, kRelaxed) + 1;
    freeCandidates();
    // 2.
    int tfrVertices = 0;
    {
        // TFR vertices are counted under the store mutex to size the array.
        std::lock_guard lock(gTfrStore.mutex);
        for (std::uint32_t i = 0; i < gTfrStore.count(); ++i)
            tfrVertices += static_cast<int>(gTfrStore.records()[i]->pointCount);
    }
    const int notamPoints = countNotamPoints();
    // 3.
    const int capacity = v.airportCount + v.navaidCount + v.fixCount + v.airspaceCount + notamPoints + tfrVertices;
    c.candidates = new (std::nothrow) CursorCandidate*[static_cast<std::size_t>(capacity) + 1];
    if (!c.candidates) return false;
    // 4.
    c.selectedCandidate = 0;
    c.candidateCount = 0;
    CandidateBuilder b(selection, ref, capacity);
    const int range = get(v.range);
    // Under the METAR background only airports and TFR vertices are offered.
    const bool metars = gMapBackground.load(kRelaxed) == kMapBackgroundMetars;
    // 5.
    if (withinAny(range, {&gMaxMapRangePrivateAirports, &gMaxMapRangeSmallAirports, &gMaxMapRangeMediumAirports,
                          &gMaxMapRangeLargeAirports})) {
        for (int i = 0; i < v.airportCount && !b.failed(); ++i) {
            NavRecord* r = v.airportRecords[i];
            // Airports use the screen position cached when the airport layer drew them, and a
            // great-circle distance rather than the flat distance the other layers use.
            const AirportLayerCache* cache = airportLayerCache(r);
            if (!cache || !cache->drawn.load(kRelaxed)) continue;
            if (!insideWindow(cache->screenX.load(kRelaxed), cache->screenY.load(kRelaxed))) continue;
            double a = 0.0;
            const double d = greatCircleDistanceBearing(r->latitude(), r->longitude(), &a);
            b.add(kSelectionRecord, r, 0, 0, d, a);
        }
    }
    // 6-8.
    if (!metars && withinAny(range, {&gMaxMapRangeVor, &gMaxMapRangeNdb}))
        addPointCandidates(b, v.navaidRecords, v.navaidCount, v.navaidVisible);
    if (!metars && withinAny(range, {&gMaxMapRangeHighFixIntersect, &gMaxMapRangeLowFixIntersect,
                                     &gMaxMapRangeTermFixIntersect}))
        addPointCandidates(b, v.fixRecords, v.fixCount, v.fixVisible);
    // 9.
    const bool airspaces = range <= get(gMaxMapRangeAirspaces);
    if (!metars && airspaces) {
        for (int i = 0; i < v.airspaceCount && !b.failed(); ++i) {
            NavRecord* r = v.airspaceRecords[i];
            if (!r) continue;
            AirspaceLayerCache* cache = airspaceLayerCache(r);
            if (cache && cache->candidateStamp.load(kRelaxed) == stamp) continue;
            int x = 0, y = 0;
            if (!projectToMap(r->latitude(), r->longitude(), &x, &y) || !insideWindow(x, y)) continue;
            if (cache) cache->candidateStamp.store(stamp, kRelaxed);
            double a = 0.0;
            const double d = flatDistanceBearing(r->latitude(), r->longitude(), &a);
            b.add(kSelectionRecord, r, 0, 0, d, a);
        }
    }
    // 10.
    {
        std::lock_guard lock(gTfrStore.mutex);
        int added = 0;
        for (std::uint32_t i = 0; i < gTfrStore.count(); ++i) {
            const TfrRecord& r = *gTfrStore.records()[i];
            // `added < tfrVertices` caps this pass at the count taken under the earlier lock, in
            // case the store changed between the two locks.
            for (std::uint32_t k = 0; k < r.pointCount && added < tfrVertices && !b.failed(); ++k) {
                int x = 0, y = 0;
                float lat = 0.0f, lon = 0.0f;
                r.points[k].position(lat, lon);
                if (!projectToMap(lat, lon, &x, &y) || !insideWindow(x, y)) continue;
                double a = 0.0;
                const double d = flatDistanceBearing(lat, lon, &a);
                b.add(kSelectionTfrVertex, nullptr, r.id, k, d, a);
                ++added;
            }
        }
    }
    // 11.
    if (!metars && airspaces && notamPoints > 0) {
        std::lock_guard lock(gNotamStoreMutex);
        NotamCollector collector{&b, notamPoints, 0};
        forEachNotamPoint(&collectNotamPoint, &collector);
    }
    // 12.
    if (b.failed()) {
        freeCandidates();
        return false;
    }
    // 13.
    if (c.candidateCount > 0) sortCursorCandidates(c.candidates, c.candidateCount);
    gCursorCandidateBuildTick.store(now, kRelaxed);
    // 14.
    if (c.candidateCount == 0) {
        freeCandidates();
        c.cursorStep.store(0, kRelaxed);
        return false;
    }
    return true;
}

// Strict order by bearing, then distance, kind, record address or object id, and finally vertex
// for TFR vertices; equal candidates compare false both ways.
bool before(const CursorCandidate& a, const CursorCandidate& b)
{
    if (a.relativeBearing != b.relativeBearing) return a.relativeBearing < b.relativeBearing;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.kind != b.kind) return a.kind < b.kind;
    const std::uintptr_t oa = a.record ? reinterpret_cast<std::uintptr_t>(a.record) : a.object;
    const std::uintptr_t ob = b.record ? reinterpret_cast<std::uintptr_t>(b.record) : b.object;
    if (oa != ob) return oa < ob;
    return a.kind == kSelectionTfrVertex && a.vertex < b.vertex;
}

}  // namespace

void sortCursorCandidates(CursorCandidate** list, int count)
{
    // The selection is the one entry with bearing and distance 0 placed by the rule "after every
    // negative bearing, before every other": the plain order does that when no other candidate has
    // bearing 0 and distance 0, and ties with such a one are settled in the selection's favour.
    const MapSelection selection = mapSelection();
    auto isSelected = [&](const CursorCandidate& c) {
        if (c.kind != selection.kind || c.relativeBearing != 0.0f || c.distance != 0.0f) return false;
        switch (c.kind) {
        case kSelectionRecord: return c.record == selection.record;
        case kSelectionTfrVertex: return c.object == selection.tfrId && c.vertex == selection.tfrVertex;
        case kSelectionNotamPoint: return c.object == selection.notamPoint;
        default: return false;
        }
    };
    // A pair is swapped when the selection comes before a negative-bearing entry, or a
    // non-negative entry comes before the selection.
    auto outOfOrder = [&](const CursorCandidate& a, const CursorCandidate& b) {
        const bool sa = isSelected(a), sb = isSelected(b);
        if (sa) return b.relativeBearing < 0.0f;
        if (sb) return a.relativeBearing >= 0.0f;
        return before(b, a);
    };
    // Bubble sort that repeats passes until one makes no swap; equal entries keep their order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i) {
            if (outOfOrder(*list[i], *list[i + 1])) {
                CursorCandidate* t = list[i];
                list[i] = list[i + 1];
                list[i + 1] = t;
                swapped = true;
            }
        }
    }
}

// Lists the selected record first, then every drawn airport and visible navaid or fix within 5
// pixels of it. Returns true when at least one other object was found.
bool collectObjectsUnderCursor()
{
    MapView& v = gMapView;
    // 1.
    auto* list = new (std::nothrow) MapObjectList;
    if (!list) return false;
    // 2.
    const MapSelection s = mapSelection();
    NavRecord* selected = s.record;
    // Only a non-airspace record selection with a loaded database qualifies; the new list is
    // deleted on any refusal.
    if (s.kind != kSelectionRecord || !selected || !gNavDatabase.load(std::memory_order_acquire) ||
        selected->kind() == static_cast<std::uint32_t>(NavRecordKind::Airspace)) {
        delete list;
        return false;
    }
    // 3.
    int x = 0, y = 0;
    // The selection is projected unclipped, while the others go through projectToMap and are
    // skipped when it fails.
    projectToMapUnclipped(selected->latitude(), selected->longitude(), &x, &y);
    list->append(selected);
    // E.g. with the selection at (100, 50), (105, 45) is near and (106, 50) is not.
    auto near = [&](int px, int py) { return std::abs(px - x) <= kUnderCursorPixels && std::abs(py - y) <= kUnderCursorPixels; };
    // 4.
    for (int i = 0; i < v.airportCount; ++i) {
        NavRecord* r = v.airportRecords[i];
        const AirportLayerCache* cache = airportLayerCache(r);
        if (r == selected || !cache || !cache->drawn.load(kRelaxed)) continue;
        if (near(cache->screenX.load(kRelaxed), cache->screenY.load(kRelaxed))) list->append(r);
    }
    // 5.
    auto points = [&](NavRecord** records, int count, const std::uint32_t* mask) {
        for (int i = 0; i < count; ++i) {
            NavRecord* r = records[i];
            if (!r || r == selected || !visibleBit(mask, i)) continue;
            int px = 0, py = 0;
            if (projectToMap(r->latitude(), r->longitude(), &px, &py) && near(px, py)) list->append(r);
        }
    };
    points(v.navaidRecords, v.navaidCount, v.navaidVisible);
    points(v.fixRecords, v.fixCount, v.fixVisible);
    // 6.
    const int count = list->count();
    replaceObjectsUnderCursor(list);
    return count >= 2;
}

void updateMapCursor(host::DrawContext&, float rotation)
{
    MapView& v = gMapView;
    CursorCycle& c = gCursorCycle;
    // Rotation brought to a non-negative angle; it stays the reference when the selection has no
    // position.
    double up = rotation;
    while (up < 0.0) up += 2.0 * kPi;
    // 2 (the lists are read only under their mutexes).
    const LayerListLocks locks;
    // Nothing is done unless all four list mutexes were taken; those held are released on return.
    if (!locks.all()) return;
    // 1.
    if ((v.airportCount == 0 && v.navaidCount == 0 && v.fixCount == 0 && v.airspaceCount == 0) ||
        !gNavDatabase.load(std::memory_order_acquire)) {
        clearMapSelection();
        c.cursorStep.store(0, kRelaxed);
        return;
    }
    // 3.
    MapSelection s = mapSelection();
    double ref = up;
    // With a selection and no pending step, only a pending under-cursor request is served; the
    // exchange also clears the request.
    if (s.kind != kSelectionNone && c.cursorStep.load(kRelaxed) == 0) {
        if (v.objectsUnderCursorRequest.exchange(0, kRelaxed)) collectObjectsUnderCursor();
        return;
    }
    if (s.kind == kSelectionRecord && s.record) {
        ref = bearingFromCentre(s.record->latitude(), s.record->longitude());
    } else if (s.kind == kSelectionTfrVertex) {
        std::lock_guard lock(gTfrStore.mutex);
        const TfrRecord* r = gTfrStore.find(s.tfrId);
        if (r && s.tfrVertex < r->pointCount) {
            float lat = 0.0f, lon = 0.0f;
            r->points[s.tfrVertex].position(lat, lon);
            ref = bearingFromCentre(lat, lon);
        }
    } else if (s.kind == kSelectionNotamPoint) {
        std::lock_guard lock(gNotamStoreMutex);
        float lat = 0.0f, lon = 0.0f;
        if (getNotamPointPosition(s.notamPoint, &lat, &lon)) ref = bearingFromCentre(lat, lon);
    }
    // 4.
    const host::Tick now = host::tick();
    // The list is reused only while both the last step and the last build are recent and
    // candidates exist.
    const bool reuse = host::ageMs(now, c.lastStepTick.load(kRelaxed)) < kStepReuseMs &&
                       host::ageMs(now, gCursorCandidateBuildTick.load(kRelaxed)) < kListReuseMs && c.candidateCount > 0;
    // 5.
    if (!reuse && !rebuildCandidates(s, ref, now)) return;
    // 7.
    const int n = c.candidateCount;
    // Pending steps plus the selection's index, wrapped into [0, n). E.g. n = 5, selected 0 and
    // step -1 give ((-1 % 5) + 5) % 5 = 4, the last candidate; the exchange also zeroes the step.
    const int i = ((c.cursorStep.exchange(0, kRelaxed) + c.selectedCandidate) % n + n) % n;
    const CursorCandidate& pick = *c.candidates[i];
    switch (pick.kind) {
    case kSelectionRecord: selectMapRecord(pick.record); break;
    case kSelectionTfrVertex: selectTfrVertex(pick.object, pick.vertex); break;
    // The remaining kind is a NOTAM point.
    default: selectNotamPoint(pick.object); break;
    }
    c.selectedCandidate = i;
    c.lastStepTick.store(now, kRelaxed);
    // The under-cursor list is refreshed for the new selection, so any pending request is already
    // met.
    collectObjectsUnderCursor();
    v.objectsUnderCursorRequest.store(0, kRelaxed);
}

void freeMapCursor()
{
    // Frees the candidates, clears the under-cursor list and drops the selection.
    freeCandidates();
    replaceObjectsUnderCursor(nullptr);
    clearMapSelection();
}

int onMapSelectKnob(int code)
{
    MapView& v = gMapView;
    CursorCycle& c = gCursorCycle;
    // On the object-selection page the knob moves a row through the under-cursor list instead of
    // stepping candidates.
    if (currentPage() == PageId::SelectObjectAtCursor) {
        const int total = objectsUnderCursorCount();
        int row = c.selectRow.load(kRelaxed);
        switch (code) {
        case kKnobStepOneWay:
        case kKnobStepOtherWay: {
            // Steps past either end of the list are ignored.
            if (code == kKnobStepOneWay ? row <= 0 : row + 1 >= total) return 0;
            row += code == kKnobStepOneWay ? -1 : 1;
            c.selectRow.store(row, kRelaxed);
            if (NavRecord* r = objectUnderCursor(row)) {
                selectMapRecord(r);
                r->release();
            }
            // Keeps the row inside a 10-row window, e.g. first row 0 and row 10 move the first row
            // to 1.
            const int first = c.selectFirstRow.load(kRelaxed);
            if (row < first) c.selectFirstRow.store(row, kRelaxed);
            if (row >= first + 10) c.selectFirstRow.store(row - 9, kRelaxed);
            return 0;
        }
        case kKnobEnter: return 1;
        case kKnobExit:
            // Exit returns to the cursor page while panning, otherwise to the last map page.
            setCurrentPage(get(v.panActive) ? PageId::MapCursor : gLastMapPage.load(kRelaxed));
            return 0;
        default: return 0;
        }
    }
    // The cursor is shown for every code except enter and exit.
    const bool shown = code != kKnobEnter && code != kKnobExit;
    v.cursorShown.store(shown ? 1 : 0, kRelaxed);
    bool openedSelectPage = false;
    switch (code) {
    case kKnobEngage: {
        v.objectsUnderCursorRequest.store(1, kRelaxed);
        std::lock_guard lock(gMenuEngine.mutex);
        pushMenu(mapCursorMenu(0));
        setMenuMode(kMenuPage);
        break;
    }
    // Steps build up here until updateMapCursor spends them.
    case kKnobStepOneWay: c.cursorStep.fetch_add(1, kRelaxed); break;
    case kKnobStepOtherWay: c.cursorStep.fetch_sub(1, kRelaxed); break;
    case kKnobEnter: {
        const MapSelection s = mapSelection();
        if (s.kind == kSelectionRecord && s.record && objectsUnderCursorCount() >= 2) {
            c.selectFirstRow.store(0, kRelaxed);
            c.selectRow.store(0, kRelaxed);
            setCurrentPage(PageId::SelectObjectAtCursor);
            openedSelectPage = true;
        } else {
            // Zeroes the last-step tick, which the reuse test in updateMapCursor measures against.
            c.lastStepTick.store(0, kRelaxed);
        }
        break;
    }
    default: break;
    }
    // 2 tells the caller the selection page was opened; otherwise 1 while something stays selected
    // (except on exit) and 0 in all other cases.
    if (openedSelectPage) return 2;
    const bool selected = mapSelectionKind() != kSelectionNone;
    // With an object still selected the cursor's keys stay up; otherwise they time out again.
    if (code == kKnobExit || (code == kKnobEnter && !selected)) {
        std::lock_guard lock(gMenuEngine.mutex);
        if (menuMode() == kMenuPage) setMenuMode(kMenuShown);
    }
    return selected && code != kKnobExit ? 1 : 0;
}

int showCursorWaypointDetails(int)
{
    NavRecord* record = nullptr;
    RouteWaypoint w;
    if (gActiveRoute.getActiveWaypoint(w)) {
        record = w.navRecord();
        // The extra reference keeps the record alive through the selection and is released right
        // after.
        if (record) record->addRef();
    }
    // Without a record the page stays on the map and the flight display says "No Details for
    // Waypoint" (a tick of 0 means no message).
    if (!record) {
        const host::Tick now = host::tick();
        gWaypointDetailsNoticeTick.store(now ? now : 1, kRelaxed);
        return 0;
    }
    selectMapRecord(record);
    record->release();
    // The current page is pushed to the history before switching, so the details page can go back
    // to it.
    pushPageHistory();
    gMapView.detailsScroll.store(0, kRelaxed);
    gMapView.detailsShowTaf.store(0, kRelaxed);
    setCurrentPage(PageId::ObjectDetails);
    showPageMenu();
    return 0;
}
