/*
 * Keeps the per-receiver GPS records, the link's copy and the program-wide copies of the selected
 * source, and decides which source feeds the present position. A receiver or the link reader
 * offers its records through publishGpsNav, publishGpsFix and publishGpsDestination. Each offer is
 * copied whole, mirrored into GPS2 when Virtual GPS2 is on, and run through the selection rules
 * under gGpsNavMutex. Accepted offers update gGpsNav, gGpsFix, gGpsDestination, the lost-GPS
 * state, dead reckoning and the speed average. Selection compares record addresses, so only the
 * global records themselves match the GPS1, GPS2 and link cases.
 */
#include "sensors/gps_receivers.h"
#include "sensors/link_route.h"

#include "base/demo_mode.h"
#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receiver.h"
#include "settings/auto_record_gps_settings.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "settings/units.h"

#include <cmath>
#include <cstring>

namespace {

// A record older than this counts as stale for the selection, for the Virtual GPS2 mirror and for
// isLinkGpsCurrent.
constexpr std::uint32_t kGpsFreshMs = 10000;
constexpr int kGps2Source = 4;  // gPositionSource for GPS2

// True only when the record claims a valid fix and its tick lies within kGpsFreshMs of now; a
// valid but stale record is treated like an invalid one.
bool usable(const GpsNavRecord& r, host::Tick now)
{
    return r.valid && host::isWithin(now, r.tick, kGpsFreshMs);
}

// Finds the mutex guarding the record the pointer lies inside, by comparing its address with the
// byte range of each receiver and link record, so a pointer into a record's middle matches too.
// Returns null for any other address, such as a caller's local copy.
std::mutex* recordMutexOf(const void* record)
{
    const auto* p = static_cast<const char*>(record);
    auto within = [p](const auto& object) {
        const auto* b = reinterpret_cast<const char*>(&object);
        return p >= b && p < b + sizeof object;
    };
    if (within(gGps1Nav) || within(gGps1Fix)) return &gGps1RecordMutex;
    if (within(gGps2Nav) || within(gGps2Fix)) return &gGps2RecordMutex;
    if (within(gLinkGps.nav) || within(gLinkGps.fix) || within(gLinkGps.waypoint)) return &gLinkGps.mutex;
    return nullptr;
}

template <class T>
T copyUnder(const T* record)
{
    // A null record yields a default-constructed one; for GpsNavRecord that is invalid with all
    // fields zero.
    if (!record) return T{};
    if (std::mutex* m = recordMutexOf(record)) {
        std::lock_guard lock(*m);
        return *record;
    }
    // A record with no known mutex is copied without locking.
    return *record;
}

// On each accepted position sample, tells the demo recorder whether the ground-speed start and
// stop conditions hold; the recorder keeps the counts. A setting of 0 disables its condition. A
// setting of 1 compares the raw ground speed with 25. Any other value is a threshold in user speed
// units: a start setting of 40 holds once convertSpeedToUser gives 41.
void autoRecordCounters(float groundSpeed)
{
    DemoRecorder* recorder = gDemoRecorder;
    // Nothing is reported without a recorder, with automatic start/stop off, or during demo
    // playback.
    if (!recorder || gAutomaticStartStop.load(kRelaxed) == 0 || gDemoMode.load(kRelaxed)) return;
    const int start = gAutoStartGroundSpeed.load(kRelaxed);
    const int stop = gAutoStopGroundSpeed.load(kRelaxed);
    const float user = convertSpeedToUser(groundSpeed);
    const bool startHolds = start == 1 ? groundSpeed > 25.0f : start == 0 ? false : user > static_cast<float>(start);
    const bool stopHolds = stop == 1 ? groundSpeed <= 25.0f : stop == 0 ? false : user < static_cast<float>(stop);
    recorder->countGroundSpeedStart(startHolds);
    recorder->countGroundSpeedStop(stopHolds);
}

// Present position from a fresh, valid selected fix (under gGpsNavMutex).
void updatePresentPosition(const GpsNavRecord& fix)
{
    // Live flight: the fix becomes the own position and the new dead-reckoning base, and the
    // offsets flown since the previous base are discarded.
    if (!gDemoMode.load(kRelaxed)) {
        setOwnPosition(fix.latitude, fix.longitude);
        gFixLat.store(fix.latitude, kRelaxed);
        gFixLon.store(fix.longitude, kRelaxed);
        gDeadReckoningTick.store(fix.tick, kRelaxed);
        gLastPositionFixTick.store(fix.tick, kRelaxed);
        gDrOffsetNorth = 0.0;
        gDrOffsetEast = 0.0;
        return;
    }
    // Demo playback: the fix corrects the dead-reckoned position unless it is far away.
    const double ownLat = gOwnLat.load(kRelaxed);
    const double ownLon = gOwnLon.load(kRelaxed);
    const double cosLat = gCosOwnLat.load(kRelaxed);
    // Distance from the dead-reckoned own position to the fix, north and east; the longitude
    // difference is scaled by the cosine of the own latitude.
    const double north = (fix.latitude - ownLat) * 6076.115 * 60.0;
    const double east = (fix.longitude - ownLon) * 6076.115 * cosLat * 60.0;
    const double track = gTrack.load(kRelaxed);
    const double speed = gGroundSpeed.load(kRelaxed);
    // Rates from the current track and speed alone. The guard keeps the longitude rate at 0
    // instead of dividing by zero where gCosOwnLat is 0.
    const double baseLat = std::cos(track) * speed / 60.0;
    const double baseLon = cosLat != 0.0 ? std::sin(track) / cosLat * speed / 60.0 : 0.0;
    // A fix with both components under 300 counts as close: the dead-reckoned own position is kept
    // and only the rates are adjusted.
    if (std::fabs(north) < 300.0 && std::fabs(east) < 300.0) {
        // Once the last re-base is 10000 ms old by fix ticks, the base moves to the current own
        // position and the offsets restart from there.
        if (host::ageMs(fix.tick, gDrRebaseTick.load(kRelaxed)) >= 10000) {
            gFixLat.store(static_cast<float>(ownLat), kRelaxed);
            gFixLon.store(static_cast<float>(ownLon), kRelaxed);
            gDeadReckoningTick.store(fix.tick, kRelaxed);
            gDrRebaseTick.store(fix.tick, kRelaxed);
            gDrOffsetNorth = 0.0;
            gDrOffsetEast = 0.0;
        }
        const double dLat = fix.latitude - ownLat;
        const double dLon = fix.longitude - ownLon;
        // The rates are the track-and-speed rates plus a term proportional to the remaining
        // difference to the fix; the own position itself is not set on this path.
        gDrLatRate.store(baseLat + dLat * 550.0, kRelaxed);
        gDrLonRate.store(baseLon + dLon * cosLat * 550.0, kRelaxed);
        gLastPositionFixTick.store(fix.tick, kRelaxed);
    } else {
        // A distant fix, 300 or more on either axis, replaces the position outright. Dead
        // reckoning restarts from it with the uncorrected rates.
        setOwnPosition(fix.latitude, fix.longitude);
        gFixLat.store(fix.latitude, kRelaxed);
        gFixLon.store(fix.longitude, kRelaxed);
        gDrRebaseTick.store(fix.tick, kRelaxed);
        gDeadReckoningTick.store(fix.tick, kRelaxed);
        gLastPositionFixTick.store(fix.tick, kRelaxed);
        gDrOffsetNorth = 0.0;
        gDrOffsetEast = 0.0;
        gDrLatRate.store(baseLat, kRelaxed);
        gDrLonRate.store(baseLon, kRelaxed);
    }
}

}  // namespace

bool WaypointIdent::equals(const char* other) const
{
    // A null argument compares as the empty string, so it equals only an empty identifier.
    return std::strcmp(text, other ? other : "") == 0;
}

// Copies at most sizeof text - 1 characters and always terminates. A longer identifier is cut to
// 31 characters, and null gives an empty one.
void WaypointIdent::assign(const char* s)
{
    std::size_t n = 0;
    if (s) {
        while (n < sizeof text - 1 && s[n] != '\0') {
            text[n] = s[n];
            ++n;
        }
    }
    text[n] = '\0';
}

GpsNavRecord gGps1Nav, gGps2Nav;
GpsFixRecord gGps1Fix, gGps2Fix;
GpsWaypoint gGps1Waypoint, gGps2Waypoint;
host::Mutex gGps1WaypointMutex, gGps2WaypointMutex;
Route gGps1Route, gGps2Route;
GpsReceiverStatus gGps1Status, gGps2Status;
GpsSatelliteTable gGps1Satellites, gGps2Satellites;
GpsSatelliteTable gGps1GlonassSatellites, gGps2GlonassSatellites;
GpsDopRecord gGps1Dop, gGps2Dop;
GpsDopRecord gGps1GlonassDop, gGps2GlonassDop;
GpsErrorRecord gGps1Error, gGps2Error;
GpsSbasRecord gGps1Sbas, gGps2Sbas;
std::mutex gGps1RecordMutex, gGps2RecordMutex;
LinkGpsCopy gLinkGps;
Route gLinkRoute;
std::atomic<int> gLinkRouteArrived{0};

GpsNavRecord gGpsNav;
host::Mutex gGpsNavMutex;
GpsFixRecord gGpsFix;
std::mutex gGpsFixMutex;
GpsWaypoint gGpsDestination;
host::Mutex gGpsDestinationMutex;
GpsReceiver* gGpsReceivers[2] = {nullptr, nullptr};

std::atomic<const GpsNavRecord*> gSelectedGpsRecord{nullptr};
std::atomic<const GpsWaypoint*> gDestinationSource{nullptr};
std::atomic<int> gInternalPlanActive{0};
std::atomic<const GpsNavRecord*> gVirtualGps2Source{nullptr};
std::atomic<int> gLostGps{0};
std::atomic<host::Tick> gLostGpsTick{0};
GpsSpeedAverage gGpsSpeedAverage;
std::atomic<std::uint32_t> gNmeaChecksumErrors{0};
std::atomic<std::uint32_t> gAviationFormatErrors{0};
std::atomic<std::uint32_t> gUbxChecksumErrors{0};
std::atomic<std::uint32_t> gUbxLengthErrors{0};

std::atomic<host::Tick> gDeadReckoningTick{0};
std::atomic<host::Tick> gLastPositionFixTick{0};
std::atomic<host::Tick> gDrRebaseTick{0};
std::atomic<host::Tick> gWindEstimateTick{0};
std::atomic<float> gGpsGroundSpeed{0.0f};
std::atomic<float> gFixLat{0.0f};
std::atomic<float> gFixLon{0.0f};
double gDrOffsetNorth = 0.0;
double gDrOffsetEast = 0.0;
std::atomic<double> gDrLatRate{0.0};
std::atomic<double> gDrLonRate{0.0};

bool isLinkGpsCurrent(host::Tick now)
{
    return gLinkGps.valid.load(kRelaxed) && host::isWithin(now, gLinkGps.tick.load(kRelaxed), kGpsFreshMs);
}

// The program-wide record goes through its snapshot so it is locked with gGpsNavMutex; any other
// pointer is matched to its record mutex by copyUnder.
GpsNavRecord copyGpsNav(const GpsNavRecord* record)
{
    if (record == &gGpsNav) return gpsNavSnapshot();
    return copyUnder(record);
}

GpsFixRecord copyGpsFix(const GpsFixRecord* record)
{
    if (record == &gGpsFix) return gpsFixSnapshot();
    return copyUnder(record);
}

// Each receiver's waypoint and the destination have their own host::Mutex, checked first. The
// link's waypoint falls through to copyUnder and is copied under gLinkGps.mutex.
GpsWaypoint copyGpsWaypoint(const GpsWaypoint* record)
{
    if (!record) return {};
    host::Mutex* m = record == &gGps1Waypoint   ? &gGps1WaypointMutex
                     : record == &gGps2Waypoint ? &gGps2WaypointMutex
                     : record == &gGpsDestination ? &gGpsDestinationMutex
                                                  : nullptr;
    if (m) {
        std::lock_guard lock(*m);
        return *record;
    }
    return copyUnder(record);
}

void copyGpsRoute(const Route* route, Route& out)
{
    // A null route empties out rather than leaving its old contents.
    if (!route) {
        out.clear();
        return;
    }
    out.copyFrom(*route);
}

GpsNavRecord gpsNavSnapshot()
{
    std::lock_guard lock(gGpsNavMutex);
    return gGpsNav;
}

GpsFixRecord gpsFixSnapshot()
{
    std::lock_guard lock(gGpsFixMutex);
    return gGpsFix;
}

GpsWaypoint gpsDestinationSnapshot()
{
    std::lock_guard lock(gGpsDestinationMutex);
    return gGpsDestination;
}

void initGps()
{
    {
        // The selection and Virtual GPS2 pointers are cleared in the same critical section as the
        // record they describe, so no reader sees a cleared gGpsNav with an old source.
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav = {};
        gSelectedGpsRecord.store(nullptr, kRelaxed);
        gVirtualGps2Source.store(nullptr, kRelaxed);
    }
    {
        std::lock_guard lock(gGpsFixMutex);
        gGpsFix = {};
    }
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = {};
        gDestinationSource.store(nullptr, kRelaxed);
    }
    for (int side = 0; side < 2; ++side) {
        std::mutex& m = side == 0 ? gGps1RecordMutex : gGps2RecordMutex;
        {
            std::lock_guard lock(m);
            (side == 0 ? gGps1Nav : gGps2Nav) = {};
            (side == 0 ? gGps1Fix : gGps2Fix) = {};
            (side == 0 ? gGps1Satellites : gGps2Satellites) = {};
            (side == 0 ? gGps1GlonassSatellites : gGps2GlonassSatellites) = {};
            (side == 0 ? gGps1Dop : gGps2Dop) = {};
            (side == 0 ? gGps1GlonassDop : gGps2GlonassDop) = {};
            (side == 0 ? gGps1Error : gGps2Error) = {};
            (side == 0 ? gGps1Sbas : gGps2Sbas) = {};
        }
        {
            std::lock_guard lock(side == 0 ? gGps1WaypointMutex : gGps2WaypointMutex);
            (side == 0 ? gGps1Waypoint : gGps2Waypoint) = {};
        }
        (side == 0 ? gGps1Route : gGps2Route).clear();
        // The status record holds a std::mutex, which cannot be assigned, so its report fields are
        // cleared one by one instead of assigning {}.
        GpsReceiverStatus& s = side == 0 ? gGps1Status : gGps2Status;
        std::lock_guard lock(s.mutex);
        s.version.clear();
        s.checksumTestReported = s.romChecksumFailed = s.receiverFailure = s.storedDataLost = 0;
        s.clockLost = s.oscillatorDrift = s.dataCollection = s.configurationLost = 0;
        s.temperatureF = 0;
        s.tick = 0;
    }
    {
        std::lock_guard lock(gGpsSpeedAverage.mutex);
        gGpsSpeedAverage.count = 0;
        gGpsSpeedAverage.sum = 0.0f;
        gGpsSpeedAverage.restartRequest = 0;
    }
    gLostGps.store(0, kRelaxed);
    for (int side = 0; side < 2; ++side) {
        // A receiver is created only where the slot is null, so a second call keeps existing ones;
        // with nothrow new, a failed allocation leaves the slot null.
        if (!gGpsReceivers[side]) gGpsReceivers[side] = new (std::nothrow) GpsReceiver(side);
    }
}

void shutdownGps()
{
    // Nulling each slot lets a later initGps create the receivers again.
    for (GpsReceiver*& r : gGpsReceivers) {
        delete r;
        r = nullptr;
    }
}

void publishGpsNav(const GpsNavRecord* nav, const GpsWaypoint* waypoint, int updatePosition)
{
    if (!nav) return;
    const host::Tick now = host::tick();
    // Both copies are taken before gGpsNavMutex is acquired, so the record mutexes are not held
    // across the selection.
    const GpsNavRecord offered = copyGpsNav(nav);
    const GpsNavRecord gps1 = copyGpsNav(&gGps1Nav);

    std::lock_guard lock(gGpsNavMutex);
    const int positionSource = gPositionSource.load(kRelaxed);
    const GpsNavRecord* record = nav;

    // Virtual GPS2: GPS1 (or the link) feeds the GPS2 records.
    if (gVirtualGps2.load(kRelaxed)) {
        const GpsNavRecord gps2 = copyGpsNav(&gGps2Nav);
        const bool gps2Usable = usable(gps2, now);
        // The offer is mirrored into gGps2Nav in three cases: it is GPS1 and either valid or GPS2
        // is stale; it already is the mirror's source; or GPS2 is stale and the offer is valid. So
        // an invalid GPS1 update overwrites a fresh GPS2 only when GPS1 is already the source.
        if ((nav == &gGps1Nav && (offered.valid || !gps2Usable)) || nav == gVirtualGps2Source.load(kRelaxed) ||
            (!gps2Usable && offered.valid)) {
            // GPS2 offering itself is not copied onto itself, but it still becomes the recorded
            // source.
            if (nav != &gGps2Nav) {
                std::lock_guard recordLock(gGps2RecordMutex);
                gGps2Nav = offered;
            }
            gVirtualGps2Source.store(nav, kRelaxed);
            // With GPS2 as position source, the rest of the selection treats the mirrored offer as
            // coming from gGps2Nav.
            if (positionSource == kGps2Source) record = &gGps2Nav;
        }
    }

    // Is the record the selected source?
    const bool linkCurrent = isLinkGpsCurrent(now);
    const int linkSide = gLinkGps.standsFor.load(kRelaxed);
    const bool isLink = record == &gLinkGps.nav;
    bool selected = false;
    // A link record counts as selected only if it stands for the chosen receiver, is current, and
    // that receiver's own record is not usable.
    if (positionSource == kGps2Source) {
        selected = record == &gGps2Nav ||
                   (isLink && linkSide == 2 && linkCurrent && !usable(copyGpsNav(&gGps2Nav), now));
    } else {
        selected = record == &gGps1Nav || (isLink && linkSide == 1 && linkCurrent && !usable(gps1, now));
    }
    const bool currentUsable = usable(gGpsNav, now);
    // The offer replaces gGpsNav in three cases. It is the selected side's record, and either
    // valid or gGpsNav is unusable. It comes from the record already feeding gGpsNav, even if
    // invalid. Or gGpsNav is unusable and the offer is valid. With GPS1 chosen, a valid GPS2 offer
    // is ignored while gGpsNav is under 10000 ms old. Once gGpsNav goes stale, GPS2 takes over
    // until GPS1 offers a valid fix.
    const bool take = (selected && (offered.valid || !currentUsable)) ||
                      record == gSelectedGpsRecord.load(kRelaxed) || (!currentUsable && offered.valid);
    if (!take) return;

    gGpsNav = offered;
    gSelectedGpsRecord.store(record, kRelaxed);
    // The destination follows the newly taken record only when no internal plan is active and the
    // waypoint differs from the one last copied.
    if (!gInternalPlanActive.load(kRelaxed) && gDestinationSource.load(kRelaxed) != waypoint)
        publishGpsDestination(record, waypoint);

    // Lost GPS: the other receiver (or the link standing for it) feeds the position.
    int lost = 0;
    // lost names the chosen receiver when the other receiver's record, or the link standing for
    // it, fed gGpsNav. gLostGpsTick is stamped only when lost changes to a new non-zero value.
    if (positionSource == kGps2Source) {
        if (record == &gGps1Nav || (isLink && linkSide == 1)) lost = 2;
    } else if (record == &gGps2Nav || (isLink && linkSide == 2)) {
        lost = 1;
    }
    if (lost != 0 && gLostGps.load(kRelaxed) != lost) gLostGpsTick.store(now, kRelaxed);
    gLostGps.store(lost, kRelaxed);

    // Position, speed, variation, speed average and recorder counts change only when the caller
    // asks and the newly taken record is valid and fresh.
    if (!updatePosition || !usable(gGpsNav, now)) return;
    updatePresentPosition(gGpsNav);
    gGpsGroundSpeed.store(gGpsNav.groundSpeed, kRelaxed);
    gMagneticVariationDeg.store(gGpsNav.magneticVariation, kRelaxed);
    // Kept both in degrees and in radians, using pi/180.
    gMagneticVariation.store(gGpsNav.magneticVariation * 0.017453292f, kRelaxed);
    {
        std::lock_guard averageLock(gGpsSpeedAverage.mutex);
        // A pending restart is applied here, on the next sample. Until then the reported average
        // still covers the old samples: count 4 with sum 400 still gives 100, and a next sample of
        // 90 gives count 1, average 90.
        if (gGpsSpeedAverage.restartRequest) {
            gGpsSpeedAverage.restartRequest = 0;
            gGpsSpeedAverage.count = 0;
            gGpsSpeedAverage.sum = 0.0f;
        }
        gGpsSpeedAverage.count += 1;
        gGpsSpeedAverage.sum += gGpsNav.groundSpeed;
    }
    autoRecordCounters(gGpsNav.groundSpeed);
}

void publishGpsDestination(const GpsNavRecord* nav, const GpsWaypoint* waypoint)
{
    // Ignores any record but the one feeding gGpsNav, and does nothing while the internal plan
    // supplies the destination.
    if (!nav || !waypoint) return;
    std::lock_guard navLock(gGpsNavMutex);
    if (gInternalPlanActive.load(kRelaxed) || nav != gSelectedGpsRecord.load(kRelaxed)) return;
    // The waypoint is copied under its own mutex before gGpsDestinationMutex is taken, so those
    // two are never held together.
    const GpsWaypoint copy = copyGpsWaypoint(waypoint);
    std::lock_guard lock(gGpsDestinationMutex);
    gGpsDestination.assign(copy);
    gDestinationSource.store(waypoint, kRelaxed);
}

void publishGpsFix(const GpsNavRecord* nav, const GpsFixRecord* fix)
{
    if (!nav || !fix) return;
    const GpsFixRecord offered = copyGpsFix(fix);
    // With Virtual GPS2 on, the fix belonging to the mirrored record is mirrored into gGps2Fix.
    // With GPS2 as position source, the selection check then uses gGps2Nav.
    if (gVirtualGps2.load(kRelaxed) && nav == gVirtualGps2Source.load(kRelaxed)) {
        if (fix != &gGps2Fix) {
            std::lock_guard lock(gGps2RecordMutex);
            gGps2Fix = offered;
        }
        if (gPositionSource.load(kRelaxed) == kGps2Source) nav = &gGps2Nav;
    }
    // gGpsFix is replaced only by the fix offered with the record currently selected;
    // gSelectedGpsRecord is read here without gGpsNavMutex.
    if (nav == gSelectedGpsRecord.load(kRelaxed)) {
        std::lock_guard lock(gGpsFixMutex);
        gGpsFix = offered;
    }
}

void restartGpsSpeedAverage()
{
    std::lock_guard lock(gGpsSpeedAverage.mutex);
    // Only flags the restart; publishGpsNav clears the sum and count when it adds the next sample.
    gGpsSpeedAverage.restartRequest = 1;
}

std::uint32_t getGpsSpeedAverage(float& average)
{
    std::lock_guard lock(gGpsSpeedAverage.mutex);
    // With zero samples the average is 0 rather than a division by zero.
    average = gGpsSpeedAverage.count ? gGpsSpeedAverage.sum / static_cast<float>(gGpsSpeedAverage.count) : 0.0f;
    return gGpsSpeedAverage.count;
}

int selectedGpsSide()
{
    const GpsNavRecord* r = gSelectedGpsRecord.load(kRelaxed);
    if (r == &gGps1Nav) return 1;
    if (r == &gGps2Nav) return 2;
    // The link record maps to the receiver it stands for, so this returns 0 when the link is
    // selected but stands for none.
    if (r == &gLinkGps.nav) return gLinkGps.standsFor.load(kRelaxed);
    return 0;
}
