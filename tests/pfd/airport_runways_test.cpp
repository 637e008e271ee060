/*
 * Checks how an airport's runways are drawn on the north-up map. Each test builds airports of
 * north-south runways at the own position and calls drawAirportRunways on a recorded draw context.
 * It then counts polylines by pen to see which runways are drawn, in which colour and in which
 * blink phase, depending on surface, advisory and route state. SetUp prepares GDI resources, page,
 * position and map view before it attaches the recorder, so only the runway drawing is recorded.
 * TearDown clears the global airport and advisory pointers that tests aim at airports they then
 * release.
 */
#include "pfd/airport_runways.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "map/map_view.h"
#include "navdb/airport_record.h"
#include "pfd/runway_advisory.h"
#include "plan/map_view_state.h"
#include "plan/route.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace airport_runways_test {

// An airport at the map centre; runways along north-south, 0.01 degrees (0.6 nm) long.
struct RunwaySpec {
    // Name of the south end, at latitude 46.995 with heading 0.
    const char* lowName;
    // Name of the north end, at latitude 47.005 with heading 180.
    const char* highName;
    // Degrees added to longitude -122 for both ends, so the whole runway moves east; 0.002 sets a
    // second runway beside the first.
    float lonOffset;
    // Becomes the flags word of both ends: 1 when set, 0 otherwise.
    bool positioned;
    // Surface string of the runway; the tests expect "ASP" drawn with pen 4 and "TURF" with pen
    // 10.
    const char* surface;
};

// Returns a heap airport at 47.0, -122.0 that the caller must release(). Each spec adds one runway
// whose two ends lie 0.01 degrees of latitude apart, centred on the airport.
AirportRecord* makeRunwayTestAirport(std::initializer_list<RunwaySpec> runways)
{
    auto* airport = new AirportRecord("", "TEST FIELD", "KTST", "TST", "53", 47.0f, -122.0f, 0.0f, 100, 0, 0);
    for (const RunwaySpec& r : runways) {
        const std::uint16_t flags = r.positioned ? 1 : 0;
        auto low = std::make_unique<RunwayEnd>(r.lowName, flags, 0.0f, 46.995f, -122.0f + r.lonOffset, 100.0f, 0.0f,
                                               0.0f, 0, 0.0f, nullptr, 0, 0);
        auto high = std::make_unique<RunwayEnd>(r.highName, flags, 180.0f, 47.005f, -122.0f + r.lonOffset, 100.0f,
                                                0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0);
        // The two ends pass to the runway and the runway to the airport, so releasing the airport
        // is the only clean-up a test does.
        airport->addRunway(std::make_unique<Runway>("R", r.surface, 3000, 75, 1, std::move(low), std::move(high)));
    }
    return airport;
}

class AirportRunwaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 400 by 240 RGB32 picture, the same size as the map set up below.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        // The own position equals the test airport's reference point, which puts every test
        // airport at the map centre once updateMapCentre runs.
        setOwnPosition(47.0f, -122.0f);
        initMapView(*dc_, 0, 0, 399, 239);
        // Map layout is set after initMapView and before the scale and centre, the order the map
        // setup here follows.
        setMapLayout(*dc_, 0, 0, 399, 239, kMapLayoutNorthUp | kMapLayoutFullCircle);
        setMapScale(2);
        updateMapCentre();
        // Attached last, so nothing drawn during setup is recorded.
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        dc_->attachRecorder(nullptr);
        // Tests aim these globals at airports they release, so they are cleared before the next
        // test can draw with them.
        gMapView.nearestAirport = nullptr;
        gAdvisedAirport = nullptr;
        gAdvisedRunwayEnd = nullptr;
        gAdvisedRunwayIndex = -1;
        gSapState = 0;
        gBlinkOn = 0;
        freeMapView();
        deleteGdiResources();
        setOwnPosition(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
    }
    // Counts only recorded polylines whose pen is the GDI pen at the given index; lines and text
    // calls are not counted.
    int linesWithPen(int pen) const
    {
        int n = 0;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "polyline" && c.pen == gGdi.pens[static_cast<std::size_t>(pen)]) ++n;
        return n;
    }
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

TEST_F(AirportRunwaysTest, EndsWithoutPositionsDrawNothing)
{
    AirportRecord* a = makeRunwayTestAirport({{"16", "34", 0.0f, false, "ASP"}});
    // A single runway without positioned ends returns 0 and records no drawing call at all.
    EXPECT_EQ(drawAirportRunways(*dc_, *a, 0.0f), 0);
    EXPECT_TRUE(recorder_->calls().empty());
    a->release();
    // Beside a positioned runway, the unpositioned one gets no line in any pass (no dark band either).
    a = makeRunwayTestAirport({{"16", "34", 0.0f, true, "ASP"}, {"17", "35", 0.002f, false, "ASP"}});
    // The return counts as 1 once any runway is drawn; only the positioned 16/34 runway produces
    // lines.
    EXPECT_EQ(drawAirportRunways(*dc_, *a, 0.0f), 1);
    EXPECT_EQ(linesWithPen(25), 1);
    EXPECT_EQ(linesWithPen(4), 1);
    a->release();
}

TEST_F(AirportRunwaysTest, ParallelEndLabelsArePushedApart)
{
    // The two runways lie 0.0002 degrees of longitude apart, near enough for their end labels to
    // collide.
    AirportRecord* a = makeRunwayTestAirport({{"16L", "34R", 0.0f, true, "ASP"}, {"16R", "34L", 0.0002f, true, "TURF"}});
    // The airport is made the map's nearest before its end labels are looked for.
    gMapView.nearestAirport = a;
    ASSERT_EQ(drawAirportRunways(*dc_, *a, 0.0f), 1);
    EXPECT_EQ(linesWithPen(4), 1);   // hard surface white
    EXPECT_EQ(linesWithPen(10), 1);  // other green
    host::Rect first{}, later{};
    for (const host::DrawCall& c : recorder_->calls()) {
        if (c.name != "drawTextAt") continue;
        // Only the label's drawTextAt position is kept, as left and top of an otherwise empty
        // rectangle.
        if (c.text == L"16L") first = {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), 0, 0};
        if (c.text == L"16R") later = {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), 0, 0};
    }
    // A top of 0 means no label of that name was drawn.
    ASSERT_NE(first.top, 0);
    ASSERT_NE(later.top, 0);
    // 16 lies at the south end: the later label moved further south (down) along its runway.
    EXPECT_GT(later.top, first.top);
    a->release();
}

TEST_F(AirportRunwaysTest, AdvisedRunwayBlinksYellowOnlyAtItsAirport)
{
    AirportRecord* a = makeRunwayTestAirport({{"16", "34", 0.0f, true, "ASP"}, {"17", "35", 0.002f, true, "ASP"}});
    AirportRecord* other = makeRunwayTestAirport({{"16", "34", 0.0f, true, "ASP"}, {"17", "35", 0.002f, true, "ASP"}});
    // Advisory for runway index 1 (17/35) of airport a, at its first end; runway 0 stays
    // unadvised.
    gSapState = 1;
    gAdvisedAirport = a;
    gAdvisedRunwayIndex = 1;
    gAdvisedRunwayEnd = a->runway(1)->firstEnd();
    // With blink 1 one runway takes pen 15 and the other pen 4; with blink 0 both take pen 4,
    // hence 2 - blink.
    for (int blink : {1, 0}) {
        gBlinkOn = blink;
        recorder_->clear();
        drawAirportRunways(*dc_, *a, 0.0f);
        EXPECT_EQ(linesWithPen(15), blink) << blink;
        EXPECT_EQ(linesWithPen(4), 2 - blink) << blink;
    }
    gBlinkOn = 1;
    recorder_->clear();
    // The other airport has identical runways, so only the identity of gAdvisedAirport decides the
    // yellow.
    drawAirportRunways(*dc_, *other, 0.0f);
    EXPECT_EQ(linesWithPen(15), 0);
    a->release();
    other->release();
}

TEST_F(AirportRunwaysTest, RouteLandingRunwayBlinksAndTheActiveAirportGetsCentreLines)
{
    AirportRecord* a = makeRunwayTestAirport({{"16", "34", 0.0f, true, "ASP"}, {"17", "35", 0.002f, true, "ASP"}});
    AirportRecord* other = makeRunwayTestAirport({{"16", "34", 0.0f, true, "ASP"}});
    auto draw = [&](AirportRecord& airport) {
        recorder_->clear();
        drawAirportRunways(*dc_, airport, 0.0f);
    };
    gBlinkOn = 1;
    draw(*a);
    // Pen-1 polylines without any route, compared against below.
    const int baseCentreLines = linesWithPen(1);
    {
        // The route ends at runway 17 of the airport (a runway end resolved to the airport).
        RouteWaypoint landing("RW17", 46.995f, -121.998f);
        landing.setNavRecord(a);
        landing.runwayIndex = 1;
        landing.isFirstEnd = 1;
        // The global route is replaced by this one waypoint, and that waypoint is made active.
        gActiveRoute.clear();
        gActiveRoute.setWaypointFrom(0, landing);
        gActiveRoute.setActiveIndex(0);
    }
    draw(*a);
    EXPECT_EQ(linesWithPen(15), 1) << "the landing runway blinks yellow";
    EXPECT_GT(linesWithPen(1), baseCentreLines) << "the active waypoint's airport gets its centre lines";
    gBlinkOn = 0;
    draw(*a);
    EXPECT_EQ(linesWithPen(15), 0);
    // In the blink-off phase both runways go back to pen 4.
    EXPECT_EQ(linesWithPen(4), 2);
    gBlinkOn = 1;
    draw(*other);
    EXPECT_EQ(linesWithPen(15), 0) << "only at its own airport";
    {
        // While this clock lives it drives host::tick(); advancing past 10000 ends both the blink
        // and the extra centre lines.
        host::ManualClock clock(host::tick());
        clock.advance(10001);  // the route has not changed for 10 s
        draw(*a);
        EXPECT_EQ(linesWithPen(15), 0);
        EXPECT_EQ(linesWithPen(1), baseCentreLines);
    }
    // The route is global, so it is emptied before the airports it points to are released.
    gActiveRoute.clear();
    a->release();
    other->release();
}

}  // namespace airport_runways_test
