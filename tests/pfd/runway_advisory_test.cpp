// Runways on the flight display and the synthetic approach's runway advisory on a writer-made
// nav.db with real airport records: which runways are drawn, the elevation cap, the candidate
// order, the aim point of a displaced threshold, HITS frame steps, the status texts, the ILS
// runway choice, the RUNWAY/CANCEL knob menu, the active route's landing runway (the approach
// runway, the advised runway with the route's final course), and the "TUNE LOC" prompt.

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/relayed_radio_data.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "io/radio_link.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/approach_runway.h"
#include "pfd/area_queries.h"
#include "pfd/lateral_mode.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_messages.h"
#include "pfd/pfd_runways.h"
#include "pfd/runway_advisory.h"
#include "pfd/runway_candidates.h"
#include "pfd/runway_knob_menu.h"
#include "pfd/servo_link.h"
#include "pilot_set_fixture.h"
#include "plan/flight_plan.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "support/recording_port.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "../map/map_record_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runway_advisory_test {

// Tests, on a nav database that NavDbWriter builds and the fixture installs as gNavDatabase, the
// runway parts of the flight display and the synthetic approach: runway drawing, the advisory's
// candidate list and chosen runway, ILS runway search by frequency, the route's landing runway and
// the TUNE LOC prompt. Each test builds airports with rwyAirportBody or ilsAirportBody, sets
// shared globals such as gSapState, the GPS destination, wind, the route or relayed radios, calls
// one update routine and checks the globals or draw calls it leaves. RunwayAdvisoryTest sets a
// level, valid attitude at 47 N 122 W and 3000 ft, and its TearDown drops the advisory, approach
// airport, destination and database. The derived fixtures add a route, radios with recording
// outputs, or a manual clock.
struct RwyEndSpec {
    const char* name;
    // Position in degrees; course in degrees, as the 180 and 0 given to ends 18 and 36 show.
    float lat, lon, course;
    // Passed straight to RunwayEnd; the tests give 0 to the ends they treat as having no position,
    // and add kEndHasDisplacedThreshold where displaced is set.
    std::uint16_t flags;
    // Feet; KAHD's 5000 is set above the 3000 ft altitude to check the elevation cap.
    float elevation;
    // Displaced threshold in feet, non-zero in these tests only together with
    // kEndHasDisplacedThreshold.
    std::uint16_t displaced;
};

// An airport with one runway from the two ends given.
std::vector<std::uint8_t> rwyAirportBody(const char* ident, float lat, float lon, const RwyEndSpec& a,
                                          const RwyEndSpec& b)
{
    // Every test airport gets the same fixed values; only ident and position vary.
    auto* airport = new AirportRecord("", "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f, 1000, 0, 0, 2);
    // The remaining RunwayEnd arguments stay 0 or null for every end built here.
    auto end = [](const RwyEndSpec& e) {
        return std::make_unique<RunwayEnd>(e.name, e.flags, e.course, e.lat, e.lon, e.elevation, 0.0f, 0.0f,
                                           e.displaced, 0.0f, nullptr, 0, 0);
    };
    // Exactly one runway per airport, which is why the tests address it as runway(0).
    airport->addRunway(std::make_unique<Runway>("R", "ASP", 5000, 100, 1, end(a), end(b)));
    // The byte body that NavDbWriter::addPointDegrees stores with the point.
    return mapTestAirportBody(airport);
}

class RunwayAdvisoryTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // A 400 by 240 RGB32 picture backs the draw context; GDI resources and PFD geometry are
        // set up on it before any drawing, and TearDown deletes the resources.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        // The airports below are placed around this point; 0.01 degree of latitude is about 0.6
        // nm.
        setOwnPosition(47.0f, -122.0f);
        // Attitude and altitude are marked valid and published so drawing and the advisory have an
        // attitude to work from.
        AhrsData d;
        d.attitudeValid = d.altitudeValid = true;
        gAhrsData.publish(d);
        gAhrsCurrent = 1;
        // 3000 ft, heading north, wings level: the sine and cosine of roll agree with a roll of 0,
        // and the KAHD projection check relies on this altitude.
        gBaroAltitude = 3000;
        gTrueHeading = 0.0f;
        gRoll = 0.0f;
        gPitch = 0.0f;
        gSinRoll = 0.0f;
        gCosRoll = 1.0f;
        gPositionValid = 1;
        gPositionStale = 0;
        gHeadingValid = 1;
        // No wind by default; the ranking test turns it on for one pass only.
        gWindValid = 0;
        setCurrentPage(PageId::Pfd);
    }
    void TearDown() override
    {
        // The recorder is detached first so nothing later records into a test's recorder.
        dc_->attachRecorder(nullptr);
        // Airports, advisory state and the approach airport are released before the database they
        // were read from is dropped.
        releasePfdRunwayAirports();
        gSapState = 0;
        resetRunwayAdvisory();
        releaseApproachAirport();
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
        }
        // The global pointer is cleared before db_ is destroyed so it never points at a freed
        // database.
        gNavDatabase.store(nullptr);
        db_.reset();
        deleteGdiResources();
        // Position and page go back to their defaults for the suites that follow.
        setOwnPosition(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
    void open(NavDbWriter& w)
    {
        // Writes the writer's records to nav.db and installs the result as the database, owned by
        // db_.
        installWriterNavDb(w, flash("nav.db"), db_);
    }
    int polygons()
    {
        // A fresh recorder is attached only around the one draw call, so only that frame's
        // polygons are counted.
        auto r = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(r);
        drawRunwaysOnPfd(*dc_, gAttitudeGeometry, gHeadingTapeGeometry);
        dc_->attachRecorder(nullptr);
        int n = 0;
        for (const host::DrawCall& c : r->calls()) n += c.name == "polygon";
        return n;
    }
    void setDestination(const char* ident, bool position, float lat = 0, float lon = 0, host::Tick tick = 5)
    {
        // The whole destination is replaced under its mutex, so no field from an earlier case
        // carries over; position false leaves both present flags at 0. Tests that update twice
        // give the new destination a different tick.
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign(ident);
        gGpsDestination.destinationLatPresent = gGpsDestination.destinationLonPresent = position ? 1 : 0;
        gGpsDestination.destinationLat = lat;
        gGpsDestination.destinationLon = lon;
        gGpsDestination.tick = tick;
    }
    // One advisory update against the attitude geometry and heading box; every advisory test
    // drives this call.
    void advise() { updateRunwayAdvisory(*dc_, gAttitudeGeometry, gPfdHeadingBox); }
    std::string candidateLabel(int i)
    {
        // The advisory lock is held while the shared list is read; i must be below
        // gRunwayCandidates.count.
        auto lock = lockRunwayAdvisory();
        return gRunwayCandidates.items[i]->label;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::unique_ptr<NavDatabase> db_;
};

TEST_F(RunwayAdvisoryTest, RunwaysDrawnByTheEndsAheadAndSkippedWithoutPositions)
{
    // Four airports, each with one north-south runway, at different latitudes relative to the
    // aircraft.
    NavDbWriter w;
    // North of the aircraft: both ends ahead. Straddling it: only the north end ahead. South: none.
    w.addPointDegrees(0, 47.05, -122.0,
                      rwyAirportBody("KAHD", 47.05f, -122.0f, {"18", 47.06f, -122.0f, 180, 3, 5000, 0},
                                     {"36", 47.04f, -122.0f, 0, 3, 5000, 0}));
    // KMID's ends lie 0.01 degree north and south of the aircraft, 0.001 degree east.
    w.addPointDegrees(0, 47.0, -121.999,
                      rwyAirportBody("KMID", 47.0f, -121.999f, {"18", 47.01f, -121.999f, 180, 1, 0, 0},
                                     {"36", 46.99f, -121.999f, 0, 1, 0, 0}));
    w.addPointDegrees(0, 46.95, -122.0,
                      rwyAirportBody("KBHD", 46.95f, -122.0f, {"18", 46.96f, -122.0f, 180, 1, 0, 0},
                                     {"36", 46.94f, -122.0f, 0, 1, 0, 0}));
    // KNOP lies ahead, but its 36 end has flags 0.
    w.addPointDegrees(0, 47.08, -122.0,
                      rwyAirportBody("KNOP", 47.08f, -122.0f, {"18", 47.09f, -122.0f, 180, 1, 0, 0},
                                     {"36", 47.07f, -122.0f, 0, 0, 0, 0}));
    open(w);
    EXPECT_EQ(polygons(), 0) << "the first call only counts the parity";
    EXPECT_EQ(polygons(), 2) << "KAHD and KMID: the south runway and the one without positions are not drawn";

    // An end at 5000 ft seen from 3000 ft projects as if at 3000 ft: on the horizon line.
    AirportRecord** list = nullptr;
    int count = 0;
    // Airports in a 0.2 degree box around the aircraft; the list is handed back with
    // releaseQueriedRecords at the end.
    queryAirportsInBox(47.2f, -122.2f, 46.8f, -121.8f, list, count);
    const AirportRecord* high = nullptr;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i]->firstIdent(), "KAHD") == 0) high = list[i];
    ASSERT_NE(high, nullptr);
    int x1, y1, x2, y2;
    // Both returned screen points of KAHD's first end must lie on the attitude centre row, since
    // the 5000 ft end is drawn as if at the aircraft's 3000 ft.
    EXPECT_TRUE(projectRunwayEnd(gAttitudeGeometry, gHeadingTapeGeometry, *high, *high->runway(0),
                                 *high->runway(0)->firstEnd(), x1, y1, x2, y2));
    EXPECT_EQ(y1, gAttitudeGeometry.centreY);
    EXPECT_EQ(y2, gAttitudeGeometry.centreY);
    releaseQueriedRecords(list, count);
}

TEST_F(RunwayAdvisoryTest, CandidatesRankedAndTheDisplacedThresholdMovesTheAimPoint)
{
    NavDbWriter w;
    // The destination's runway 18/36 (36 with a 1000 ft displaced threshold), and another airport
    // in the 1 nm box. Own position south: 36's end is the nearer.
    w.addPointDegrees(0, 47.5, -122.0,
                      rwyAirportBody("KDST", 47.5f, -122.0f, {"18", 47.51f, -122.0f, 180, 3, 100, 0},
                                     {"36", 47.49f, -122.0f, 0, 3 | kEndHasDisplacedThreshold, 100, 1000}));
    // KOTH lies 0.01 degree east of KDST, inside the search box, so its two ends join the list.
    w.addPointDegrees(0, 47.5, -121.99,
                      rwyAirportBody("KOTH", 47.5f, -121.99f, {"17", 47.505f, -121.99f, 170, 1, 0, 0},
                                     {"35", 47.495f, -121.99f, 350, 1, 0, 0}));
    open(w);
    // The advisory is on before the destination is set, so the next update gathers candidates.
    gSapState = 1;
    setDestination("KDST", true, 47.5f, -122.0f);
    advise();
    // The test expects choice state 1, the state in which the pilot chooses, and four candidates:
    // two ends at each airport.
    ASSERT_EQ(gRunwayChoiceState.load(), 1);
    ASSERT_EQ(gRunwayCandidates.count.load(), 4);
    EXPECT_EQ(candidateLabel(0), "KDST 36") << "no wind: the nearer end of the matching airport first";
    EXPECT_EQ(candidateLabel(1), "KDST 18");
    EXPECT_EQ(candidateLabel(2).substr(0, 4), "KOTH") << "other airports after every matching runway";
    {
        auto lock = lockRunwayAdvisory();
        // The 4000 equals the 5000 given to the Runway less the 1000 ft displaced threshold.
        EXPECT_NE(std::string(gRunwayCandidates.items[0]->description).find("KDST 36 4000"), std::string::npos)
            << gRunwayCandidates.items[0]->description;
    }
    // A 10-knot wind straight down 18 (from the south... blowing towards 18's course from 180).
    gSapState = 0;
    advise();
    gWindValid = 1;
    // The direction is in radians: pi is 180 degrees.
    gWindDirection = 3.14159265f;  // from the south: a headwind for runway 18's course 180
    gWindSpeed = 10.0f;
    gSapState = 1;
    setDestination("KDST", true, 47.5f, -122.0f, 6);
    advise();
    ASSERT_EQ(gRunwayCandidates.count.load(), 4);
    EXPECT_EQ(candidateLabel(0), "KDST 18") << "the end with the wind down it first";
    gWindValid = 0;

    // Choosing 36: the aim point lies 1500 ft beyond its threshold.
    gRunwayCandidates.selected = 1;
    gRunwayChoiceState = 2;
    advise();
    ASSERT_TRUE(isRunwayAdvisoryActive());
    const AdvisedFinalApproach f = advisedFinalApproach();
    EXPECT_STREQ(f.endName, "36");
    // Threshold-to-aim distance in nm from computeGreatCircle, times 6076.115 ft per nm; 1500 ft
    // within 3 ft.
    const double aimFeet = computeGreatCircle(f.thresholdLat, f.thresholdLon, f.aimLat, f.aimLon, nullptr) * 6076.115;
    EXPECT_NEAR(aimFeet, 1500.0, 3.0);
    EXPECT_GT(f.aimLat, f.thresholdLat) << "beyond the threshold, along the landing direction";
    // A course of 0 may come back as 0 or as nearly 360: above 180 the expected value becomes 360,
    // so either form passes within 0.1.
    EXPECT_NEAR(f.finalCourse, 0.0f + (f.finalCourse > 180.0f ? 360.0f : 0.0f), 0.1);
    AdvisedRunwayGeometry g;
    // Own position and KDST 36 share longitude 122 W, so the aircraft is on the extended
    // centreline and the cross track is near 0.
    EXPECT_TRUE(updateAdvisedRunwayGeometry(g));
    EXPECT_NEAR(g.crossTrack, 0.0f, 0.01f);
}

TEST(RunwayCandidateOrder, MatchThenWindThenDistanceAndTiesAfterTheirEquals)
{
    // Inserted in this order; each ranks by identifier match, then wind angle, then distance, and
    // one that ties with an earlier one goes after it.
    struct Entry { const char* label; bool match; int windAngle; float distance; };
    // Trace: matching entries come first; among them wind angle 0 (far, near, near2) ranks before
    // 100 (calm) and 900 (windy); at angle 0, near and near2 at 1.0 beat far at 5.0, and near2
    // ties near, so it follows it; other, the only non-match, is last despite its 0.1.
    const Entry inserted[] = {
        {"far", true, 0, 5.0f},     {"other", false, 0, 0.1f}, {"near", true, 0, 1.0f},
        {"windy", true, 900, 0.5f}, {"near2", true, 0, 1.0f},  {"calm", true, 100, 2.0f},
    };
    const char* expected[] = {"near", "near2", "far", "calm", "windy", "other"};
    // The lock is held for the whole test, and freeRunwayCandidates empties any list another test
    // left before inserting.
    auto lock = lockRunwayAdvisory();
    freeRunwayCandidates();
    for (const Entry& e : inserted) {
        auto* c = new RunwayCandidate;
        std::snprintf(c->label, sizeof c->label, "%s", e.label);
        c->identMatch = e.match;
        c->windAngle = e.windAngle;
        c->distance = e.distance;
        // Insertion must succeed for each of the six.
        ASSERT_TRUE(insertRunwayCandidate(c));
    }
    ASSERT_EQ(gRunwayCandidates.count.load(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(gRunwayCandidates.items[i]->label, expected[i]) << i;
    freeRunwayCandidates();
}

TEST_F(RunwayAdvisoryTest, StatusTextsAndHitsFrameSteps)
{
    NavDbWriter w;
    // An airport without runways.
    w.addPointDegrees(0, 47.5, -122.0,
                      mapTestAirportBody(new AirportRecord("", "FIELD", "KNRW", nullptr, nullptr, 47.5f, -122.0f, 0.0f,
                                                           1000, 0, 0, 2)));
    open(w);
    gSapState = 1;
    wchar_t text[80];
    struct Case { const char* ident; bool position; float lat, lon; const wchar_t* message; };
    // Trace: 10.5 degrees is N10 and 0.5 times 60 gives 30.00 minutes; -20.25 is W, zero-padded to
    // 020, with 15.00 minutes. In the last case 10.99999 gives 59.9994 minutes, which prints as
    // 60.00, so it carries to S11-00.00; 20.999999 likewise becomes E021-00.00.
    const Case cases[] = {
        {"", false, 0, 0, L"APP: No GPS destination"},
        {"KXYZ", false, 0, 0, L"APP: No position data for KXYZ"},
        {"KSEA", true, 10.5f, -20.25f, L"APP: No airports found at N10-30.00 W020-15.00"},
        // Minutes that round to 60 carry into the degrees.
        {"KSEA", true, -10.99999f, 20.999999f, L"APP: No airports found at S11-00.00 E021-00.00"},
    };
    host::Tick tick = 10;
    for (const Case& c : cases) {
        setDestination(c.ident, c.position, c.lat, c.lon, ++tick);
        // The empty-ident case also marks the destination invalid, which gives the no-destination
        // text.
        if (!c.position && c.ident[0] == '\0') {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination.valid = false;
        }
        advise();
        advisoryStatusMessage(text, std::size(text));
        EXPECT_STREQ(text, c.message) << c.ident;
    }
    int steps[4];
    // For 10.4 nm hitsFrameSteps fills four steps, from 64 down to 61; for 2500 ft, converted to
    // nm, it fills three, from 3 down to 1.
    ASSERT_EQ(hitsFrameSteps(10.4, steps), 4);
    EXPECT_EQ(steps[0], 64);
    EXPECT_EQ(steps[3], 61);
    ASSERT_EQ(hitsFrameSteps(2500.0 / 6076.115, steps), 3);
    EXPECT_EQ(steps[0], 3);
    EXPECT_EQ(steps[2], 1);
}

TEST_F(RunwayAdvisoryTest, IlsRunwayByRoundedFrequencyAndFarCandidates)
{
    // The MHz value is rounded to kHz before comparing, so 110.2999 matches 110300, and either
    // stored slot can match.
    EXPECT_TRUE(localizerFrequencyMatches(110.3f, 110300, 0));
    EXPECT_TRUE(localizerFrequencyMatches(110.2999f, 0, 110300));
    EXPECT_FALSE(localizerFrequencyMatches(0.0f, 110300, 0)) << "a stored 0 never matches";
    EXPECT_FALSE(localizerFrequencyMatches(0.0f, 0, 0));
    // LOC reverse turns 270 into the opposite course 90; ILS keeps 270.
    EXPECT_FLOAT_EQ(approachCourseFor(270.0f, kApproachLocReverse), 90.0f);
    EXPECT_FLOAT_EQ(approachCourseFor(270.0f, kApproachIls), 270.0f);
}

TEST_F(RunwayAdvisoryTest, AnAirportWithoutUsableRunwaysReportsInsufficientRunwayData)
{
    NavDbWriter w;
    // One airport without runways, one whose runway has an end without a position.
    w.addPointDegrees(0, 47.5, -122.0,
                      mapTestAirportBody(new AirportRecord("", "FIELD", "KNRW", nullptr, nullptr, 47.5f, -122.0f, 0.0f,
                                                           1000, 0, 0, 2)));
    // KHLF's 36 end has flags 0 and position 0,0, so its only runway is not usable.
    w.addPointDegrees(0, 46.0, -121.0,
                      rwyAirportBody("KHLF", 46.0f, -121.0f, {"18", 46.01f, -121.0f, 180, 1, 0, 0},
                                     {"36", 0.0f, 0.0f, 0, 0, 0, 0}));
    open(w);
    gSapState = 1;
    wchar_t text[80];
    struct Case { const char* ident; float lat, lon; };
    const Case cases[] = {{"KNRW", 47.5f, -122.0f}, {"KHLF", 46.0f, -121.0f}};
    host::Tick tick = 20;
    for (const Case& c : cases) {
        setDestination(c.ident, true, c.lat, c.lon, ++tick);
        advise();
        // Both airports give kAdvisoryNoRunways and leave choice state 0; the text names the
        // ident's first four characters.
        EXPECT_EQ(gRunwayAdvisoryError.load(), kAdvisoryNoRunways) << c.ident;
        EXPECT_EQ(gRunwayChoiceState.load(), 0) << c.ident;
        advisoryStatusMessage(text, std::size(text));
        EXPECT_EQ(std::wstring(text), L"APP: Insufficient runway data for " + std::wstring(c.ident, c.ident + 4));
    }
}

TEST_F(RunwayAdvisoryTest, WithoutATunedFrequencyAFarIlsEndRefusesTheSingleNearOne)
{
    auto ilsAirport = [](const char* ident, float lat) {
        // The 36 end carries kEndHasLocalizer at the airport's position; 18 lies 0.01 degree
        // north.
        return rwyAirportBody(ident, lat, -122.0f, {"36", lat, -122.0f, 0, kEndHasPosition | kEndHasLocalizer, 0, 0},
                              {"18", lat + 0.01f, -122.0f, 180, kEndHasPosition, 0, 0});
    };
    // Map centre and own position both sit at 47 N 122 W, so KNEA is 0.5 degree (30 nm) and KFAR
    // 0.75 degree (45 nm) north.
    gMapView.centreLatDeg.store(47.0f);
    gMapView.centreLonDeg.store(-122.0f);
    struct Case { const char* name; bool farAirport; bool found; };
    const Case cases[] = {{"single end at 30 nm", false, true}, {"far candidate at 45 nm", true, false}};
    for (const Case& c : cases) {
        // A fresh database each case; the loop's end drops it in the same order TearDown does.
        NavDbWriter w;
        w.addPointDegrees(0, 47.5, -122.0, ilsAirport("KNEA", 47.5f));    // 30 nm north
        if (c.farAirport) w.addPointDegrees(0, 47.75, -122.0, ilsAirport("KFAR", 47.75f));  // 45 nm
        open(w);
        ApproachRunwayRequest request;  // nothing tuned: the 50 nm box
        // The near end alone succeeds; adding the far candidate makes the search fail though
        // request.airport is still set.
        EXPECT_EQ(searchIlsRunway(request), c.found) << c.name;
        EXPECT_NE(request.airport, nullptr) << c.name;  // the near end matched in both cases
        // The caller releases the airport the search kept.
        if (request.airport) request.airport->release();
        gNavDatabase.store(nullptr);
        db_.reset();
    }
}

TEST_F(RunwayAdvisoryTest, ARunwayChoiceInstallsRunwayCancelAndDrawsTheCandidates)
{
    NavDbWriter w;
    w.addPointDegrees(0, 47.5, -122.0,
                      rwyAirportBody("KDST", 47.5f, -122.0f, {"18", 47.51f, -122.0f, 180, 1, 0, 0},
                                     {"36", 47.49f, -122.0f, 0, 1, 0, 0}));
    open(w);
    gSapState = 1;
    setDestination("KDST", true, 47.5f, -122.0f);
    advise();
    ASSERT_EQ(gRunwayChoiceState.load(), 1);
    // After registration gMenuServices reports SAP active and the advisory's choice state 1.
    registerRunwayKnobServices();
    ASSERT_TRUE(gMenuServices.sapActive());
    EXPECT_EQ(gMenuServices.runwayAdvisoryState(), 1);
    // Showing the menu installs the runway knob menu as the engine's knob menu.
    showRunwayKnobMenu();
    EXPECT_EQ(gMenuEngine.knobMenu, gMenuServices.runwayKnobMenu);
    auto r = std::make_shared<host::DrawRecorder>();
    dc_->attachRecorder(r);
    // Drawing the choices must give one text starting with KDST per candidate, two here.
    gMenuServices.drawRunwayChoices(*dc_);
    dc_->attachRecorder(nullptr);
    int names = 0;
    for (const host::DrawCall& c : r->calls()) names += c.name == "drawTextAt" && c.text.rfind(L"KDST ", 0) == 0;
    EXPECT_EQ(names, 2);
}

TEST_F(RunwayAdvisoryTest, ChgRwyGathersTheCandidatesAgainAndSapOffForgetsTheRequest)
{
    NavDbWriter w;
    w.addPointDegrees(0, 47.5, -122.0,
                      rwyAirportBody("KDST", 47.5f, -122.0f, {"18", 47.51f, -122.0f, 180, 1, 0, 0},
                                     {"36", 47.49f, -122.0f, 0, 1, 0, 0}));
    open(w);
    {
        // Runway 18 with its end position in first and second, as a restored state would hold it.
        std::lock_guard lock(gRequestedRunway.mutex);  // runway 18, as a saved state asks for it
        gRequestedRunway.active = 1;
        std::snprintf(gRequestedRunway.name, sizeof gRequestedRunway.name, "18");
        gRequestedRunway.first = 47.51f;
        gRequestedRunway.second = -122.0f;
    }
    // Arming the approach stands in place of setting gSapState.
    armSyntheticApproach();
    setDestination("KDST", true, 47.5f, -122.0f);
    DULink link;
    // The local DULink is installed only for the one update and removed before it goes out of
    // scope.
    gDULink.store(&link);
    advise();
    gDULink.store(nullptr);
    ASSERT_NE(gAdvisedRunwayEnd.load(), nullptr);
    // The requested 18 is advised at once, without a pilot choice.
    EXPECT_STREQ(gAdvisedRunwayEnd.load()->ident(), "18");
    EXPECT_EQ(link.pendingDirtyMask() & 0x100u, 0u) << "a requested runway is not sent back to the others";

    // A change request makes the next update clear the request, drop the advised end and return to
    // choice state 1.
    requestRunwayChange();
    advise();
    EXPECT_EQ(gChangeRunwayRequest.load(), 0);
    EXPECT_EQ(gAdvisedRunwayEnd.load(), nullptr);
    EXPECT_EQ(gRunwayChoiceState.load(), 1);  // the pilot chooses again

    {
        std::lock_guard lock(gRequestedRunway.mutex);
        // The request is made active again so the cancel can be seen to clear it, name included.
        gRequestedRunway.active = 1;
    }
    cancelSyntheticApproach();
    {
        std::lock_guard lock(gRequestedRunway.mutex);
        EXPECT_EQ(gRequestedRunway.active, 0);
        EXPECT_EQ(gRequestedRunway.name[0], '\0');
    }
    // With the approach cancelled, the next update leaves choice state 0.
    advise();
    EXPECT_EQ(gRunwayChoiceState.load(), 0);
}

TEST_F(RunwayAdvisoryTest, TheInternalPlansDirectToTargetIsTheDestination)
{
    NavDbWriter w;
    w.addPointDegrees(0, 47.5, -122.0,
                      rwyAirportBody("KDST", 47.5f, -122.0f, {"18", 47.51f, -122.0f, 180, 1, 0, 0},
                                     {"36", 47.49f, -122.0f, 0, 1, 0, 0}));
    open(w);
    // gPlanMode is shared, so it is saved here and restored at the end.
    const int savedMode = gPlanMode;
    {
        // Direct-to KDST, written under the plan mutex.
        std::lock_guard lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.valid = 1;
        std::snprintf(gDirectToWaypoint.ident, sizeof gDirectToWaypoint.ident, "KDST");
        gDirectToWaypoint.lat = 47.5f;
        gDirectToWaypoint.lon = -122.0f;
    }
    gInternalPlanIsSource = 1;
    setDestination("KOTH", false);  // what the GPS names is not flown
    gSapState = 1;
    advise();
    EXPECT_EQ(gRunwayChoiceState.load(), 1);
    // Two candidates: KDST's two ends, with no other airport in the database.
    ASSERT_EQ(gRunwayCandidates.count.load(), 2);
    EXPECT_EQ(candidateLabel(0).substr(0, 4), "KDST");
    gInternalPlanIsSource = 0;
    {
        std::lock_guard lock(gPlanMutex);
        gPlanMode = savedMode;
        gDirectToWaypoint.valid = 0;
        gDirectToWaypoint.ident[0] = '\0';
    }
}

// A route from a fix south-west of KRTE to its runway 36, which has ILS data.
class RouteLandingTest : public RunwayAdvisoryTest {
protected:
    void SetUp() override
    {
        RunwayAdvisoryTest::SetUp();
        NavDbWriter w;
        w.addPointDegrees(0, 47.5, -122.0,
                          rwyAirportBody("KRTE", 47.5f, -122.0f,
                                         {"18", 47.51f, -122.0f, 180, kEndHasPosition, 0, 0},
                                         {"36", 47.49f, -122.0f, 0, kEndHasPosition | kEndHasLocalizer, 0, 0}));
        open(w);
        // The route, not the internal plan, is the navigation source here.
        gInternalPlanIsSource = 0;
        gActiveRoute.clear();
        // FIXA at 47.3 N 122.2 W, then RW36 placed exactly on 36's end; resolveAll runs once both
        // are set.
        gActiveRoute.setWaypoint(0, "FIXA", 47.3f, -122.2f);
        gActiveRoute.setWaypoint(1, "RW36", 47.49f, -122.0f);
        gActiveRoute.resolveAll();
    }
    void TearDown() override
    {
        // Route and approach mode are cleared before the base tears down the database.
        gActiveRoute.clear();
        gApproachMode = kApproachOff;
        RunwayAdvisoryTest::TearDown();
    }
};

TEST_F(RouteLandingTest, ApproachRunwayFromTheRoutesLandingWaypoint)
{
    ApproachRunwayRequest request;
    // The request gets KRTE, and the globals name runway index 0 and end index 0.
    ASSERT_TRUE(findRouteLandingRunway(request));
    ASSERT_NE(request.airport, nullptr);
    EXPECT_STREQ(request.airport->firstIdent(), "KRTE");
    EXPECT_EQ(gApproachRunwayIndex.load(), 0);
    EXPECT_EQ(gApproachRunwayFirstEnd.load(), 0) << "36 is the second end record";
    // The caller releases the airport and nulls the pointer.
    request.airport->release();
    request.airport = nullptr;

    ApproachRunwayRequest tuned;  // a tuned frequency the end does not carry
    tuned.activeFrequency = 110300;
    // With 110300 tuned the route's runway is refused and no airport is kept.
    EXPECT_FALSE(findRouteLandingRunway(tuned));
    EXPECT_EQ(tuned.airport, nullptr);
}

TEST_F(RouteLandingTest, AStaleRouteNamesNoRunway)
{
    // The manual clock starts at the current tick and moves 10001 ms on, so the route resolved in
    // SetUp is that old.
    host::ManualClock clock(host::tick());
    clock.advance(10001);
    ApproachRunwayRequest request;
    EXPECT_FALSE(findRouteLandingRunway(request));
    // The advisory then falls back to the GPS destination KRTE and leaves the choice to the pilot;
    // no arrival tick is raised.
    gSapState = 1;
    setDestination("KRTE", true, 47.5f, -122.0f);
    gGpsArrivalTick = 0;
    advise();
    EXPECT_EQ(gRunwayChoiceState.load(), 1) << "the pilot chooses";
    EXPECT_EQ(gGpsArrivalTick.load(), 0u);
}

TEST_F(RouteLandingTest, TheRoutesRunwayIsAdvisedWithTheRoutesFinalCourse)
{
    gSapState = 1;
    gGpsArrivalTick = 0;
    DULink link;
    gDULink.store(&link);
    // The DULink is installed only for this update, to catch what it marks.
    advise();  // the route's runway among the candidates is the choice, applied at once
    gDULink.store(nullptr);
    EXPECT_NE(link.pendingDirtyMask() & 0x100u, 0u) << "the route's runway goes to the other displays";
    // The arrival tick is raised and choice state is 0, since the route made the choice.
    EXPECT_NE(gGpsArrivalTick.load(), 0u);
    EXPECT_EQ(gRunwayChoiceState.load(), 0);
    ASSERT_TRUE(isRunwayAdvisoryActive());
    const AdvisedFinalApproach f = advisedFinalApproach();
    EXPECT_STREQ(f.endName, "36");
    // computeInitialCourse's angle is turned into the expected course as 5 pi/2 minus it, wrapped
    // twice with fmod so a negative remainder lands in [0, 2 pi), then scaled to degrees.
    const double course = computeInitialCourse(47.3f, -122.2f, 47.49f, -122.0f);
    const double expected = std::fmod(std::fmod(5.0 * 3.14159265358979 / 2.0 - course, 2.0 * 3.14159265358979) +
                                          2.0 * 3.14159265358979,
                                      2.0 * 3.14159265358979) *
                            57.29577791868205;
    EXPECT_NEAR(f.finalCourse, expected, 0.01);
    EXPECT_GT(f.finalCourse, 20.0f) << "the course from FIXA, not the runway's 0";
    // The reference point is the landing waypoint RW36's position.
    EXPECT_FLOAT_EQ(f.referenceLat, 47.49f);
    EXPECT_FLOAT_EQ(f.referenceLon, -122.0f);
}


// An airport whose one runway has an ILS end (and a plain opposite end).
std::vector<std::uint8_t> ilsAirportBody(const char* ident, float lat, float lon, float course, float mhz)
{
    auto* airport = new AirportRecord("", "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f, 1000, 0, 0, 2);
    // The plain end XX faces the opposite course, wrapped below 360 (90 gives 270, 270 gives 90),
    // and lies 0.01 degree north.
    auto plain = std::make_unique<RunwayEnd>("XX", kEndHasPosition, std::fmod(course + 180.0f, 360.0f), lat + 0.01f,
                                             lon, 0.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0);
    // The ILS end IL, from mapTestRunwayEnd at the airport's position and the given MHz, is the
    // runway's first end.
    airport->addRunway(std::make_unique<Runway>("R", "ASP", 5000, 100, 1, mapTestRunwayEnd("IL", course, mhz, true, lat, lon), std::move(plain)));
    return mapTestAirportBody(airport);
}

// Two ILS airports in range: KONE on 110.30 (localizer 090), KTWO on 109.50 (localizer 270). NAV1
// is tuned to KTWO's frequency and NAV2 to KONE's (both as the other display relays them); a
// recording runs and the display link notes its marks.
class ApproachRadioTest : public RunwayAdvisoryTest {
protected:
    void SetUp() override
    {
        RunwayAdvisoryTest::SetUp();
        gActiveRoute.clear();
        gMapView.centreLatDeg.store(47.0f);
        gMapView.centreLonDeg.store(-122.0f);
        NavDbWriter w;
        // KONE lies 0.3 degree north and KTWO 0.3 degree south of the 47 N map centre.
        w.addPointDegrees(0, 47.3, -122.0, ilsAirportBody("KONE", 47.3f, -122.0f, 90.0f, 110.3f));
        w.addPointDegrees(0, 46.7, -122.0, ilsAirportBody("KTWO", 46.7f, -122.0f, 270.0f, 109.5f));
        open(w);
        // Both relayed radios are marked received at the current tick; index 0 (NAV1) holds KTWO's
        // 109500 kHz, index 1 (NAV2) KONE's 110300.
        RelayedRadioData nav1, nav2;
        nav1.received = nav2.received = true;
        nav1.tick = nav2.tick = host::tick();
        nav1.activeNavFrequency = 109500;
        nav2.activeNavFrequency = 110300;
        storeRelayedRadioData(0, nav1);
        storeRelayedRadioData(1, nav2);
        freshRadios();
        // Zero variation keeps the expected courses at the localizers' 90 and 270.
        gMagneticVariation = 0.0f;
        gShowGpsCdiLocGs = 0;
        gApproachMode = kApproachIls;
        // A state saver, demo recorder and marking link are installed so the test can read which
        // state keys were recorded and which link bits were marked.
        saver_ = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver_.get();
        gDemoRecorder = &recorder_;
        gDemoRecording = 1;
        gDULink.store(&link_);
    }
    void TearDown() override
    {
        // Globals are cleared before the objects they point at go, so none points at a destroyed
        // link, recorder, saver or radio.
        gDULink.store(nullptr);
        gDemoRecording = 0;
        gDemoRecorder = nullptr;
        gStateSaver = nullptr;
        saver_.reset();
        for (int i = 0; i < 2; ++i) gRadioLinks[i] = nullptr;
        // Every relayed radio slot gets a default record.
        for (int i = 0; i < kRelayedRadioCount; ++i) storeRelayedRadioData(i, {});
        gApproachMode = kApproachOff;
        gNavSource = kNavGps1;
        gStableLocalizerSource = kNavGps1;
        gSelectedCourse = 0.0f;
        for (auto& c : gNavSourceCourses) c = 0.0f;
        gApproachRunwaySelected = false;
        gLocCourseSetTick = 0;
        RunwayAdvisoryTest::TearDown();
    }
    // Radios that have been asked nothing (an OBS request repeats for a while).
    void freshRadios()
    {
        for (int i = 0; i < 2; ++i) {
            // New RadioLinks replace any that still hold queued OBS requests from an earlier case.
            radios_[i] = std::make_unique<RadioLink>(i);
            gRadioLinks[i] = radios_[i].get();
        }
    }
    // The OBS commands each radio has queued (the "$PMRRV34" sentence).
    std::vector<std::string> obsSent(int radio)
    {
        RecordingPort port;
        // writeTurn writes the radio's queued output into the recording port, whose take returns
        // it as sentences.
        radios_[radio]->writeTurn(port);
        return port.take();
    }

    std::unique_ptr<RadioLink> radios_[2];
    std::unique_ptr<StateSaver> saver_;
    KeepingRecorder recorder_;
    MarkingLink link_;
};

// The approach radio is the receiver of the stable localizer, whatever NAV MODE says: its
// frequency chooses the runway, its course slot and its radio take the course, its state key and
// link bit go out; the selected course follows only when NAV MODE is that radio, or a GPS while
// the GPS CDI is not shown on the localizer scales.
TEST_F(ApproachRadioTest, TheStableLocalizersReceiverIsTheApproachRadio)
{
    struct Case {
        const char* name;
        int navSource;
        int stableLocalizer;
        bool nav2;
        bool selectedFollows;
    };
    const Case cases[] = {
        {"GPS1 selected, localizer on NAV2", kNavGps1, kNavNav2, true, true},
        {"NAV1 selected, localizer on NAV2", kNavNav1, kNavNav2, true, false},
        {"NAV2 selected, localizer on NAV1", kNavNav2, kNavNav1, false, false},
        {"GPS2 selected, localizer on NAV1", kNavGps2, kNavNav1, false, true},
        {"NAV2 selected, localizer on NAV2", kNavNav2, kNavNav2, true, true},
    };
    // 1.0 is a sentinel no case writes: 90 and 270 degrees are about 1.571 and 4.712 rad.
    constexpr float kUntouched = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gNavSource = c.navSource;
        gStableLocalizerSource = c.stableLocalizer;
        for (auto& slot : gNavSourceCourses) slot = kUntouched;
        gSelectedCourse = kUntouched;
        recorder_.clear();
        link_.marks.clear();
        freshRadios();

        // The airport follows the stable localizer's radio: NAV2's 110.30 is KONE, NAV1's 109.50
        // is KTWO.
        selectApproachRunway();
        ASSERT_TRUE(gApproachRunwaySelected.load());
        AirportRecord* airport = gApproachAirport.load();
        ASSERT_NE(airport, nullptr);
        EXPECT_STREQ(airport->firstIdent(), c.nav2 ? "KONE" : "KTWO") << "chosen by the approach radio's frequency";
        // Expected course in radians: 90 or 270 times pi/180.
        const float course = (c.nav2 ? 90.0f : 270.0f) * 0.017453292f;
        const int slot = c.nav2 ? kCourseSlotNav2 : kCourseSlotNav1;
        const int other = c.nav2 ? kCourseSlotNav1 : kCourseSlotNav2;
        EXPECT_NEAR(gNavSourceCourses[slot].load(), course, 1e-5f);
        EXPECT_EQ(gNavSourceCourses[other].load(), kUntouched);
        EXPECT_EQ(gNavSourceCourses[kCourseSlotGps1].load(), kUntouched);
        // The selected course changes only in the cases marked selectedFollows.
        EXPECT_NEAR(gSelectedCourse.load(), c.selectedFollows ? course : kUntouched, 1e-5f);
        const std::vector<std::string> obs = obsSent(c.nav2 ? 1 : 0);
        ASSERT_EQ(obs.size(), 1u);
        // The single OBS sentence carries the course as three digits after the prefix.
        EXPECT_EQ(obs[0].rfind(c.nav2 ? "$PMRRV34090" : "$PMRRV34270", 0), 0u) << obs[0];
        EXPECT_TRUE(obsSent(c.nav2 ? 0 : 1).empty()) << "nothing to the other radio";
        // Exactly one state key and one link mark per selection, each depending on which radio is
        // used.
        EXPECT_EQ(recorder_.keys(), std::vector<int>{c.nav2 ? 28 : 27});
        EXPECT_EQ(link_.marks, std::vector<unsigned>{c.nav2 ? 0x4000u : 0x2000u});
    }
}

// KONE's ILS end "IL" on 110.30 and KTWO's on 109.50; the active route lands on KONE's. The frame
// routine's step runs on a manual clock.
class TuneLocPromptTest : public RunwayAdvisoryTest {
protected:
    void SetUp() override
    {
        RunwayAdvisoryTest::SetUp();
        // The clock starts at 500000 ms so a raised tick is never 0, which frame() would read as
        // no prompt.
        clock_ = std::make_unique<host::ManualClock>(500000);
        NavDbWriter w;
        w.addPointDegrees(0, 47.3, -122.0, ilsAirportBody("KONE", 47.3f, -122.0f, 90.0f, 110.3f));
        w.addPointDegrees(0, 46.7, -122.0, ilsAirportBody("KTWO", 46.7f, -122.0f, 270.0f, 109.5f));
        open(w);
        // No remembered prompt and no pending messages before the route lands on KONE.
        forgetLandingPrompt();
        clearMessages();
        gLandingLocFrequency = 0.0f;
        landOn(47.3f);
    }
    void TearDown() override
    {
        gActiveRoute.clear();
        clearMessages();
        gLandingLocFrequency = 0.0f;
        gApproachMode = kApproachOff;
        gLocalizerStable = 0;
        gApproachExecuted = 0;
        forgetLandingPrompt();
        RunwayAdvisoryTest::TearDown();
        clock_.reset();
    }
    // No message pending but those a test raises (other suites leave theirs).
    static void clearMessages()
    {
        // Acknowledges alerts until none is left.
        while (acknowledgeNextAlert() != 0) {
        }
        for (auto* word : {&gAutopilotEngageTick, &gAltitudeAlertTick, &gGpsArrivalTick, &gSapCapturedMessageTick,
                           &gSetInboundCourseTick, &gAdvisoryStatusTick, &gTuneLocTick, &gDemoRecordingNoticeTick,
                           &gWaypointDetailsNoticeTick})
            word->store(0);
    }
    // The route from FIXA to the ILS end at the given latitude (KONE 47.3, KTWO 46.7).
    void landOn(float lat)
    {
        // Clears and rebuilds the route, so the same latitude twice sends the same route again.
        gActiveRoute.clear();
        gActiveRoute.setWaypoint(0, "FIXA", 47.0f, -122.3f);
        gActiveRoute.setWaypoint(1, "RWIL", lat, -122.0f);
        gActiveRoute.resolveAll();
    }
    // One frame's step; true when it raised the prompt.
    bool frame()
    {
        // The prompt tick is cleared first so only a prompt raised by this step counts.
        gTuneLocTick = 0;
        updateApproachRunwayData();
        return gTuneLocTick.load() != 0;
    }

    std::unique_ptr<host::ManualClock> clock_;
};

// The prompt names the landing runway's frequency once, when that runway or its frequency becomes
// the landing one, from the route (however old) or the runway advisory; the frequency itself is
// kept every frame.
TEST_F(TuneLocPromptTest, TheLandingFrequencyIsPromptedOnceForEachNewLandingRunway)
{
    // Two advisory ends held outside the database: one like KONE's IL on 110.3, one on 108.9; both
    // outlive the steps.
    const std::unique_ptr<RunwayEnd> advised = mapTestRunwayEnd("IL", 90.0f, 110.3f, true, 47.3f, -122.0f);
    const std::unique_ptr<RunwayEnd> advisedOther = mapTestRunwayEnd("IL", 180.0f, 108.9f, true, 47.2f, -122.1f);
    struct Step {
        const char* name;
        std::function<void()> change;
        std::uint32_t advanceMs;
        bool prompted;
        float mhz;
    };
    // Trace: the route prompts once for KONE and stays quiet as it ages or is sent again; KTWO
    // prompts; the advisory's end takes over and prompts, and another end prompts again; ending
    // the advisory returns to the route's KTWO and prompts; clearing the route keeps 109.5 without
    // a prompt, and loading it again prompts.
    const Step steps[] = {
        {"the route lands on KONE", [] {}, 0, true, 110.3f},
        {"the next frame", [] {}, 20, false, 110.3f},
        {"the route is 3 s old", [] {}, 3000, false, 110.3f},
        {"the route is 20 s old", [] {}, 17000, false, 110.3f},
        {"the same route sent again", [this] { landOn(47.3f); }, 20, false, 110.3f},
        {"the route now lands on KTWO", [this] { landOn(46.7f); }, 20, true, 109.5f},
        {"KTWO a minute later", [] {}, 60000, false, 109.5f},
        {"the advisory names KONE's ILS end",
         [&] {
             // SAP on, choice state 0 and an advised end: the advisory names a runway.
             gSapState = 1;
             gRunwayChoiceState = 0;
             gAdvisedRunwayEnd.store(advised.get());
         },
         20, true, 110.3f},
        {"the advisory stays", [] {}, 20000, false, 110.3f},
        {"the advisory names another ILS end", [&] { gAdvisedRunwayEnd.store(advisedOther.get()); }, 20, true, 108.9f},
        {"the advisory ends: the route's KTWO again",
         [] {
             gAdvisedRunwayEnd.store(nullptr);
             gSapState = 0;
         },
         20, true, 109.5f},
        {"the route is cleared", [] { gActiveRoute.clear(); }, 20, false, 109.5f},
        {"the route to KTWO is loaded again", [this] { landOn(46.7f); }, 20, true, 109.5f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The clock moves before each frame, so each step's age is as its name says.
        clock_->advance(step.advanceMs);
        EXPECT_EQ(frame(), step.prompted);
        EXPECT_FLOAT_EQ(gLandingLocFrequency.load(), step.mhz);
    }
}

// A localizer approach key without a stable localizer asks for the prompt again, whenever the
// landing runway was named before.
TEST_F(TuneLocPromptTest, ALocalizerKeyWithoutAStableLocalizerPromptsAgain)
{
    using Key = int (*)(int);
    // Each key takes and returns int and is called with 0.
    const std::pair<const char*, Key> keys[] = {
        {"LOC", selectApproachLoc}, {"ILS", selectApproachIls}, {"LOC-REV", selectApproachLocReverse}};
    gLocalizerStable = 0;
    // The first frame prompts for KONE; 30 s then pass.
    EXPECT_TRUE(frame());
    clock_->advance(30000);
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        // A plain frame does not prompt again, but each key raises the prompt at the current
        // clock.
        EXPECT_FALSE(frame());
        clock_->advance(100);
        gTuneLocTick = 0;
        key(0);
        EXPECT_EQ(gTuneLocTick.load(), clock_->now());
        EXPECT_EQ(gApproachMode.load(), kApproachOff) << "the mode stays";
    }
}

// Frames with the landing runway named: the prompt shows its 5 s and then gives way to "ILS
// Disconnect", raised with it and waiting behind it.
TEST_F(TuneLocPromptTest, ThePromptGivesWayToTheNoticesAfterIt)
{
    const std::unique_ptr<RunwayEnd> advised = mapTestRunwayEnd("IL", 90.0f, 110.3f, true, 47.3f, -122.0f);
    // Altitude alerting is turned off for the test and restored at the end so its alert does not
    // join the drawn messages.
    const int alerting = gAltitudeAlerting.exchange(0);
    for (const bool byAdvisory : {false, true}) {
        SCOPED_TRACE(byAdvisory ? "the advisory's runway" : "the route's runway");
        // Each pass starts with no remembered prompt.
        forgetLandingPrompt();
        gTuneLocTick = 0;
        if (byAdvisory) {
            gSapState = 1;
            gRunwayChoiceState = 0;
            gAdvisedRunwayEnd.store(advised.get());
        }
        // An approach cancel with reason 0 at the same tick raises ILS Disconnect together with
        // the prompt.
        gApproachCancelReason = 0;
        gApproachCancelTick = clock_->now();
        // Runs one frame and returns all the text the message area drew, joined.
        auto shown = [&] {
            updateApproachRunwayData();
            auto r = std::make_shared<host::DrawRecorder>();
            dc_->attachRecorder(r);
            drawPfdMessages(*dc_);
            dc_->attachRecorder(nullptr);
            std::wstring all;
            for (const host::DrawCall& c : r->calls()) all += c.text;
            return all;
        };
        EXPECT_EQ(shown(), L"TUNE LOC to 110.300");
        // 49 steps of 100 ms: at 4900 ms the prompt still shows; 200 ms more, 5100 ms, passes its
        // 5 s and ILS Disconnect shows.
        for (int t = 0; t < 4900; t += 100) {
            clock_->advance(100);
            shown();
        }
        EXPECT_EQ(shown(), L"TUNE LOC to 110.300");
        clock_->advance(200);
        EXPECT_EQ(shown(), L"ILS Disconnect");
        clock_->advance(10000);
        EXPECT_EQ(shown(), L"ILS Disconnect") << "it waits for ACK";
        acknowledgeNextAlert();
        // After the acknowledgement nothing is drawn.
        EXPECT_EQ(shown(), L"");
        // The advisory is undone before the next pass.
        gAdvisedRunwayEnd.store(nullptr);
        gSapState = 0;
    }
    // Altitude alerting goes back to the value it had before the test.
    gAltitudeAlerting = alerting;
}

}  // namespace runway_advisory_test
