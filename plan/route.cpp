/*
 * Holds a route as a growable array of owned RouteWaypoint pointers. Each waypoint has a
 * ShortString name, an optional position and a database record that resolve finds on demand. Route
 * keeps lastIndex_, a count of positioned waypoints, and the active, landing and three mark
 * indices in step with its slots under mutex_; lock and unlock let callers such as updatePlanRoute
 * hold that mutex across several calls. Truncating and clearing only move lastIndex_ and reset
 * indices, so the slots above stay allocated and later writes reuse them. resolveAll resolves
 * every waypoint and picks the landing runway among them.
 */
#include "plan/route.h"

#include "base/geo/geodesy.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/nav_record.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

// ShortString

ShortString::ShortString() : text_(inline_) {}

ShortString::ShortString(const char* text) : text_(inline_) { assign(text); }

ShortString::~ShortString() { delete[] heap_; }

void ShortString::assign(const char* text)
{
    assign(text, text ? std::strlen(text) : 0);
}

void ShortString::assign(const char* text, std::size_t length)
{
    // A null or empty text goes into the inline buffer. The heap buffer is kept for a later long
    // text.
    if (!text || length == 0) {
        inline_[0] = '\0';
        text_ = inline_;
        length_ = 0;
        return;
    }
    // The clamp keeps the rounding below within 32 bits.
    if (length > UINT32_MAX - 64) length = UINT32_MAX - 64;
    // Short text goes inline. memmove is used because the text may already lie in inline_.
    if (length < sizeof inline_) {
        std::memmove(inline_, text, length);
        inline_[length] = '\0';
        text_ = inline_;
        length_ = static_cast<std::uint32_t>(length);
        return;
    }
    if (length >= capacity_) {
        // The text may lie in the old buffer: allocate before freeing.
        const std::uint32_t newCapacity = static_cast<std::uint32_t>((length + 32) & ~std::size_t{31});
        char* fresh = new (std::nothrow) char[newCapacity];
        if (!fresh) {
            // If the allocation fails, the text is cut to the first sizeof inline_ - 1 characters.
            // The text is at least that long here, so the read stays in bounds.
            std::memmove(inline_, text, sizeof inline_ - 1);
            inline_[sizeof inline_ - 1] = '\0';
            text_ = inline_;
            length_ = sizeof inline_ - 1;
            delete[] heap_;
            heap_ = nullptr;
            capacity_ = 0;
            return;
        }
        std::memcpy(fresh, text, length);
        delete[] heap_;
        heap_ = fresh;
        capacity_ = newCapacity;
    } else {
        // The text fits the existing heap buffer. memmove is used because the text may lie inside
        // heap_.
        std::memmove(heap_, text, length);
    }
    heap_[length] = '\0';
    text_ = heap_;
    length_ = static_cast<std::uint32_t>(length);
}

bool ShortString::equals(const char* text) const
{
    // A null text equals an empty string.
    if (!text) return length_ == 0;
    return std::strcmp(text_, text) == 0;
}

bool ShortString::equals(const ShortString& other) const
{
    // Lengths are compared first, so memcmp only runs over text of equal length.
    return length_ == other.length_ && std::memcmp(text_, other.text_, length_) == 0;
}

// RouteWaypointKind

RouteWaypointKind routeWaypointKindFromLetter(char letter, RouteWaypointKind current)
{
    switch (letter) {
    case 'a': return kRouteWaypointAirport;
    case 'n':
    case 'v': return kRouteWaypointNavaid;
    case 'I': return kRouteWaypointMarkI;
    case 'F': return kRouteWaypointMarkF;
    case 'M': return kRouteWaypointMarkM;
    // Any other letter keeps the kind the caller passed in.
    default: return current;
    }
}

// RouteWaypoint

RouteWaypoint::RouteWaypoint() = default;

// A waypoint built with a position counts as positioned but not yet resolved.
RouteWaypoint::RouteWaypoint(const char* text, float latitude, float longitude)
    : name(text), hasPosition(1), lat(latitude), lon(longitude)
{
}

RouteWaypoint::~RouteWaypoint() { releaseNavRecord(); }

void RouteWaypoint::releaseNavRecord()
{
    if (navRecord_) navRecord_->release();
    navRecord_ = nullptr;
}

void RouteWaypoint::assign(const RouteWaypoint& source)
{
    if (&source == this) return;
    // setName resets the position and kind only when the name differs. With the same name, this
    // waypoint keeps its own kind below.
    setName(source.name.c_str());
    if (source.hasPosition) {
        setPosition(source.lat, source.lon);
        // The resolution is copied only from a resolved source. If the position was already
        // identical, setPosition returned early and this waypoint keeps its own resolution.
        if (source.resolved) {
            resolved = 1;
            if (source.navRecord_) source.navRecord_->addRef();
            releaseNavRecord();
            navRecord_ = source.navRecord_;
            runwayIndex = source.runwayIndex;
            isFirstEnd = source.isFirstEnd;
        }
    } else {
        // The record reference stays held, but navRecord() returns null while there is no
        // position.
        hasPosition = 0;
    }
    if (kind == kRouteWaypointUnspecified) kind = source.kind;
}

void RouteWaypoint::setName(const char* text)
{
    // The same name changes nothing, so the position and kind survive.
    if (!text || name.equals(text)) return;
    name.assign(text);
    hasPosition = 0;
    kind = kRouteWaypointUnspecified;
}

void RouteWaypoint::copyName(const RouteWaypoint& other)
{
    if (&other == this) return;
    setName(other.name.c_str());
}

void RouteWaypoint::setPosition(float latitude, float longitude)
{
    // Setting the same position again keeps the resolution and record. Any change drops both.
    if (hasPosition && latitude == lat && longitude == lon) return;
    lat = latitude;
    lon = longitude;
    hasPosition = 1;
    resolved = 0;
    releaseNavRecord();
}

void RouteWaypoint::copyPosition(const RouteWaypoint& other)
{
    // Copies only the coordinates; the caller sets hasPosition itself.
    lat = other.lat;
    lon = other.lon;
}

namespace {

// The radius around the point within which airports are searched for a matching runway end.
constexpr float kRunwaySearchNm = 5.0f;
constexpr double kRunwayEndMatchNm = 0.32915768;  // 2,000 ft
// A plain point takes a record only when it lies within this distance.
constexpr float kPointSearchNm = 0.1f;

NavQueryResultPtr queryBox(NavDatabase& db, float radius, float lat, float lon, NavRecordKind kind)
{
    float north = 0, west = 0, south = 0, east = 0;
    // The box only narrows the database query; candidates are filtered again by great-circle
    // distance.
    computeLatLonBox(radius, lat, lon, &north, &west, &south, &east);
    return NavQueryResultPtr(db.queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                                          geoAngleFromLatitude(south), geoAngleFromLongitude(east),
                                          static_cast<std::uint32_t>(kind)));
}

}  // namespace

void RouteWaypoint::resolve()
{
    // Resolution happens once per position; setPosition clears resolved when the position changes.
    if (resolved || !hasPosition) return;
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    // Without a database the waypoint is not marked resolved, so a later call searches again.
    if (!db) return;
    resolved = 1;
    runwayIndex = -1;

    bool runwayFound = false;
    const char* text = name.c_str();
    // For a name like "RW16L", the text after "RW" ("16L") is compared with each runway end's
    // identifier.
    if (text[0] == 'R' && text[1] == 'W') {
        const char* endName = text + 2;
        NavQueryResultPtr result = queryBox(*db, kRunwaySearchNm, lat, lon, NavRecordKind::Airport);
        if (result) {
            NavQueryIterator it;
            for (it.begin(*result); !it.atEnd(); it.next()) {
                GeoAngle32 aLat = 0, aLon = 0;
                if (!db->getRecordPosition(it.cell(), result->kind(), it.index(), aLat, aLon)) continue;
                const float apLat = static_cast<float>(geoAngleToLatitude(aLat));
                const float apLon = static_cast<float>(geoAngleToLongitude(aLon));
                if (computeGreatCircle(lat, lon, apLat, apLon, nullptr) > kRunwaySearchNm) continue;
                NavRecord* record = db->getRecord(it.cell(), result->kind(), it.index());
                if (!record) continue;
                if (record->kind() == static_cast<std::uint32_t>(NavRecordKind::Airport)) {
                    const auto* airport = static_cast<const AirportRecord*>(record);
                    for (std::uint32_t r = 0; r < airport->runwayCount(); ++r) {
                        const Runway* runway = airport->runway(r);
                        if (!runway) continue;
                        for (int e = 0; e < 2; ++e) {
                            const RunwayEnd* end = runway->end(e);
                            // The second end is skipped when it is the same object as the first
                            // end.
                            if (!end || (e == 1 && end == runway->firstEnd())) continue;
                            // Only ends with bit 1 of their flags set, a matching identifier and a
                            // position within 2,000 ft of the waypoint are taken.
                            if (!(end->flags() & 1) || !end->ident() || std::strcmp(end->ident(), endName) != 0)
                                continue;
                            if (computeGreatCircle(lat, lon, end->latitude(), end->longitude(), nullptr) >
                                kRunwayEndMatchNm)
                                continue;
                            // The search goes on after a match, so a later matching end replaces
                            // this one.
                            record->addRef();
                            releaseNavRecord();
                            navRecord_ = record;
                            runwayIndex = static_cast<std::int32_t>(r);
                            isFirstEnd = e == 0 ? 1 : 0;
                            runwayFound = true;
                        }
                    }
                }
                // Gives back the reference the fetch handed over. A matched airport keeps the
                // extra reference taken above.
                record->release();
            }
        }
    }
    // A runway match skips the point search entirely.
    if (runwayFound) return;

    const RouteWaypointKind startKind = kind;
    const NavRecordKind all[3] = {NavRecordKind::Airport, NavRecordKind::Navaid, NavRecordKind::Fix};
    bool allowed[3] = {true, true, true};
    // An airport waypoint looks only at airports and a navaid waypoint only at navaids. MarkI and
    // MarkF exclude airports, and every other kind tries all three kinds.
    switch (startKind) {
    case kRouteWaypointAirport: allowed[1] = allowed[2] = false; break;
    case kRouteWaypointNavaid: allowed[0] = allowed[2] = false; break;
    case kRouteWaypointMarkI:
    case kRouteWaypointMarkF: allowed[0] = false; break;
    default: break;
    }
    bool accepted = false;
    bool done = false;
    for (int k = 0; k < 3 && !done; ++k) {
        if (!allowed[k]) continue;
        NavQueryResultPtr result = queryBox(*db, kPointSearchNm, lat, lon, all[k]);
        if (!result) continue;
        NavQueryIterator it;
        for (it.begin(*result); !it.atEnd() && !done; it.next()) {
            GeoAngle32 pLat = 0, pLon = 0;
            if (!db->getRecordPosition(it.cell(), result->kind(), it.index(), pLat, pLon)) continue;
            const double d = computeGreatCircle(lat, lon, static_cast<float>(geoAngleToLatitude(pLat)),
                                                static_cast<float>(geoAngleToLongitude(pLon)), nullptr);
            if (d > static_cast<double>(kPointSearchNm)) continue;
            const bool isAirport = all[k] == NavRecordKind::Airport;
            // Once a record is accepted, only an airport may still replace it.
            if (accepted && !isAirport) continue;
            NavRecord* record = db->getRecord(it.cell(), result->kind(), it.index());
            if (!record) continue;
            // Only an unspecified kind is changed. A fix leaves it unspecified.
            if (startKind == kRouteWaypointUnspecified) {
                if (isAirport) kind = kRouteWaypointAirport;
                else if (all[k] == NavRecordKind::Navaid) kind = kRouteWaypointNavaid;
            }
            releaseNavRecord();
            navRecord_ = record;  // the fetch's reference is ours
            accepted = true;
            // A specified kind stops at the first accepted record. An unspecified one stops only
            // at an airport. Otherwise it keeps the first navaid found, or failing that the first
            // fix, because later non-airport candidates are skipped.
            if (startKind != kRouteWaypointUnspecified || isAirport) done = true;
        }
    }
}

NavRecord* RouteWaypoint::navRecord()
{
    if (!hasPosition) return nullptr;
    // Resolution is done on first use.
    if (!resolved) resolve();
    return navRecord_;
}

void RouteWaypoint::setNavRecord(NavRecord* record)
{
    if (record) record->addRef();
    releaseNavRecord();
    navRecord_ = record;
    // Marking the waypoint resolved keeps resolve from replacing the given record. runwayIndex -1
    // means the waypoint is not a runway end.
    resolved = 1;
    runwayIndex = -1;
}

bool RouteWaypoint::isRunway()
{
    if (!hasPosition) return false;
    if (!resolved) resolve();
    return runwayIndex >= 0;
}

bool RouteWaypoint::runwayEnd(int& runwayIndexOut, int& isFirstEndOut)
{
    if (!isRunway()) return false;
    runwayIndexOut = runwayIndex;
    isFirstEndOut = static_cast<int>(isFirstEnd);
    return true;
}

bool RouteWaypoint::equals(const RouteWaypoint& other) const
{
    if (!name.equals(other.name)) return false;
    // Positions compare exactly as floats. Two waypoints without positions are equal by name
    // alone.
    if (hasPosition) return other.hasPosition && other.lat == lat && other.lon == lon;
    return !other.hasPosition;
}

// Route

Route::Route() = default;

Route::~Route()
{
    // Deletes every slot up to capacity_, including those above lastIndex_ left by truncation.
    for (int i = 0; i < capacity_; ++i) delete waypoints_[i];
    delete[] waypoints_;
}

void Route::lock() const { mutex_.lock(); }
void Route::unlock() const { mutex_.unlock(); }

bool Route::reserve(int n)
{
    // The array never shrinks. If the allocation fails, the old array and its waypoints stay as
    // they were.
    if (n <= capacity_) return true;
    auto** fresh = new (std::nothrow) RouteWaypoint*[static_cast<std::size_t>(n)];
    if (!fresh) return false;
    for (int i = 0; i < capacity_; ++i) fresh[i] = waypoints_[i];
    for (int i = capacity_; i < n; ++i) fresh[i] = nullptr;
    delete[] waypoints_;
    waypoints_ = fresh;
    capacity_ = n;
    return true;
}

bool Route::setActiveIndex(int i)
{
    std::lock_guard<host::Mutex> g(mutex_);
    if (at(i)) {
        activeIndex_ = i;
        return true;
    }
    // For any index that at(i) yields nothing for, the active index becomes -1. The call then
    // reports success only when -1 was asked for.
    activeIndex_ = -1;
    return i == -1;
}

bool Route::wrapSearch(int& hint, const char* name, int& found) const
{
    if (lastIndex_ < 0) return false;
    const int n = lastIndex_ + 1;
    // The search makes one full lap starting at the hint. Example: lastIndex_ 4 and hint 3 visit
    // 3, 4, 0, 1, 2. An out-of-range hint starts at 0 and stops at lastIndex_.
    const int start = hint >= 0 && hint <= lastIndex_ ? hint : 0;
    const int stop = (start + lastIndex_) % n;
    for (int i = start;; i = (i + 1) % n) {
        const RouteWaypoint* w = waypoints_[i];
        if (w && w->name.equals(name ? name : "")) {
            found = i;
            hint = i;
            return true;
        }
        if (i == stop) break;
    }
    // After a failed search, the hint is left at the last index visited.
    hint = stop;
    return false;
}

bool Route::findByName(int& hint, const char* name)
{
    std::lock_guard<host::Mutex> g(mutex_);
    int found = -1;
    if (wrapSearch(hint, name, found)) {
        activeIndex_ = found;
        tick();
        return true;
    }
    activeIndex_ = -1;
    return false;
}

bool Route::updatePositionByName(int& hint, const RouteWaypoint& waypoint)
{
    std::lock_guard<host::Mutex> g(mutex_);
    int found = -1;
    if (!wrapSearch(hint, waypoint.name.c_str(), found)) return false;
    RouteWaypoint* w = waypoints_[found];
    // A waypoint gaining its first position is added to the count. The active index is not
    // touched.
    if (!w->hasPosition) ++positionedCount_;
    w->copyPosition(waypoint);
    w->hasPosition = 1;
    tick();
    return true;
}

void Route::copyFrom(const Route& other)
{
    if (&other == this) return;
    // Locks this route's mutex first, then the other's.
    std::lock_guard<host::Mutex> g(mutex_);
    std::lock_guard<host::Mutex> go(other.mutex_);
    copyWaypointsFrom(other, false);
    activeIndex_ = other.activeIndex_;
}

void Route::copyNamesFrom(const Route& other)
{
    if (&other == this) return;
    std::lock_guard<host::Mutex> g(mutex_);
    std::lock_guard<host::Mutex> go(other.mutex_);
    copyWaypointsFrom(other, true);
}

void Route::copyWaypointsFrom(const Route& other, bool namesOnly)
{
    // If reserve fails, upper is limited to the slots this route already has.
    reserve(other.capacity_);
    positionedCount_ = 0;
    const int upper = std::min(other.lastIndex_, capacity_ - 1);
    for (int i = 0; i <= upper; ++i) {
        const RouteWaypoint* src = other.waypoints_[i];
        if (src) {
            RouteWaypoint*& w = waypoints_[i];
            if (!w) w = new (std::nothrow) RouteWaypoint;
            if (!w) continue;
            if (namesOnly) {
                w->copyName(*src);
            } else {
                w->assign(*src);
            }
            noteWaypointKind(i, w->kind);
            if (lastIndex_ < i) lastIndex_ = i;
            if (w->hasPosition) ++positionedCount_;
        } else if (waypoints_[i]) {
            delete waypoints_[i];
            waypoints_[i] = nullptr;
            noteWaypointKind(i, kRouteWaypointUnspecified);
        }
    }
    // The count above covers 0..upper only: drop the indices above without uncounting again.
    dropAbove(upper);
    // The change counter is copied from the source as well.
    changeTick_.store(other.changeTick_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

RouteWaypoint* Route::ensureWaypoint(int i)
{
    if (i < 0) return nullptr;
    // Grows to the next multiple of 32 above i. Example: i 0 and i 31 both reserve 32, and i 32
    // reserves 64.
    reserve((i + 32) & ~31);
    if (i >= capacity_) return nullptr;
    RouteWaypoint*& w = waypoints_[i];
    if (!w) w = new (std::nothrow) RouteWaypoint;
    return w;
}

template <typename Change> void Route::setAt(int i, Change change)
{
    RouteWaypoint* w = ensureWaypoint(i);
    if (!w) return;
    const bool had = w->hasPosition != 0;
    change(*w);
    noteWaypointKind(i, w->kind);
    const bool has = w->hasPosition != 0;
    // Within the route, the count follows this waypoint's change alone.
    if (i <= lastIndex_) {
        if (had && !has) --positionedCount_;
        if (!had && has) ++positionedCount_;
    } else {
        // Extending the route counts every newly included slot that has a position. This includes
        // slots kept from an earlier truncation and the changed waypoint at i. Example: lastIndex_
        // 2 and i 5 check slots 3, 4 and 5.
        while (lastIndex_ < i) {
            ++lastIndex_;
            const RouteWaypoint* p = waypoints_[lastIndex_];
            if (p && p->hasPosition) ++positionedCount_;
        }
    }
    tick();
}

void Route::setWaypointName(int i, const char* name)
{
    std::lock_guard<host::Mutex> g(mutex_);
    setAt(i, [&](RouteWaypoint& w) { w.setName(name); });
}

void Route::setWaypoint(int i, const char* name, float lat, float lon)
{
    std::lock_guard<host::Mutex> g(mutex_);
    setAt(i, [&](RouteWaypoint& w) {
        w.setName(name);
        w.setPosition(lat, lon);
    });
}

void Route::setWaypointFrom(int i, const RouteWaypoint& waypoint)
{
    std::lock_guard<host::Mutex> g(mutex_);
    setAt(i, [&](RouteWaypoint& w) { w.assign(waypoint); });
}

bool Route::setWaypointKind(int i, RouteWaypointKind kind)
{
    std::lock_guard<host::Mutex> g(mutex_);
    // Only slots within the route can have their kind set.
    RouteWaypoint* w = i >= 0 && i <= lastIndex_ ? waypoints_[i] : nullptr;
    if (!w) return false;
    w->kind = kind;
    noteWaypointKind(i, kind);
    return true;
}

void Route::noteWaypointKind(int i, RouteWaypointKind kind)
{
    // Any mark index that pointed at i is cleared first, so each index carries at most one mark.
    if (i == markIIndex_) markIIndex_ = -1;
    else if (i == markFIndex_) markFIndex_ = -1;
    else if (i == markMIndex_) markMIndex_ = -1;
    // A new mark moves the mark's index here. A slot marked earlier keeps its kind but is no
    // longer the indexed one.
    if (kind == kRouteWaypointMarkI) markIIndex_ = i;
    else if (kind == kRouteWaypointMarkF) markFIndex_ = i;
    else if (kind == kRouteWaypointMarkM) markMIndex_ = i;
}

bool Route::append(const RouteWaypoint& waypoint)
{
    std::lock_guard<host::Mutex> g(mutex_);
    const int i = lastIndex_ + 1;
    RouteWaypoint* w = ensureWaypoint(i);
    if (!w) return false;
    w->assign(waypoint);
    noteWaypointKind(i, w->kind);
    lastIndex_ = i;
    if (w->hasPosition) ++positionedCount_;
    tick();
    return true;
}

void Route::truncateUnlocked(int n)
{
    // Truncating never lengthens the route: an n at or past the last index changes nothing.
    if (n < -1 || n >= lastIndex_) return;
    while (lastIndex_ > n) {
        const RouteWaypoint* w = waypoints_[lastIndex_];
        // Each positioned waypoint above n is taken off the count; the slots themselves stay
        // allocated.
        if (w && w->hasPosition) --positionedCount_;
        --lastIndex_;
    }
    dropAbove(n);
}

void Route::dropAbove(int n)
{
    lastIndex_ = n;
    // Any index beyond the new end, the active and landing indices included, becomes -1.
    for (int* index : {&markIIndex_, &markFIndex_, &markMIndex_, &activeIndex_, &landingIndex_})
        if (*index > n) *index = -1;
}

void Route::truncate(int n)
{
    std::lock_guard<host::Mutex> g(mutex_);
    truncateUnlocked(n);
    tick();
}

void Route::clear()
{
    std::lock_guard<host::Mutex> g(mutex_);
    positionedCount_ = 0;
    // Waypoints stay allocated for reuse; only the counters and indices reset.
    lastIndex_ = activeIndex_ = markIIndex_ = markFIndex_ = markMIndex_ = landingIndex_ = -1;
    tick();
}

bool Route::getWaypoint(int i, RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    const RouteWaypoint* w = at(i);
    if (!w) return false;
    out.assign(*w);
    return true;
}

bool Route::getKind5Waypoint(RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return getWaypoint(markMIndex_, out);
}

bool Route::getKind4Waypoint(RouteWaypoint& out, bool& before, bool& after) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    before = after = false;
    if (!getWaypoint(markFIndex_, out)) return false;
    // With no active waypoint (-1), any mark counts as lying before it.
    before = activeIndex_ < markFIndex_;
    after = activeIndex_ > markFIndex_;
    return true;
}

bool Route::nextPositioned(int& i, RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    // i = -1 starts at slot 0. Empty slots and waypoints without a position are passed over.
    for (int k = std::max(i + 1, 0); k <= lastIndex_; ++k) {
        const RouteWaypoint* w = waypoints_[k];
        if (w && w->hasPosition) {
            out.assign(*w);
            i = k;
            return true;
        }
    }
    return false;
}

bool Route::nextWaypoint(int& i, RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    for (int k = std::max(i + 1, 0); k <= lastIndex_; ++k) {
        if (const RouteWaypoint* w = waypoints_[k]) {
            out.assign(*w);
            i = k;
            return true;
        }
    }
    return false;
}

bool Route::previousWaypoint(int& i, RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    // An i past the end starts the backward walk at lastIndex_.
    for (int k = std::min(i - 1, lastIndex_); k >= 0; --k) {
        if (const RouteWaypoint* w = waypoints_[k]) {
            out.assign(*w);
            i = k;
            return true;
        }
    }
    return false;
}

bool Route::getActiveWaypoint(RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return getWaypoint(activeIndex_, out);
}

bool Route::getActiveIndex(int& i) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    if (at(activeIndex_)) {
        i = activeIndex_;
        return true;
    }
    i = -1;
    return false;
}

bool Route::getLastWaypoint(RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return getWaypoint(lastIndex_, out);
}

bool Route::getLandingWaypoint(RouteWaypoint& out) const
{
    int index = -1;
    return getLandingWaypoint(index, out);
}

bool Route::getLandingWaypoint(int& index, RouteWaypoint& out) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    // Without a valid landing index, the last waypoint stands in.
    index = at(landingIndex_) ? landingIndex_ : lastIndex_;
    if (getWaypoint(index, out)) return true;
    index = -1;
    return false;
}

void Route::resolveAll()
{
    std::lock_guard<host::Mutex> g(mutex_);
    landingIndex_ = -1;
    for (int i = 0; i <= lastIndex_; ++i) {
        RouteWaypoint* w = waypoints_[i];
        if (!w) continue;
        w->resolve();
        // Takes the first runway at or after the active index, or the last runway if all of them
        // lie before it. Example: runways at 2, 5 and 8 with active index 4 give landing index 5.
        if ((landingIndex_ < 0 || landingIndex_ < activeIndex_) && w->isRunway()) landingIndex_ = i;
    }
}

int Route::positionedCount() const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return positionedCount_;
}

int Route::lastIndex() const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return lastIndex_;
}

void Route::touch() { tick(); }

int Route::capacity() const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return capacity_;
}

int Route::activeIndex() const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return activeIndex_;
}

int Route::landingIndex() const
{
    std::lock_guard<host::Mutex> g(mutex_);
    return landingIndex_;
}

int Route::markIndex(RouteWaypointKind kind) const
{
    std::lock_guard<host::Mutex> g(mutex_);
    switch (kind) {
    case kRouteWaypointMarkI: return markIIndex_;
    case kRouteWaypointMarkF: return markFIndex_;
    case kRouteWaypointMarkM: return markMIndex_;
    default: return -1;
    }
}
