// Traffic on the map on the manual clock: the merge's slot pairing, the ARINC direction sectors,
// the target labels and the altitude filter, SHOW TRAFFIC, the legend lines, the TRAFFIC ALERT
// window's scale and the ADS-B targets, with recorded drawing calls.

#include "app/menus/main_menu.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/map_page.h"
#include "map/map_traffic.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/map_state_values.h"
#include "settings/port_settings.h"
#include "support/wx500_frames.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/traffic_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace map_traffic_test {

// Exercises the map's traffic code with a manual clock and a draw context whose calls are
// recorded. SetUp builds a 400x240 picture, the map view and its layout, and the own position. It
// zeroes the rotation, variation and filter globals, empties the three display lists and the
// traffic store, and attaches the recorder last, so only the drawing done by a test is seen.
// Helpers either fill the ARINC reader table and run the merge (updateTrafficDisplayLists) or
// place a display slot directly, and texts() and calls() pick recorded calls by name. TearDown
// puts back every global the tests touch.
constexpr float kTrafficOwnLat = 0.5f;
constexpr float kTrafficOwnLon = 10.0f;

class MapTrafficTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock starts well above zero so a tick taken in a test is never mistaken for the 0
        // that the tests read as "no sample" or "free slot".
        host::clock::useManual(500000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        initMapView(*dc_, 0, 0, 399, 239);
        setMapLayout(*dc_, 0, 0, 399, 239, 0);
        // Own position sits almost on the equator, so one nm is one arc-minute of latitude and, to
        // within the tests' tolerances, of longitude too.
        setOwnPosition(kTrafficOwnLat, kTrafficOwnLon);
        // With no track rotation, no variation, no track-up and a zero heading, a true bearing of
        // 0 points straight up the screen.
        gMapView.trackRotation = 0.0f;
        gMagneticVariation = 0.0f;
        gMagneticVariationDeg = 0.0f;
        gAhrsCurrent = 0;
        gTrafficSourceFilter = 0;
        gTrafficAltitudeFilter = 0;
        gDistanceUnit = 0;
        gMapTrackUp = 0;
        gTrueHeading = 0.0f;
        resetArincData();
        // The display lists are globals that outlive a test, so each one is cleared here rather
        // than relying on the merge.
        for (RelativeTarget& t : gArincTrafficDisplay) t.clear();
        for (RelativeTarget& t : gGtx330TrafficDisplay) t.clear();
        for (RelativeTarget& t : gZaonTrafficDisplay) t.clear();
        clearTrafficStore();
        // Attaching after the layout and resources are built keeps their drawing out of calls()
        // and texts().
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // gAdsb is only created by MapAdsbTrafficTest, and deleting a null pointer does nothing,
        // so this is valid for every fixture.
        delete gAdsb;
        gAdsb = nullptr;
        clearTrafficStore();
        resetArincData();
        gGtx330LastMessageTick = 0;
        gTrafficSourceFilter = 0;
        gTrafficAltitudeFilter = 0;
        gAhrsCurrent = 0;
        // A default AhrsData drops the altitude validity that some tests publish, so the next test
        // starts without AHRS altitude.
        gAhrsData.publish(AhrsData{});
        gMapView.arincTrafficAvailable = 0;
        gMapView.gtx330TrafficAvailable = 0;
        gMapView.zaonTrafficAvailable = 0;
        gMapView.adsbTrafficAvailable = 0;
        freeMapView();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
        host::clock::useReal();
    }

    // The ARINC module reporting an operating traffic system now.
    static void arincStatusOperating()
    {
        // Both ticks are set to the current manual time, so the status and the targets count as
        // fresh at this instant.
        const host::Tick now = host::tick();
        gArincData.trafficStatusValid = 1;
        // The legend tests use bit 27 for operating, 25 for data aged and 24 for standby, in the
        // same fields.
        gArincData.trafficOperating = 1u << 27;
        gArincData.trafficStatusTick = now;
        gArincData.targetsTick = now;
        // Freshness is derived from the ticks just written, so it has to be recomputed after them.
        updateArincFreshness();
    }
    // Fills one entry of the reader table, the same one the merge reads. Range, bearing and
    // altitude are all marked valid.
    static void arincTarget(int index, float distance, float bearingDeg, int relativeAltitude, int threat = 0)
    {
        RelativeTarget& t = gArincTargets[index];
        t.rangeValid = 1;
        t.bearingValid = 1;
        t.altitudeValid = 1;
        t.range = distance;
        // The bearing is relative to the track: MergeLeavesTheReaderTable... shows 90 with an
        // eastward track becoming a true bearing of pi (south).
        t.bearing = bearingDeg;
        t.relativeAltitude = relativeAltitude;
        t.threatLevel = static_cast<std::uint32_t>(threat);
        t.updateTick = host::tick();
    }
    // One frame's merge, and the ARINC list drawn (which takes the position samples).
    void arincFrame()
    {
        // The status is refreshed before each merge so the source counts as usable at the current
        // tick.
        arincStatusOperating();
        updateTrafficDisplayLists();
        // The sample history (sampleTick) is taken during drawing, not during the merge, so the
        // merge tests need this draw to have a first sample.
        drawRelativeTargets(*dc_, 0.0f, 100.0f, 4.0f, 0, 200, 120, gArincTrafficDisplay, kArincTrafficSlots);
    }
    // A display slot placed directly (the drawing tests leave the merge out).
    static void placeSlot(RelativeTarget& t, float distance, float trueBearingDeg, int relativeAltitude,
                          bool altitudeKnown = true)
    {
        // Unlike arincTarget, this leaves the bearing, threat and direction fields alone and
        // writes the slot's own latitude and longitude. That is what the drawing code reads.
        t.rangeValid = 1;
        t.bearingValid = 1;
        t.altitudeValid = altitudeKnown ? 1 : 0;
        t.range = distance;
        t.relativeAltitude = relativeAltitude;
        float lat = 0.0f, lon = 0.0f;
        // Converts the distance and compass bearing into a position relative to ownship, via the
        // helper below.
        computeDestinationOfTarget(distance, trueBearingDeg, &lat, &lon);
        t.latitude = lat;
        t.longitude = lon;
        t.updateTick = host::tick();
    }
    static void computeDestinationOfTarget(float distance, float trueBearingDeg, float* lat, float* lon);

    // Returns the text of each drawTextAt call, in drawing order. The legend tests rely on that
    // order (bottom line first).
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }
    std::vector<host::DrawCall> calls(const char* name) const
    {
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == name) out.push_back(c);
        return out;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

// Turns a compass bearing (degrees, clockwise from north) into the angle
// computeDestinationFromOwnship takes, counter-clockwise from east in radians.
void MapTrafficTest::computeDestinationOfTarget(float distance, float trueBearingDeg, float* lat, float* lon)
{
    const double pi = 3.14159265358979323846;
    // 2.5*pi rather than pi/2 keeps the value positive for bearings up to 450 degrees. Bearing 0
    // gives 2.5*pi, which becomes pi/2 (north) after fmod. Bearing 90 gives 2*pi, which becomes 0
    // (east).
    double a = 2.5 * pi - trueBearingDeg * pi / 180.0;
    a = std::fmod(a, 2.0 * pi);
    computeDestinationFromOwnship(distance, a, lat, lon);
}

// ---- merge ----------------------------------------------------------------------------------------

struct TrafficMoveCase {
    const char* name;
    float newDistance;  // the first report was at 5.00 nm, straight ahead
    // True when the moved target keeps the slot's sample history, false when the slot's history is
    // dropped.
    bool keepsSlot;
};

class TrafficMoveTest : public MapTrafficTest, public ::testing::WithParamInterface<TrafficMoveCase> {};

// A target 5 nm ahead is merged and drawn, then reported again 1000 ms later at the new distance,
// and merged without drawing. The range always updates. The sample tick survives at a separation
// of 2.00 nm (7.0 - 5.0 is exact in float) and at 1.50 nm, but is reset to 0 at 2.01 nm, so the
// limit is inclusive.
TEST_P(TrafficMoveTest, PairsWithinTwoNauticalMiles)
{
    arincTarget(0, 5.0f, 0.0f, 0);
    arincFrame();
    const host::Tick firstSample = gArincTrafficDisplay[0].sampleTick.load();
    // A zero first sample would make "kept" and "reset" look the same, so the test stops here.
    ASSERT_NE(firstSample, 0u);
    host::clock::advance(1000);
    arincTarget(0, GetParam().newDistance, 0.0f, 0);
    arincStatusOperating();
    updateTrafficDisplayLists();
    EXPECT_EQ(gMapView.arincTrafficAvailable.load(), 1);
    const RelativeTarget& slot = gArincTrafficDisplay[0];
    EXPECT_FLOAT_EQ(slot.range.load(), GetParam().newDistance);
    EXPECT_EQ(slot.sampleTick.load(), GetParam().keepsSlot ? firstSample : 0u);
}

INSTANTIATE_TEST_SUITE_P(Separation, TrafficMoveTest,
                         ::testing::Values(TrafficMoveCase{"Moved2_00nm", 7.0f, true},
                                           TrafficMoveCase{"Moved1_50nm", 6.5f, true},
                                           TrafficMoveCase{"Moved2_01nm", 7.01f, false}),
                         [](const ::testing::TestParamInfo<TrafficMoveCase>& i) { return std::string(i.param.name); });

// Two slots hold targets straight ahead, at 5.0 nm and at secondDistance with their own altitudes.
// Only the first target is then reported, at 5.4 nm with newAltitude, and winner is the slot that
// takes it.
struct TrafficClaimCase {
    const char* name;
    float secondDistance;  // the first slot's target was at 5.0 nm
    int firstAltitude, secondAltitude, newAltitude;
    int winner;
};

class TrafficClaimTest : public MapTrafficTest, public ::testing::WithParamInterface<TrafficClaimCase> {};

TEST_P(TrafficClaimTest, TwoSlotsClaimingOneTarget)
{
    const TrafficClaimCase& c = GetParam();
    arincTarget(0, 5.0f, 0.0f, c.firstAltitude);
    arincTarget(1, c.secondDistance, 0.0f, c.secondAltitude);
    arincFrame();
    host::clock::advance(1000);
    // The second report is invalidated, so both slots compete for the one remaining target.
    gArincTargets[1].rangeValid = 0;
    arincTarget(0, 5.4f, 0.0f, c.newAltitude);
    arincStatusOperating();
    updateTrafficDisplayLists();
    // In the cases, slot 1 (0.1 nm and 50 ft off) beats slot 0 (0.4 nm, 450 ft) when nearer in
    // both. A full tie stays with slot 0. Slot 1 being nearer in range but 400 ft off in altitude
    // against 100 ft also leaves slot 0.
    const RelativeTarget& kept = gArincTrafficDisplay[c.winner];
    EXPECT_NE(kept.sampleTick.load(), 0u) << "the winner keeps its history";
    EXPECT_EQ(kept.relativeAltitude.load(), c.newAltitude);
    EXPECT_EQ(kept.updateTick.load(), host::tick());
    // The losing slot's update tick drops to 0, the value the merge treats as a free slot.
    EXPECT_EQ(gArincTrafficDisplay[1 - c.winner].updateTick.load(), 0u) << "the loser's slot is free";
}

INSTANTIATE_TEST_SUITE_P(
    Conflicts, TrafficClaimTest,
    ::testing::Values(TrafficClaimCase{"LaterNearerInBoth", 5.5f, 0, 500, 450, 1},
                      TrafficClaimCase{"BothEqualEarlierKeeps", 5.0f, 300, 300, 300, 0},
                      TrafficClaimCase{"LaterNearerButHigherDifference", 5.5f, 0, 500, 100, 0}),
    [](const ::testing::TestParamInfo<TrafficClaimCase>& i) { return std::string(i.param.name); });

TEST_F(MapTrafficTest, MergeLeavesTheReaderTableAndComputesItsCopy)
{
    // The target sits at reader index 3 but lands in display slot 0, so the display list is not
    // indexed like the reader table.
    arincTarget(3, 4.0f, 90.0f, -700);
    gMapView.trackRotation = static_cast<float>(3.14159265358979323846 / 2.0);  // tracking east
    gAhrsCurrent = 1;
    AhrsData ahrs;
    ahrs.altitudeValid = true;
    gAhrsData.publish(ahrs);
    // With AHRS current and its altitude valid, the merged altitude is this baro value plus the
    // relative altitude: 4500 + (-700) = 3800.
    gBaroAltitude = 4500;
    arincStatusOperating();
    updateTrafficDisplayLists();
    // The reader's table gets none of the map's fields.
    EXPECT_EQ(gArincTargets[3].fresh.load(), 0u);
    EXPECT_EQ(gArincTargets[3].latitude.load(), 0.0f);
    const RelativeTarget& slot = gArincTrafficDisplay[0];
    EXPECT_EQ(slot.fresh.load(), 1u);
    EXPECT_NEAR(slot.trueBearing.load(), 3.14159265f, 1e-5f);  // 90 degrees right of an eastward track
    EXPECT_EQ(slot.altitude.load(), 3800);
    // 4 nm due south is 4 arc-minutes, so the latitude falls by 4/60 degree and the longitude
    // stays put.
    EXPECT_NEAR(slot.latitude.load(), kTrafficOwnLat - 4.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(slot.longitude.load(), kTrafficOwnLon, 1e-4f);
}

TEST_F(MapTrafficTest, UnusableSourceClearsItsFlagAndKeepsItsList)
{
    arincTarget(0, 5.0f, 0.0f, 0);
    arincFrame();
    ASSERT_EQ(gMapView.arincTrafficAvailable.load(), 1);
    // Clearing the operating bit alone is enough to make the source unusable on the next merge.
    gArincData.trafficOperating = 0;  // neither operating nor aged
    updateTrafficDisplayLists();
    EXPECT_EQ(gMapView.arincTrafficAvailable.load(), 0);
    // The list survives, so the targets come back as they were once the source is usable again.
    EXPECT_FLOAT_EQ(gArincTrafficDisplay[0].range.load(), 5.0f);
    gArincData.trafficDataAged = 1u << 25;
    gArincData.trafficDataAge = 11;  // aged below 12 s counts as usable
    updateTrafficDisplayLists();
    EXPECT_EQ(gMapView.arincTrafficAvailable.load(), 1);
    // Nothing reports the GTX 330 or the detector.
    EXPECT_EQ(gMapView.gtx330TrafficAvailable.load(), 0);
    EXPECT_EQ(gMapView.zaonTrafficAvailable.load(), 0);
}

// ---- ARINC direction --------------------------------------------------------------------------

TEST_F(MapTrafficTest, ArincDirectionSamplesAndSectors)
{
    RelativeTarget& t = gArincTrafficDisplay[0];
    // Each draw refreshes updateTick, so the slot always looks just updated at the advanced clock
    // and only the sample timing varies.
    auto draw = [&] {
        t.updateTick = host::tick();
        drawRelativeTargets(*dc_, 0.0f, 100.0f, 4.0f, 0, 200, 120, gArincTrafficDisplay, 1);
    };
    placeSlot(t, 5.0f, 0.0f, 0);
    const float lat0 = t.latitude.load();
    draw();  // first sample, no history yet
    EXPECT_EQ(t.historyValid.load(), 0u);
    EXPECT_EQ(t.directionKnown.load(), 0u);
    placeSlot(t, 5.0f, 10.0f, 0);  // moved east
    // One millisecond short of the 6000 ms gap, so the next draw shows the boundary is inclusive
    // at 6000.
    host::clock::advance(5999);
    draw();
    EXPECT_EQ(t.historyValid.load(), 0u) << "the second sample waits 6000 ms";
    host::clock::advance(1);
    draw();
    EXPECT_EQ(t.historyValid.load(), 1u);
    EXPECT_EQ(t.olderLatitude.load(), lat0);
    EXPECT_EQ(t.directionKnown.load(), 1u);
    EXPECT_EQ(t.directionSector.load(), 2u);  // east
    const host::Tick sampled = t.sampleTick.load();
    // 2 nm north of ownship is 3 nm south of the first sample at 5 nm north. The direction
    // therefore comes from the older sample, not the latest one.
    placeSlot(t, 2.0f, 0.0f, 0);  // now south of the first sample
    host::clock::advance(6999);
    draw();
    EXPECT_EQ(t.directionSector.load(), 2u) << "a new sector at most every 7000 ms";
    host::clock::advance(1);
    draw();
    // Sector 2 is read as east and sector 4 as south in this test.
    EXPECT_EQ(t.directionSector.load(), 4u);  // south, from the older sample
    EXPECT_EQ(t.sampleTick.load(), sampled) << "with history, samples every 32000 ms";
    // 7000 ms have already passed since the sample, so 25000 more reach the 32000 ms interval.
    host::clock::advance(32000 - 7000);
    draw();
    EXPECT_EQ(t.sampleTick.load(), host::tick());
}

// ---- drawing ----------------------------------------------------------------------------------

struct TrafficLabelCase {
    const char* name;
    int relativeAltitude;
    int threat;
    int altitudeFilter;
    std::vector<std::wstring> texts;  // empty: the target is hidden
};

class TrafficLabelTest : public MapTrafficTest, public ::testing::WithParamInterface<TrafficLabelCase> {};

// The label is the relative altitude in hundreds of feet, with a sign. It comes from truncation:
// -50 gives "-00" and 1200 gives "+12". Threat levels 1 to 4 add ADV, RES, PRX or THR. With a
// filter of 1000, targets at exactly 1000 still show, ±1100 are hidden, and a threat shows
// regardless of the filter.
TEST_P(TrafficLabelTest, LabelsAndAltitudeFilter)
{
    const TrafficLabelCase& c = GetParam();
    gTrafficAltitudeFilter = c.altitudeFilter;
    RelativeTarget& t = gArincTrafficDisplay[0];
    placeSlot(t, 5.0f, 0.0f, c.relativeAltitude);
    t.threatLevel = static_cast<std::uint32_t>(c.threat);
    drawRelativeTargets(*dc_, 0.0f, 100.0f, 4.0f, 0, 200, 120, gArincTrafficDisplay, 1);
    EXPECT_EQ(texts(), c.texts);
    // Each drawn target produces one polygon, its symbol. A filtered target draws nothing at all.
    EXPECT_EQ(calls("polygon").size(), c.texts.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TrafficLabelTest,
    ::testing::Values(TrafficLabelCase{"Minus50", -50, 0, 0, {L"-00"}},
                      TrafficLabelCase{"Plus1200", 1200, 0, 0, {L"+12"}},
                      TrafficLabelCase{"Threat4", 300, 4, 0, {L"+03", L"THR"}},
                      TrafficLabelCase{"Threat1", 300, 1, 0, {L"+03", L"ADV"}},
                      TrafficLabelCase{"Threat2", 300, 2, 0, {L"+03", L"RES"}},
                      TrafficLabelCase{"Threat3", 300, 3, 0, {L"+03", L"PRX"}},
                      TrafficLabelCase{"FilteredAbove", 1100, 0, 1000, {}},
                      TrafficLabelCase{"FilteredBelow", -1100, 0, 1000, {}},
                      TrafficLabelCase{"AtTheFilter", 1000, 0, 1000, {L"+10"}},
                      TrafficLabelCase{"ThreatPassesTheFilter", 1100, 1, 1000, {L"+11", L"ADV"}}),
    [](const ::testing::TestParamInfo<TrafficLabelCase>& i) { return std::string(i.param.name); });

TEST_F(MapTrafficTest, SymbolDirectionTrendAndNearbyFlag)
{
    RelativeTarget& t = gGtx330TrafficDisplay[0];
    // Altitude is marked unknown, so no label is drawn, and the test can expect no text.
    placeSlot(t, 1.5f, 0.0f, 0, false);
    t.directionKnown = 1;  // direction known
    t.directionSector = 2;
    t.verticalTrend = 1;  // climbing
    // 1.5 nm ahead lands 30 px above the point (200, 120) passed in, which is consistent with 20
    // px per nm for the 20.0 argument. The return of 1 for a target this close is the flag that
    // asks for the alert window.
    const int r = drawRelativeTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120, gGtx330TrafficDisplay, 1);
    EXPECT_EQ(r, 1);
    const auto fills = calls("fillWithBrush");
    ASSERT_EQ(fills.size(), 2u);
    // The symbol's fill spans x-5 to x+6, so its left and top plus 5 give back the target's
    // centre.
    const int x = static_cast<int>(fills[0].args[0]) + 5, y = static_cast<int>(fills[0].args[1]) + 5;
    EXPECT_NEAR(x, 200, 1);
    EXPECT_NEAR(y, 90, 1);  // 30 px ahead
    EXPECT_EQ(fills[0].args, (std::vector<long long>{x - 5, y - 5, x + 6, y + 6}));
    EXPECT_EQ(fills[1].args, (std::vector<long long>{x + 6, y - 5, x + 13, y + 6}));  // the trend box
    const auto lines = calls("polyline");
    // Four polylines are drawn: the direction line, the trend shaft, and two strokes of the arrow
    // head.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, (std::vector<long long>{x, y, x + 30, y}));  // east, 30 px
    EXPECT_EQ(lines[1].args, (std::vector<long long>{x + 9, y + 5, x + 9, y - 5}));
    EXPECT_EQ(lines[2].args, (std::vector<long long>{x + 9, y - 5, x + 6, y - 2}));  // head at the top
    EXPECT_TRUE(texts().empty());
    // The same target on the engine page does not call for the window.
    setCurrentPage(PageId::MapEngine);
    // The same target on the engine page returns 0, so the request depends on the current page as
    // well as the distance.
    EXPECT_EQ(drawRelativeTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120, gGtx330TrafficDisplay, 1), 0);
    // A Zaon slot gets no direction line.
    placeSlot(gZaonTrafficDisplay[0], 1.5f, 0.0f, 0, false);
    gZaonTrafficDisplay[0].directionKnown = 1;
    recorder_->clear();
    // The recorder is cleared so only the Zaon draw is inspected. The Zaon slot has directionKnown
    // set but no sector.
    drawRelativeTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120, gZaonTrafficDisplay, 1);
    EXPECT_TRUE(calls("polyline").empty());
}

// The target is placed directly, so the availability flag is set by hand in place of the merge.
TEST_F(MapTrafficTest, AlertWindowScaleIsThirtyPixelsPerUnit)
{
    placeSlot(gArincTrafficDisplay[0], 1.5f, 0.0f, 0, false);
    gMapView.arincTrafficAvailable = 1;
    drawTrafficAlertWindow(*dc_);
    const auto polygons = calls("polygon");
    ASSERT_EQ(polygons.size(), 2u);  // the aircraft, then the target's diamond
    const host::DrawCall& aircraft = polygons[0];
    // The aircraft outline is drawn as offsets from the centre, so subtracting its first point
    // recovers the centre.
    const int cx = static_cast<int>(aircraft.args[0]) - gMapView.aircraftOutline[0].x;
    const int cy = static_cast<int>(aircraft.args[1]) - gMapView.aircraftOutline[0].y;
    EXPECT_EQ(cx, gMapView.windowLeft.load() + 65);
    const host::DrawCall& diamond = polygons[1];  // starts at the top point (x, y - 5)
    EXPECT_NEAR(diamond.args[0], cx, 1);
    // 1.5 nm drawn 45 px above the aircraft gives the 30 px per nm of the test's name.
    EXPECT_NEAR(diamond.args[1] + 5, cy - 45, 1);
    const auto t = texts();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], L"TRAFFIC ALERT");
    EXPECT_EQ(t[t.size() - 2], L"2 nmi");
    EXPECT_EQ(t.back(), L"HDG");
}

// ---- SHOW TRAFFIC -----------------------------------------------------------------------------

TEST_F(MapTrafficTest, ShowTrafficListsAvailableSourcesAndTheFilter)
{
    gMapView.gtx330TrafficAvailable = 1;
    gTrafficSourceFilter = 4;
    EXPECT_EQ(getTrafficSourceChoice(), 2);
    const MenuItem* items = buildTrafficSourceMenu();
    std::vector<std::wstring> labels;
    for (; items->label; ++items) labels.emplace_back(items->label);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"ALL", L"GTX330", L"ZAON"}));
    // Calling entry 1's handler stores that entry's filter value, 2.
    buildTrafficSourceMenu()[1].handler(0);
    EXPECT_EQ(gTrafficSourceFilter.load(), 2);
    EXPECT_EQ(getTrafficSourceChoice(), 1);
    gTrafficSourceFilter = 7;  // out of range: one past the list
    EXPECT_EQ(getTrafficSourceChoice(), 2);
    const struct {
        int (*entry)(int);
        int filter;
    } entries[] = {{showAllTraffic, 0}, {showAdsbTraffic, 1}, {showGtx330Traffic, 2}, {showArincTraffic, 3},
                   {showZaonTraffic, 4}};
    // Each SHOW TRAFFIC entry returns 0 and stores its own filter: ALL 0, ADS-B 1, GTX330 2, ARINC
    // 3, ZAON 4. The legend cases below print the same source names for these values.
    for (const auto& e : entries) {
        EXPECT_EQ(e.entry(0), 0);
        EXPECT_EQ(gTrafficSourceFilter.load(), e.filter);
    }
}

// ---- legend -----------------------------------------------------------------------------------

struct TrafficLegendCase {
    const char* name;
    int operating, aged, standby, age;
    int filter;
    std::vector<std::wstring> lines;  // bottom first
    bool warning;
};

class TrafficLegendTest : public MapTrafficTest, public ::testing::WithParamInterface<TrafficLegendCase> {};

// Each legend line gets a boxed rectangle, bottom first. The first box ends at the window's right
// edge and at the bottom passed in (200). The top box's text is black on a warning and green
// otherwise.
TEST_P(TrafficLegendTest, Lines)
{
    const TrafficLegendCase& c = GetParam();
    // Valid status with fresh ticks comes first, then the case's bits replace the operating, aged
    // and standby fields.
    arincStatusOperating();
    gArincData.trafficOperating = c.operating ? 1u << 27 : 0u;
    gArincData.trafficDataAged = c.aged ? 1u << 25 : 0u;
    gArincData.trafficStandby = c.standby ? 1u << 24 : 0u;
    // The age is a byte, so 0 to 255 seconds. 65 s is printed as minutes and seconds, "AGE 01:05".
    gArincData.trafficDataAge = static_cast<std::uint8_t>(c.age);
    gTrafficSourceFilter = c.filter;
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), c.lines);
    const auto boxes = calls("rectangle");
    ASSERT_EQ(boxes.size(), c.lines.size());
    EXPECT_EQ(boxes[0].args[2], gMapView.windowRight.load());
    EXPECT_EQ(boxes[0].args[3], 200);
    EXPECT_EQ(boxes.back().textColour, c.warning ? host::rgb(0, 0, 0) : host::rgb(0, 255, 0));
}

// The ARINC state line appears whatever the filter: filter 2 shows UNAVAIL under GTX330. With
// filters 4 and 1 the ARINC state is fine and only the source line is shown.
INSTANTIATE_TEST_SUITE_P(
    ArincStatus, TrafficLegendTest,
    ::testing::Values(TrafficLegendCase{"Operating", 1, 0, 0, 0, 0, {L"TRAFFIC"}, false},
                      TrafficLegendCase{"Aged", 1, 1, 0, 65, 0, {L"AGE 01:05", L"TRAFFIC"}, true},
                      TrafficLegendCase{"Standby", 1, 0, 1, 0, 3, {L"STANDBY", L"ARINC"}, true},
                      TrafficLegendCase{"Unavailable", 0, 0, 0, 0, 2, {L"UNAVAIL", L"GTX330"}, true},
                      TrafficLegendCase{"ZaonFilter", 1, 0, 0, 0, 4, {L"ZAON"}, false},
                      TrafficLegendCase{"AdsbFilter", 1, 0, 0, 0, 1, {L"ADS-B 0"}, false}),
    [](const ::testing::TestParamInfo<TrafficLegendCase>& i) { return std::string(i.param.name); });

// The WX-500 lines of the legend come from the detector's own state: its mode letter, its
// stabilisation bit, its rates and its trigger count, while an I group is under 7000 ms old.
TEST_F(MapTrafficTest, Wx500LegendReadsTheDetectorState)
{
    // The global detector is swapped for a local one, and the saved pointer is put back at the
    // end.
    BoundWx500 wx;
    WX500* const saved = gWX500;
    gWX500 = &wx;
    // Strike rings are set up before any frames are fed.
    wx.ensureStrikeRings();
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), std::vector<std::wstring>{}) << "no I group yet";
    // Weather mode without stabilisation; a strike at 10 nm is counted in the 20 nm map step.
    gMapRangeIndex = 5;
    feedWx500(wx, "%IPA@@\r%S010000010\r");
    recorder_->clear();
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"NO STAB", L"Rate: 3", L"CELL"}));
    feedWx500(wx, "%IPBAP\r%T00042\r");
    recorder_->clear();
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Triggers: 42", L"WX NOISE"}));
    host::clock::advance(7000);
    recorder_->clear();
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), std::vector<std::wstring>{}) << "the detector went quiet";
    // The global pointer is restored, since wx goes out of scope when the test ends.
    gWX500 = saved;
}

// ---- ADS-B ------------------------------------------------------------------------------------

class MapAdsbTrafficTest : public MapTrafficTest {
protected:
    // Adds an ADS-B object and an AHRS pressure altitude of 5000. Relative altitudes of ADS-B
    // targets are taken from that pressure altitude: a report at 6200 reads "+12", not the "+07"
    // the baro value would give.
    void SetUp() override
    {
        MapTrafficTest::SetUp();
        // Both addresses are zeroed so no value left by another test affects the report below.
        gModeSAddress = 0;
        gFilterOwnshipReportAddress = 0;
        gAdsb = new ADSB();
        gAhrsCurrent = 1;
        AhrsData ahrs;
        ahrs.altitudeValid = true;
        ahrs.pressureAltitude = 5000;
        gAhrsData.publish(ahrs);
        gBaroAltitude = 5500;  // corrected altitude: not used for ADS-B
    }
    // A report handed to the store as the link would (one target, 1.5 nm north).
    void report(std::int32_t altitude, std::int32_t verticalSpeed, std::uint8_t trackType, std::uint8_t alert)
    {
        TrafficReport r;
        r.key = 0x00ABCDEF;
        r.latitude = trafficAngleOfDegrees(kTrafficOwnLat + 1.5 / 60.0);
        r.longitude = trafficAngleOfDegrees(kTrafficOwnLon);
        r.altitude = altitude;
        r.verticalSpeed = verticalSpeed;
        // 64 units for 90 degrees is 256 units per full turn.
        r.track = 64;  // 90 degrees
        r.misc = trackType;
        r.alertStatus = alert;
        std::uint8_t bytes[27];
        encodeTrafficReport(bytes, r);
        gAdsb->applyRemoteTraffic(bytes);
    }
};

// A track of 90 with track type 2 and 10 degrees of variation is drawn at true 80 degrees. That is
// 10 degrees above east, so the 30 px line rises int(30 cos 10) = 29 px right and int(30 sin 10) =
// 5 px up. The alert flag adds ADV.
TEST_F(MapAdsbTrafficTest, RelativeAltitudeTrackAndAdvisory)
{
    gMagneticVariationDeg = 10.0f;
    report(6200, 500, 2, 1);
    updateTrafficDisplayLists();
    EXPECT_EQ(gMapView.adsbTrafficAvailable.load(), 1);
    EXPECT_EQ(drawAdsbTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120), 1);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"+12", L"ADV"}));
    const auto lines = calls("polyline");
    ASSERT_EQ(lines.size(), 4u);
    // Magnetic heading 90 less 10 degrees of variation: true 80 degrees.
    const int dx = static_cast<int>(30.0 * std::cos(10.0 * 3.14159265358979323846 / 180.0));
    const int dy = static_cast<int>(30.0 * std::sin(10.0 * 3.14159265358979323846 / 180.0));
    EXPECT_EQ(lines[0].args[2] - lines[0].args[0], dx);
    // Screen y grows downward, so the rise is the start y minus the end y.
    EXPECT_EQ(lines[0].args[1] - lines[0].args[3], dy);
    EXPECT_EQ(lines[2].args[1], lines[1].args[3]);  // the arrow head at the top of the trend line
}

struct AdsbMarksCase {
    const char* name;
    std::int32_t altitude;
    std::int32_t verticalSpeed;
    std::uint8_t trackType;
    std::size_t lineCount;
    std::vector<std::wstring> texts;
};

class AdsbMarksTest : public MapAdsbTrafficTest, public ::testing::WithParamInterface<AdsbMarksCase> {};

// With track type 0 no direction line appears: descending draws just the trend shaft and head (3
// lines). Type 1 draws only the direction line, with no trend when level. Missing altitude and
// vertical speed draw neither and no label. 4000 against 5000 reads "-10".
TEST_P(AdsbMarksTest, MarksByReport)
{
    const AdsbMarksCase& c = GetParam();
    report(c.altitude, c.verticalSpeed, c.trackType, 0);
    drawAdsbTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120);
    EXPECT_EQ(calls("polyline").size(), c.lineCount);
    EXPECT_EQ(texts(), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, AdsbMarksTest,
    ::testing::Values(AdsbMarksCase{"NoAltitudeNoVerticalSpeed", kTrafficNoAltitude, kTrafficNoVerticalSpeed, 0, 0, {}},
                      AdsbMarksCase{"LevelTrueTrack", 4000, 0, 1, 1, {L"-10"}},
                      AdsbMarksCase{"Descending", 5000, -64, 0, 3, {L"+00"}}),
    [](const ::testing::TestParamInfo<AdsbMarksCase>& i) { return std::string(i.param.name); });

TEST_F(MapAdsbTrafficTest, AlertFlagPassesTheFilterAndActiveAdsbOwnsTheLegend)
{
    gTrafficAltitudeFilter = 1000;
    report(6200, 0, 0, 0);
    // +1200 ft is outside the 1000 ft filter, so the target is hidden without an alert.
    drawAdsbTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120);
    EXPECT_TRUE(texts().empty());
    report(6200, 0, 0, 1);
    drawAdsbTargets(*dc_, 0.0f, 10.0f, 20.0f, 0, 200, 120);
    // The second report uses the same key, so the store still holds one target and only its label
    // appears.
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"+12", L"ADV"}));
    recorder_->clear();
    // With ADS-B active the ARINC state line gives way and the source line counts ground stations.
    arincStatusOperating();
    // Without ADS-B this would add an UNAVAIL line, as in the "Unavailable" legend case.
    gArincData.trafficOperating = 0;
    drawMapStatusLegend(*dc_, 200);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"ADS-B 0"}));
}

}  // namespace map_traffic_test
