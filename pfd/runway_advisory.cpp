/*
 * Picks a runway end at the route's or GPS navigator's destination for the synthetic approach and
 * turns it into the advised final approach that the steering, the messages and the attitude
 * display read. updateRunwayAdvisory runs once a frame in steps. It drops the advisory when the
 * synthetic approach is off or a change is asked, and re-reads the destination. It gathers
 * candidate ends around the destination, or follows the approach mode's runway, and applies the
 * choice once gRunwayChoiceState is 2. Last, it draws the HITS frames. The advised records,
 * candidates and status text are shared under the advisory mutex; airport records are held with
 * addRef and let go with release.
 */
#include "pfd/runway_advisory.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "pfd/advised_runway.h"
#include "pfd/altitude_tape.h"
#include "pfd/approach_runway.h"
#include "pfd/area_queries.h"
#include "pfd/attitude_indicator.h"
#include "pfd/attitude_projection.h"
#include "pfd/lateral_mode.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_shared.h"
#include "pfd/runway_candidates.h"
#include "pfd/runway_knob_menu.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "plan/waypoint_editor.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

// Null until installed; lockRunwayAdvisory then falls back to gFallbackAdvisoryMutex.
std::atomic<host::Mutex*> gRunwayAdvisoryMutex{nullptr};
// The advised airport, runway index and end; null or -1 while nothing is advised. They are
// published with release stores after the final approach is filled in.
std::atomic<const AirportRecord*> gAdvisedAirport{nullptr};
std::atomic<int> gAdvisedRunwayIndex{-1};
std::atomic<const RunwayEnd*> gAdvisedRunwayEnd{nullptr};
std::atomic<host::Tick> gAdvisoryStatusTick{0};
// Stamped when a route landing waypoint picks the runway; it is never 0, which reads as unset.
std::atomic<host::Tick> gGpsArrivalTick{0};
std::atomic<host::Tick> gHitsGlideslopeTick{0};
std::atomic<host::Tick> gHitsLocalizerTick{0};

namespace {

constexpr double kNmPerFoot = 0.00016457884;
constexpr double kFeetPerNm = 6076.115234375;
// 1000 ft in nautical miles (1000 × kNmPerFoot), the spacing between HITS frames.
constexpr double kHitsSpacingNm = 0.16457884;
// Each frame is 400 ft wide and 200 ft tall around its centre.
constexpr double kHitsHalfWidthFeet = 200.0;
constexpr double kHitsHalfHeightFeet = 100.0;
// A farther reference is treated as 20 nm away when the frame steps are chosen.
constexpr double kHitsMaxDistanceNm = 20.0;
// A route landing waypoint counts only if the route changed within the last 10000 ms.
constexpr host::Tick kAdvisoryRouteRecentMs = 10000;

host::Mutex gFallbackAdvisoryMutex;

// The advisory's own state (UI thread; the records under the advisory mutex).
struct AdvisoryState {
    char destination[32] = {};
    host::Tick destinationMark = 0;
    bool destinationMarkSet = false;
    wchar_t statusText[32] = {};
    // Holds one reference taken in applyChoiceLocked and let go in dropAdvisedLocked.
    AirportRecord* airport = nullptr;  // the reference behind gAdvisedAirport
    const Runway* runway = nullptr;
    // 1 for the runway's first end, 0 for its second.
    int endSelector = 1;
    const RunwayEnd* opposite = nullptr;
    AdvisedFinalApproach approach;
    // True when the choice matched a runway requested by another display, so applyChoice does not
    // send it back over the link.
    bool choiceFromRequest = false;
    // The route-defined final course of the choice being applied: the course (radians, math
    // angle) from the route's previous waypoint to its runway waypoint, and that waypoint.
    bool routeCourse = false;
    double routeCourseRad = 0.0;
    float routeLat = 0.0f, routeLon = 0.0f;
};
AdvisoryState gAdvisory;

// The result is in [0, modulus): -1 mod 2π gives 2π - 1.
double positiveModulo(double value, double modulus)
{
    double r = std::fmod(value, modulus);
    if (r < 0.0) r += modulus;
    return r;
}

// The text is widened byte by byte, at most 31 characters, under the mutex; null text gives an
// empty string. The status code and its tick are stored after the lock is left.
void setStatus(int status, const char* text)
{
    {
        auto lock = lockRunwayAdvisory();
        std::size_t i = 0;
        for (; text && text[i] && i + 1 < std::size(gAdvisory.statusText); ++i)
            gAdvisory.statusText[i] = static_cast<unsigned char>(text[i]);
        // Terminates the copy even when text is null or longer than the buffer.
        gAdvisory.statusText[i] = L'\0';
    }
    gAdvisoryStatus.store(status, kRelaxed);
    gAdvisoryStatusTick.store(host::tick(), kRelaxed);
}

void clearStatus()
{
    // Writing only on a change keeps the status tick from being restamped every frame.
    if (gAdvisoryStatus.load(kRelaxed) != kAdvisoryOk) setStatus(kAdvisoryOk, nullptr);
}

// Drops the advised runway (airport released, index -1). Under the advisory mutex.
void dropAdvisedLocked()
{
    // Must run under the advisory mutex. The advised pointers and the final-approach flag are
    // cleared as well, so readers see nothing advised.
    if (gAdvisory.airport) gAdvisory.airport->release();
    gAdvisory.airport = nullptr;
    gAdvisory.runway = nullptr;
    gAdvisory.opposite = nullptr;
    gAdvisory.approach = AdvisedFinalApproach{};
    gAdvisedAirport.store(nullptr, std::memory_order_release);
    gAdvisedRunwayIndex.store(-1, kRelaxed);
    gAdvisedRunwayEnd.store(nullptr, std::memory_order_release);
    gAdvisedRunwayApproach.finalApproachValid.store(false, kRelaxed);
}

void dropAdvised()
{
    auto lock = lockRunwayAdvisory();
    dropAdvisedLocked();
}

void dropPendingChoice()
{
    // Nothing pending means nothing to free or refresh.
    if (gRunwayChoiceState.load(kRelaxed) == 0) return;
    {
        auto lock = lockRunwayAdvisory();
        freeRunwayCandidates();
    }
    gRunwayChoiceState.store(0, kRelaxed);
    refreshRunwayKnobMenu();
}

// The destination identifier of the GPS navigator ("---" for a position without a name), and its
// position when it has one.
struct Destination {
    char ident[32] = {};
    bool hasPosition = false;
    float lat = 0, lon = 0;
    // The change tick of the source the identifier came from; step 2 re-reads only when it moves.
    host::Tick mark = 0;
};

// The active route while an outside navigator's plan is the source and it changed within 10 s:
// its landing waypoint (index and copy).
bool routeLanding(int& index, RouteWaypoint& landing)
{
    // Only when an outside navigator's plan is the source.
    if (gInternalPlanIsSource.load(kRelaxed) != 0) return false;
    const host::Tick changed = gActiveRoute.changeTick();
    // A change tick of 0 means the route never changed.
    if (changed == 0 || !host::isWithin(host::tick(), changed, kAdvisoryRouteRecentMs)) return false;
    return gActiveRoute.getLandingWaypoint(index, landing);
}

Destination readDestination()
{
    // Sources in order: a recently changed route's named landing waypoint, then the internal
    // plan's target, then the GPS navigator's destination.
    Destination d;
    {
        int index = -1;
        RouteWaypoint landing;
        if (routeLanding(index, landing) && landing.name.c_str()[0] != '\0') {
            d.mark = gActiveRoute.changeTick();
            std::snprintf(d.ident, sizeof d.ident, "%s", landing.name.c_str());
            d.hasPosition = landing.hasPosition != 0;
            d.lat = landing.lat;
            d.lon = landing.lon;
            // A route waypoint without its own position borrows the GPS destination's position.
            if (!d.hasPosition) {
                std::lock_guard lock(gGpsDestinationMutex);
                const GpsWaypoint& w = gGpsDestination;
                d.hasPosition = w.valid && w.destinationLatPresent && w.destinationLonPresent;
                d.lat = w.destinationLat;
                d.lon = w.destinationLon;
            }
            return d;
        }
    }
    if (gInternalPlanIsSource.load(kRelaxed) != 0) {
        // The internal plan: PLAN mode's last valid waypoint, or the valid direct-to target.
        std::lock_guard lock(gPlanMutex);
        const PlanWaypoint* target = nullptr;
        if (gPlanMode == kPlanModePlan) {
            // Walks back from the plan's tail to the last valid waypoint.
            for (const PlanWaypoint* p = gActivePlanTail; p && !target; p = p->previous)
                if (p->valid) target = p;
        } else if (gPlanMode == kPlanModeDirect && gDirectToWaypoint.valid) {
            target = &gDirectToWaypoint;
        }
        if (target && target->ident[0] != '\0') {
            d.mark = gPlanRoute.changeTick();
            std::snprintf(d.ident, sizeof d.ident, "%s", target->ident);
            d.hasPosition = true;
            d.lat = target->lat;
            d.lon = target->lon;
            return d;
        }
    }
    std::lock_guard lock(gGpsDestinationMutex);
    const GpsWaypoint& w = gGpsDestination;
    d.mark = w.tick;
    d.hasPosition = w.valid && w.destinationLatPresent && w.destinationLonPresent;
    if (d.hasPosition) {
        d.lat = w.destinationLat;
        d.lon = w.destinationLon;
    }
    // An empty GPS destination text with a position gives "---"; with neither, the identifier
    // stays empty and step 3 reports no destination.
    if (!w.destination.empty()) {
        std::snprintf(d.ident, sizeof d.ident, "%.31s", w.destination.text);  // an identifier: at most 31 characters
    } else if (d.hasPosition) {
        std::snprintf(d.ident, sizeof d.ident, "---");
    }
    return d;
}

bool identMatches(const AirportRecord& a, const char* ident)
{
    // Either of the airport's two identifiers may match; a null identifier never matches.
    return (a.firstIdent() && std::strcmp(a.firstIdent(), ident) == 0) ||
           (a.secondIdent() && std::strcmp(a.secondIdent(), ident) == 0);
}

// Reads only the first end's lighting: no codes gives " No Lights", any code 1 gives " PCL", and
// any other codes give " Lights". The leading space lets the text append to a description.
const char* lightsText(const Runway& runway)
{
    const RunwayEnd* first = runway.firstEnd();
    if (!first || first->lightingCount() == 0) return " No Lights";
    for (std::uint32_t i = 0; i < first->lightingCount(); ++i)
        if (first->lighting(i) == 1) return " PCL";
    return " Lights";
}

const char* surfaceText(const Runway& runway)
{
    switch (runway.surfaceClass()) {
    case 2: return " Hard";
    case 1: return " Soft";
    default: return "";
    }
}

const char* safe(const char* s) { return s ? s : ""; }

// One candidate for an end of a runway; null when it cannot be made.
RunwayCandidate* makeCandidate(AirportRecord& airport, int runwayIndex, const Runway& runway, int selector,
                               const char* destination, bool wind)
{
    // selector 1 is the first end and any other value the second, the same rule as
    // applyChoiceLocked.
    const RunwayEnd* end = selector == 1 ? runway.firstEnd() : runway.secondEnd();
    auto* c = new (std::nothrow) RunwayCandidate;
    if (!c) return nullptr;
    // Each candidate holds its own reference to the airport; freeCandidate lets it go.
    airport.addRef();
    c->airport = &airport;
    c->runwayIndex = runwayIndex;
    c->endSelector = selector;
    c->identMatch = identMatches(airport, destination);
    // Distance from ownship to this end's position.
    c->distance = static_cast<float>(computeGreatCircleFromOwnship(end->latitude(), end->longitude(), nullptr));
    double crosswind = 0.0;
    if (wind) {
        const double direction = gWindDirection.load(kRelaxed);
        const double speed = gWindSpeed.load(kRelaxed);
        const double course = end->course() * kDegToRad;
        // The angle between the wind direction and the end's course, 0..π, times 100000 as an int.
        // Equal directions give 0; opposite ones give 314159.
        c->windAngle = static_cast<int>(std::fabs(positiveModulo(direction + 3.0 * kPi - course, kTwoPi) - kPi) * 100000.0);
        // Example: course 0 and wind direction π/2 give crosswind -speed, shown as R, and tailwind
        // 0; equal directions give tailwind -speed.
        crosswind = std::sin(course - direction) * speed;
        c->tailwind = static_cast<int>(-std::cos(course - direction) * speed);
    }
    unsigned usable = runway.length();
    if (end->flags() & kEndHasDisplacedThreshold) {
        // The displaced threshold is subtracted without wrapping: 5000 with 800 displaced gives
        // 4200, and a displacement of the whole length or more gives 0.
        usable = usable > end->displacedThresholdDistance() ? usable - end->displacedThresholdDistance() : 0u;
    }
    const char* ident = safe(airport.displayIdent());
    std::snprintf(c->label, sizeof c->label, "%s %s", ident, safe(end->ident()));
    if (wind) {
        // Example shape: identifier, end, usable length, surface, lights, crosswind in the user's
        // speed unit and L or R.
        std::snprintf(c->description, sizeof c->description, "%s %s %u%s%s XWind %.0f %s %c", ident, safe(end->ident()),
                      usable, surfaceText(runway), lightsText(runway),
                      static_cast<double>(convertSpeedToUser(static_cast<float>(std::fabs(crosswind)))),
                      getSpeedUnitLabel(), crosswind > 0.0 ? 'L' : 'R');
    } else {
        std::snprintf(c->description, sizeof c->description, "%s %s %u%s%s", ident, safe(end->ident()), usable,
                      surfaceText(runway), lightsText(runway));
    }
    return c;
}

void freeCandidate(RunwayCandidate* c)
{
    if (!c) return;
    if (c->airport) c->airport->release();
    delete c;
}

// Step 3: the candidates of the destination airport; the request picks one when it names it.
void searchCandidates(const Destination& destination)
{
    // With an empty destination identifier, the old candidates stay and only the status changes.
    if (gAdvisory.destination[0] == '\0') {
        setStatus(kAdvisoryNoDestination, nullptr);
        return;
    }
    {
        auto lock = lockRunwayAdvisory();
        // Old candidates are freed before any check that can fail, so a failed search leaves no
        // list.
        freeRunwayCandidates();
    }
    if (!destination.hasPosition) {
        setStatus(kAdvisoryNoPosition, gAdvisory.destination);
        return;
    }
    float north = 0, west = 0, south = 0, east = 0;
    // The airport query box is built around the destination position.
    computeLatLonBox(1.0f, destination.lat, destination.lon, &north, &west, &south, &east);
    AirportRecord** airports = nullptr;
    int airportCount = 0;
    queryAirportsInBox(north, west, south, east, airports, airportCount);

    // A copy taken under the request's own mutex, so the matching below reads one consistent
    // request; the name is then forced to end within its 8 bytes.
    SapTarget request;
    {
        std::lock_guard lock(gRequestedRunway.mutex);
        request.active = gRequestedRunway.active;
        request.first = gRequestedRunway.first;
        request.second = gRequestedRunway.second;
        std::memcpy(request.name, gRequestedRunway.name, sizeof request.name);
    }
    request.name[7] = '\0';
    // Wind figures are used only when the wind is valid and the position is fresh.
    const bool wind = gWindValid.load(kRelaxed) != 0 && gPositionStale.load(kRelaxed) == 0;
    const RunwayCandidate* requested = nullptr;
    bool requestedExact = false;
    // A request may match a candidate end up to 0.5 nm from its position when no end matches
    // exactly.
    double requestedDistance = 0.5;
    {
        auto lock = lockRunwayAdvisory();
        for (int a = 0; a < airportCount; ++a) {
            AirportRecord* airport = airports[a];
            for (std::uint32_t r = 0; airport && r < airport->runwayCount(); ++r) {
                const Runway* runway = airport->runway(r);
                // Runways lacking either end, or either end's position, give no candidates.
                if (!runway || !runway->firstEnd() || !runway->secondEnd() || !runway->firstEnd()->hasPosition() ||
                    !runway->secondEnd()->hasPosition())
                    continue;
                // Both ends of each runway become candidates, the first end first.
                for (const int selector : {1, 0}) {
                    RunwayCandidate* c = makeCandidate(*airport, static_cast<int>(r), *runway, selector,
                                                       gAdvisory.destination, wind);
                    if (!c) continue;
                    // A candidate the list does not take is freed at once, so its airport
                    // reference goes too.
                    if (!insertRunwayCandidate(c)) {
                        freeCandidate(c);
                        continue;
                    }
                    const RunwayEnd* end = selector == 1 ? runway->firstEnd() : runway->secondEnd();
                    // A request matches when it is active, no exact match was found yet, and its
                    // name is empty or equals the end's identifier.
                    if (request.active && !requestedExact &&
                        (request.name[0] == '\0' || std::strcmp(request.name, safe(end->ident())) == 0)) {
                        // Exact coordinates win and stop further matching. Otherwise the nearest
                        // end within 0.5 nm wins, and <= hands ties to the later candidate.
                        if (end->latitude() == request.first && end->longitude() == request.second) {
                            requested = c;
                            requestedExact = true;
                        } else {
                            const double d =
                                computeGreatCircle(request.first, request.second, end->latitude(), end->longitude(), nullptr);
                            if (d <= requestedDistance) {
                                requestedDistance = d;
                                requested = c;
                            }
                        }
                    }
                }
            }
        }
    }
    // Releasing the records zeroes the count: whether the box held any airport is kept first.
    const bool airportsFound = airportCount > 0;
    releaseQueriedRecords(airports, airportCount);

    const int count = gRunwayCandidates.count.load(kRelaxed);
    // No candidates: an empty box reports the destination position, while airports without usable
    // runways report the identifier.
    if (count == 0) {
        if (!airportsFound) {
            // The box found nothing at all: the position is the text.
            char text[80];  // a position takes 20 characters; this holds the format with any ints
            int dLat = 0, hLat = 0, sLat = 0, dLon = 0, hLon = 0, wLon = 0;
            splitDegreesMinutes(destination.lat, dLat, hLat, sLat);
            splitDegreesMinutes(destination.lon, dLon, hLon, wLon);
            // splitDegreesMinutes gives whole minutes times 100 plus hundredths, printed as MM.hh,
            // with the hemisphere letter from its flag.
            std::snprintf(text, sizeof text, "%c%02d-%02d.%02d %c%03d-%02d.%02d", sLat ? 'S' : 'N', dLat, hLat / 100,
                          hLat % 100, wLon ? 'W' : 'E', dLon, hLon / 100, hLon % 100);
            setStatus(kAdvisoryNoAirport, text);
        } else {
            setStatus(kAdvisoryNoRunways, gAdvisory.destination);
        }
        return;
    }
    clearStatus();
    int chosen = -1;
    // The matched candidate pointer becomes its index in the list.
    if (requested) {
        auto lock = lockRunwayAdvisory();
        for (int i = 0; i < count; ++i)
            if (gRunwayCandidates.items[i] == requested) chosen = i;
    }
    // A request is used at most once, whether or not it matched.
    clearRequestedRunway();
    // Only a requested runway came from another display; the route's runway is this display's
    // own choice and goes to the others.
    const bool fromRequest = chosen >= 0;
    // The route's landing waypoint resolved to a runway end: that end is the choice, with the
    // final course the route flies to it.
    gAdvisory.routeCourse = false;
    // With no requested runway, a route landing waypoint that names a runway end picks the
    // candidate with the same runway index, end selector and airport.
    if (chosen < 0) {
        int index = -1;
        RouteWaypoint landing;
        int runwayIndex = -1, firstEnd = 0;
        if (routeLanding(index, landing) && landing.runwayEnd(runwayIndex, firstEnd)) {
            const AirportRecord* airport = asAirport(landing.heldNavRecord());
            if (airport) {
                auto lock = lockRunwayAdvisory();
                for (int i = 0; i < count; ++i) {
                    const RunwayCandidate* c = gRunwayCandidates.items[i];
                    if (c->runwayIndex == runwayIndex && c->endSelector == firstEnd && isSameAirport(*c->airport, *airport))
                        chosen = i;
                }
            }
            RouteWaypoint previous;
            int before = index;
            // When the route has a positioned waypoint before the landing one, the final course is
            // the route's course into it, used by applyChoiceLocked.
            if (chosen >= 0 && gActiveRoute.previousWaypoint(before, previous) && previous.hasPosition) {
                gAdvisory.routeCourse = true;
                gAdvisory.routeCourseRad = computeInitialCourse(previous.lat, previous.lon, landing.lat, landing.lon);
                gAdvisory.routeLat = landing.lat;
                gAdvisory.routeLon = landing.lon;
            }
            // host::tick() may be 0, which would read as unset, so 1 is stored instead.
            if (chosen >= 0) gGpsArrivalTick.store(host::tick() != 0 ? host::tick() : 1, kRelaxed);
        }
    }
    // A choice found here is applied this frame (state 2). Otherwise the knob chooses, starting at
    // candidate 0 (state 1).
    if (chosen >= 0) {
        gRunwayCandidates.selected.store(chosen, kRelaxed);
        gAdvisory.choiceFromRequest = fromRequest;
        gRunwayChoiceState.store(2, kRelaxed);
        refreshRunwayKnobMenu();
    } else {
        gRunwayCandidates.selected.store(0, kRelaxed);
        gAdvisory.choiceFromRequest = false;
        gRunwayChoiceState.store(1, kRelaxed);
    }
}

// Step 5: the chosen end becomes the advised runway with its final approach. Under the mutex.
void applyChoiceLocked(AirportRecord* airport, int runwayIndex, int selector, const char* label, host::Tick now)
{
    // Dropping first means an airport or runway that cannot be resolved leaves nothing advised.
    dropAdvisedLocked();
    const Runway* runway = airport ? airport->runway(static_cast<std::uint32_t>(runwayIndex)) : nullptr;
    const RunwayEnd* end = runway ? (selector == 1 ? runway->firstEnd() : runway->secondEnd()) : nullptr;
    const RunwayEnd* opposite = runway ? (selector == 1 ? runway->secondEnd() : runway->firstEnd()) : nullptr;
    if (!end || !opposite) return;  // nothing advised: the advisory stays dropped
    // The advisory's own reference, apart from any candidate's.
    airport->addRef();
    gAdvisory.airport = airport;
    gAdvisory.runway = runway;
    gAdvisory.endSelector = selector;
    gAdvisory.opposite = opposite;

    AdvisedFinalApproach& f = gAdvisory.approach;
    f.advised = true;
    std::snprintf(f.designator, sizeof f.designator, "%.7s", safe(end->ident()));
    // The candidate's label when given; the approach runway path builds one from the airport and
    // end identifiers.
    if (label) std::snprintf(f.label, sizeof f.label, "%s", label);
    else std::snprintf(f.label, sizeof f.label, "%s %s", safe(airport->displayIdent()), safe(end->ident()));
    f.thresholdLat = end->latitude();
    f.thresholdLon = end->longitude();

    // Course from the opposite end to this end, as a math angle in radians; it points away from
    // the runway out along the approach.
    const double course = computeInitialCourse(opposite->latitude(), opposite->longitude(), end->latitude(), end->longitude());
    // Converts to the landing heading in compass degrees. Example: course 0 (east) gives π/2, so
    // 90°, plus 180 gives 270, landing west from this end toward the opposite one.
    f.runwayHeading =
        static_cast<float>(std::fmod(positiveModulo(5.0 * kPi / 2.0 - course, kTwoPi) * 57.29577791868205 + 180.0, 360.0));

    double aimFeet = 500.0;
    // The aim point lies 500 ft down the runway from the end position, plus the displacement when
    // the threshold is displaced but not at the position.
    if ((end->flags() & kEndHasDisplacedThreshold) && !(end->flags() & kEndThresholdAtPosition))
        aimFeet += end->displacedThresholdDistance();
    f.aimLat = end->latitude();
    f.aimLon = end->longitude();
    computeDestination(aimFeet * kNmPerFoot, positiveModulo(course + kPi, kTwoPi), &f.aimLat, &f.aimLon);

    // Touchdown elevation prefers the touchdown zone, then the displaced threshold, then the end,
    // then the airport.
    if (end->flags() & kEndHasTouchdownZoneElevation) f.touchdownElevation = end->touchdownZoneElevation();
    else if (end->flags() & kEndHasDisplacedThresholdElevation) f.touchdownElevation = end->displacedThresholdElevation();
    else if (end->flags() & kEndHasElevation) f.touchdownElevation = end->elevation();
    else f.touchdownElevation = airport->elevation();
    gFlightLevelCrossingTick.store(now, kRelaxed);

    // 3.0 is the value passed in; the stored flag decides whether the end's own angle is used.
    float angle = 3.0f;
    f.glidePathStored = end->glidePathAngle(angle);
    if (f.glidePathStored) {
        f.glidePathAngle = angle;
        gHitsGlideslopeTick.store(now, kRelaxed);
    } else {
        f.glidePathAngle = gApproachGlideslopeAngle.load(kRelaxed);
    }
    float locCourse = 0, locLat = 0, locLon = 0;
    f.ils = end->localizer(locCourse, locLat, locLon, nullptr);
    if (f.ils) f.localizerCourse = locCourse;
    // A route-defined course wins. The final course is the route's course in compass degrees, the
    // direction points back along the route, and the reference is the landing waypoint. The flag
    // is used up.
    if (gAdvisory.routeCourse) {
        const double routeCourse = gAdvisory.routeCourseRad;
        f.finalCourse = static_cast<float>(positiveModulo(5.0 * kPi / 2.0 - routeCourse, kTwoPi) * 57.29577791868205);
        f.finalDirection = positiveModulo(routeCourse + kPi, kTwoPi);
        f.referenceLat = gAdvisory.routeLat;
        f.referenceLon = gAdvisory.routeLon;
        gAdvisory.routeCourse = false;
    } else if (!f.ils) {
        // Without ILS, the final follows the runway from the aim point.
        f.finalDirection = course;
        f.finalCourse = f.runwayHeading;
        f.referenceLat = f.aimLat;
        f.referenceLon = f.aimLon;
    } else {
        // With ILS, the final follows the localizer course from the localizer's position. The
        // optional alignment point then drives the HITS heights.
        f.localizerCourse = locCourse;
        f.finalCourse = locCourse;
        f.referenceLat = locLat;
        f.referenceLon = locLon;
        f.alignmentPoint = end->flightPathAlignmentPoint(f.alignmentLat, f.alignmentLon);
        gHitsLocalizerTick.store(now, kRelaxed);
        // Reverses the localizer course into a math angle pointing out along the approach.
        // Example: course 90 gives 270, which is π, west.
        f.finalDirection =
            positiveModulo(5.0 * kPi / 2.0 - std::fmod(static_cast<double>(locCourse) + 180.0, 360.0) * kDegToRad, kTwoPi);
    }
    std::snprintf(f.endName, sizeof f.endName, "%.7s", safe(end->ident()));

    // The pointers go out only after every field is set; isRunwayAdvisoryActive tests the end
    // pointer.
    gAdvisedAirport.store(airport, std::memory_order_release);
    gAdvisedRunwayIndex.store(runwayIndex, kRelaxed);
    gAdvisedRunwayEnd.store(end, std::memory_order_release);

    AdvisedRunwayApproach& out = gAdvisedRunwayApproach;
    out.referenceLat.store(f.referenceLat, kRelaxed);
    out.referenceLon.store(f.referenceLon, kRelaxed);
    out.finalApproachCourse.store(f.finalCourse, kRelaxed);
    out.thresholdLat.store(f.thresholdLat, kRelaxed);
    out.thresholdLon.store(f.thresholdLon, kRelaxed);
    out.thresholdElevation.store(f.touchdownElevation, kRelaxed);
    out.glidePathKnown.store(f.glidePathStored, kRelaxed);
    // Usable is set the same as known here.
    out.glidePathUsable.store(f.glidePathStored, kRelaxed);
    out.glidePathAngle.store(f.glidePathAngle, kRelaxed);
    out.finalApproachValid.store(true, kRelaxed);
}

void applyChoice(host::Tick now)
{
    // Read before the lock, because the approach runway path below overrides it.
    bool fromRequest = gAdvisory.choiceFromRequest;
    {
        auto lock = lockRunwayAdvisory();
        AirportRecord* approachAirport = gApproachAirport.load(std::memory_order_acquire);
        const int mode = gApproachMode.load(kRelaxed);
        // In LOC, ILS or LOC-REV with an approach airport, the approach runway replaces any
        // candidate, and the choice counts as this display's own.
        if (approachAirport && mode >= kApproachLoc && mode <= kApproachLocReverse) {
            applyChoiceLocked(approachAirport, gApproachRunwayIndex.load(kRelaxed),
                              gApproachRunwayFirstEnd.load(kRelaxed), nullptr, now);
            fromRequest = false;
        } else {
            const int selected = gRunwayCandidates.selected.load(kRelaxed);
            if (selected >= 0 && selected < gRunwayCandidates.count.load(kRelaxed)) {
                const RunwayCandidate* c = gRunwayCandidates.items[selected];
                applyChoiceLocked(c->airport, c->runwayIndex, c->endSelector, c->label, now);
            }
        }
        // The candidate list is freed whether or not a choice was applied.
        freeRunwayCandidates();
    }
    gRunwayChoiceState.store(0, kRelaxed);
    gAdvisory.choiceFromRequest = false;
    // When nothing could be advised, nothing is recorded or sent.
    if (!gAdvisory.approach.advised) return;
    if (gDemoRecording.load(kRelaxed)) recordStateChange(6);
    if (!fromRequest) {
        // Link bit 0x100 sends the choice to the other displays; a choice that came from another
        // display is not sent back.
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(0x100);
    }
}

host::PenRef hitsPen()
{
    // Pens are created once; gHitsFrameColor 1 is green, 2 white and any other value magenta.
    static const host::PenRef magenta = host::Pen::solid(2, host::rgb(255, 0, 255));
    static const host::PenRef green = host::Pen::solid(2, host::rgb(0, 255, 0));
    static const host::PenRef white = host::Pen::solid(2, host::rgb(255, 255, 255));
    switch (gHitsFrameColor.load(kRelaxed)) {
    case 1: return green;
    case 2: return white;
    default: return magenta;
    }
}

bool flightDisplayPage()
{
    const PageId page = currentPage();
    return page == PageId::Pfd || page == PageId::PfdEngine || page == PageId::PfdMap || page == PageId::PfdHsi;
}

// Relative bearing (radians, -pi..pi) of a direction angle from the display's reference direction.
double relativeBearing(double angle)
{
    // The reference is the track when the heading tape shows track, else the true heading.
    const double reference =
        gHeadingTapeShowsTrack.load(kRelaxed) ? gTrack.load(kRelaxed) : gTrueHeading.load(kRelaxed);
    // Turns the math angle into a compass angle, then into a difference from the reference in
    // -π..π. Example: angle π/2 (north) with reference 0 gives 0; angle 0 (east) gives π/2.
    return positiveModulo(positiveModulo(5.0 * kPi / 2.0 - angle, kTwoPi) + 3.0 * kPi - reference, kTwoPi) - kPi;
}

// Step 6: the HITS frames along the glide path.
void drawHitsFrames(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& h)
{
    // Frames need a fresh position, a current AHRS altitude, and a valid heading unless the tape
    // shows track.
    if (!gPositionValid.load(kRelaxed) || gPositionStale.load(kRelaxed)) return;
    if (!gAhrsCurrent.load(kRelaxed) || !gAhrsData.snapshot().altitudeValid) return;
    if (!gHeadingValid.load(kRelaxed) && !gHeadingTapeShowsTrack.load(kRelaxed)) return;
    const AdvisedFinalApproach f = advisedFinalApproach();
    if (!f.advised) return;

    // Example: a 3° path with no bias puts frames about 0.1644 nm apart along the ground and 52.3
    // ft apart in height.
    const double angle = (f.glidePathAngle - gSapVerticalBias.load(kRelaxed)) * kDegToRad;
    const double along = std::cos(angle) * kHitsSpacingNm;
    const double rise = std::sin(angle) * kHitsSpacingNm * kFeetPerNm;
    const double distance = computeGreatCircleFromOwnship(f.referenceLat, f.referenceLon, nullptr);
    int steps[4];
    const int frames = hitsFrameSteps(distance, steps);

    if (!flightDisplayPage()) return;
    const int navSource = gNavSource.load(kRelaxed);
    // While gIlsInhibitHits is 0, the frames are hidden whenever the selected navigation source
    // shows a valid localizer.
    const bool localizerShown = gCdi.found.load(kRelaxed) && gCdi.isLocalizer.load(kRelaxed) &&
                                gCdi.lateralValid.load(kRelaxed) && gCdi.source.load(kRelaxed) == navSource;
    if (gIlsInhibitHits.load(kRelaxed) == 0 && localizerShown) return;

    const double direction = f.finalDirection - gSapLateralBias.load(kRelaxed) * kDegToRad;
    // When captured, frame heights are capped at the approach altitude.
    const bool capped = gSapCaptured.load(kRelaxed) != 0;
    const double ceiling = gApproachAltitude.load(kRelaxed);
    const host::PenRef oldPen = dc.selectPen(hitsPen());
    for (int i = 0; i < frames; ++i) {
        const int k = steps[i];
        float lat = f.referenceLat, lon = f.referenceLon;
        // Frame k sits k × 1000 ft of path out from the reference along the biased final
        // direction.
        computeDestination(k * along, positiveModulo(direction, kTwoPi), &lat, &lon);
        double height = f.touchdownElevation;
        // Heights rise with the tangent of the path angle from the alignment point when one
        // exists, else from the aim point with ILS, else k steps of rise above touchdown.
        if (f.alignmentPoint) {
            height += computeGreatCircle(lat, lon, f.alignmentLat, f.alignmentLon, nullptr) * kFeetPerNm * std::tan(angle);
        } else if (f.ils) {
            height += computeGreatCircle(lat, lon, f.aimLat, f.aimLon, nullptr) * kFeetPerNm * std::tan(angle);
        } else {
            height += k * rise;
        }
        if (capped) height = std::min(height, ceiling);
        double centreAngle = 0.0;
        computeGreatCircleFromOwnship(lat, lon, &centreAngle);
        const double centreBearing = relativeBearing(centreAngle);
        // Frames whose centre lies behind the reference direction are not drawn.
        if (centreBearing < -kPi / 2.0 || centreBearing > kPi / 2.0) continue;
        // Corners across the final course: left/right by the half width, up/down by the half height.
        const double across = direction + kPi / 2.0;
        host::Point corners[5];
        // Corners in order: left-up, right-up, right-down, left-down; the fifth point closes the
        // frame.
        const double sides[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int c = 0; c < 4; ++c) {
            float cLat = lat, cLon = lon;
            computeDestination(sides[c][0] * kHitsHalfWidthFeet * kNmPerFoot, positiveModulo(across, kTwoPi), &cLat, &cLon);
            double cornerAngle = 0.0;
            const double d = computeGreatCircleFromOwnship(cLat, cLon, &cornerAngle);
            // The projection takes the horizontal distance in feet, the relative bearing and the
            // corner height.
            projectToAttitudeDisplaySimple(g, h, static_cast<float>(d * kFeetPerNm),
                                           static_cast<float>(relativeBearing(cornerAngle)),
                                           static_cast<float>(height + sides[c][1] * kHitsHalfHeightFeet), corners[c].x,
                                           corners[c].y);
        }
        corners[4] = corners[0];
        dc.drawPolyline(corners);
    }
    dc.selectPen(oldPen);
}

}  // namespace

std::unique_lock<host::Mutex> lockRunwayAdvisory()
{
    host::Mutex* m = gRunwayAdvisoryMutex.load(std::memory_order_acquire);
    // Before the mutex is installed, every caller shares the fallback mutex.
    return std::unique_lock<host::Mutex>(m ? *m : gFallbackAdvisoryMutex);
}

bool isRunwayAdvisoryActive()
{
    // Active only with the synthetic approach on, no choice pending, and an advised end published.
    return gSapState.load(kRelaxed) != 0 && gRunwayChoiceState.load(kRelaxed) == 0 &&
           gAdvisedRunwayEnd.load(std::memory_order_acquire) != nullptr;
}

AdvisedFinalApproach advisedFinalApproach()
{
    // A copy taken under the mutex, so callers get a consistent final approach without holding the
    // lock.
    auto lock = lockRunwayAdvisory();
    return gAdvisory.approach;
}

void advisoryStatusMessage(wchar_t* out, std::size_t size)
{
    if (!out || size == 0) return;
    // Statuses without a message, OK among them, leave an empty string.
    out[0] = L'\0';
    wchar_t text[32];
    {
        auto lock = lockRunwayAdvisory();
        std::wcsncpy(text, gAdvisory.statusText, std::size(text));
    }
    // The copy is terminated here, since wcsncpy adds no terminator when the text fills the
    // buffer.
    text[31] = L'\0';
    switch (gAdvisoryStatus.load(kRelaxed)) {
    case kAdvisoryNoDestination: std::swprintf(out, size, L"APP: No GPS destination"); break;
    case kAdvisoryNoPosition: std::swprintf(out, size, L"APP: No position data for %.31ls", text); break;
    case kAdvisoryNoAirport: std::swprintf(out, size, L"APP: No airports found at %.31ls", text); break;
    case kAdvisoryNoRunways: std::swprintf(out, size, L"APP: Insufficient runway data for %.31ls", text); break;
    default: break;
    }
}

int hitsFrameSteps(double distanceNm, int (&steps)[4])
{
    const double d = std::min(distanceNm, kHitsMaxDistanceNm);
    // n counts whole 1000 ft steps to the reference.
    const int n = static_cast<int>(d * kFeetPerNm / 1000.0);
    int count = 0;
    // Up to four steps from n+1 down to n-2, none below 1. Example: 1.5 nm is 9114 ft, so n = 9
    // gives 10, 9, 8, 7; 0.1 nm gives n = 0 and only step 1; 30 nm is clamped to 20 nm, giving 122
    // down to 119.
    for (int k = n + 1; k >= n - 2 && k >= 1; --k) steps[count++] = k;
    return count;
}

void updateRunwayAdvisory(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& hb)
{
    // Nothing runs until a navigation database is loaded.
    if (!gNavDatabase.load(std::memory_order_acquire)) return;
    const host::Tick now = host::tick();

    // 1. Activation, and the reset the "Chg Rwy" key requests (the candidates are gathered again).
    const bool changeRequested = gChangeRunwayRequest.exchange(0, kRelaxed) != 0;
    const bool sapOn = gSapState.load(kRelaxed) != 0;
    // The change request is consumed by the exchange, so it resets once. After a reset with the
    // approach still on, the search below starts again.
    if (!sapOn || changeRequested) {
        if (gAdvisedRunwayEnd.load(kRelaxed) || gAdvisory.airport) dropAdvised();
        // Arming the synthetic approach armed the approach when EXECUTE is not required.
        if (gApproachMode.load(kRelaxed) == kApproachOff && gRequireExecuteApproach.load(kRelaxed) == 0)
            gApproachExecuted.store(0, kRelaxed);
        // Off or reset leaves no pending choice and no status.
        dropPendingChoice();
        clearStatus();
        if (!sapOn) return;
    }

    // 2. The destination identifier, re-read when its source changed.
    const Destination destination = readDestination();
    // The identifier is compared only when its source's change tick moves. A new tick with the
    // same identifier keeps the advised runway.
    if (!gAdvisory.destinationMarkSet || destination.mark != gAdvisory.destinationMark) {
        gAdvisory.destinationMark = destination.mark;
        gAdvisory.destinationMarkSet = true;
        if (std::strcmp(destination.ident, gAdvisory.destination) != 0) {
            dropAdvised();
            dropPendingChoice();
            std::memcpy(gAdvisory.destination, destination.ident, sizeof gAdvisory.destination);
        }
    }

    // 3. The runway source: the approach runway choice, else the destination's candidates.
    const int mode = gApproachMode.load(kRelaxed);
    if (gApproachAirport.load(std::memory_order_acquire) && mode >= kApproachLoc && mode <= kApproachLocReverse) {
        // While an approach mode runs on an approach airport, the choice is re-applied only when
        // the approach runway differs from the advised one.
        const bool same = gAdvisory.airport == gApproachAirport.load(kRelaxed) &&
                          gAdvisedRunwayIndex.load(kRelaxed) == gApproachRunwayIndex.load(kRelaxed) &&
                          gAdvisory.endSelector == gApproachRunwayFirstEnd.load(kRelaxed);
        // State 2 applies the approach runway in applyChoice this same frame.
        if (!same) gRunwayChoiceState.store(2, kRelaxed);
    } else if (!gAdvisedRunwayEnd.load(kRelaxed) && gRunwayChoiceState.load(kRelaxed) == 0) {
        // Searched only with nothing advised and no choice pending, so the search is not repeated
        // while the pilot chooses.
        searchCandidates(destination);
    }

    // 5. A choice made is applied.
    if (gRunwayChoiceState.load(kRelaxed) == 2) applyChoice(now);

    // 6. HITS frames.
    if (gAdvisedRunwayEnd.load(kRelaxed)) drawHitsFrames(dc, g, hb.forLayout(g));
}

bool updateAdvisedRunwayGeometry(AdvisedRunwayGeometry& out)
{
    // False while nothing is advised, leaving out unchanged.
    if (!gAdvisedRunwayEnd.load(std::memory_order_acquire)) return false;
    const AdvisedFinalApproach f = advisedFinalApproach();
    if (!f.advised) return false;
    const float ownLat = gOwnLat.load(kRelaxed);
    const float ownLon = gOwnLon.load(kRelaxed);
    double courseFromReference = 0.0;
    // Distance and course from the reference point to ownship.
    const double distance = computeGreatCircle(f.referenceLat, f.referenceLon, ownLat, ownLon, &courseFromReference);
    // The bearing from ownship to the reference, turned from a math angle into compass degrees
    // 0..360.
    const double bearing =
        positiveModulo(450.0 - computeInitialCourse(ownLat, ownLon, f.referenceLat, f.referenceLon) * 57.29577951308232, 360.0);
    const double finalDirection = positiveModulo(5.0 * kPi / 2.0 - f.finalCourse * kDegToRad, kTwoPi);
    // Spherical cross-track distance of ownship from the final course line through the reference,
    // in nm.
    const double crossTrack =
        std::asin(std::sin(distance / kEarthRadiusNm) * std::sin(courseFromReference - finalDirection + kPi)) * kEarthRadiusNm;
    // Ground speed component toward the reference.
    const double closure = std::cos(gTrack.load(kRelaxed) - bearing * kDegToRad) * gGroundSpeed.load(kRelaxed);

    out.finalCourse = f.finalCourse;
    out.referenceBearing = static_cast<float>(bearing);
    out.referenceDistance = static_cast<float>(distance);
    out.crossTrack = static_cast<float>(crossTrack);
    out.closureSpeed = static_cast<float>(closure);
    out.glidePathAngle = f.glidePathAngle;
    out.runwayEndElevation = static_cast<int>(f.touchdownElevation);
    out.runwayEndLat = f.aimLat;
    out.runwayEndLon = f.aimLon;
    out.hasLocalizer = f.ils;
    out.hasGlideSlopeTransmitter = f.alignmentPoint;
    out.glideSlopeLat = f.alignmentLat;
    out.glideSlopeLon = f.alignmentLon;
    storeAdvisedRunwayGeometry(out);
    return true;
}

void drawRunwayHeight(host::DrawContext& dc, const AttitudeGeometry&)
{
    if (!gAdvisedRunwayEnd.load(std::memory_order_acquire)) return;
    if (!gAhrsData.snapshot().altitudeValid) return;
    float touchdown = 0;
    int limit = 0;
    {
        auto lock = lockRunwayAdvisory();
        if (!gAdvisory.approach.advised || !gAdvisory.airport) return;
        touchdown = gAdvisory.approach.touchdownElevation;
        std::uint16_t pattern = 0;
        // The limit is the airport's pattern altitude minus touchdown, else the default decision
        // height in feet. Example: pattern 1500 and touchdown 500 give 1000.
        if (gAdvisory.airport->patternAltitude(pattern)) limit = static_cast<int>(pattern - touchdown);
        else limit = convertUserHeightToFeet(gDefaultDecisionHeight.load(kRelaxed));
    }
    const float height = static_cast<float>(gBaroAltitude.load(kRelaxed)) - touchdown;
    const std::wstring text = host::format(L"%.0f", static_cast<double>(height));
    const host::FontRef oldFont = dc.selectFont(gdiFont(4));
    // Red only on blink phases at or below a limit of 1 ft or more. Example: limit 1000 and
    // barometric altitude 1400 over touchdown 500 give height 900, so the figure blinks red.
    const bool warn = limit >= 1 && height <= static_cast<float>(limit) && gBlinkOn.load(kRelaxed) != 0;
    const host::Colour oldText = dc.setTextColour(warn ? host::rgb(255, 0, 0) : host::rgb(0, 255, 0));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Size s = dc.textExtent(text);
    // Centred under the flight path marker, 10 px below it.
    dc.drawTextAt(gFlightPathMarkerX.load(kRelaxed) - s.cx / 2, gFlightPathMarkerY.load(kRelaxed) + 10, text);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
    dc.selectFont(oldFont);
}

void resetRunwayAdvisory()
{
    {
        auto lock = lockRunwayAdvisory();
        dropAdvisedLocked();
        freeRunwayCandidates();
    }
    gRunwayChoiceState.store(0, kRelaxed);
    gAdvisory.destination[0] = '\0';
    // Clearing the mark makes the next update re-read the destination.
    gAdvisory.destinationMarkSet = false;
    gAdvisory.choiceFromRequest = false;
    gAdvisoryStatus.store(0, kRelaxed);
}
