// unity: alone (its file-local names clash with its neighbours')
#include "pfd/obstacle_layer.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/brush.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/pen.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/obstacle_record.h"
#include "pfd/attitude_projection.h"
#include "pfd/pfd_geometry.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "settings/units.h"

#include <cmath>
#include <new>

// The list that drawPfdObstacles and checkObstacleProximity share. Each entry holds one record
// reference, which releaseList gives back when the list is replaced or released.
NavRecord** gNearbyObstacles = nullptr;
int gNearbyObstacleCount = 0;
// Starting at 1 makes the first caller of refreshNearbyObstacles load the list. Later calls read
// 1, 0, 1, 0, so the database is queried on alternate calls.
int gObstacleRefreshCounter = 1;
// Each of the three computations overwrites it at the end of its pass, so a threat clears as soon
// as a pass finds none.
std::atomic<int> gObstacleThreat{0};

namespace {

constexpr double kTwoPi = 6.283185307179586;
// 5/2 pi minus a direction angle, folded into [0, 2 pi), turns an angle counted anticlockwise from
// east into a bearing clockwise from north. An angle of pi/2 gives 2 pi, which folds to 0 (north);
// an angle of 0 gives pi/2.
constexpr double kFiveHalvesPi = 7.853981633974483;
constexpr double kThreePi = 9.42477796076938;
constexpr double kHalfPiFloat = static_cast<double>(1.5707964f);
constexpr double kThreatCone = 0.4363323251406352;  // 25 degrees
constexpr float kOneMinuteFactor = 0.016666668f;      // hours per minute
constexpr double kFeetPerNm = 6076.115234375;
// The float-rounded factor is used for the one-minute distance in feet; the ranges to obstacles
// use kFeetPerNm.
constexpr double kFeetPerNmFloat = static_cast<double>(6076.115f);
constexpr double kExamineNm = 5.0;
// kExamineNm in feet (5 x 6076.1152), for drawPfdObstacles, which measures distances in feet.
constexpr double kExamineFeet = 30380.576;
constexpr float kPfdSearchRadiusNm = 10.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr double kMetresToFeet = 3.28084;
// Below this ground speed (knots) the time to an obstacle is not defined: the projected altitude
// is the present altitude.
constexpr double kStillGroundSpeedKt = 0.1;

// Indices into gGdi.pens. The map uses the 1-pixel pair and the attitude display the wider pair.
constexpr int kThreatPen = 12;       // 1 pixel red
constexpr int kNormalPen = 14;       // 1 pixel yellow
constexpr int kPfdThreatPen = 11;    // 3 pixels red
constexpr int kPfdNormalPen = 16;    // 2 pixels yellow

// The map layer's running threat flag (render thread).
int gLayerRunningThreat = 0;

// For a positive modulus the remainder is moved into [0, modulus), whereas fmod keeps the sign of
// value: -1 with 2 pi gives 5.283.
double positiveModulo(double value, double modulus)
{
    double r = std::fmod(value, modulus);
    if (r < 0.0) r += modulus;
    return r;
}

// The bearing (clockwise from north) of a direction angle, relative to a direction psi, in
// [-pi, pi).
double relativeAngle(double angle, double psi)
{
    // Adding 3 pi before folding and subtracting pi afterwards centres the difference (bearing -
    // psi) on zero. Bearing 0.1 with psi 6.2 gives 3.325 - 3.142 = 0.183 rad, an obstacle just
    // right of psi.
    const double bearing = positiveModulo(kFiveHalvesPi - angle, kTwoPi);
    return positiveModulo(bearing + kThreePi - psi, kTwoPi) - kTwoPi / 2.0;
}

// Minutes of flight to cover a distance: 0 when the ground speed is too low or not a number.
double minutesTo(double distanceNm, double groundSpeedKt)
{
    // Returning 0 makes inBand test the present altitude. Example: 2 nm at 120 kt is 1 minute.
    if (!std::isfinite(groundSpeedKt) || !std::isfinite(distanceNm) || groundSpeedKt < kStillGroundSpeedKt)
        return 0.0;
    return distanceNm / groundSpeedKt * 60.0;
}

// The path at the obstacle lies in its band (ground - 100 ft up to top + 250 ft, inclusive).
bool inBand(double altitude, double verticalSpeed, double minutes, int topElevation, int groundElevation)
{
    // A vertical speed that is not a number counts as level flight. The rate is multiplied by
    // minutes, so it is a per-minute rate. Example: 1000 ft, descending 500 per minute for 1
    // minute, projects 500, which is inside the 100 to 650 band of an obstacle with ground 200 and
    // top 400.
    const double vs = std::isfinite(verticalSpeed) ? verticalSpeed : 0.0;
    const int projected = saturatingTrunc(altitude + vs * minutes);
    return groundElevation - 100 <= projected && projected <= topElevation + 250;
}

// The AHRS altitude counts only while the AHRS data is current and its snapshot marks the altitude
// valid; otherwise mapObstacleFlight may fall back on GPS.
bool ahrsAltitudeValid() { return gAhrsCurrent.load(kRelaxed) != 0 && gAhrsData.snapshot().altitudeValid; }

// What the map layer reads once per pass.
struct MapObstacleFlight {
    double altitude = 0.0;
    double verticalSpeed = 0.0;
    double groundSpeed = 0.0;
    double psi = 0.0;       // direction of flight
    double track = 0.0;
    double rotation = 0.0;  // of the map
    bool northUp = false;
    bool panned = false;
    bool wx500 = false;
    int range = 0;
    float maxDistance = 0.0f;
    double centreX = 0.0, centreY = 0.0;
    double pixelsPerUnit = 0.0;
};

// The flight state is read once per pass, so every obstacle in the pass is judged against the same
// values.
MapObstacleFlight mapObstacleFlight()
{
    MapObstacleFlight f;
    f.altitude = gBaroAltitude.load(kRelaxed);
    f.verticalSpeed = gVerticalSpeed.load(kRelaxed);
    // Without a valid AHRS altitude, a current GPS fix that has an antenna altitude replaces the
    // barometric altitude (converted from metres when the unit is 'M'). The vertical speed is then
    // zeroed, so inBand projects the present altitude.
    if (!ahrsAltitudeValid() && gGpsFixCurrent.load(kRelaxed) != 0) {
        const GpsFixRecord fix = copyGpsFix(&gGpsFix);
        if (fix.antennaAltitudePresent != 0) {
            const double a = fix.antennaAltitude;
            f.altitude = saturatingTrunc(fix.altitudeUnit == 'M' ? a * kMetresToFeet : a);
            f.verticalSpeed = 0.0;
        }
    }
    const MapView& v = gMapView;
    f.groundSpeed = gGroundSpeed.load(kRelaxed);
    f.track = gTrack.load(kRelaxed);
    // psi is the track on a track-up map and the true heading otherwise; a north-up map is drawn
    // unrotated.
    f.psi = gMapTrackUp.load(kRelaxed) != 0 ? f.track : gTrueHeading.load(kRelaxed);
    f.northUp = v.northUp.load(kRelaxed) != 0;
    f.rotation = f.northUp ? 0.0 : f.psi;
    f.panned = v.panActive.load(kRelaxed) != 0;
    f.wx500 = currentPage() == PageId::Wx500;
    f.range = v.range.load(kRelaxed);
    f.maxDistance = static_cast<float>(gMaxObstructionsDistance.load(kRelaxed));
    f.centreX = v.centreX.load(kRelaxed);
    f.centreY = v.centreY.load(kRelaxed);
    f.pixelsPerUnit = v.pixelsPerUnit.load(kRelaxed);
    return f;
}

// The screen angle of a direction angle on a map turned by rotation, wrapped once into [0, 2 pi).
double screenAngle(double angle, double rotation)
{
    // For rotation 0 the result equals the angle; for rotation psi it is angle + psi. Example:
    // flying east (psi pi/2), an obstacle due east (angle 0) lands at pi/2, straight up the
    // screen. Only one 2 pi is added or removed.
    double theta = angle + kHalfPiFloat - positiveModulo(kFiveHalvesPi - rotation, kTwoPi);
    if (theta < 0.0)
        theta += kTwoPi;
    else if (theta >= kTwoPi)
        theta -= kTwoPi;
    return theta;
}

// The body of placeObstacleOnMap with the flight snapshot passed in, so drawObstacleLayer reads
// the flight state once for all its obstacles.
int placeWith(const MapObstacleFlight& f, float latitude, float longitude, int topElevation, int groundElevation,
              float oneMinuteNm, int* x, int* y)
{
    double alpha = 0.0;
    const double d = computeFlatRangeFromOwnship(latitude, longitude, &alpha);
    const float userDistance = convertDistanceToUser(static_cast<float>(d));
    // The negated comparison also rejects a distance that is not a number.
    if (!(userDistance <= static_cast<float>(f.range))) return kObstacleNotDrawn;
    double theta = screenAngle(alpha, f.psi);
    // Screen angles from 0 to pi lie on or above the centre row, so only obstacles in the
    // half-plane ahead of psi go on, even on a north-up or panned map.
    if (!(theta >= 0.0 && theta <= kTwoPi / 2.0)) return kObstacleNotDrawn;

    // Without a threat, an obstacle is drawn only within gMaxObstructionsDistance and only while
    // the aircraft is no higher than its top.
    const bool normal = userDistance <= f.maxDistance && f.altitude <= topElevation;
    bool threat = false;
    // Obstacles are examined within one minute of flight or 5 nm, whichever is farther. The
    // running threat is raised only inside one minute and 25 degrees of the track, so a threat
    // beyond one minute is drawn red without raising the flag.
    if (d <= oneMinuteNm || d <= kExamineNm) {
        threat = inBand(f.altitude, f.verticalSpeed, minutesTo(d, f.groundSpeed), topElevation, groundElevation);
        if (threat && d <= oneMinuteNm && std::fabs(relativeAngle(alpha, f.track)) <= kThreatCone)
            gLayerRunningThreat = 1;
    }
    if (!normal && !threat) return kObstacleNotDrawn;

    // On a panned map the distance and bearing come from flatDistanceBearing and are turned by the
    // map rotation. On a north-up map the ownship bearing is used unrotated.
    double distance = userDistance;
    if (f.panned) {
        double beta = 0.0;
        distance = convertDistanceToUser(static_cast<float>(flatDistanceBearing(latitude, longitude, &beta)));
        theta = screenAngle(beta, f.rotation);
    } else if (f.northUp) {
        theta = screenAngle(alpha, 0.0);
    }
    *x = saturatingTrunc(f.centreX + f.pixelsPerUnit * distance * std::cos(theta));
    *y = saturatingTrunc(f.centreY - f.pixelsPerUnit * distance * std::sin(theta));
    // The position and the running threat are already computed before this return, so the WX-500
    // page still raises the threat.
    if (f.wx500) return kObstacleNotDrawn;
    return threat ? kObstacleThreat : kObstacleNormal;
}

// Reloads gNearbyObstacles when due: the first call, then every second one.
void refreshNearbyObstacles(float north, float west, float south, float east)
{
    // The post-increment returns the old value. Only a reading of 1 reloads, and setting 0 makes
    // the next call read 0 and leave 1 behind.
    const int read = gObstacleRefreshCounter++;
    if (read != 1) return;
    gObstacleRefreshCounter = 0;
    loadObstaclesInBox(north, west, south, east, gNearbyObstacles, gNearbyObstacleCount);
}

// Gives back every non-null reference, frees the array and leaves nullptr and 0, so a repeated
// call finds nothing to release.
void releaseList(NavRecord**& list, int& count)
{
    for (int i = 0; i < count; ++i)
        if (list[i]) list[i]->release();
    delete[] list;
    list = nullptr;
    count = 0;
}

}  // namespace

int obstacleLayerRunningThreat() { return gLayerRunningThreat; }
void resetObstacleLayerRunningThreat() { gLayerRunningThreat = 0; }

void releaseNearbyObstacles()
{
    releaseList(gNearbyObstacles, gNearbyObstacleCount);
    gObstacleRefreshCounter = 1;
}

void loadObstaclesInBox(float north, float west, float south, float east, NavRecord**& list, int& count)
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    constexpr std::uint32_t kind = static_cast<std::uint32_t>(NavRecordKind::Obstacle);
    NavQueryResultPtr result(db->queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                                           geoAngleFromLatitude(south), geoAngleFromLongitude(east), kind));
    if (!result || result->total() == 0) return;
    NavRecord** fresh = new (std::nothrow) NavRecord*[result->total()];
    if (!fresh) return;
    int kept = 0;
    NavQueryIterator it;
    // Besides stopping at the iterator's end, the loop stops when the array of total() entries is
    // full, so it never writes past the array.
    for (it.begin(*result); !it.atEnd() && kept < static_cast<int>(result->total()); it.next()) {
        NavRecord* record = db->getRecord(it.cell(), kind, it.index());
        if (!record) continue;
        // A record of another kind is released at once, so only obstacles keep references.
        if (record->kind() != kind) {
            record->release();
            continue;
        }
        fresh[kept++] = record;
    }
    // The old list is released only after the new one is complete.
    releaseList(list, count);
    list = fresh;
    count = kept;
}

int placeObstacleOnMap(float latitude, float longitude, int topElevation, int groundElevation, float oneMinuteNm,
                       int* x, int* y)
{
    return placeWith(mapObstacleFlight(), latitude, longitude, topElevation, groundElevation, oneMinuteNm, x, y);
}

void drawObstacleSymbol(host::DrawContext& dc, const ObstacleRecord*, int x, int y, int kind)
{
    // A black square from x-3 to x+4 clears the spot, then a three-point tower outline is drawn in
    // the threat or normal pen. The brush and pen are restored in reverse order of selection.
    const host::PenRef oldPen = dc.selectPen(host::Pen::blackPen());
    const host::BrushRef oldBrush = dc.selectBrush(host::Brush::blackBrush());
    dc.drawRectangle({x - 3, y - 3, x + 4, y + 4});
    dc.selectPen(gGdi.pens[kind == kObstacleThreat ? kThreatPen : kNormalPen]);
    const host::Point tower[3] = {{x - 2, y + 2}, {x, y - 2}, {x + 3, y + 3}};
    dc.drawPolyline(tower);
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

void drawObstacleLayer(host::DrawContext& dc, float north, float west, float south, float east)
{
    MapView& v = gMapView;
    // Example: 120 kt gives 2 nm.
    const float oneMinuteNm = gGroundSpeed.load(kRelaxed) * kOneMinuteFactor;
    // The view's list is reloaded only while rebuildStage is nonzero; otherwise the pass reuses
    // the list it already has.
    if (v.rebuildStage.load(kRelaxed) != 0) loadObstaclesInBox(north, west, south, east, v.obstacleList, v.obstacleCount);
    // Cleared before the loop so the stored flag reflects this pass alone.
    gLayerRunningThreat = 0;
    const MapObstacleFlight flight = mapObstacleFlight();
    for (int i = 0; i < v.obstacleCount; ++i) {
        const auto* o = static_cast<const ObstacleRecord*>(v.obstacleList[i]);
        int x = 0, y = 0;
        const int kind = placeWith(flight, o->latitude(), o->longitude(), o->topElevation(), o->groundElevation(),
                                   oneMinuteNm, &x, &y);
        if (kind == kObstacleNormal || kind == kObstacleThreat) drawObstacleSymbol(dc, o, x, y, kind);
    }
    gObstacleThreat.store(gLayerRunningThreat, kRelaxed);
}

void drawPfdObstacles(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading)
{
    if (!gNavDatabase.load(std::memory_order_acquire) || !gAhrsData.snapshot().altitudeValid) return;
    // Example: a span of 70 gives 35 + 5 degrees, 0.698 rad on each side of the centre.
    const double halfView = static_cast<float>(heading.span / 2 + 5) * kDegToRad;
    const double altitude = gBaroAltitude.load(kRelaxed);
    const double verticalSpeed = gVerticalSpeed.load(kRelaxed);
    const float groundSpeed = gGroundSpeed.load(kRelaxed);
    // Example: 120 kt gives 2 nm x 6076.115 = 12152 ft.
    const double oneMinuteFeet = static_cast<double>(groundSpeed * kOneMinuteFactor) * kFeetPerNmFloat;
    int running = 0;

    float north = 0, west = 0, south = 0, east = 0;
    // A 10 nm box around the own position, reloaded on alternate calls.
    computeLatLonBox(kPfdSearchRadiusNm, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), &north, &west, &south, &east);
    refreshNearbyObstacles(north, west, south, east);

    // psi is the track above 5 kt with a valid position, and the true heading otherwise.
    const double psi = gPositionValid.load(kRelaxed) != 0 && groundSpeed > 5.0f ? gTrack.load(kRelaxed)
                                                                                 : gTrueHeading.load(kRelaxed);
    // The drift (track less heading, radians) the heading tape is turned by.
    const float drift = gTrackMarkerAngle.load(kRelaxed) + gTrackMarkerExcess.load(kRelaxed);
    for (int i = 0; i < gNearbyObstacleCount; ++i) {
        const auto* o = static_cast<const ObstacleRecord*>(gNearbyObstacles[i]);
        double alpha = 0.0;
        const double feet = computeFlatRangeFromOwnship(o->latitude(), o->longitude(), &alpha) * kFeetPerNm;
        // The angle is relative to psi, so the 25 degree cone here is about psi, which is the
        // heading when slow.
        const float r = static_cast<float>(relativeAngle(alpha, psi));
        bool threat = false;
        if (feet <= oneMinuteFeet || feet <= kExamineFeet) {
            threat = inBand(altitude, verticalSpeed, minutesTo(feet / kFeetPerNm, groundSpeed), o->topElevation(),
                            o->groundElevation());
            if (threat && feet <= oneMinuteFeet && std::fabs(r) <= kThreatCone) running = 1;
        }
        // Adding the drift puts the angle in the heading tape's frame, so the line sits under the
        // matching heading.
        const float rh = r + drift;
        // The obstacle is skipped unless the aircraft is no higher than its top or it threatens,
        // and also skipped unless it lies within halfView of the centre.
        if (!(altitude <= o->topElevation() || threat) || !(std::fabs(rh) <= halfView)) continue;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Projecting the foot and the top at the same distance and angle gives the two ends of the
        // line drawn below.
        projectToAttitudeDisplay(g, heading, static_cast<float>(feet), rh, static_cast<float>(o->groundElevation()),
                                 x1, y1);
        projectToAttitudeDisplay(g, heading, static_cast<float>(feet), rh, static_cast<float>(o->topElevation()), x2,
                                 y2);
        const host::PenRef old = dc.selectPen(gGdi.pens[threat ? kPfdThreatPen : kPfdNormalPen]);
        dc.setPosition({x1, y1});
        dc.drawLineTo({x2, y2});
        dc.selectPen(old);
    }
    gObstacleThreat.store(running, kRelaxed);
}

void checkObstacleProximity()
{
    // Without a database, a valid position or a valid AHRS altitude, the check returns without
    // writing gObstacleThreat, so the last value stays.
    if (!gNavDatabase.load(std::memory_order_acquire) || gPositionValid.load(kRelaxed) == 0 ||
        !gAhrsData.snapshot().altitudeValid)
        return;
    const double altitude = gBaroAltitude.load(kRelaxed);
    const double verticalSpeed = gVerticalSpeed.load(kRelaxed);
    const float groundSpeed = gGroundSpeed.load(kRelaxed);
    const float oneMinuteNm = groundSpeed * kOneMinuteFactor;
    const double oneMinuteFeet = static_cast<double>(oneMinuteNm) * kFeetPerNmFloat;
    int running = 0;

    float north = 0, west = 0, south = 0, east = 0;
    // The query box is sized from the one-minute distance.
    getMapViewBox(oneMinuteNm, &north, &west, &south, &east);
    refreshNearbyObstacles(north, west, south, east);

    const double track = gTrack.load(kRelaxed);
    for (int i = 0; i < gNearbyObstacleCount; ++i) {
        const auto* o = static_cast<const ObstacleRecord*>(gNearbyObstacles[i]);
        double alpha = 0.0;
        const double feet = computeFlatRangeFromOwnship(o->latitude(), o->longitude(), &alpha) * kFeetPerNm;
        // Unlike the two drawing paths, there is no 5 nm examination: only obstacles within one
        // minute and 25 degrees of the track are tested, and one in band is enough.
        if (!(feet <= oneMinuteFeet) || !(std::fabs(relativeAngle(alpha, track)) <= kThreatCone)) continue;
        if (inBand(altitude, verticalSpeed, minutesTo(feet / kFeetPerNm, groundSpeed), o->topElevation(),
                   o->groundElevation()))
            running = 1;
    }
    gObstacleThreat.store(running, kRelaxed);
}
