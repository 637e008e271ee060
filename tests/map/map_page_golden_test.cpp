// Reviewed pictures of whole map pages over a writer-made nav.db: the Map page (arc, heading-up)
// and the MapNorthUp page (full circle), each with the fix filter on ALL, drawn as the map thread
// and the frame draw them (renderMapContent, then drawMapPage over it) at a fixed flight state, so
// the airport, navaid and fix layers, the runways, the rose and the page's boxes are checked
// together. The map clock is off by default, so no wall time shows in the pictures. One more picture
// shows the Map page with the terrain background over the synthetic Terrain.dat of terrain-build.

#include "app/paint_frame.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/palette_table.h"
#include "dulink/relayed_bearings.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/airport_layer.h"
#include "map/map_cursor.h"
#include "map/map_hsi.h"
#include "map/map_page.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "map/terrain_overlay.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/obj_buf.h"
#include "navdb/terrain_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "navdb/writer/synthetic_terrain.h"
#include "pfd/approach_inputs.h"
#include "pfd/area_queries.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/navigation_source.h"
#include "plan/flight_plan.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"
#include "support/golden.h"
#include "support/installed_map_dbs.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_report.h"

#include "map_record_bodies.h"

#include "navdb/airspace_record.h"
#include "navdb/geo_angle.h"
#include "pfd/obstacle_layer.h"
#include "sensors/ahrs_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace map_page_golden_test {

constexpr double kMapGoldenLat = 47.45;
constexpr double kMapGoldenLon = -122.31;
constexpr float kMapGoldenRadPerDeg = 0.017453292f;

struct MapGoldenAirport {
    const char* ident;
    double lat, lon;
    std::uint8_t use;
    std::uint16_t runwayFt;  // 0: no runway
    float course;
    const char* designator;
    const char* firstEnd;
    const char* secondEnd;
};

// An airport body (version 2) with one runway whose ends lie half its length either side of the
// airport along its course.
// With frequencies, the two towered fields get tower, ground and ATIS and the others a CTAF, and
// KRZA's ends have a displaced threshold and lighting.
std::vector<std::uint8_t> mapGoldenAirportBody(const MapGoldenAirport& a, bool frequencies = false)
{
    auto* record = new AirportRecord(nullptr, "FIELD", a.ident, nullptr, nullptr, static_cast<float>(a.lat),
                                     static_cast<float>(a.lon), frequencies ? -15.5f : 0.0f, 100, a.use, 0, 2);
    const bool towered = a.ident[0] == 'K';
    if (frequencies && towered) {
        const float twr[] = {118.3f, 120.95f};
        const float gnd[] = {121.7f};
        const float atis[] = {127.65f};
        record->addFrequency(std::make_unique<AirportFrequency>(kFreqTwr, nullptr, twr, 2));
        record->addFrequency(std::make_unique<AirportFrequency>(kFreqGnd, nullptr, gnd, 1));
        record->addFrequency(std::make_unique<AirportFrequency>(kFreqAtis, nullptr, atis, 1));
    } else if (frequencies) {
        const float ctaf[] = {122.8f};
        record->addFrequency(std::make_unique<AirportFrequency>(kFreqCtaf, nullptr, ctaf, 1));
    }
    const bool detailedEnds = frequencies && std::string(a.ident) == "KRZA";
    if (a.runwayFt) {
        const double halfNm = a.runwayFt / 2.0 / 6076.12;
        const double c = a.course * 0.017453292519943295;
        const double dLat = halfNm / 60.0 * std::cos(c);
        const double dLon = halfNm / 60.0 * std::sin(c) / std::cos(a.lat * 0.017453292519943295);
        auto end = [&](const char* ident, float course, double sign) {
            const bool displaced = detailedEnds && sign > 0.0;
            const auto flags = static_cast<std::uint16_t>(kEndHasPosition | (displaced ? kEndHasDisplacedThreshold : 0));
            return std::make_unique<RunwayEnd>(ident, flags, course, static_cast<float>(a.lat - sign * dLat),
                                               static_cast<float>(a.lon - sign * dLon), 100.0f, 0.0f, 0.0f,
                                               displaced ? 800 : 0, 0.0f, detailedEnds ? "\x01" : nullptr, 0, 0);
        };
        record->addRunway(std::make_unique<Runway>(a.designator, "ASP", a.runwayFt, 100, 1,
                                                   end(a.firstEnd, a.course, 1.0),
                                                   end(a.secondEnd, std::fmod(a.course + 180.0f, 360.0f), -1.0)));
    }
    return mapTestAirportBody(record);
}

// Little-endian record bodies written byte by byte from the airspace and obstacle body layouts
// (not with the records' own serialise).
class MapGoldenBytes {
public:
    MapGoldenBytes& u8(unsigned v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    MapGoldenBytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    MapGoldenBytes& i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        return u16(u & 0xFFFF).u16(u >> 16);
    }
    MapGoldenBytes& f32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    MapGoldenBytes& str(const char* s)
    {
        const std::size_t n = std::strlen(s);
        u8(static_cast<unsigned>(n));
        bytes.insert(bytes.end(), s, s + n);
        return *this;
    }
    MapGoldenBytes& position(double lat, double lon) { return i32(geoAngleFromLatitude(lat)).i32(geoAngleFromLongitude(lon)); }
    std::vector<std::uint8_t> bytes;
};

// The position nm from the golden centre at a true bearing (flat earth).
void mapGoldenOffset(double distanceNm, double bearingDeg, double& lat, double& lon)
{
    const double b = bearingDeg * 0.017453292519943295;
    lat = kMapGoldenLat + distanceNm * std::cos(b) / 60.0;
    lon = kMapGoldenLon + distanceNm * std::sin(b) / (60.0 * std::cos(kMapGoldenLat * 0.017453292519943295));
}

struct MapGoldenAirspace {
    int subtype;  // kAirspaceClass or kAirspaceSpecialUse
    char letter;  // class, or the special-use type
    std::int32_t ceiling;
    unsigned ceilingRef;
    std::int32_t floor;
    unsigned floorRef;
    int element;  // kBoundaryCircle, kBoundaryRing or kBoundaryPoint (an outline of corners)
    std::vector<std::pair<double, double>> at;  // (distance nm, bearing deg) of the centre or corners
    float inner, outer;  // circle radius (outer), ring radii
};

std::vector<std::uint8_t> mapGoldenAirspaceBody(const MapGoldenAirspace& a, double& south, double& north,
                                                double& west, double& east)
{
    MapGoldenBytes b;
    b.u8(static_cast<unsigned>(a.subtype)).str("GOLDEN").u8('B').str("").u8(0);
    b.i32(a.ceiling).u8(a.ceilingRef).i32(a.floor).u8(a.floorRef);
    b.u16(static_cast<unsigned>(a.at.size()));
    south = 90, north = -90, west = 180, east = -180;
    for (const auto& [distance, bearing] : a.at) {
        double lat = 0, lon = 0;
        mapGoldenOffset(distance, bearing, lat, lon);
        b.u8(static_cast<unsigned>(a.element)).position(lat, lon);
        if (a.element == kBoundaryCircle) b.f32(a.outer);
        if (a.element == kBoundaryRing) b.f32(a.inner).f32(a.outer);
        const double r = a.element == kBoundaryPoint ? 0.0 : a.outer;
        const double dLon = r / (60.0 * std::cos(lat * 0.017453292519943295));
        south = std::fmin(south, lat - r / 60.0);
        north = std::fmax(north, lat + r / 60.0);
        west = std::fmin(west, lon - dLon);
        east = std::fmax(east, lon + dLon);
    }
    if (a.subtype == kAirspaceClass)
        b.u8(0).u8(static_cast<unsigned>(a.letter)).u8(0).f32(0.0f);
    else
        b.str("ZSE").u8(static_cast<unsigned>(a.letter)).str("");
    return b.bytes;
}

class MapPageGoldenTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gStripRight.store(0);  // the annunciator column of an earlier picture
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        openDatabase();
        gOwnLat = static_cast<float>(kMapGoldenLat);
        gOwnLon = static_cast<float>(kMapGoldenLon);
        gOwnLatRad = static_cast<float>(kMapGoldenLat) * kMapGoldenRadPerDeg;
        gOwnLonRad = static_cast<float>(kMapGoldenLon) * kMapGoldenRadPerDeg;
        gCosOwnLat = std::cos(static_cast<float>(kMapGoldenLat) * kMapGoldenRadPerDeg);
        gPositionValid = 1;
        gHeadingValid = 1;
        gMagneticHeadingValid = 1;
        gMagneticVariation = 0.0f;
        gMagneticVariationDeg = 0.0f;
        gTrueHeading = 30.0f * kMapGoldenRadPerDeg;
        gTrack = 32.0f * kMapGoldenRadPerDeg;
        gHeadingBug = 60.0f * kMapGoldenRadPerDeg;
        gGroundSpeed = 120.0f;
        gBaroAltitude = 3500;
        gMapUpReference = 0;  // heading-up
        gCourseSteering = 1;  // the start-up value: the course pointer highlighted
        gNavDatabaseStatus = 0;
        gFixFilter = 1;  // ALL
        gAutoDeclutter = 0;
        gAirportDeclutterLevel = -1;
        gAirportRecountTime = 0;
    }
    void TearDown() override
    {
        freeTerrainOverlayBuffers();
        gTerrainDatabase.store(nullptr);
        terrain_.reset();
        terrainFile_.close();
        gTerrainEnabled = 0;
        gTerrainStatus = 0;
        gTerrainThreat = 0;
        gMapBackground = kMapBackgroundNone;
        gGpsFixValid = 0;
        {
            std::lock_guard<std::mutex> lock(gGpsFixMutex);
            gGpsFix = GpsFixRecord{};
        }
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        gPositionValid = 0;
        gHeadingValid = 0;
        gMagneticHeadingValid = 0;
        gTrueHeading = 0.0f;
        gTrack = 0.0f;
        gHeadingBug = 0.0f;
        gGroundSpeed = 0.0f;
        gBaroAltitude = 0;
        gMapUpReference = 1;
        gCourseSteering = 1;
        gMapTrackUp = 0;
        gFixFilter = 0;
        gAutoDeclutter = 1;
        gAirportDeclutterLevel = -1;
        gAirportRecountTime = 0;
        gMapRebuildDoneCount = -1;
        gMapView.cursorShown = 0;
        freeMapCursor();
        freeNearestLists();
        gNearestState = 0;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // The GPS's destination as a bearing and a range from the aircraft (and its name, when given).
    static void setGpsDestinationBearing(float bearing, float range, const char* name = nullptr)
    {
        std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.valid = true;
        if (name) gGpsDestination.destination.assign(name);
        gGpsDestination.bearingPresent = 1;
        gGpsDestination.bearing = bearing;
        gGpsDestination.rangePresent = 1;
        gGpsDestination.range = range;
    }

    void openDatabase(bool frequencies = false, bool hazards = false)
    {
        const MapGoldenAirport airports[] = {
            {"KRZA", 47.49, -122.30, 0, 9000, 163.0f, "16/34", "16", "34"},
            {"KRZB", 47.40, -122.24, 0, 5200, 130.0f, "13/31", "13", "31"},
            {"RZ3", 47.51, -122.38, 0, 2600, 70.0f, "7/25", "7", "25"},
            {"9RZ", 47.42, -122.39, kAirportUsePrivate, 1800, 0.0f, "18/36", "18", "36"},
        };
        NavDbWriter w;
        for (const MapGoldenAirport& a : airports) w.addPointDegrees(0, a.lat, a.lon, mapGoldenAirportBody(a, frequencies));
        w.addPointDegrees(1, 47.46, -122.36, mapTestNavaidBody("RZV", 2));  // VORTAC
        w.addPointDegrees(1, 47.52, -122.25, mapTestNavaidBody("RZN", 5));  // NDB
        w.addPointDegrees(9, 47.48, -122.23, mapTestFixBody("RZLOW", kFixEnrouteLow));
        w.addPointDegrees(9, 47.43, -122.30, mapTestFixBody("RZHI", kFixEnrouteHigh));
        w.addPointDegrees(9, 47.53, -122.33, mapTestFixBody("RZTRM", kFixTerminal));
        w.addPointDegrees(9, 47.39, -122.35, mapTestFixBody("RZRNV", kFixRnav));
        if (hazards) addHazards(w);
        installWriterNavDb(w, flash("nav.db"), db_);
    }

    // Airspaces of every pen and label form, and obstacles around the aircraft (3500 ft, track 032,
    // 120 kt): a class C circle and the ring around it (the aircraft inside its limits, the track
    // across it: second pass), a class B from 8000 ft to FL180, a restricted area ahead below the
    // aircraft and a prohibited circle (surface to 17999 ft) off the track; a tower on the track
    // 1.5 nm ahead reaching 3400 ft (a threat), two standing above the aircraft, one below it and
    // one behind (neither drawn).
    static void addHazards(NavDbWriter& w)
    {
        const MapGoldenAirspace airspaces[] = {
            {kAirspaceClass, 'C', 4000, kAltitudeMsl, 0, kAltitudeAgl, kBoundaryCircle, {{3.0, 20.0}}, 0.0f, 2.0f},
            {kAirspaceClass, 'C', 4000, kAltitudeMsl, 1500, kAltitudeMsl, kBoundaryRing, {{3.0, 20.0}}, 2.0f, 4.5f},
            {kAirspaceClass, 'B', 18000, kAltitudeFlightLevel, 8000, kAltitudeMsl, kBoundaryCircle, {{8.0, 80.0}}, 0.0f, 3.0f},
            {kAirspaceSpecialUse, 'R', 3000, kAltitudeMsl, 0, kAltitudeMsl, kBoundaryPoint,
             {{6.0, 50.0}, {8.0, 55.0}, {8.5, 30.0}, {6.5, 15.0}}, 0.0f, 0.0f},
            {kAirspaceSpecialUse, 'P', 17999, kAltitudeMsl, 0, kAltitudeAgl, kBoundaryCircle, {{4.5, 325.0}}, 0.0f, 1.0f},
        };
        for (const MapGoldenAirspace& a : airspaces) {
            double south = 0, north = 0, west = 0, east = 0;
            std::vector<std::uint8_t> body = mapGoldenAirspaceBody(a, south, north, west, east);
            w.addBoxDegrees(3, south, north, west, east, std::move(body));
        }
        struct Tower {
            double distance, bearing;
            int height, top;
        };
        const Tower towers[] = {{1.5, 32.0, 1200, 3400}, {4.0, 0.0, 1500, 3700}, {6.0, 62.0, 1800, 3600},
                                {3.0, 345.0, 900, 1500}, {2.0, 210.0, 1000, 4000}};
        for (const Tower& t : towers) {
            double lat = 0, lon = 0;
            mapGoldenOffset(t.distance, t.bearing, lat, lon);
            MapGoldenBytes b;
            b.u16(static_cast<unsigned>(t.height)).u16(static_cast<unsigned>(t.top));
            w.addPointDegrees(2, lat, lon, std::move(b.bytes));
        }
    }

    // Lays the page out at range 10, lets the view settle and every rebuild stage load its list,
    // then draws one pass over a black picture and the page frame over it.
    host::FrameView draw(PageId page, int layoutFlags, bool cursor = false)
    {
        setCurrentPage(page);
        initMapView(*dc_, 0, 0, 399, 239);
        if (terrain_) gTerrainStatus = 6;  // the view's set-up started the manager's statuses afresh
        setMapLayout(*dc_, 0, 0, 399, 239, layoutFlags);
        setMapRangeIndex(3);
        EXPECT_EQ(gMapView.range, 10);
        if (cursor) gMapView.cursorShown = 1;  // SELECT engaged (the view's set-up cleared it)
        drawMapPage(*dc_);  // settles the heading-up choice before the passes rotate the map
        renderMapContent(*dc_);
        clock_.advance(kMapSettleMs);
        for (int i = 0; i < 12; ++i) renderMapContent(*dc_);
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        renderMapContent(*dc_);
        drawMapPage(*dc_);
        return dc_->picture()->view();
    }

    // terrain-build's file, published as the database manager publishes a good one, with the
    // terrain background on and the aircraft at the GPS altitude given.
    void openSyntheticTerrain(float altitudeFt)
    {
        put("Terrain.dat", buildSyntheticTerrainDat());
        terrainFile_ = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        terrain_ = std::make_unique<TerrainDatabase>(terrainFile_);
        ASSERT_TRUE(terrain_->valid());
        gTerrainDatabase.store(terrain_.get());
        gTerrainEnabled = 1;
        gMapBackground = kMapBackgroundTerrain;
        {
            std::lock_guard<std::mutex> lock(gGpsFixMutex);
            gGpsFix.fixQuality = 1;
            gGpsFix.antennaAltitudePresent = 1;
            gGpsFix.antennaAltitude = altitudeFt;
            gGpsFix.altitudeUnit = 'F';
        }
        gGpsFixValid = 1;
    }

    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    std::unique_ptr<NavDatabase> db_;
    host::File terrainFile_;
    std::unique_ptr<TerrainDatabase> terrain_;
};

TEST_F(MapPageGoldenTest, MapArcHeadingUpWithAllFixes)
{
    const host::FrameView view = draw(PageId::Map, 0);
    EXPECT_EQ(gMapTrackUp, 0);
    EXPECT_EQ(gMapView.airportCount, 4);
    EXPECT_EQ(gMapView.navaidCount, 2);
    EXPECT_EQ(gMapView.fixCount, 4);
    EXPECT_TRUE(golden::matches(view, "map/page-map-arc-fix-all"));
}

TEST_F(MapPageGoldenTest, MapNorthUpWithAllFixes)
{
    const host::FrameView view = draw(PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp);
    EXPECT_EQ(gMapView.northUp.load(), 1);
    EXPECT_EQ(gMapView.airportCount, 4);
    EXPECT_EQ(gMapView.fixCount, 4);
    EXPECT_TRUE(golden::matches(view, "map/page-map-north-up-fix-all"));
}

// The HSI: a GPS1 course of 045 with the destination ahead (TO) and a deviation of half a dot
// left from the CDI output, bearing pointer 1 from the ARINC bearing (090) and pointer 2 relayed
// (300), the GPS course pointer to the destination (050).
// The sample map databases under the airports: the lake with its island, the stream, both roads
// with their labels, the railroad and the places of the threshold in force.
TEST_F(MapPageGoldenTest, MapNorthUpWithTheSampleMapDatabases)
{
    const InstalledMapDatabases maps(flash(""));
    const host::FrameView view = draw(PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp);
    ASSERT_NE(gMapView.waterAreaList, nullptr);
    ASSERT_NE(gMapView.roadList, nullptr);
    ASSERT_NE(gMapView.railroadList, nullptr);
    ASSERT_NE(gMapView.placeList, nullptr);
    EXPECT_TRUE(golden::matches(view, "map/page-map-north-up-map-databases"));
}

// The internal flight plan over the sample map databases: a start point "000" south of the
// aircraft, the airport KRZB (the airport layer's disc, marked as a route waypoint), the active
// waypoint RZWP1 (a magenta triangle at the end of the magenta active leg from KRZB), the VORTAC
// RZV (the navaid layer's symbol) and KRZA; the user waypoint HOME as a blue triangle.
TEST_F(MapPageGoldenTest, MapNorthUpWithAFlightPlanAndItsActiveLeg)
{
    const InstalledMapDatabases maps(flash(""));
    struct Stop {
        const char* ident;
        double lat, lon;
        int kind;
    };
    const Stop stops[] = {{"KRZB", 47.40, -122.24, 1}, {"RZWP1", 47.455, -122.215, 0}, {"KRZA", 47.49, -122.30, 1},
                          {"RZV", 47.46, -122.36, 2}};
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        PlanWaypoint* tail = nullptr;
        for (const Stop& s : stops) {
            auto* w = new PlanWaypoint;
            w->setIdent(s.ident);
            w->lat = static_cast<float>(s.lat);
            w->lon = static_cast<float>(s.lon);
            w->kind = s.kind;
            w->valid = 1;
            w->previous = tail;
            (tail ? tail->next : gActivePlanHead) = w;
            tail = w;
        }
        gActivePlanTail = tail;
        gActivePlanWaypoint = gActivePlanHead->next;
        gActivePlanOrigin = PlanOrigin{1, 47.38f, -122.298f};
        gPlanMode = kPlanModePlan;
    }
    gInternalPlanActive = 1;
    {
        auto home = std::make_unique<UserWaypoint>();
        std::strcpy(home->ident, "HOME");
        home->latitude = 47.425f;
        home->longitude = -122.345f;
        ASSERT_NE(addUserWaypoint(std::move(home)), kUserWaypointDropped);
    }
    {
        std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign("RZWP1");
        gGpsDestination.origin.assign("KRZB");
        gGpsDestination.destinationLatPresent = gGpsDestination.destinationLonPresent = 1;
        gGpsDestination.destinationLat = 47.455f;
        gGpsDestination.destinationLon = -122.215f;
        gGpsDestination.originLatPresent = gGpsDestination.originLonPresent = 1;
        gGpsDestination.originLat = 47.40f;
        gGpsDestination.originLon = -122.24f;
    }
    gGpsDestinationCurrent = 1;

    draw(PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp);
    // The plan's airports and navaid take the records the layers list.
    const AirportLayerCache* krzb = nullptr;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        for (PlanWaypoint* w = gActivePlanHead; w; w = w->next) {
            const std::wstring ident(w->ident, w->ident + std::strlen(w->ident));
            for (int i = 0; i < gMapView.airportCount; ++i) {
                const AirportLayerCache* c = airportLayerCache(gMapView.airportRecords[i]);
                if (c && std::wstring(c->ident, c->identLength) == ident) {
                    w->setNavRecord(gMapView.airportRecords[i]);
                    if (ident == L"KRZB") krzb = c;
                }
            }
            for (int i = 0; i < gMapView.navaidCount; ++i) {
                const NavaidLayerCache* c = navaidLayerCache(gMapView.navaidRecords[i]);
                if (c && std::wstring(c->ident, c->identLength) == ident) w->setNavRecord(gMapView.navaidRecords[i]);
            }
        }
    }
    ASSERT_NE(krzb, nullptr);
    for (int i = 0; i < 2; ++i) renderMapContent(*dc_);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    renderMapContent(*dc_);
    drawMapPage(*dc_);
    const host::FrameView view = dc_->picture()->view();
    EXPECT_EQ(krzb->routeMark.load(), 1);
    const bool matched = golden::matches(view, "map/page-map-north-up-flight-plan");

    gGpsDestinationCurrent = 0;
    {
        std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
    }
    clearUserWaypoints();
    gInternalPlanActive = 0;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        gActivePlanOrigin = PlanOrigin{};
    }
    EXPECT_TRUE(matched);
}

TEST_F(MapPageGoldenTest, MapHsiWithGpsCourseAndBothBearingPointers)
{
    gNavSource = kNavGps1;
    gSelectedCourse = 45.0f * kMapGoldenRadPerDeg;
    gNavSourceCourses[kCourseSlotGps1] = gSelectedCourse.load();
    gCdi.found = true;
    gCdi.kind = kNavKindGps;
    gCdi.lateralDeviation = -50;
    gCdi.lateralValid = true;
    gCdi.to = true;
    setGpsDestinationBearing(50.0f, 12.0f);
    gGpsDestinationCurrent = 1;
    gArincBearingSelect = 1;
    gArincData.vorBearing = 90.0f;
    gArincData.vorBearingValid = 1;
    gArincData.vorBearingFresh = 1;
    gRelayedBearings[1].bearing = 300.0f;
    gRelayedBearings[1].received = gRelayedBearings[1].valid = gRelayedBearings[1].fresh = 1;
    resetMapHsiState();
    const host::FrameView view = draw(PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi);
    EXPECT_EQ(gMapView.hsiLayout.load(), 1);
    const bool matched = golden::matches(view, "map/page-map-hsi-gps-course");
    gCdi.found = false;
    gCdi.kind = 0;
    gCdi.lateralDeviation = 0;
    gCdi.lateralValid = false;
    gCdi.to = false;
    gGpsDestinationCurrent = 0;
    gArincBearingSelect = 0;
    gArincData.vorBearingValid = 0;
    gArincData.vorBearingFresh = 0;
    gRelayedBearings[1].received = gRelayedBearings[1].valid = gRelayedBearings[1].fresh = 0;
    gNavSource = 0;
    gSelectedCourse = 0.0f;
    gNavSourceCourses[kCourseSlotGps1] = 0.0f;
    EXPECT_TRUE(matched);
}

TEST_F(MapPageGoldenTest, MapHsiApproachPointerOfNav2OverTheGpsCourse)
{
    // An ILS flown from GPS1 with "Show GPS CDI on Loc/GS" off: the green GPS pointer with its
    // shadows, and NAV2's cyan pointer over it (its dots, needles and triangle in the cyan pen).
    gNavSource = kNavGps1;
    gSelectedCourse = 60.0f * kMapGoldenRadPerDeg;
    gNavSourceCourses[kCourseSlotGps1] = gSelectedCourse.load();
    gNavSourceCourses[kCourseSlotNav2] = 40.0f * kMapGoldenRadPerDeg;
    gApproachMode = kApproachIls;
    gApproachNavSource = kNavNav2;
    gShowGpsCdiLocGs = 0;
    gCdi.found = true;
    gCdi.kind = kNavKindLocalizer;
    gCdi.lateralDeviation = -60;
    gCdi.lateralValid = true;
    gCdi.verticalDeviation = 80;
    gCdi.verticalValid = true;
    gCdi.to = true;
    setGpsDestinationBearing(60.0f, 12.0f);
    gGpsDestinationCurrent = 1;
    gCrossTrackDeviation = 0.1f;
    resetMapHsiState();
    const host::FrameView view = draw(PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi);
    const bool matched = golden::matches(view, "map/page-map-hsi-approach-pointer");
    gCdi.found = false;
    gCdi.kind = 0;
    gCdi.lateralDeviation = 0;
    gCdi.lateralValid = false;
    gCdi.verticalDeviation = 0;
    gCdi.verticalValid = false;
    gCdi.to = false;
    gGpsDestinationCurrent = 0;
    gCrossTrackDeviation = 0.0f;
    gApproachMode = kApproachOff;
    gApproachNavSource = 0;
    gNavSource = 0;
    gSelectedCourse = 0.0f;
    gNavSourceCourses[kCourseSlotGps1] = 0.0f;
    gNavSourceCourses[kCourseSlotNav2] = 0.0f;
    EXPECT_TRUE(matched);
}

// A page change shows the new layout's name for 2 s. On each full-screen map page (a waypoint
// line in the top-left corner and the annunciator column under it) the tag covers no text and no
// box the page drew over the map.
TEST_F(MapPageGoldenTest, TheLayoutPopupCoversNoReadoutOfTheMapPages)
{
    setGpsDestinationBearing(259.0f, 2.5f, "CLIMB");
    const int savedCurrent = gGpsDestinationCurrent.load();
    const int savedLateral = gLateralAutopilotFunctions.load();
    gGpsDestinationCurrent = 1;
    gLateralAutopilotFunctions = 1;  // the autopilot's box heads the column
    const struct {
        PageId page;
        int flags;
    } pages[] = {{PageId::Map, 0},
                 {PageId::MapCircle, kMapLayoutFullCircle},
                 {PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi},
                 {PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp}};
    for (const auto& p : pages) {
        const int number = static_cast<int>(p.page);
        initSoftKeyBar(400, 239);
        setMenu(nullptr, nullptr);
        setMenuMode(kMenuHidden);
        setCurrentPage(PageId::Boot);
        drawSoftKeyBar(*dc_);  // the bar's last page is another one: the next frame's is new
        draw(p.page, p.flags);
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        drawMapPage(*dc_);
        const std::vector<host::DrawCall> page = recorder->calls();
        recorder->clear();
        drawSoftKeyBar(*dc_);
        dc_->attachRecorder(nullptr);
        const host::DrawCall* tag = nullptr;
        const host::DrawCall* lastFill = nullptr;
        const std::vector<host::DrawCall> barCalls = recorder->calls();
        for (const host::DrawCall& c : barCalls) {
            if (c.name == "fillWithBrush") lastFill = &c;
            if (c.name == "drawTextAt" && c.text == getLayoutName(number)) {
                tag = lastFill;
                break;
            }
        }
        ASSERT_NE(tag, nullptr) << "page " << number;
        const host::Rect box{static_cast<int>(tag->args[0]), static_cast<int>(tag->args[1]),
                             static_cast<int>(tag->args[2]), static_cast<int>(tag->args[3])};
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= 400 && box.bottom <= 200) << tag->summary();
        int readouts = 0;
        for (const host::DrawCall& c : page) {
            host::Rect r{};
            if (c.name == "drawTextAt") {
                dc_->selectFont(c.font);
                const host::Size size = dc_->textExtent(c.text);
                r = {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[0]) + size.cx,
                     static_cast<int>(c.args[1]) + size.cy};
            } else if (c.name == "drawTextInRect" || c.name == "fillWithBrush" || c.name == "rectangle") {
                r = {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[2]),
                     static_cast<int>(c.args[3])};
                if ((r.right - r.left) * (r.bottom - r.top) > 400 * 240 / 4) continue;  // a background
            } else {
                continue;
            }
            ++readouts;
            const bool overlaps = r.left < box.right && box.left < r.right && r.top < box.bottom && box.top < r.bottom;
            EXPECT_FALSE(overlaps) << tag->summary() << " over " << c.summary() << " on page " << number;
        }
        EXPECT_GT(readouts, 5) << "page " << number;
        resetMenuEngine();
    }
    gLateralAutopilotFunctions = savedLateral;
    gGpsDestinationCurrent = savedCurrent;
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    gGpsDestination = GpsWaypoint{};
}

std::uint32_t mapGoldenPaletteRgb(std::uint8_t index)
{
    const PaletteEntry& e = gPaletteTable[index];
    return static_cast<std::uint32_t>(e.red) << 16 | static_cast<std::uint32_t>(e.green) << 8 | e.blue;
}

// Pixels of one colour in the picture.
int mapGoldenCount(const host::FrameView& view, std::uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) n += (view.at(x, y) & 0xFFFFFF) == rgb;
    return n;
}

TEST_F(MapPageGoldenTest, MapArcOverTheSyntheticTerrain)
{
    // Climbing out through 2200 ft on 340 degrees towards the invented 2500 ft hill 3.5 nm ahead:
    // its top red, then the yellow and dark green rings, the 0 ft land around it black (the map
    // shows through); the other hills lie off the picture.
    openSyntheticTerrain(2200.0f);
    gTrueHeading = 340.0f * kMapGoldenRadPerDeg;
    gTrack = 340.0f * kMapGoldenRadPerDeg;
    gHeadingBug = 340.0f * kMapGoldenRadPerDeg;
    gGroundSpeed = 85.0f;
    const host::FrameView view = draw(PageId::Map, 0);
    EXPECT_EQ(gTerrainStatus.load(), 6);
    EXPECT_EQ(gTerrainThreat.load(), 1);  // the hill's red lies within two minutes ahead
    const TerrainOverlay& o = gTerrainOverlay;
    for (const std::uint8_t colour : {o.colourRed, o.colourYellow, o.colourGreen})
        EXPECT_GT(mapGoldenCount(view, mapGoldenPaletteRgb(colour)), 100) << int(colour);
    EXPECT_TRUE(golden::matches(view, "map/page-map-arc-terrain"));
}

// The airspace layer and the obstacles over the airports: see addHazards. With the AHRS altitude
// valid the class C circle and ring, whose limits hold the aircraft's 3500 ft and which the track
// line crosses, are drawn again in yellow with their labels in the second pass; the tower ahead is a threat (red), the two standing above the aircraft yellow.
TEST_F(MapPageGoldenTest, MapArcWithAirspacesAndObstacles)
{
    // The picture waits for its first review (RZ_UPDATE_GOLDENS=1, then look at it before committing).
    if (!golden::updating() &&
        !std::filesystem::exists(std::string(RZ_SOURCE_DIR) + "/tests/data/golden/map/page-map-arc-airspace-obstacles.png"))
        GTEST_SKIP() << "map/page-map-arc-airspace-obstacles not reviewed yet";
    gNavDatabase.store(nullptr);
    db_.reset();
    openDatabase(false, true);
    AhrsData ahrs;
    ahrs.altitudeValid = true;
    gAhrsData.publish(ahrs);
    gAhrsCurrent = 1;
    const host::FrameView view = draw(PageId::Map, 0);
    const int airspaces = gMapView.airspaceCount;
    const int obstacles = gMapView.obstacleCount;
    const int threat = gObstacleThreat.load();
    const bool matched = golden::matches(view, "map/page-map-arc-airspace-obstacles");
    gAhrsData.publish(AhrsData{});
    gAhrsCurrent = 0;
    gObstacleThreat = 0;
    EXPECT_GE(airspaces, 4);  // the class B may lie outside the view's box
    EXPECT_GE(obstacles, 3);  // loaded; the one below and the one behind are not drawn
    EXPECT_EQ(threat, 1);
    EXPECT_TRUE(matched);
}

// The cursor engaged on the north-up map: the first frame with the lists loaded selects the object
// at or clockwise of north (KRZA, 10 degrees), so the marker's line, cross and label box and the
// information panel at the lower left show together.
TEST_F(MapPageGoldenTest, MapNorthUpWithCursorMarkerAndInformationPanel)
{
    const host::FrameView view = draw(PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp, true);
    const MapSelection s = mapSelection();
    ASSERT_EQ(s.kind, kSelectionRecord);
    ASSERT_NE(s.record, nullptr);
    EXPECT_STREQ(static_cast<const AirportRecord*>(s.record)->displayIdent(), "KRZA");
    EXPECT_TRUE(golden::matches(view, "map/page-map-cursor-panel"));
}

// The airport details page of KRZA read back from the database: its tower, ground and ATIS
// frequencies, the runway with a displaced threshold and lighting, and the information box.
TEST_F(MapPageGoldenTest, AirportDetailsPageWithFrequenciesAndRunway)
{
    gNavDatabase.store(nullptr);
    db_.reset();
    openDatabase(true);
    const float r = 0.5f;  // nm around the field
    AirportRecord** found = nullptr;
    int count = 0;
    queryAirportsInBox(47.49f + r / 60.0f, -122.30f - r / 40.0f, 47.49f - r / 60.0f, -122.30f + r / 40.0f, found, count);
    ASSERT_EQ(count, 1);
    selectMapRecord(found[0]);
    releaseQueriedRecords(found, count);
    setCurrentPage(PageId::ObjectDetails);
    const int keysTop = softKeyTop.exchange(239);  // the start-up value: no keys shown
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawObjectDetailsPage(*dc_, 0, 0, 399, 239);
    softKeyTop = keysTop;
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "map/page-details-airport"));
}

// The TAF page of KRZA: a forecast of four periods (initial, FM, BECMG, PROB) from the FIS-B list,
// with its station, issue and validity lines and the period table.
TEST_F(MapPageGoldenTest, TafPageOfFourPeriods)
{
    ADSB adsb;
    gAdsb = &adsb;
    TafReport* taf = TafReport::create();
    taf->station = "KRZA";
    taf->text = "TAF KRZA 151130Z 1512/1612 27015G25KT P6SM BKN015 OVC030=";
    taf->issueDay = 15;
    taf->issueHour = 11;
    taf->issueMinute = 30;
    taf->validFromDay = 15;
    taf->validFromHour = 12;
    taf->validToDay = 16;
    taf->validToHour = 12;
    TafGroup initial;
    initial.wind = {270, 15, 25, 240, 300};
    initial.visibilityKind = kVisibilityMoreThanMiles;
    initial.visibilityWhole = 6;
    initial.visibilityDenominator = 1;
    initial.skyLayers = {{5, 15, 0}, {6, 30, 0}};
    TafGroup fm;
    fm.kind = kTafFrom;
    fm.fromDay = 15;
    fm.fromTime = 18 * 60 + 30;
    fm.wind = {362, 3, 0, 361, 0};
    fm.visibilityKind = kVisibilityStatuteMiles;
    fm.visibilityWhole = 1;
    fm.visibilityNumerator = 1;
    fm.visibilityDenominator = 2;
    fm.skyLayers = {{3, 8, 0}, {6, 12, 0}};
    fm.weather = {{1, 0, 2}, {0, 0, 10}};
    TafGroup becmg;
    becmg.kind = kTafBecoming;
    becmg.fromDay = 15;
    becmg.toDay = 15;
    becmg.fromTime = 22 * 60;
    becmg.toTime = 23 * 60 + 30;
    becmg.wind = {310, 10, 0, 361, 0};
    TafGroup prob;
    prob.kind = kTafProb;
    prob.fromDay = 16;
    prob.toDay = 16;
    prob.fromTime = 2 * 60;
    prob.toTime = 6 * 60;
    prob.probability = 30;
    prob.visibilityKind = kVisibilityLessThanMiles;
    prob.visibilityNumerator = 1;
    prob.visibilityDenominator = 4;
    prob.weather = {{2, 7, 2}};
    taf->groups = {initial, fm, becmg, prob};
    ASSERT_TRUE(adsb.insertTaf(taf));
    const float r = 0.5f;  // nm around the field
    AirportRecord** found = nullptr;
    int count = 0;
    queryAirportsInBox(47.49f + r / 60.0f, -122.30f - r / 40.0f, 47.49f - r / 60.0f, -122.30f + r / 40.0f, found, count);
    ASSERT_EQ(count, 1);
    selectMapRecord(found[0]);
    releaseQueriedRecords(found, count);
    setCurrentPage(PageId::ObjectDetails);
    gMapView.detailsShowTaf = 1;
    const host::SystemTime saved = host::systemTime();
    host::SystemTime untrusted;
    untrusted.year = 2001;  // no trusted clock: the issue line carries no age
    ASSERT_TRUE(host::setSystemTime(untrusted));
    gUtcClock.syncFromSystem();
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawObjectDetailsPage(*dc_, 0, 0, 399, 239);
    host::setSystemTime(saved);
    gUtcClock.syncFromSystem();
    gMapView.detailsShowTaf = 0;
    gAdsb = nullptr;
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "map/page-taf-four-periods"));
}

// North-up on the METARS background: the airports coloured by flight category with their station
// models (ceiling, visibility and wind barb), one without a ceiling ("U") and one without a report.
TEST_F(MapPageGoldenTest, MapNorthUpWithStationModelsOnTheMetarsBackground)
{
    ADSB adsb;
    gAdsb = &adsb;
    struct Obs {
        const char* station;
        std::uint16_t direction, speed;
        std::int32_t visibility;
        std::vector<SkyLayer> sky;
    };
    const Obs observations[] = {{"KRZA", 270, 65, 10, {{3, 40, 0}}},
                                {"KRZB", 130, 25, 4, {{5, 25, 0}}},
                                {"KRZ3", 200, 12, 2, {{6, 8, 0}}}};
    for (const Obs& o : observations) {
        MetarReport* m = MetarReport::create();
        m->station = o.station;
        m->wind.direction = o.direction;
        m->wind.speedKt = o.speed;
        m->visibilityKind = kVisibilityStatuteMiles;
        m->visibilityWhole = o.visibility;
        m->visibilityDenominator = 1;
        m->skyLayers = o.sky;
        ASSERT_TRUE(adsb.insertMetar(m));
    }
    gMapBackground = kMapBackgroundMetars;
    // At 15 nm: beyond the runway drawings of 10 nm, within the large symbols of 20 nm.
    setCurrentPage(PageId::MapNorthUp);
    initMapView(*dc_, 0, 0, 399, 239);
    setMapLayout(*dc_, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutNorthUp);
    setMapRangeIndex(4);
    drawMapPage(*dc_);
    renderMapContent(*dc_);
    clock_.advance(kMapSettleMs);
    for (int i = 0; i < 12; ++i) renderMapContent(*dc_);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    renderMapContent(*dc_);
    drawMapPage(*dc_);
    const host::FrameView view = dc_->picture()->view();
    gAdsb = nullptr;
    EXPECT_TRUE(golden::matches(view, "map/page-map-station-models"));
}

// The NEAREST AIRPORTS list around the aircraft: the loader run here (on this thread, as its
// host thread would) and the page drawn once the list is shown.
TEST_F(MapPageGoldenTest, NearestAirportsList)
{
    gNavDatabase.store(nullptr);
    db_.reset();
    openDatabase(true);
    setCurrentPage(PageId::NearestAirports);
    initMapView(*dc_, 0, 0, 399, 239);
    updateMapCentre();
    loadNearestAirports();
    ASSERT_EQ(gNearestCount.load(), 4);
    gNearestFirstRow = 0;
    gNearestRow = 1;
    gNearestState = 2;
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawNearestPage(*dc_, 0, 0, 399, 239);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "map/page-nearest-airports"));
}

}  // namespace map_page_golden_test
