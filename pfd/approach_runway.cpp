/*
 * Chooses the runway end a localizer approach uses, and keeps the landing runway's localizer
 * frequency for the tune prompt. selectApproachRunway clears the earlier choice and reads the
 * approach radio's frequencies through readFrequencies. It then asks findApproachRunway, which
 * tries the active route's recently changed landing runway before searching the database around
 * the map view for a single ILS end. On success it publishes the course to the course slot and the
 * radio, the glide path, and the airport reference under the advisory lock, and raises the
 * course-set tick; on failure it raises the inbound-course tick. updateApproachRunwayData compares
 * a key of the landing end and its frequency with the last one prompted, so the tune prompt is
 * raised only on a change or on request.
 */
#include "pfd/approach_runway.h"

#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/relayed_radio_data.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_shared.h"
#include "pfd/runway_advisory.h"
#include "plan/map_projection.h"
#include "plan/route.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <cmath>
#include <cstdint>
#include <cstring>

std::atomic<AirportRecord*> gApproachAirport{nullptr};
std::atomic<int> gApproachRunwayIndex{0};
std::atomic<int> gApproachRunwayFirstEnd{1};
std::atomic<bool> gApproachRunwaySelected{false};
// The tick slots use 0 for none; writers store through nonZeroNow so that a raised message never
// reads as 0.
std::atomic<host::Tick> gApproachRequestTick{0};
std::atomic<host::Tick> gLocCourseSetTick{0};
std::atomic<host::Tick> gSetInboundCourseTick{0};
std::atomic<host::Tick> gTuneLocTick{0};
std::atomic<float> gLandingLocFrequency{0.0f};

namespace {

// Search radii of searchIlsRunway: the box half-size is the near radius while a frequency is tuned
// and the far one otherwise, and ends between the two mark the search as having a far end.
constexpr double kNearRadiusNm = 40.0;
constexpr double kFarRadiusNm = 50.0;
constexpr host::Tick kApproachRouteRecentMs = 10000;

// The landing runway end and localizer frequency the "TUNE LOC" prompt last named (0: none).
std::atomic<std::uint64_t> gPromptedLanding{0};

// A tick that happens to be 0 is stored as 1 so that the slot still reads as raised.
host::Tick nonZeroNow()
{
    const host::Tick now = host::tick();
    return now != 0 ? now : 1;
}

// The reference on the new airport is taken before the old one is dropped, so passing in the
// airport the request already holds never lets its count reach zero in between.
void takeAirport(ApproachRunwayRequest& request, AirportRecord* airport)
{
    airport->addRef();
    if (request.airport) request.airport->release();
    request.airport = airport;
}

// The request takes a matching end's localizer course and glide path.
void takeEnd(ApproachRunwayRequest& request, AirportRecord* airport, const RunwayEnd& end, int runwayIndex, int firstEnd)
{
    // The localizer's position is read, but only its course is kept.
    float course = 0, lat = 0, lon = 0;
    end.localizer(course, lat, lon, nullptr);
    request.localizerCourse = course;
    // The angle starts at 3 degrees, and the flag records whether the end reported its own.
    float angle = 3.0f;
    request.glidePathKnown = end.glidePathAngle(angle);
    request.glidePathAngle = angle;
    takeAirport(request, airport);
    // The runway index and end selector go straight to the shared slots, so a later end taken by
    // searchIlsRunway overwrites an earlier one's.
    gApproachRunwayIndex.store(runwayIndex, kRelaxed);
    gApproachRunwayFirstEnd.store(firstEnd, kRelaxed);
}

// The approach radio (NAV2 when the localizer source is NAV2, else NAV1) and its frequencies.
void readFrequencies(ApproachRunwayRequest& request, int radio)
{
    const ArincData& a = gArincData;
    // The ARINC frequency counts only when the ARINC input is wired to this same radio and its
    // word is fresh, valid and an ILS frequency. Otherwise the other display's relay fills
    // secondFrequency if it has one, and secondFrequency may stay 0.
    const int arincRadio = gArincVorIlsInputs.load(kRelaxed);  // 1 NAV1, 2 NAV2
    if (arincRadio == radio && a.navFrequencyFresh.load(kRelaxed) && a.navFrequencyValid.load(kRelaxed) &&
        a.navFrequencyIsIls.load(kRelaxed)) {
        request.secondFrequency = static_cast<int>(a.navFrequencyKhz.load(kRelaxed));
    }
    else {
        // That radio's frequency as the other display relays it.
        const RelayedRadioData relayed = readRelayedRadioData(radio == 2 ? 1 : 0);
        if (relayed.received && relayed.activeNavFrequency != 0) request.secondFrequency = relayed.activeNavFrequency;
    }
    int khz = 0;
    // The radio link's active frequency is used for activeFrequency; without a link, or with 0
    // from it, activeFrequency falls back to secondFrequency, so both may be 0, which later means
    // not tuned.
    RadioLink* link = gRadioLinks[radio == 2 ? 1 : 0].load(std::memory_order_acquire);
    if (link && link->getActiveNavFrequency(khz) && khz != 0) request.activeFrequency = khz;
    else request.activeFrequency = request.secondFrequency;
}

}  // namespace

bool localizerFrequencyMatches(float storedMhz, int activeKhz, int secondKhz)
{
    // Rounding to whole kHz absorbs float error: a stored 110.3 MHz that reads as 110.29999 gives
    // 110300 and matches 110300. A stored 0 never matches, not even an input of 0 kHz.
    const long khz = std::lround(static_cast<double>(storedMhz) * 1000.0);
    return khz != 0 && (khz == activeKhz || khz == secondKhz);
}

float approachCourseFor(float localizerCourse, int approachMode)
{
    float course = localizerCourse;
    // A back course turns the localizer course round: 270 gives 90, and 90 gives 270.
    if (approachMode == kApproachLocReverse) course = std::fmod(course + 180.0f, 360.0f);
    return course;
}

namespace {

// The active route's landing waypoint resolved to a runway end with ILS data: its airport (one
// reference for the caller), the end, its runway index and selector. With `recentOnly` only while
// the route changed within the last 10 s (the approach runway choice).
bool routeLandingEnd(bool recentOnly, AirportRecord*& airport, const RunwayEnd*& end, int& runwayIndex, int& firstEnd)
{
    // A change tick of 0 means the route never changed, and it fails the recent test.
    if (recentOnly) {
        const host::Tick changed = gActiveRoute.changeTick();
        if (changed == 0 || !host::isWithin(host::tick(), changed, kApproachRouteRecentMs)) return false;
    }
    RouteWaypoint landing;
    if (!gActiveRoute.getLandingWaypoint(landing)) return false;
    // Each step can fail: no landing waypoint, a waypoint that is not a runway end, a held record
    // that is not an airport, a missing runway or end, or an end without a localizer.
    if (!landing.runwayEnd(runwayIndex, firstEnd)) return false;
    NavRecord* record = landing.heldNavRecord();
    if (!record || record->kind() != static_cast<std::uint32_t>(NavRecordKind::Airport)) return false;
    airport = static_cast<AirportRecord*>(record);
    const Runway* runway = airport->runway(static_cast<std::uint32_t>(runwayIndex));
    end = runway ? (firstEnd ? runway->firstEnd() : runway->secondEnd()) : nullptr;
    if (!end || !(end->flags() & kEndHasLocalizer)) return false;
    airport->addRef();  // the landing copy's reference goes with it
    return true;
}

// A runway end and its localizer frequency as one word: the threshold's position and the frequency
// in kHz (the same runway read again from the database, or named by both the route and the runway
// advisory, gives the same word).
std::uint64_t landingKey(const RunwayEnd& end, float mhz)
{
    // The coordinates' float bit patterns go into the key, so only exactly equal positions give
    // equal keys. The three parts are folded in turn by an xor then a multiply, and 0 is moved to
    // 1 because 0 means no runway prompted.
    std::uint32_t lat = 0, lon = 0;
    const float latitude = end.latitude(), longitude = end.longitude();
    std::memcpy(&lat, &latitude, sizeof lat);
    std::memcpy(&lon, &longitude, sizeof lon);
    const auto khz = static_cast<std::uint64_t>(std::lround(static_cast<double>(mhz) * 1000.0));
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint64_t part : {std::uint64_t{lat}, std::uint64_t{lon}, khz}) {
        h ^= part;
        h *= 1099511628211ull;
    }
    return h != 0 ? h : 1;
}

// Keeps the landing runway's localizer frequency; the prompt is raised when that runway or its
// frequency differs from the one last named, or when asked for.
void keepLandingFrequency(const RunwayEnd& end, float mhz, TuneLocPrompt prompt)
{
    gLandingLocFrequency.store(mhz, kRelaxed);
    const std::uint64_t key = landingKey(end, mhz);
    // The exchange stores the new key and returns the old one in one step. A first sighting, a
    // different runway or frequency, or a Now request stamps the prompt tick.
    if (gPromptedLanding.exchange(key, kRelaxed) != key || prompt == TuneLocPrompt::Now)
        gTuneLocTick.store(nonZeroNow(), kRelaxed);
}

}  // namespace

bool findRouteLandingRunway(ApproachRunwayRequest& request)
{
    AirportRecord* airport = nullptr;
    const RunwayEnd* end = nullptr;
    int runwayIndex = -1, firstEnd = 1;
    // routeLandingEnd gives this function one airport reference, and takeEnd adds the request's
    // own; the release below drops this function's reference in both outcomes.
    if (!routeLandingEnd(true, airport, end, runwayIndex, firstEnd)) return false;
    bool found = true;
    // Without a tuned frequency the route's landing end is accepted as it is; with one, its
    // localizer must be on the active or the second frequency.
    if (request.activeFrequency != 0) {
        float mhz = 0;
        end->localizerFrequency(mhz);
        found = localizerFrequencyMatches(mhz, request.activeFrequency, request.secondFrequency);
    }
    if (found) takeEnd(request, airport, *end, runwayIndex, firstEnd);
    airport->release();
    return found;
}

bool searchIlsRunway(ApproachRunwayRequest& request)
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return false;
    const bool tuned = request.activeFrequency != 0;
    float north = 0, west = 0, south = 0, east = 0;
    // The box is the map view with a half-size of 40 nm when tuned and 50 nm when not. Example:
    // untuned, an ILS end 45 nm away lies in the box, is flagged far and is skipped; the search
    // then fails even with exactly one other match.
    getMapViewBox(static_cast<float>(tuned ? kNearRadiusNm : kFarRadiusNm), &north, &west, &south, &east);
    NavQueryResultPtr result(db->queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                                           geoAngleFromLatitude(south), geoAngleFromLongitude(east), 0));
    if (!result) return false;
    int matches = 0;
    bool far = false;
    NavQueryIterator it;
    for (it.begin(*result); !it.atEnd(); it.next()) {
        // Kind 0 in the query asks for airports; each airport fetched is released after its
        // runways are checked.
        auto* airport = static_cast<AirportRecord*>(db->getRecord(it.cell(), 0, it.index()));
        if (!airport) continue;
        for (std::uint32_t r = 0; r < airport->runwayCount(); ++r) {
            const Runway* runway = airport->runway(r);
            if (!runway) continue;
            // Both ends of each runway are checked, the first end then the second; an end needs
            // both a position and a localizer.
            for (const int first : {1, 0}) {
                const RunwayEnd* end = first ? runway->firstEnd() : runway->secondEnd();
                if (!end || (end->flags() & (kEndHasPosition | kEndHasLocalizer)) != (kEndHasPosition | kEndHasLocalizer))
                    continue;
                const double d = computeGreatCircleFromOwnship(end->latitude(), end->longitude(), nullptr);
                if (d > kNearRadiusNm && d <= kFarRadiusNm) {
                    far = true;
                    continue;
                }
                if (tuned) {
                    float mhz = 0;
                    end->localizerFrequency(mhz);
                    if (!localizerFrequencyMatches(mhz, request.activeFrequency, request.secondFrequency)) continue;
                }
                ++matches;
                // Each match overwrites the request, which is used only when exactly one end
                // matched. On failure the request still keeps the last match's airport reference,
                // and selectApproachRunway releases it.
                takeEnd(request, airport, *end, static_cast<int>(r), first);
            }
        }
        airport->release();
    }
    // Tuned, one matching end within 40 nm is enough; untuned, there must be one end and no ILS
    // end between 40 and 50 nm.
    return matches == 1 && (tuned || !far);
}

bool findApproachRunway(ApproachRunwayRequest& request)
{
    // The route's landing runway takes precedence; the area search runs only when the route gives
    // none.
    return findRouteLandingRunway(request) || searchIlsRunway(request);
}

void releaseApproachAirport()
{
    // The airport is released under the advisory mutex, the one the runway advisory holds while it
    // uses the airport.
    auto lock = lockRunwayAdvisory();
    if (AirportRecord* old = gApproachAirport.exchange(nullptr, std::memory_order_acq_rel)) old->release();
}

void selectApproachRunway()
{
    // The earlier choice is cleared first, so a failed search leaves no approach runway selected
    // and no known glide path.
    releaseApproachAirport();
    gApproachRunwaySelected.store(false, kRelaxed);
    gApproachGlidePathKnown.store(0, kRelaxed);
    // Without a database nothing can be searched, so the inbound-course message is raised instead.
    if (!gNavDatabase.load(std::memory_order_acquire)) {
        gSetInboundCourseTick.store(nonZeroNow(), kRelaxed);
        return;
    }
    gApproachRequestTick.store(nonZeroNow(), kRelaxed);
    ApproachRunwayRequest request;
    // The approach radio is the receiver of the stable localizer (NAV2 when that is NAV2, else
    // NAV1), not the selected navigation source: with GPS selected the localizer may be on NAV2.
    const bool nav2 = gStableLocalizerSource.load(kRelaxed) == kNavNav2;
    readFrequencies(request, nav2 ? 2 : 1);
    if (findApproachRunway(request)) {
        const int mode = gApproachMode.load(kRelaxed);
        const float course = approachCourseFor(request.localizerCourse, mode);
        // The true course is turned into radians and the magnetic variation is added (radians,
        // since it is added here); adding 2π before the fmod keeps the result between 0 and 2π.
        // Example: 90 degrees true is 1.5708, and a variation of -0.05 gives 1.5208.
        const float magnetic = static_cast<float>(
            std::fmod(course * 0.017453292 + gMagneticVariation.load(kRelaxed) + kTwoPi, kTwoPi));
        gNavSourceCourses[nav2 ? kCourseSlotNav2 : kCourseSlotNav1].store(magnetic, kRelaxed);
        sendCourseToNavRadio(nav2 ? kNavNav2 : kNavNav1, magnetic);
        const int source = gNavSource.load(kRelaxed);
        const bool approachRadio = source == (nav2 ? kNavNav2 : kNavNav1);
        const bool gpsSource = source == kNavGps1 || source == kNavGps2;
        // The selected course follows only when the approach radio is the navigation source, or
        // when a GPS source is selected, gShowGpsCdiLocGs is 0 and the mode lies in the localizer
        // range from LOC to LOC-REV.
        if (approachRadio ||
            (gShowGpsCdiLocGs.load(kRelaxed) == 0 && mode >= kApproachLoc && mode <= kApproachLocReverse && gpsSource))
            gSelectedCourse.store(magnetic, kRelaxed);
        gApproachGlidePathAngle.store(request.glidePathAngle, kRelaxed);
        gApproachGlidePathKnown.store(request.glidePathKnown ? 1 : 0, kRelaxed);
        {
            auto lock = lockRunwayAdvisory();
            // The global takes its own reference before the exchange, and the old airport's
            // reference is released in the same locked step.
            request.airport->addRef();
            if (AirportRecord* old = gApproachAirport.exchange(request.airport, std::memory_order_acq_rel)) old->release();
        }
        gApproachRunwaySelected.store(true, kRelaxed);
        gLocCourseSetTick.store(nonZeroNow(), kRelaxed);
        if (gDemoRecording.load(kRelaxed)) recordStateChange(nav2 ? 28 : 27);
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(nav2 ? 0x4000 : 0x2000);
    } else {
        gSetInboundCourseTick.store(nonZeroNow(), kRelaxed);
    }
    // The request's reference is dropped on both paths, leaving the global's reference as the only
    // one kept.
    if (request.airport) request.airport->release();
}

void updateApproachRunwayData(TuneLocPrompt prompt)
{
    if (!gNavDatabase.load(std::memory_order_acquire)) return;
    // The runway advisory's end takes precedence over the route, and its end pointer is read under
    // the advisory lock. An end without a localizer frequency clears the key, so the next runway
    // that has one is prompted.
    if (isRunwayAdvisoryActive()) {
        auto lock = lockRunwayAdvisory();
        const RunwayEnd* end = gAdvisedRunwayEnd.load(std::memory_order_acquire);
        float mhz = 0;
        if (end && end->localizerFrequency(mhz)) keepLandingFrequency(*end, mhz, prompt);
        else gPromptedLanding.store(0, kRelaxed);
        return;
    }
    // The active route's landing runway, however long ago the route changed: the prompt names it
    // once, when it becomes the landing runway.
    AirportRecord* airport = nullptr;
    const RunwayEnd* end = nullptr;
    int runwayIndex = -1, firstEnd = 1;
    float mhz = 0;
    if (routeLandingEnd(false, airport, end, runwayIndex, firstEnd)) {
        if (end->localizerFrequency(mhz)) keepLandingFrequency(*end, mhz, prompt);
        else gPromptedLanding.store(0, kRelaxed);
        airport->release();
    } else {
        gPromptedLanding.store(0, kRelaxed);
    }
}

void forgetLandingPrompt()
{
    gPromptedLanding.store(0, kRelaxed);
}
