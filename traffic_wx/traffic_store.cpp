/*
 * Keeps the traffic targets and their two orderings. findOrCreateTarget and touchTarget lock the
 * store mutex for the key map and the recently-updated list. resortTarget, matchOwnship and
 * updateGhostScore change only the target and the nearest-first list, and take no lock, because
 * those are guarded by the receiver's data mutex that the caller holds. TrafficSnapshot is a
 * separate buffer that a caller fills with report copies.
 */
#include "traffic_wx/traffic_store.h"

#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/general_setup_settings.h"
#include "settings/port_settings.h"

#include <cmath>
#include <cstdlib>
#include <new>

TrafficList gTrafficList;

namespace {

// Converts position units to degrees at 2^23 units per 180 degrees, so a difference of 4194304
// units comes to 90 degrees.
constexpr float kUnitsToDegrees = 180.0f / 8388608.0f;

// Takes t out of the recently-updated list and fixes the head and tail. A target that is neither
// linked nor the head or tail is left as it is, so the call does nothing harmful on a target that
// was never linked.
void unlinkRecent(TrafficList& list, TrafficTarget& t)
{
    if (t.newer) t.newer->older = t.older;
    else if (list.newest == &t) list.newest = t.older;
    if (t.older) t.older->newer = t.newer;
    else if (list.oldest == &t) list.oldest = t.newer;
    t.newer = t.older = nullptr;
}

// Swaps a with its farther neighbour b in the nearest-first list.
void swapWithFarther(TrafficList& list, TrafficTarget& a, TrafficTarget& b)
{
    // Traced: the order before, a, b, after becomes before, b, a, after. a must be b's immediate
    // nearer neighbour, as both calls in resortTarget pass.
    TrafficTarget* before = a.nearer;
    TrafficTarget* after = b.farther;
    if (before) before->farther = &b;
    else list.nearest = &b;
    if (after) after->nearer = &a;
    else list.farthest = &a;
    b.nearer = before;
    b.farther = &a;
    a.nearer = &b;
    a.farther = after;
}

}  // namespace

void TrafficTarget::reset(std::uint32_t key)
{
    report = TrafficReport{};
    report.key = key;
    // The decoder state is cleared with the report, so a recycled target keeps nothing from its
    // previous key.
    cpr.init();
    distance = 1048576.0f;
}

TrafficSnapshot::~TrafficSnapshot() { std::free(entries); }

bool TrafficSnapshot::append(const TrafficReport& report)
{
    // The array grows in steps of 50: the first append moves capacity from 0 to 50, and the 51st
    // append moves it to 100.
    if (count == capacity) {
        const std::size_t grown = capacity + 50;
        void* p = std::realloc(entries, grown * sizeof(TrafficReport));
        // When realloc fails it leaves the old block in place, so the entries, count and capacity
        // stay as they were.
        if (!p) return false;
        entries = static_cast<TrafficReport*>(p);
        capacity = grown;
    }
    entries[count++] = report;
    return true;
}

void touchTarget(TrafficTarget& t)
{
    TrafficList& list = gTrafficList;
    // The expiry is refreshed even when the target is already the newest.
    t.report.validUntil = host::tick() + kTrafficValidMs;
    if (list.newest == &t) return;
    // The target is unlinked first so it is never in the list twice; then it is pushed at the
    // head.
    unlinkRecent(list, t);
    t.older = list.newest;
    if (list.newest) list.newest->newer = &t;
    list.newest = &t;
    // Covers the first target in an empty list, which becomes both the head and the tail.
    if (!list.oldest) list.oldest = &t;
}

TrafficTarget* findOrCreateTarget(std::uint32_t key, const TrafficReport& ownship)
{
    // Only the low 24 bits of the key are compared as the address. A zero own address means there
    // is none to skip.
    const std::uint32_t address = key & 0xFFFFFFu;
    const std::uint32_t own = gModeSAddress.load(kRelaxed);
    if (own != 0 && (own & 0xFFFFFFu) == address) return nullptr;
    if (gFilterOwnshipReportAddress.load(kRelaxed) && ownship.key != 0 && ownship.address() == address) return nullptr;

    TrafficList& list = gTrafficList;
    std::lock_guard lock(list.mutex);
    // A known key is only moved to the head of the list. Its report is filled in by the caller.
    if (auto it = list.map.find(key); it != list.map.end()) {
        touchTarget(*it->second);
        return it->second;
    }
    TrafficTarget* t = nullptr;
    const host::Tick now = host::tick();
    // Every touch sets validUntil to the current tick plus the same constant, so the recency order
    // is also the expiry order. Only the oldest target needs checking: if it is still valid, every
    // other target is too, and a new one is appended.
    if (list.oldest && !host::isAhead(now, list.oldest->report.validUntil)) {
        t = list.oldest;
        // Reuse the map node: no allocation once the store has grown.
        auto node = list.map.extract(t->report.key);
        // The reset comes before the re-keyed node is inserted. The target keeps its place in the
        // nearest-first list until resortTarget moves it.
        t->reset(key);
        // The node is empty only when the old key was not in the map; then the insert has to
        // allocate.
        if (node) {
            node.key() = key;
            list.map.insert(std::move(node));
        } else {
            try {
                list.map.emplace(key, t);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
    } else {
        try {
            // The deque keeps the addresses of its elements stable as it grows, so the pointers
            // held in the map and the lists stay valid.
            list.storage.emplace_back();
            t = &list.storage.back();
            list.map.emplace(key, t);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // The constructor keyed the target with 0, so it is keyed again here.
        t->reset(key);
    }
    touchTarget(*t);
    return t;
}

void resortTarget(TrafficTarget& t, const TrafficReport& ownship)
{
    TrafficList& list = gTrafficList;
    // Gives a flat-earth squared distance in degrees, with the longitude scaled by the cosine of
    // the own latitude.
    const float dLat = static_cast<float>(t.report.latitude - ownship.latitude) * kUnitsToDegrees;
    const float dLon = static_cast<float>(t.report.longitude - ownship.longitude) * kUnitsToDegrees * gCosOwnLat.load(kRelaxed);
    t.distance = dLat * dLat + dLon * dLon;

    // A target with no links is either the only element or not yet in the list at all.
    if (!t.nearer && !t.farther) {
        if (list.nearest == &t) return;  // the only element
        if (!list.nearest) {
            list.nearest = list.farthest = &t;
            return;
        }
        for (TrafficTarget* p = list.nearest; p; p = p->farther) {
            // The target goes in front of the first one that is not nearer, so a tie places the
            // newcomer before the existing targets at the same distance.
            if (!(p->distance < t.distance)) {
                t.farther = p;
                t.nearer = p->nearer;
                if (p->nearer) p->nearer->farther = &t;
                else list.nearest = &t;
                p->nearer = &t;
                return;
            }
        }
        // Nothing is at least as far, so the target is appended at the tail.
        t.nearer = list.farthest;
        list.farthest->farther = &t;
        list.farthest = &t;
        return;
    }
    // Only one swap is made per update. For example, with A at 1, B at 4 and C at 9, B moving to
    // 0.5 gives B, A, C; B moving to 10 instead gives A, C, B.
    if (t.nearer && t.distance < t.nearer->distance) swapWithFarther(list, *t.nearer, t);
    else if (t.farther && t.distance > t.farther->distance) swapWithFarther(list, t, *t.farther);
}

int matchOwnship(TrafficTarget& target)
{
    TrafficReport& r = target.report;
    // A zero position, or no valid own position, gives no judgement.
    if ((r.latitude == 0 && r.longitude == 0) || !gPositionValid.load(kRelaxed)) return 0;
    const double d = computeGreatCircleFromOwnship(static_cast<float>(r.latitudeDeg()), static_cast<float>(r.longitudeDeg()), nullptr);
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    const AhrsData ahrs = ahrsCurrent ? gAhrsData.snapshot() : AhrsData{};
    const bool ahrsAltitude = ahrsCurrent && ahrs.altitudeValid;
    // A score of -1 marks a target that has not yet been judged. The first judgement needs both
    // altitudes. A close match sets the cap of 20 at once; otherwise the score starts at 0 and
    // counting goes on below.
    if (r.score == -1) {
        if (!r.hasAltitude() || !ahrsAltitude) return 0;
        if (std::abs(r.altitude - ahrs.pressureAltitude) < 100 && d < 0.25) {
            r.score = 20;
            return 0;
        }
        r.score = 0;
    }
    // Each check that is available can reject the target alone: a distance of 0.5 or more, an
    // altitude gap over 400, or a track gap over 45 degrees.
    if (d >= 0.5) return -1;
    bool haveAltitude = false;
    int altitudeDiff = 0;
    if (r.hasAltitude() && ahrsAltitude) {
        altitudeDiff = std::abs(r.altitude - ahrs.pressureAltitude);
        if (altitudeDiff > 400) return -1;
        haveAltitude = true;
    }
    bool haveTrack = false;
    double trackDiff = 0.0;
    if ((r.misc & kTrafficTrackTypeMask) == 1) {
        // Turns a 256-step track into whole degrees with integer rounding. For example, 64 gives
        // 23168 / 256, which is 90.
        const double trackDeg = static_cast<double>((r.track * 360 + 128) / 256);
        const double ownDeg = gTrack.load(kRelaxed) * (180.0 / 3.14159265358979323846);
        // Gives the smallest angle between the two tracks, from 0 to 180. For example, a target at
        // 10 and own track at 350 give fmod(200, 360) - 180, which is 20.
        trackDiff = std::fabs(std::fmod(trackDeg + 540.0 - ownDeg, 360.0) - 180.0);
        if (trackDiff > 45.0) return -1;
        haveTrack = true;
    }
    const float groundSpeed = gGroundSpeed.load(kRelaxed);
    bool haveSpeed = false;
    double speedDiff = 0.0;
    if (r.speed != kTrafficNoSpeed) {
        speedDiff = std::fabs(static_cast<double>(r.speed) - groundSpeed);
        haveSpeed = true;
    }
    // A match needs all of altitude, track and speed, each within a tight limit. With a ground
    // speed of 120, the speed must differ by less than 12.
    if (d < 0.25 && haveAltitude && altitudeDiff < 100 && haveTrack && trackDiff < 22.0 && haveSpeed &&
        speedDiff < 0.1 * groundSpeed)
        return 1;
    return 0;
}

void updateGhostScore(TrafficTarget& target)
{
    if (!gTisbFileGhostFilter.load(kRelaxed)) return;
    TrafficReport& r = target.report;
    // Only address type 3 with alert status 0 is scored; every other report has its score reset to
    // 0.
    if (r.addressType() == 3 && r.alertStatus == 0) {
        const int m = matchOwnship(target);
        // Each judgement moves the score by one step, kept within 0 to 20. A result of 0 leaves
        // the score as it is.
        if (m < 0 && r.score > 0) --r.score;
        else if (m > 0 && r.score < 20) ++r.score;
    } else {
        r.score = 0;
    }
}

bool hasCurrentTraffic()
{
    TrafficList& list = gTrafficList;
    std::lock_guard lock(list.mutex);
    // The newest target has the latest expiry, so checking it alone answers for every target.
    return list.newest && host::isAhead(host::tick(), list.newest->report.validUntil);
}

void clearTrafficStore()
{
    TrafficList& list = gTrafficList;
    std::lock_guard lock(list.mutex);
    list.map.clear();
    list.storage.clear();
    // All four heads point into the storage just cleared, so they must be reset with it.
    list.newest = list.oldest = list.nearest = list.farthest = nullptr;
}
