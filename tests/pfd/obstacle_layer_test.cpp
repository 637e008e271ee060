// Obstacles on the map, on the attitude display and on the engine page, over a writer-made
// nav.db: placement and the threat band as a table, the layer's symbols, the flight display's
// lines through the attitude projection, the reload pacing of the shared list.

#include "app/frame_flight_logic.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/obstacle_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/attitude_projection.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_geometry.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace obstacle_layer_test {

// These tests drive placeObstacleOnMap, drawObstacleLayer, loadObstaclesInBox, drawPfdObstacles
// and checkObstacleProximity through global flight state: position, altitude, vertical speed,
// ground speed, track, the current page and the published nav database. The fixture places the
// aircraft at fixed coordinates, track up, at 1000 ft and 120 kt, with a 10 nm maximum distance.
// Tests build databases from obstacles given as distance and bearing from the aircraft. A
// DrawRecorder attached to the draw context captures every call, and tests filter the calls by
// name and compare pens with gGdi entries. The shared nearby-obstacle list and the threat flag are
// reset around each test, so no case sees state left by another.
constexpr float kObstacleTestLat = 47.45f;
constexpr float kObstacleTestLon = -122.31f;
// Degrees per radian. The helpers divide by it to turn degrees into radians.
constexpr double kObstacleTestDegPerRad = 57.29577951308232;

// The position d nm from the aircraft at a true bearing (flat earth, as the layer measures).
void obstacleTestOffset(double distanceNm, double bearingDeg, double& lat, double& lon)
{
    // Bearing in radians, measured clockwise from north, so cos gives the north part and sin the
    // east part.
    const double b = bearingDeg / kObstacleTestDegPerRad;
    // One nautical mile is one minute of latitude, hence the division by 60.
    lat = kObstacleTestLat + distanceNm * std::cos(b) / 60.0;
    // Minutes of longitude shrink by cos(latitude). At 47.45° that is about 0.676, so 2 nm east is
    // 2 / (60 × 0.676) ≈ 0.0493° of longitude.
    lon = kObstacleTestLon + distanceNm * std::sin(b) / (60.0 * std::cos(kObstacleTestLat / kObstacleTestDegPerRad));
}

// Record body: height, then top, each as a 16-bit little-endian value. For example 1500 gives the
// bytes 0xDC, 0x05; bits above 16 are dropped.
std::vector<std::uint8_t> obstacleTestBody(int height, int top)
{
    return {static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>((height >> 8) & 0xFF),
            static_cast<std::uint8_t>(top & 0xFF), static_cast<std::uint8_t>((top >> 8) & 0xFF)};
}

// Gives each test a 400 by 240 map, ownship, flight data and a draw recorder, and undoes all of it
// afterwards, because the state lives in globals.
class ObstacleLayerTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        // The map view covers the whole picture, from 0,0 to 399,239.
        initMapView(*dc_, 0, 0, 399, 239);
        setMapScale(20);
        // North up is off and gMapTrackUp is set below, so the track points up the screen.
        gMapView.northUp.store(0);
        gOwnLat = kObstacleTestLat;
        gOwnLon = kObstacleTestLon;
        // The radian copies and the cosine are set by hand from the same degrees, so every form of
        // the position agrees; 0.017453292 is π/180.
        gOwnLatRad = kObstacleTestLat * 0.017453292f;
        gOwnLonRad = kObstacleTestLon * 0.017453292f;
        gCosOwnLat = std::cos(kObstacleTestLat * 0.017453292f);
        // Recomputes the map centre from the position just set.
        updateMapCentre();
        AhrsData ahrs;
        // With a valid AHRS altitude the layer takes the air-data altitude; the GPS and
        // no-altitude tests remove or bypass it.
        ahrs.altitudeValid = true;
        gAhrsData.publish(ahrs);
        gAhrsCurrent = 1;
        gPositionValid = 1;
        gMapTrackUp = 1;
        setFlight(1000, 0.0f, 120.0f);
        gMaxObstructionsDistance = 10;
        gObstacleThreat = 0;
        // Clears any nearby list left by an earlier test.
        releaseNearbyObstacles();
        // Attached last, so only calls made by the test body are recorded.
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        dc_->attachRecorder(nullptr);
        releaseNearbyObstacles();
        gNavDatabase.store(nullptr);  // freeMapView would shut the published database down
        freeMapView();
        // Dropped only after the global no longer points at it.
        db_.reset();
        deleteGdiResources();
        gAhrsData.publish(AhrsData{});
        gAhrsCurrent = 0;
        gPositionValid = 0;
        gMapTrackUp = 0;
        setFlight(0, 0.0f, 0.0f);
        gMaxObstructionsDistance = 10;
        gObstacleThreat = 0;
        // One test pans the map, so the pan is cleared for the next.
        gMapView.panActive.store(0);
        gMapView.panNorthArcMin.store(0.0f);
        gMapView.panEastArcMin.store(0.0f);
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
    // Track and true heading get the same angle, converted to radians; for example 90° becomes
    // about 1.5708.
    static void setFlight(int altitude, float verticalSpeed, float groundSpeed, float trackDeg = 0.0f)
    {
        gBaroAltitude = altitude;
        gVerticalSpeed = verticalSpeed;
        gGroundSpeed = groundSpeed;
        gTrack = static_cast<float>(trackDeg / kObstacleTestDegPerRad);
        gTrueHeading = static_cast<float>(trackDeg / kObstacleTestDegPerRad);
    }
    // A nav.db of obstacles given as (distance nm, bearing, height, top).
    struct Placed {
        double distanceNm, bearingDeg;
        int height, top;
    };
    // Builds a nav.db of type-2 point records, one per obstacle, each placed by
    // obstacleTestOffset.
    void openObstacles(const std::vector<Placed>& obstacles)
    {
        NavDbWriter w;
        for (const Placed& o : obstacles) {
            double lat = 0, lon = 0;
            obstacleTestOffset(o.distanceNm, o.bearingDeg, lat, lon);
            w.addPointDegrees(2, lat, lon, obstacleTestBody(o.height, o.top));
        }
        // Unpublishes and frees the earlier database before installing the new one, so the global
        // never refers to freed memory.
        gNavDatabase.store(nullptr);
        db_.reset();
        installWriterNavDb(w, flash("nav.db"), db_);
    }
    // Recorded calls with the given name, in drawing order.
    std::vector<host::DrawCall> calls(const char* name) const
    {
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == name) out.push_back(c);
        return out;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

// ---- placeObstacleOnMap ----

struct ObstaclePlaceCase {
    const char* name;
    double distanceNm, bearingDeg;
    int height, top;
    int altitude;
    float verticalSpeed, groundSpeed;
    // Becomes gMaxObstructionsDistance; 0 is the "Off" rows.
    int maxDistance;
    PageId page;
    int expected;        // kObstacleNotDrawn, kObstacleNormal or kObstacleThreat
    int runningThreat;   // the layer's flag afterwards
};

class ObstaclePlacement : public ObstacleLayerTest, public ::testing::WithParamInterface<ObstaclePlaceCase> {};

TEST_P(ObstaclePlacement, ResultAndThreat)
{
    const ObstaclePlaceCase& c = GetParam();
    setFlight(c.altitude, c.verticalSpeed, c.groundSpeed);
    gMaxObstructionsDistance = c.maxDistance;
    setCurrentPage(c.page);
    double lat = 0, lon = 0;
    obstacleTestOffset(c.distanceNm, c.bearingDeg, lat, lon);
    // Clears the flag, so the expected runningThreat reflects this one call only.
    resetObstacleLayerRunningThreat();
    int x = -1, y = -1;
    // Passes the ground elevation as top minus height. The last argument is ground speed divided
    // by 60, the distance flown in a minute: 120 kt gives 2 nm.
    const int result = placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), c.top, c.top - c.height,
                                          c.groundSpeed * 0.016666668f, &x, &y);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(obstacleLayerRunningThreat(), c.runningThreat);
}

// Rows show that a threat needs the projected altitude inside the band. The running flag is set
// only for a threat straight ahead within one minute's distance, even on the Wx500 page, which
// draws nothing. Climbing case: 1.5 nm at 2 nm per minute is 0.75 min, and 600 ft/min over that
// gives 1450 ft, inside the band. At 60 kt the 4 nm case is beyond one minute.
INSTANTIATE_TEST_SUITE_P(
    Table, ObstaclePlacement,
    ::testing::Values(
        // Band of a 1500 ft top over 1300 ft ground: 1200 to 1750 ft.
        ObstaclePlaceCase{"AheadBelowTheBand", 3, 0, 200, 1500, 1000, 0, 120, 10, PageId::Map, kObstacleNormal, 0},
        ObstaclePlaceCase{"NinetyDegreesToTheSide", 2, 90, 200, 1500, 1000, 0, 120, 10, PageId::Map, kObstacleNormal,
                          0},
        ObstaclePlaceCase{"Behind", 2, 180, 200, 1500, 1000, 0, 120, 10, PageId::Map, kObstacleNotDrawn, 0},
        ObstaclePlaceCase{"BeyondTheMaxDistance", 12, 0, 200, 1500, 1000, 0, 120, 10, PageId::Map, kObstacleNotDrawn,
                          0},
        ObstaclePlaceCase{"OffShowsNoNormalObstacle", 3, 0, 200, 1500, 1000, 0, 120, 0, PageId::Map,
                          kObstacleNotDrawn, 0},
        ObstaclePlaceCase{"OffStillShowsAThreat", 1.5, 0, 200, 1500, 1400, 0, 120, 0, PageId::Map, kObstacleThreat, 1},
        ObstaclePlaceCase{"TopBelowTheAircraftNotDrawn", 3, 0, 200, 700, 1000, 0, 120, 10, PageId::Map,
                          kObstacleNotDrawn, 0},
        ObstaclePlaceCase{"TopBelowTheAircraftButAThreat", 3, 0, 200, 900, 1000, 0, 120, 10, PageId::Map,
                          kObstacleThreat, 0},
        ObstaclePlaceCase{"ExactlyTwoHundredFiftyAboveTheTop", 1.5, 0, 200, 1500, 1750, 0, 120, 10, PageId::Map,
                          kObstacleThreat, 1},
        ObstaclePlaceCase{"OneFootHigher", 1.5, 0, 200, 1500, 1751, 0, 120, 10, PageId::Map, kObstacleNotDrawn, 0},
        ObstaclePlaceCase{"ExactlyHundredBelowTheGround", 1.5, 0, 200, 1500, 1200, 0, 120, 10, PageId::Map,
                          kObstacleThreat, 1},
        ObstaclePlaceCase{"OneFootLower", 1.5, 0, 200, 1500, 1199, 0, 120, 10, PageId::Map, kObstacleNormal, 0},
        ObstaclePlaceCase{"ClimbingIntoTheBand", 1.5, 0, 200, 1500, 1000, 600, 120, 10, PageId::Map,
                          kObstacleThreat, 1},
        ObstaclePlaceCase{"FourMilesAheadAtSixtyKnots", 4, 0, 200, 1500, 1400, 0, 60, 10, PageId::Map,
                          kObstacleThreat, 0},
        ObstaclePlaceCase{"WithinAMinuteButThirtyDegreesOff", 1.5, 30, 200, 1500, 1400, 0, 120, 10, PageId::Map,
                          kObstacleThreat, 0},
        ObstaclePlaceCase{"Wx500PageDrawsNothingButExamines", 1.5, 0, 200, 1500, 1400, 0, 120, 10, PageId::Wx500,
                          kObstacleNotDrawn, 1},
        ObstaclePlaceCase{"GroundSpeedZero", 0.5, 0, 200, 1500, 1400, 3000, 0, 10, PageId::Map, kObstacleThreat, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObstacleLayerTest, GroundSpeedNotANumberGivesThePresentAltitude)
{
    // If the 2000 ft/min climb were projected, 1400 ft would leave the band. The threat result
    // shows the NaN ground speed leaves the present altitude.
    setFlight(1400, 2000.0f, std::nanf(""));
    double lat = 0, lon = 0;
    obstacleTestOffset(0.5, 0, lat, lon);
    int x = 0, y = 0;
    EXPECT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 0.0f, &x, &y),
              kObstacleThreat);
}

// Without the AHRS altitude the GPS antenna altitude is used: metres for unit 'M', feet for any
// other unit, and no vertical speed. 450 m (1476 ft) lies in the band of a 1500 ft top over 1300
// ft ground (1200 to 1750 ft); 450 ft lies below it.
TEST_F(ObstacleLayerTest, GpsAltitudeInMetresOnlyForUnitM)
{
    // Without a current AHRS the GPS antenna altitude is read instead.
    gAhrsCurrent = 0;
    setFlight(5000, 3000.0f, 120.0f);  // the air data, not used
    gGpsFixValid = 1;
    double lat = 0, lon = 0;
    obstacleTestOffset(1.5, 0, lat, lon);
    const struct {
        char unit;
        int expected;
    } cases[] = {{'M', kObstacleThreat}, {'F', kObstacleNormal}, {0, kObstacleNormal}};
    for (const auto& c : cases) {
        GpsFixRecord fix;
        fix.fixQuality = 1;
        fix.antennaAltitudePresent = 1;
        fix.antennaAltitude = 450.0f;
        fix.altitudeUnit = c.unit;
        {
            // gGpsFix is only written under its mutex.
            std::lock_guard lock(gGpsFixMutex);
            gGpsFix = fix;
        }
        int x = 0, y = 0;
        EXPECT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 2.0f, &x, &y),
                  c.expected)
            << "unit " << static_cast<int>(c.unit);
    }
    {
        // The GPS globals outlive the test, so the fix and its validity are cleared.
        std::lock_guard lock(gGpsFixMutex);
        gGpsFix = GpsFixRecord{};
    }
    gGpsFixValid = 0;
}

TEST_F(ObstacleLayerTest, ScreenPositionsTrackUpNorthUpAndPanned)
{
    double lat = 0, lon = 0;
    obstacleTestOffset(2, 90, lat, lon);  // east of the aircraft, track north
    const MapView& v = gMapView;
    // Pixels per nautical mile at the current scale.
    const double ppu = v.pixelsPerUnit.load();
    int x = 0, y = 0;
    ASSERT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 2.0f, &x, &y),
              kObstacleNormal);
    // 2 nm east is 2 × ppu to the right. The 1.5 px tolerance absorbs rounding to integer pixels.
    EXPECT_NEAR(x, v.centreX.load() + ppu * 2, 1.5);
    EXPECT_NEAR(y, v.centreY.load(), 1.5);

    // Track east, heading up: the obstacle straight ahead is above the centre; north up it is to the
    // right again.
    setFlight(1000, 0.0f, 120.0f, 90.0f);
    ASSERT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 2.0f, &x, &y),
              kObstacleNormal);
    EXPECT_NEAR(x, v.centreX.load(), 1.5);
    EXPECT_NEAR(y, v.centreY.load() - ppu * 2, 1.5);
    // North up overrides track up, so the east obstacle is back to the right.
    gMapView.northUp.store(1);
    ASSERT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 2.0f, &x, &y),
              kObstacleNormal);
    EXPECT_NEAR(x, v.centreX.load() + ppu * 2, 1.5);

    // Panned 2 nm east: the map centre lies on the obstacle.
    gMapView.panActive.store(1);
    gMapView.panEastArcMin.store(2.0f);
    // The pan only takes effect once the centre is recomputed.
    updateMapCentre();
    ASSERT_EQ(placeObstacleOnMap(static_cast<float>(lat), static_cast<float>(lon), 1500, 1300, 2.0f, &x, &y),
              kObstacleNormal);
    EXPECT_NEAR(x, v.centreX.load(), 1.5);
    EXPECT_NEAR(y, v.centreY.load(), 1.5);
}

// ---- The map layer ----

TEST_F(ObstacleLayerTest, LayerDrawsTowersReloadsOnRebuildAndStoresTheThreat)
{
    // A threat ahead within a minute in the band; a normal tower at 3 nm, 20° right; a tower
    // behind.
    openObstacles({{1.5, 0, 200, 1500}, {3, 20, 100, 2000}, {3, 180, 100, 2000}});
    // A nonzero rebuild stage makes the layer load the list for the given box.
    gMapView.rebuildStage.store(1);
    setFlight(1400, 0.0f, 120.0f);
    drawObstacleLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
    // The count includes the obstacle behind, which is loaded but not drawn.
    EXPECT_EQ(gMapView.obstacleCount, 3);
    const std::vector<host::DrawCall> boxes = calls("rectangle");
    const std::vector<host::DrawCall> towers = calls("polyline");
    ASSERT_EQ(boxes.size(), 2u);  // the one behind is not drawn
    ASSERT_EQ(towers.size(), 2u);
    int threats = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        // The box's first corner is 3 px up and left of the symbol point, so adding 3 recovers it.
        // The far corner is 4 px past the point.
        const long long x = boxes[i].args[0] + 3, y = boxes[i].args[1] + 3;
        EXPECT_EQ(boxes[i].args[2], x + 4);
        EXPECT_EQ(boxes[i].args[3], y + 4);
        EXPECT_EQ(boxes[i].pen, host::Pen::blackPen());
        EXPECT_EQ(boxes[i].brush, host::Brush::blackBrush());
        // The tower outline runs from the lower left, up to the peak, then to the lower right.
        EXPECT_EQ(towers[i].args, (std::vector<long long>{x - 2, y + 2, x, y - 2, x + 3, y + 3}));
        // Pen 12 marks the threat and pen 14 a normal tower.
        if (towers[i].pen == gGdi.pens[12]) {
            ++threats;
        } else {
            EXPECT_EQ(towers[i].pen, gGdi.pens[14]);
        }
    }
    EXPECT_EQ(threats, 1);
    EXPECT_EQ(gObstacleThreat.load(), 1);

    // Without a rebuild the list stays (a new database is not read); the threat follows the flight.
    openObstacles({});
    gMapView.rebuildStage.store(0);
    setFlight(3000, 0.0f, 120.0f);
    recorder_->clear();
    drawObstacleLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
    EXPECT_EQ(gMapView.obstacleCount, 3);
    EXPECT_EQ(gObstacleThreat.load(), 0);
    // An empty query keeps the previous list.
    gMapView.rebuildStage.store(1);
    drawObstacleLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
    EXPECT_EQ(gMapView.obstacleCount, 3);
}

TEST_F(ObstacleLayerTest, BoxAtThePoleAndTheDateLineLoads)
{
    NavDbWriter w;
    w.addPointDegrees(2, 89.9, 179.9, obstacleTestBody(100, 200));
    w.addPointDegrees(2, 89.9, -179.9, obstacleTestBody(100, 200));
    installWriterNavDb(w, flash("nav.db"), db_);
    NavRecord** list = nullptr;
    int count = 0;
    // The box runs north 90, west 179, south 89, east 180, so only the point at 179.9 lies inside.
    loadObstaclesInBox(90.0f, 179.0f, 89.0f, 180.0f, list, count);
    EXPECT_EQ(count, 1);
    // An east edge of -179 crosses the date line, so both points load.
    loadObstaclesInBox(90.0f, 179.0f, 89.0f, -179.0f, list, count);
    EXPECT_EQ(count, 2);
    // The caller owns the returned list: it releases each record and frees the array.
    for (int i = 0; i < count; ++i) list[i]->release();
    delete[] list;
}

// ---- The flight display and the engine page ----

class PfdObstacleTest : public ObstacleLayerTest {
protected:
    void SetUp() override
    {
        ObstacleLayerTest::SetUp();
        // Centres the attitude display at 200,120 with 8 px per degree, and gives the heading tape
        // a 70° span (35° each side) at 5 px per degree.
        setCurrentPage(PageId::Pfd);
        attitude_.centreX = 200;
        attitude_.centreY = 120;
        attitude_.pixelsPerDegree = 8;
        heading_.centreX = 200;
        heading_.span = 70;
        heading_.pixelsPerDegree = 5.0f;
        heading_.halfSpan = 35.0f;
    }
    std::vector<host::DrawCall> lines() const { return calls("line"); }
    AttitudeGeometry attitude_;
    HeadingTapeGeometry heading_;
};

TEST_F(PfdObstacleTest, LinesFromFootToTopInTheThreatAndNormalPens)
{
    // Straight ahead within a minute in the band (threat); 30 degrees right above the aircraft
    // (normal); 45 degrees left, beyond the 40 degree half view; behind.
    openObstacles({{1.5, 0, 200, 1500}, {3, 30, 100, 2000}, {3, -45, 100, 2000}, {3, 180, 100, 2000}});
    setFlight(1400, 0.0f, 120.0f);
    drawPfdObstacles(*dc_, attitude_, heading_);
    // All four are in the list, although only two are drawn.
    EXPECT_EQ(gNearbyObstacleCount, 4);
    EXPECT_EQ(gObstacleThreat.load(), 1);
    const std::vector<host::DrawCall> drawn = lines();
    ASSERT_EQ(drawn.size(), 2u);
    int threats = 0, normals = 0;
    for (const host::DrawCall& c : drawn) {
        // Pen 11 marks the threat and pen 16 a normal obstacle.
        if (c.pen == gGdi.pens[11]) ++threats;
        if (c.pen == gGdi.pens[16]) ++normals;
    }
    EXPECT_EQ(threats, 1);
    EXPECT_EQ(normals, 1);
    // The threat's line: the projections of its foot and top at its distance and bearing.
    const host::DrawCall& threat = drawn[0].pen == gGdi.pens[11] ? drawn[0] : drawn[1];
    // The list order is not assumed; the threat is found by its 1500 ft top.
    NavRecord* o = gNearbyObstacles[0];
    for (int i = 0; i < gNearbyObstacleCount; ++i)
        if (static_cast<ObstacleRecord*>(gNearbyObstacles[i])->topElevation() == 1500) o = gNearbyObstacles[i];
    double alpha = 0;
    // Range in nm converted to feet, at 6076.115 ft per nm.
    const double feet = computeFlatRangeFromOwnship(o->latitude(), o->longitude(), &alpha) * 6076.115234375;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Computes π/2 − alpha wrapped into [−π, π). For example, alpha = π/2 gives fmod(5π, 2π) − π =
    // 0.
    const float r = static_cast<float>(std::fmod(7.853981633974483 - alpha + 9.42477796076938, 6.283185307179586) -
                                       3.141592653589793);
    // The foot at the 1300 ft ground and the top at 1500 ft, both at the same range and angle.
    projectToAttitudeDisplay(attitude_, heading_, static_cast<float>(feet), r, 1300.0f, x1, y1);
    projectToAttitudeDisplay(attitude_, heading_, static_cast<float>(feet), r, 1500.0f, x2, y2);
    EXPECT_EQ(threat.args, (std::vector<long long>{x1, y1, x2, y2}));
}

TEST_F(PfdObstacleTest, ListReloadedOnTheFirstCallAndThenEverySecondOne)
{
    openObstacles({{3, 0, 100, 2000}});
    // After a database is installed the counter stands at 1, so the next draw reloads the list.
    EXPECT_EQ(gObstacleRefreshCounter, 1);
    drawPfdObstacles(*dc_, attitude_, heading_);
    EXPECT_EQ(gNearbyObstacleCount, 1);
    openObstacles({{1, 0, 100, 2000}, {1.5, 0, 100, 2000}});  // inside the engine page's one-minute box
    drawPfdObstacles(*dc_, attitude_, heading_);
    EXPECT_EQ(gNearbyObstacleCount, 1) << "the second call keeps the list";
    checkObstacleProximity();  // the engine page's check shares the list and its pacing
    EXPECT_EQ(gNearbyObstacleCount, 2);
    // This call reloaded the list and left the counter at 0.
    EXPECT_EQ(gObstacleRefreshCounter, 0);
}

TEST_F(PfdObstacleTest, GroundSpeedZeroProjectsThePresentAltitude)
{
    // At rest, 3000 ft/min: the time to the obstacle is taken as none, so the present altitude
    // (inside the band) decides; nothing non-finite reaches an integer (UndefinedBehaviorSanitizer).
    openObstacles({{0.5, 0, 200, 1500}});
    setFlight(1400, 3000.0f, 0.0f);
    drawPfdObstacles(*dc_, attitude_, heading_);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].pen, gGdi.pens[11]);
    setCurrentPage(PageId::Engine);
    gObstacleThreat = 0;
    checkObstacleProximity();  // the one-minute distance is 0: nothing lies within it
    EXPECT_EQ(gObstacleThreat.load(), 0);
}

// One obstacle with a 200 ft height and a 1500 ft top (band 1200 to 1750 ft), at 120 kt.
struct EngineCheckCase {
    const char* name;
    double distanceNm, bearingDeg;
    int altitude;
    float verticalSpeed;
    int expected;
};

class EnginePageObstacleCheck : public PfdObstacleTest, public ::testing::WithParamInterface<EngineCheckCase> {};

TEST_P(EnginePageObstacleCheck, StoresTheThreat)
{
    const EngineCheckCase& c = GetParam();
    setCurrentPage(PageId::Engine);
    openObstacles({{c.distanceNm, c.bearingDeg, 200, 1500}});
    setFlight(c.altitude, c.verticalSpeed, 120.0f);
    // The flag starts at the opposite value, so each row proves the check writes it.
    gObstacleThreat = 1 - c.expected;
    checkObstacleProximity();
    EXPECT_EQ(gObstacleThreat.load(), c.expected);
}

// Climbing row: 1000 ft + 400 ft/min × 0.75 min = 1300 ft, in the band. 2.5 nm is beyond the 2 nm
// covered in a minute at 120 kt; 30° off is outside the cone.
INSTANTIATE_TEST_SUITE_P(
    Table, EnginePageObstacleCheck,
    ::testing::Values(EngineCheckCase{"AheadInTheBand", 1.5, 0, 1400, 0, 1},
                      EngineCheckCase{"ClimbingIntoTheBand", 1.5, 0, 1000, 400, 1},
                      EngineCheckCase{"AboveTheBand", 1.5, 0, 1751, 0, 0},
                      EngineCheckCase{"BeyondOneMinute", 2.5, 0, 1400, 0, 0},
                      EngineCheckCase{"OutsideTheCone", 1.5, 30, 1400, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PfdObstacleTest, NothingChangesWithoutDatabaseOrAltitude)
{
    // No database is installed here, so neither call may touch the preset flag.
    gObstacleThreat = 1;
    drawPfdObstacles(*dc_, attitude_, heading_);  // no database
    checkObstacleProximity();
    EXPECT_EQ(gObstacleThreat.load(), 1);
    openObstacles({{3, 0, 100, 2000}});
    // A default AhrsData has no valid altitude, so there is no altitude to test against.
    gAhrsData.publish(AhrsData{});
    drawPfdObstacles(*dc_, attitude_, heading_);
    checkObstacleProximity();
    EXPECT_EQ(gObstacleThreat.load(), 1);
    EXPECT_TRUE(lines().empty());
    // The list was not reloaded without an altitude, so the counter set by openObstacles remains.
    EXPECT_EQ(gObstacleRefreshCounter, 1);
}

}  // namespace obstacle_layer_test
