// Takeoff and landing recording: the logbook thread, the departure and arrival records and the
// nearest airport within 5 nm.
#include "dulink/logbook.h"

#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/watchdog/fault_capture.h"
#include "host/memory_order.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "sensors/engine_data.h"
#include "settings/engine_state_values.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kLogbookThreadRegionFirst = 3960;
constexpr int kLogbookThreadRegionLast = 3975;
constexpr float kLogbookAirportRadiusNm = 5.0f;
// How long the recording steps wait: 30 s for a position fix at takeoff, 10 s at landing, 2 min
// for the navigation database.
constexpr std::uint32_t kDeparturePositionWaitMs = 30000;
constexpr std::uint32_t kArrivalPositionWaitMs = 10000;
constexpr std::uint32_t kDatabaseWaitMs = 120000;
// The recording steps wait in slices so that the shut-down is not held up by a long wait.
constexpr std::uint32_t kLogbookWaitSliceMs = 250;

// Box edges near the antimeridian can pass ±180; 182 becomes -178 before the longitude is
// converted.
double wrapLogbookLongitude(double lon)
{
    while (lon > 180.0) lon -= 360.0;
    while (lon < -180.0) lon += 360.0;
    return lon;
}

// Waits up to ms for an event while the run flag holds; true when it was signalled.
bool waitForLogbookEvent(host::Event* event, std::uint32_t ms, const std::atomic<int>& run)
{
    // A null event returns false without waiting. Each wait is a slice of at most 250 ms, giving
    // up when the run flag clears; at the deadline the event's state decides, so a set just then
    // still counts.
    if (!event) return false;
    const host::Tick start = host::tick();
    for (;;) {
        const std::uint32_t waited = host::ageMs(host::tick(), start);
        if (waited >= ms) return event->isSet();
        const std::uint32_t left = ms - waited;
        if (host::acquired(event->wait(left < kLogbookWaitSliceMs ? left : kLogbookWaitSliceMs))) {
            // The events waited on here are manual-reset flags that others wait on too.
            return true;
        }
        if (!run.load(kRelaxed)) return false;
    }
}

struct LogbookEngineReadings {
    std::uint32_t timerSeconds = 0;
    std::uint32_t fuelTenths = 0;
    std::int32_t hourTenths = -1;
};

LogbookEngineReadings readLogbookEngine()
{
    LogbookEngineReadings r;
    // Gallons to rounded tenths (12.36 gives 124); a negative, NaN or out-of-range total gives 0,
    // since every comparison with NaN is false.
    const float fuel = enginePageFuelTotal() * 10.0f + 0.5f;
    r.fuelTenths = fuel > 0.0f && fuel < 4294967040.0f ? static_cast<std::uint32_t>(fuel) : 0;
    if (gEngineDataValid.load(kRelaxed)) {
        const EngineData data = gEngineData.snapshot();
        const int seconds = (data.flightHours * 60 + data.flightMinutes) * 60 + data.flightSeconds;
        r.timerSeconds = seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
        const float hours = data.engineHours * 10.0f + 0.5f;
        // Hours to rounded tenths, with -1 for a negative, NaN or out-of-range reading, as when
        // there is no engine data.
        r.hourTenths = hours >= 0.0f && hours < 2147483520.0f ? static_cast<std::int32_t>(hours) : -1;
    }
    return r;
}

// The identifier of the nearest airport within 5 nm, cut to 5 characters; empty when none.
void nearestLogbookIdent(float lat, float lon, char (&out)[8])
{
    // Cleared first so no airport leaves an empty identifier; strncpy of 5 into the zeroed 8 bytes
    // keeps a terminator.
    std::memset(out, 0, sizeof out);
    AirportRecord* airport = findNearestAirport(lat, lon, kLogbookAirportRadiusNm);
    if (!airport) return;
    if (const char* ident = airport->displayIdent()) std::strncpy(out, ident, 5);
    airport->release();
}

std::uint32_t logbookUtcNow()
{
    std::uint32_t seconds = 0;
    // A clock failure or a reading of 0 or 1 gives 1, the entry's marker for no valid clock, so 0
    // keeps meaning no takeoff or landing.
    return gUtcClock.now(seconds) && isValidLogbookTime(seconds) ? seconds : 1;
}

}  // namespace

AirportRecord* findNearestAirport(float latitude, float longitude, float radiusNm)
{
    NavDatabase* db = gNavDatabase.load(kAcquire);
    if (!db) return nullptr;
    float north = 0, west = 0, south = 0, east = 0;
    computeLatLonBox(radiusNm, latitude, longitude, &north, &west, &south, &east);
    NavQueryResultPtr result(db->queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(wrapLogbookLongitude(west)),
                                           geoAngleFromLatitude(south), geoAngleFromLongitude(wrapLogbookLongitude(east)),
                                           0));
    if (!result) return nullptr;
    bool found = false;
    double best = 0.0;
    std::uint32_t bestCell = 0;
    std::uint32_t bestIndex = 0;
    NavQueryIterator it;
    // A linear scan for the least great-circle distance; records whose position does not read are
    // skipped, and on a tie the first found stays.
    for (it.begin(*result); !it.atEnd(); it.next()) {
        GeoAngle32 lat = 0, lon = 0;
        if (!db->getRecordPosition(it.cell(), 0, it.index(), lat, lon)) continue;
        const double d = computeGreatCircle(latitude, longitude, static_cast<float>(geoAngleToLatitude(lat)),
                                            static_cast<float>(geoAngleToLongitude(lon)), nullptr);
        if (!found || d < best) {
            found = true;
            best = d;
            bestCell = it.cell();
            bestIndex = it.index();
        }
    }
    if (!found) return nullptr;
    NavRecord* record = db->getRecord(bestCell, 0, bestIndex);
    // Only a record of kind 0 is returned, its reference passed to the caller; any other kind is
    // released, and a null record returns null.
    if (record && record->kind() != 0) {
        record->release();
        return nullptr;
    }
    return static_cast<AirportRecord*>(record);
}

void Logbook::signalTakeoff()
{
    {
        std::lock_guard lock(signalsMutex_);
        // The event is set after the push; as it is auto-reset, several sets before the thread
        // wakes give a single wake, which is why the thread drains the whole queue.
        signals_.push_back(true);
    }
    wake_.set();
}

void Logbook::signalLanding()
{
    {
        std::lock_guard lock(signalsMutex_);
        signals_.push_back(false);
    }
    wake_.set();
}

void Logbook::threadMain()
{
    runGuardedRegion(kLogbookThreadRegionFirst, kLogbookThreadRegionLast, [this] {
        while (run_.load(kRelaxed)) {
            wake_.wait();
            // Every signal raised so far, in the order raised.
            while (run_.load(kRelaxed)) {
                bool takeoff = false;
                {
                    std::lock_guard lock(signalsMutex_);
                    if (signals_.empty()) break;
                    takeoff = signals_.front();
                    signals_.pop_front();
                }
                if (takeoff) recordDeparture();
                else recordArrival();
                recordedSignals_.fetch_add(1, kRelease);
            }
        }
    });
}

void Logbook::recordDeparture()
{
    // The clock and engine are read before the waits, so they describe the takeoff and not a
    // moment up to 2.5 min later.
    const std::uint32_t t = logbookUtcNow();
    const LogbookEngineReadings engine = readLogbookEngine();
    // The engine timer runs across a touch-and-go, so the base is the timer at the last landing,
    // or 0 when the timer has fallen below it: a landing at 3600 then one at 5400 gives 1800.
    engineTimerBase_ = engine.timerSeconds < engineTimerAtLanding_ ? 0 : engineTimerAtLanding_;

    waitForLogbookEvent(gPositionValidEvent.load(kAcquire), kDeparturePositionWaitMs, run_);
    // With no fix or in demo mode no origin is looked up, though the database wait still runs.
    const bool lookUp = gPositionValid.load(kRelaxed) && !gDemoMode.load(kRelaxed);
    const float lat = gOwnLat.load(kRelaxed);
    const float lon = gOwnLon.load(kRelaxed);
    waitForLogbookEvent(&gNavDatabaseReady, kDatabaseWaitMs, run_);
    LogbookEntry e;
    if (lookUp) nearestLogbookIdent(lat, lon, e.origin);

    e.departureTime = t;
    e.departureFuel = engine.fuelTenths;
    e.departureHours = engine.hourTenths;
    e.arrivalHours = -1;
    e.flightRules = 1;
    {
        std::lock_guard lock(mutex_);
        appendEntry(e);
        inFlight_ = true;
    }
    // save takes the mutex itself; it runs here in the thread, so the flight is written before the
    // next signal is taken.
    save();
}

void Logbook::recordArrival()
{
    const std::uint32_t a = logbookUtcNow();
    const LogbookEngineReadings engine = readLogbookEngine();
    engineTimerAtLanding_ = engine.timerSeconds;
    // The timer minus the base, or the whole timer when it is not above the base (timer 1000 with
    // base 3600 gives 1000).
    const std::uint32_t engineLength =
        engine.timerSeconds > engineTimerBase_ ? engine.timerSeconds - engineTimerBase_ : engine.timerSeconds;

    waitForLogbookEvent(gPositionValidEvent.load(kAcquire), kArrivalPositionWaitMs, run_);
    char destination[8] = {};
    if (gPositionValid.load(kRelaxed) && !gDemoMode.load(kRelaxed))
        nearestLogbookIdent(gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), destination);
    {
        std::lock_guard lock(mutex_);
        const bool wasInFlight = inFlight_ && count_ > 0;
        if (!wasInFlight) {
            // A landing without a recorded takeoff (a restart in the air, for example).
            LogbookEntry open;
            // Departure time 1 makes hasTakeoff true, while the CSV shows no departure time and no
            // date from it.
            open.departureTime = 1;
            open.departureHours = -1;
            open.arrivalHours = -1;
            open.flightRules = 1;
            appendEntry(open);
        }
        LogbookEntry& e = entries_[count_ - 1];
        e.arrivalTime = a;
        std::memcpy(e.destination, destination, sizeof e.destination);
        e.arrivalFuel = engine.fuelTenths;
        e.arrivalHours = engine.hourTenths;
        // The clock length needs two valid times (an amendment opened during the flight has no
        // departure time at all).
        const std::uint32_t clockLength =
            wasInFlight && isValidLogbookTime(e.departureTime) && isValidLogbookTime(a) && a > e.departureTime
                ? a - e.departureTime
                : gFlightTime.load(kRelaxed) / 1000;
        // The longer length is kept, with gFlightTime / 1000 as the clock length when the times do
        // not serve; 5400 s by clock and 5460 by engine keep 5460.
        e.length = engineLength > clockLength ? engineLength : clockLength;
        inFlight_ = false;
    }
    save();
}
