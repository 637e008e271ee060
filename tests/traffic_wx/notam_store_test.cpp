// The FIS-B NOTAM store: text records (status, cancellation, the short and DLAC records), graphic
// overlays (object type, repeated identifiers, record count 0), and the map's side: drawing by
// geometry type with recorded calls and the selected point's pen, points, positions (offsets in
// metres for drawing and positions alike) and altitudes.
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "map/selection_panel.h"
#include "navdb/nav_record.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/general_settings.h"
#include "sim/fisb_sim.h"
#include "traffic_wx/bit_reader.h"
#include "traffic_wx/notam_store.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using sim::FisbBits;
using sim::OverlayElement;
using sim::OverlayFields;

// A NavRecord fixed at one position and marked loaded, so tests can attach it by hand as an
// overlay's reference point.
class PointRecord : public NavRecord {
public:
    PointRecord(float lat, float lon) : lat_(lat), lon_(lon) { setLoaded(); }
    std::uint32_t kind() const override { return 0; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    void serialise(ObjBufWriter&) const override {}
    std::uint32_t size() const override { return 0; }

private:
    float lat_, lon_;
};

// The store is emptied before and after each test, and the destructor also undoes the northUp,
// own-position and page changes made by view.
struct NotamFixture : ::testing::Test {
    NotamFixture() { clear(); }
    ~NotamFixture() override
    {
        clear();
        gMapView.northUp = 0;
        setOwnPosition(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
    }
    static void clear()
    {
        // The store is shared, so it is cleared under its mutex.
        std::lock_guard lock(gNotamStoreMutex);
        gNotamStore.clear();
    }
    static void decode(const FisbBits& b) { decodeNotamProduct(b.bytes().data(), b.bytes().size()); }
    // Decodes a one-record TWGO product for location KSEA holding one text record of year 26;
    // format selects the text record form.
    static void text(std::uint32_t number, bool active, const std::string& t, std::uint32_t format = 2)
    {
        FisbBits b;
        sim::putTwgoHeader(b, {format, 1, "KSEA", 0});
        sim::putNotamText(b, format, number, 26, active, t);
        decode(b);
    }
    // Decodes a format-8 product holding one overlay record; count is the header's record count,
    // and location and reference feed offset geometry.
    static void overlay(const OverlayFields& f, std::uint32_t count = 1, const std::string& location = "KSEA",
                        std::uint32_t reference = 0)
    {
        FisbBits b;
        sim::putTwgoHeader(b, {8, count, location, reference});
        sim::putNotamOverlay(b, f);
        decode(b);
    }
    // Reports are keyed by notamReportKey(26, number) shifted left 10 bits. The function walks the
    // report's overlay list for the id, and the caller must hold gNotamStoreMutex.
    static NotamOverlay* find(std::uint32_t number, std::uint32_t id)
    {
        const NotamReport* r = findNotam(notamReportKey(26, number) << 10);
        if (!r) return nullptr;
        for (NotamOverlay* o = r->overlays; o; o = o->next)
            if (o->overlayId == id) return o;
        return nullptr;
    }
    // A 400 x 240 north-up view around (lat, lon) at range 20.
    static void view(float lat, float lon)
    {
        MapView& v = gMapView;
        setCurrentPage(PageId::Map);
        // Fixes the window, drawing area and rose centre so that projected pixel positions are
        // repeatable.
        v.windowLeft = 0, v.windowTop = 0, v.windowRight = 399, v.windowBottom = 239;
        v.innerLeft = 0, v.innerRight = 399, v.drawLeft = 0, v.drawRight = 399;
        v.roseRadius = 179, v.centreX = 199, v.centreY = 179;
        v.roundLayout = 0;
        v.northUp = 1;
        v.panActive = 0;
        gMapTrackUp = 0;
        setMapScale(20);
        setOwnPosition(lat, lon);
        updateMapCentre();
    }
};

// Builds the overlay fields for year 26, which is the year every key in these tests uses.
OverlayFields fields(std::uint32_t number, std::uint32_t id, std::uint32_t type, std::vector<OverlayElement> e)
{
    OverlayFields f;
    f.number = number;
    f.year = 26;
    f.overlayId = id;
    f.geometryType = type;
    f.elements = std::move(e);
    return f;
}

TEST_F(NotamFixture, TextStatusCreatesAndRemoves)
{
    text(500, true, "NOTAM-TFR 6/0500 STADIUM");
    // The text of number 501 is not a TFR, so only number 500 is counted.
    text(501, true, "NOTAM-D RWY CLOSED");  // not a TFR: dropped
    EXPECT_EQ(countNotams(), 1);
    text(12000, false, "");
    EXPECT_EQ(countNotams(), 1) << "cancellation above 9999 removes nothing";
    text(500, false, "");
    EXPECT_EQ(countNotams(), 0);
}

TEST_F(NotamFixture, ExistingTextIsKept)
{
    // The overlay creates the report first. The first text is attached to it and the second is
    // ignored.
    overlay(fields(600, 1, 3, {{-122.0, 47.0, 0, 0, 0, 0, 0, 1000, 1000}}));
    text(600, true, "NOTAM-TFR FIRST", 1);
    text(600, true, "NOTAM-TFR SECOND", 1);
    std::lock_guard lock(gNotamStoreMutex);
    const NotamReport* r = findNotam(notamReportKey(26, 600) << 10);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->textOrNull(), "NOTAM-TFR FIRST");
    EXPECT_TRUE(r->hasOverlay());
}

TEST_F(NotamFixture, ShortAndDlacTextRecords)
{
    // Record length below 5: dropped (no negative text size).
    FisbBits b;
    sim::putTwgoHeader(b, {2, 2, "KSEA", 0});
    // The last argument makes the record 3 bytes long, below the minimum of 5.
    sim::putNotamText(b, 2, 700, 26, true, "", 3);
    sim::putNotamText(b, 2, 701, 26, true, "NOTAM-TFR" + std::string(60, ' ') + "END");
    decode(b);
    std::lock_guard lock(gNotamStoreMutex);
    EXPECT_EQ(findNotam(notamReportKey(26, 700) << 10), nullptr);
    const NotamReport* r = findNotam(notamReportKey(26, 701) << 10);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->textOrNull()), "NOTAM-TFR" + std::string(60, ' ') + "END")
        << "TAB runs make the text longer than its bytes";
}

TEST_F(NotamFixture, TruncatedTextThrowsAndKeepsStore)
{
    text(800, true, "NOTAM-TFR KEEP");
    FisbBits b;
    sim::putTwgoHeader(b, {1, 1, "KSEA", 0});
    sim::putNotamText(b, 1, 801, 26, true, "NOTAM-TFR CUT", 40);
    // Given 40 as the length of an "NOTAM-TFR CUT" record, the decoder runs out of bits and
    // throws, and the report stored before it survives.
    EXPECT_THROW(decode(b), bit_stream_eof);
    EXPECT_EQ(countNotams(), 1);
}

TEST_F(NotamFixture, OverlaysObjectTypeRepeatsAndOrder)
{
    OverlayFields f = fields(900, 5, 3, {{-122.0, 47.0, 0, 0, 0, 0, 0, 1000, 1000}});
    f.objectType = 1;
    overlay(f);
    EXPECT_EQ(countNotams(), 0) << "object type 1 not stored";
    f.objectType = 0;
    // Record count 0 here.
    overlay(f, 0);  // record count 0 still decodes one record
    EXPECT_EQ(countNotams(), 1);
    f.elements[0].lower = 5000;
    // The duplicate id is ignored, so the stored element keeps lower 1000.
    overlay(f);  // identifier 5 again: dropped
    f.overlayId = 2;
    // A new overlay goes to the head of the list, so id 2 comes before id 5.
    overlay(f);
    std::lock_guard lock(gNotamStoreMutex);
    const NotamReport* r = findNotam(notamReportKey(26, 900) << 10);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->overlays, nullptr);
    EXPECT_EQ(r->overlays->overlayId, 2u);
    ASSERT_NE(r->overlays->next, nullptr);
    EXPECT_EQ(r->overlays->next->overlayId, 5u);
    EXPECT_FLOAT_EQ(r->overlays->next->elements[0].lower, 1000.0f);
    EXPECT_EQ(r->overlays->next->next, nullptr);
}

TEST_F(NotamFixture, PointsAltitudesAndCounts)
{
    std::vector<OverlayElement> polygon;
    // Twenty vertices whose lower values run from 1000 to 2900 in steps of 100.
    for (int i = 0; i < 20; ++i) polygon.push_back({-122.0 + i * 0.01, 47.0 + (i % 2) * 0.01, 0, 0, 0, 0, 0, 1000.0 + i * 100, 0});
    overlay(fields(1000, 1, 4, polygon));
    std::vector<OverlayElement> ellipses(5, OverlayElement{100, 200, 0, 0, 250, 250, 0, 1, 4});
    overlay(fields(1001, 1, 6, ellipses));
    // The polygon counts as one point and each of the five ellipses as one, which makes six.
    EXPECT_EQ(countNotamPoints(), 6);
    std::lock_guard lock(gNotamStoreMutex);
    NotamOverlay* poly = find(1000, 1);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(countOverlayPoints(*poly), 1);
    int lower = 0, upper = 0;
    bool msl = true;
    // A point key is the report key, the overlay id and the element index.
    const NotamPointKey key = notamPointKey(notamReportKey(26, 1000), 1, 0);
    ASSERT_TRUE(getNotamPointAltitudes(key, &lower, &upper, &msl));
    EXPECT_EQ(lower, 1000);
    // 2900 is 1000 + 19*100, the value at the last vertex.
    EXPECT_EQ(upper, 2900);
    EXPECT_FALSE(msl);
    float lat = 0, lon = 0;
    ASSERT_TRUE(getNotamPointPosition(key, &lat, &lon));
    EXPECT_NEAR(lat, 47.0, 1e-3);
    EXPECT_NEAR(lon, -122.0, 1e-3);
    struct Seen {
        std::vector<NotamPointKey> keys;
    } seen;
    forEachNotamPoint([](NotamPointKey k, const NotamReport*, const NotamOverlay*, void* c) { static_cast<Seen*>(c)->keys.push_back(k); },
                      &seen);
    EXPECT_EQ(seen.keys.size(), 6u);
    EXPECT_EQ(countOverlayPoints(*find(1001, 1)), 5);
    // The elements are indexed 0 to 4.
    EXPECT_FALSE(getNotamPointAltitudes(notamPointKey(notamReportKey(26, 1001), 1, 5), &lower, &upper, &msl))
        << "element 5 of 5 does not exist";
}

TEST_F(NotamFixture, OffsetGeometryWithoutReferenceIsNeitherDrawnNorPositioned)
{
    view(47.0f, -122.0f);
    // Offset geometry (type 1) at an unknown location and no reference, then the same with
    // reference 5.
    overlay(fields(1100, 1, 1, {{100, 100}}), 1, "ZZZZ");
    overlay(fields(1101, 1, 1, {{100, 100}}), 1, "ZZZZ", 5);
    host::DrawContext dc;
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);
    drawNotamGraphics(nullptr, dc);
    EXPECT_TRUE(rec->calls().empty());
    std::lock_guard lock(gNotamStoreMutex);
    float lat = 0, lon = 0;
    EXPECT_FALSE(getNotamPointPosition(notamPointKey(notamReportKey(26, 1100), 1, 0), &lat, &lon));
    NotamOverlay* withReference = find(1101, 1);
    ASSERT_NE(withReference, nullptr);
    EXPECT_EQ(withReference->referencePoint, nullptr);
    // The failed search stamps the current view change count, so it is not repeated until the view
    // changes.
    EXPECT_EQ(withReference->referenceGeneration, gMapView.viewChangeCount.load()) << "looked at, no lookup";
}

TEST_F(NotamFixture, CircleAndEllipsePairs)
{
    view(47.0f, -122.0f);
    // One centre, equal radii: one circle; two centres: two ellipses.
    overlay(fields(1200, 1, 7, {{-122.0, 47.0, -122.0, 47.0, 3, 3, 0, 0, 5000}}));
    host::DrawContext dc;
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);
    drawNotamGraphics(nullptr, dc);
    auto polylines = [&] {
        int n = 0;
        for (const auto& c : rec->calls())
            if (c.name == "polyline") {
                ++n;
                // Every outline is a polyline of 73 points, given as x,y pairs.
                EXPECT_EQ(c.args.size(), 73u * 2);
            }
        return n;
    };
    EXPECT_EQ(polylines(), 1);
    clear();
    rec->clear();
    overlay(fields(1201, 1, 8, {{-122.0, 47.0, -122.05, 47.02, 3, 3, 0, 0, 5000}}));
    drawNotamGraphics(nullptr, dc);
    EXPECT_EQ(polylines(), 2);
}

// Every overlay draws with the outline pen; the map's selected point takes the highlight pen while
// the map shows its selection.
TEST_F(NotamFixture, SelectedPointTakesTheHighlightPen)
{
    view(47.0f, -122.0f);
    // Overlay id 2 of report 1300 with two elements; element 1 is the one selected below.
    overlay(fields(1300, 2, 9, {{-122.0, 47.0, 0, 0, 0, 0, 0, 500, 500}, {-122.01, 47.01, 0, 0, 0, 0, 0, 500, 500}}));
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);
    const auto pens = [&] {
        std::vector<int> out;
        for (const auto& c : rec->calls()) {
            if (c.name != "rectangle") continue;
            // Pen 11 is the outline and pen 30 the highlight; any other pen records -1, so a
            // mismatch shows in the vector.
            out.push_back(c.pen == gGdi.pens[30] ? 30 : (c.pen == gGdi.pens[11] ? 11 : -1));
        }
        // Clearing here means each call sees only the calls of the draw just before it.
        rec->clear();
        return out;
    };
    selectNotamPoint(notamPointKey(notamReportKey(26, 1300), 2, 1));
    gMapView.cursorShown = 1;
    drawNotamGraphics(nullptr, dc);
    EXPECT_EQ(pens(), (std::vector<int>{11, 30}));
    gMapView.cursorShown = 0;
    drawNotamGraphics(nullptr, dc);
    EXPECT_EQ(pens(), (std::vector<int>{11, 11})) << "the selection is not shown";
    gMapView.cursorShown = 1;
    selectNotamPoint(notamPointKey(notamReportKey(26, 1301), 2, 1));
    drawNotamGraphics(nullptr, dc);
    EXPECT_EQ(pens(), (std::vector<int>{11, 11})) << "another report's point";
    // The selection and GDI resources are globals, so they are reset for the tests that follow.
    clearMapSelection();
    gMapView.cursorShown = 0;
    deleteGdiResources();
}

// The cursor's information panel for a selected NOTAM point: the report's numbers, then its
// altitudes when the overlay gives any, then the bearing line.
TEST_F(NotamFixture, CursorPanelNamesTheReportAndItsAltitudes)
{
    view(47.0f, -122.0f);
    // Equal altitudes give one value; 1401 has both altitudes 0 and 1402 spans 1500 to 3000.
    overlay(fields(1400, 1, 3, {{-122.0, 47.0, 0, 0, 0, 0, 0, 1500, 1500}}));
    overlay(fields(1401, 1, 3, {{-122.0, 47.0, 0, 0, 0, 0, 0, 0, 0}}));
    overlay(fields(1402, 1, 3, {{-122.0, 47.0, 0, 0, 0, 0, 0, 1500, 1500}, {-122.01, 47.01, 0, 0, 0, 0, 0, 3000, 3000}}));
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);
    const auto panel = [&](std::uint32_t number) {
        // Selects element 0 of overlay 1 and draws the panel at y 239, collecting each drawn text
        // line.
        selectNotamPoint(notamPointKey(notamReportKey(26, number), 1, 0));
        rec->clear();
        drawSelectionPanel(dc, 239);
        std::vector<std::wstring> out;
        for (const auto& c : rec->calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    };
    std::vector<std::wstring> lines = panel(1400);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"TFR 26/1400");
    EXPECT_EQ(lines[1], L"1500 ft MSL");
    EXPECT_NE(lines[2].find(L"\u00b0/"), std::wstring::npos) << "the bearing line";
    lines = panel(1401);
    ASSERT_EQ(lines.size(), 2u) << "both altitudes 0: no altitude line";
    EXPECT_EQ(lines[0], L"TFR 26/1401");
    lines = panel(1402);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"1500 - 3000 ft MSL");
    EXPECT_TRUE(panel(1403).empty()) << "no such report: no panel";
    clearMapSelection();
    deleteGdiResources();
}

TEST_F(NotamFixture, EllipseOffsetPositionMatchesDrawnCentre)
{
    view(47.0f, -122.0f);
    // An ellipse offset 5000 m and 10000 m from its reference point, with radius 500.
    overlay(fields(1300, 1, 5, {{5000, 10000, 0, 0, 500, 500, 0, 0, 0}}));
    std::lock_guard lock(gNotamStoreMutex);
    NotamOverlay* o = find(1300, 1);
    ASSERT_NE(o, nullptr);
    // The reference is set by hand and stamped with the current view change count, so drawing and
    // positioning use it without a lookup.
    o->referencePoint = new PointRecord(47.0f, -122.0f);
    o->referenceGeneration = gMapView.viewChangeCount.load();
    host::DrawContext dc;
    auto rec = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(rec);
    const NotamReport* r = findNotam(notamReportKey(26, 1300) << 10);
    drawNotamOverlay(dc, *r, *o);
    const auto calls = rec->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The centre of the drawn circle: the mean of opposite points (0 and 180 degrees).
    const auto& a = calls[0].args;
    // With points 5 degrees apart, vertex 36 lies opposite vertex 0, and args alternate x and y.
    const double cx = (a[0] + a[2 * 36]) / 2.0, cy = (a[1] + a[2 * 36 + 1]) / 2.0;
    float lat = 0, lon = 0;
    ASSERT_TRUE(getNotamPointPosition(notamPointKey(r->key, 1, 0), &lat, &lon));
    // 10000 m is 5.40 nautical miles, or 0.09 degrees of latitude north of 47.0.
    EXPECT_NEAR(lat, 47.0 + 10000.0 / 1852.0 / 60.0, 1e-4);
    int px = 0, py = 0;
    projectToMapUnclipped(lat, lon, &px, &py);
    EXPECT_NEAR(px, cx, 2.0);
    EXPECT_NEAR(py, cy, 2.0);
}

}  // namespace
