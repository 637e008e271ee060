// The per-frame choice of the active route and its course-deviation scaling, and the routes that
// the navigation sources hand in.
#include "base/geo/geodesy.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"

#include "host/memory_order.h"

#include <cmath>
#include <mutex>

// The route each frame works on. While the internal plan is active it is recopied from gPlanRoute;
// otherwise receiveRoute fills it, and a change of source clears it.
Route gActiveRoute;
// Filled only from a valid source with at least one positioned waypoint. Nothing here clears it.
Route gReceivedRoute;
RouteWaypoint gActiveWaypoint;
// Last frame's active waypoint; courseHoldReleased compares the current one against it.
RouteWaypoint gPreviousActiveWaypoint;
std::atomic<int> gActiveWaypointValid{0};
std::atomic<int> gPreviousActiveWaypointValid{0};
// The source whose route gActiveRoute holds; null while the internal plan is active.
std::atomic<const GpsWaypoint*> gRouteSource{nullptr};
std::atomic<int> gRouteChangedRecently{0};
// 0: en route (full scale 500). 1: terminal (full scale blends down to 100). 2: approach (full
// scale from 30 to 100).
std::atomic<int> gCdiScaleMode{0};
std::atomic<std::int32_t> gCdiFullScale{500};
// The tick at which mode 1 began; the terminal blend counts from it.
std::atomic<host::Tick> gTerminalModeStartTick{0};

namespace {

constexpr float kEnRouteLimitNm = 30.0f;
constexpr float kApproachLimitNm = 2.0f;
constexpr std::uint32_t kTerminalBlendMs = 60000;
constexpr std::uint32_t kRecentChangeMs = 10000;

float flatRange(const RouteWaypoint& w)
{
    return static_cast<float>(computeFlatRangeFromOwnship(w.lat, w.lon, nullptr));
}

// Whether course hold 2 ends this frame.
bool courseHoldReleased()
{
    GpsWaypoint destination;
    {
        std::lock_guard<host::Mutex> g(gGpsDestinationMutex);
        destination = gGpsDestination;
    }
    // Any of the three cases releases the hold: desiredTrackPresent 2, a change of active
    // waypoint, or a bearing more than 90° off the selected course.
    if (destination.desiredTrackPresent == 2) return true;
    if (!gActiveWaypoint.equals(gPreviousActiveWaypoint)) return true;
    if (destination.bearingPresent) {
        const double courseDeg = gSelectedCourse.load(kRelaxed) * (180.0 / 3.14159265358979323846);
        // This folds the difference into 0..180. Example: bearing 10 and course 350 give fmod(200,
        // 360) - 180 = 20.
        const double off = std::fabs(std::fmod(destination.bearing + 540.0 - courseDeg, 360.0) - 180.0);
        if (off > 90.0) return true;
    }
    return false;
}

}  // namespace

void receiveRoute(const GpsWaypoint* source, const Route& route)
{
    // Routes are dropped while the internal plan is active, and from any source other than the
    // selected destination source.
    if (gInternalPlanActive.load(kRelaxed) != 0 || !source || source != gDestinationSource.load(kRelaxed)) return;
    gRouteSource.store(source, kRelaxed);
    // The active route takes even an invalid or unpositioned route; only gReceivedRoute is
    // filtered.
    gActiveRoute.copyFrom(route);
    // The source's valid flag, read as the receiver left it.
    if (source->valid && route.positionedCount() > 0) gReceivedRoute.copyFrom(route);
}

void updateActiveRoute()
{
    // The snapshot is taken before the active waypoint is recomputed, so courseHoldReleased can
    // see a change.
    gPreviousActiveWaypoint.assign(gActiveWaypoint);
    gPreviousActiveWaypointValid.store(gActiveWaypointValid.load(kRelaxed), kRelaxed);

    if (gInternalPlanActive.load(kRelaxed) != 0) {
        gActiveRoute.copyFrom(gPlanRoute);
        gRouteSource.store(nullptr, kRelaxed);
    } else {
        const GpsWaypoint* selected = gDestinationSource.load(kRelaxed);
        if (selected != gRouteSource.load(kRelaxed)) {
            gRouteSource.store(selected, kRelaxed);
            // Cleared so that the old source's route is not used until the new source sends one.
            gActiveRoute.clear();
        }
    }

    gActiveWaypointValid.store(gActiveRoute.getActiveWaypoint(gActiveWaypoint) ? 1 : 0, kRelaxed);

    if (gWaypointHoldState.load(kRelaxed) == 2 && courseHoldReleased()) gWaypointHoldState.store(0, kRelaxed);

    gActiveRoute.resolveAll();
    const host::Tick now = host::tick();
    // The flag is 1 for 10 s after the route's change tick.
    gRouteChangedRecently.store(now - gActiveRoute.changeTick() < kRecentChangeMs ? 1 : 0, kRelaxed);

    // Kept between frames (UI thread only), so long names reuse their buffers.
    static RouteWaypoint markF;
    static RouteWaypoint markM;
    bool beforeF = false;
    bool afterF = false;
    const bool hasF = gActiveRoute.getKind4Waypoint(markF, beforeF, afterF);
    const bool hasM = gActiveRoute.getKind5Waypoint(markM);

    int mode = gCdiScaleMode.load(kRelaxed);
    bool approachCheck = false;
    // Approach starts past the kind-4 waypoint, or within 2 NM of it. Before it the scale is 35
    // per NM + 30: 1.5 NM gives 82, and the cap is 100.
    if (hasF && (afterF || flatRange(markF) < kApproachLimitNm)) {
        std::int32_t scale = 30;
        if (!afterF) {
            scale = static_cast<std::int32_t>(flatRange(markF) * 35.0f + 30.0f);
            if (scale > 100) scale = 100;
        }
        gCdiScaleMode.store(2, kRelaxed);
        gCdiFullScale.store(scale, kRelaxed);
        approachCheck = true;
    } else if (mode == 2) {
        // Mode 2 stays on without a new scale, unless the check at the end drops it.
        approachCheck = true;
    } else {
        // The reference is the kind-5 waypoint, or else the last waypoint. With neither, the mode
        // and scale stay as they were.
        static RouteWaypoint reference;
        bool haveReference = hasM;
        if (hasM) reference.assign(markM);
        else haveReference = gActiveRoute.getLastWaypoint(reference);
        if (!haveReference) return;
        if (flatRange(reference) > kEnRouteLimitNm) {
            gCdiFullScale.store(500, kRelaxed);
            gCdiScaleMode.store(0, kRelaxed);
            return;
        }
        if (mode != 1) {
            gCdiScaleMode.store(1, kRelaxed);
            gTerminalModeStartTick.store(now, kRelaxed);
        }
        // The blend runs 500 to 100 linearly over 60 s: dt 30000 gives (500000 - 200000)/1000 =
        // 300. Once the scale is 100 the blend is skipped.
        if (gCdiFullScale.load(kRelaxed) != 100) {
            const std::uint32_t dt = now - gTerminalModeStartTick.load(kRelaxed);
            std::int32_t scale = 100;
            if (dt < kTerminalBlendMs) {
                const std::uint32_t value = (500000u - dt * 400u / 60u) / 1000u;
                scale = static_cast<std::int32_t>(value < 100 ? 100 : value);
            }
            gCdiFullScale.store(scale, kRelaxed);
        }
        return;
    }
    // Approach falls back to terminal at 100 in three cases: no kind-5 waypoint, hasF with
    // beforeF, or an active waypoint hold. This can undo a mode 2 stored earlier in the same
    // frame.
    if (approachCheck && (!hasM || (hasF && beforeF) || gWaypointHoldState.load(kRelaxed) != 0)) {
        gCdiScaleMode.store(1, kRelaxed);
        gCdiFullScale.store(100, kRelaxed);
    }
}
