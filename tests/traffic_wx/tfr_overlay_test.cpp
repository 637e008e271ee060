// The TFR overlay: group pictures rendered once per scale, composed and blitted on a north-up map,
// with records fed through the TFR store's decoder.
#include "traffic_wx/weather.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "map/map_view.h"
#include "map/selection_panel.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sim/sat_weather_sim.h"
#include "tests/support/golden.h"
#include "traffic_wx/tfr_store.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTfrLat = 45.0f, kTfrLon = -100.0f;

std::uint32_t tfrLatUnits(double deg) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 4294967296.0 / 180.0))); }
std::uint32_t tfrLonUnits(double deg) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 4294967296.0 / 360.0))); }

sim::SatTfr circleTfr(std::uint32_t id, std::uint8_t style, double radiusNm)
{
    sim::SatTfr t;
    t.id = id;
    t.identifier = std::string("FDC ").append(std::to_string(id));
    t.outlineWidth = 2;
    t.outlineColour = 0x0000FF;  // red
    t.fillColour = 0x00FF00;
    t.outlineStyle = style;
    for (int i = 0; i < 8; ++i) t.pattern[i] = 0x55;
    t.points.push_back({0x03, {tfrLatUnits(kTfrLat), tfrLonUnits(kTfrLon), static_cast<std::uint32_t>(radiusNm * 65536)}});
    return t;
}

void installTfrs(const std::vector<sim::SatTfr>& set, std::uint32_t setTime)
{
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto p = sim::SatWeatherSim::tfrPayload(setTime, static_cast<std::uint16_t>(set.size()),
                                                      static_cast<std::uint16_t>(i), set[i]);
        gTfrStore.beginUpdate();
        gTfrStore.feed(p.data(), p.size());
        gTfrStore.commit();
    }
}

class TfrOverlayTest : public ::testing::Test {
protected:
    std::unique_ptr<host::DrawContext> dc;
    Weather weather;

    void SetUp() override
    {
        gTfrStore.clear();
        loadSystemPalette();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        gOwnLat = kTfrLat;
        gOwnLon = kTfrLon;
        gOwnLatRad = kTfrLat * static_cast<float>(M_PI / 180);
        gOwnLonRad = kTfrLon * static_cast<float>(M_PI / 180);
        gCosOwnLat = std::cos(kTfrLat * static_cast<float>(M_PI / 180));
        updateMapCentre();
        setMapScale(10);
        weather.initDrawing(*dc, 400, 240);
    }
    void TearDown() override
    {
        gTfrStore.clear();
        gOwnLat = 0.0f;
        gOwnLon = 0.0f;
        gOwnLatRad = 0.0f;
        gOwnLonRad = 0.0f;
        gCosOwnLat = 1.0f;
        gMapView.northUp.store(0);
        freeMapView();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }
};

}  // namespace

TEST_F(TfrOverlayTest, CircleStyleOneOutlineWithABandInside)
{
    installTfrs({circleTfr(7, 1, 3.0)}, 1000);
    dc->fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 1u);
    const int cx = gMapView.centreX.load(), cy = gMapView.centreY.load();
    EXPECT_EQ(dc->pixelAt(cx, cy), host::rgb(255, 255, 255));  // the middle stays clear (value 1)
    // Reviewed golden: a red ring with a green-dotted band inside it, on white.
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "traffic_wx/tfr-circle-style1"));
}

TEST_F(TfrOverlayTest, ZoomRedrawsEachGroupOncePanNone)
{
    sim::SatTfr two = circleTfr(9, 0, 2.0);
    two.points.push_back({0x03, {tfrLatUnits(kTfrLat + 0.1), tfrLonUnits(kTfrLon), 2u * 65536u}});  // apart: 2 groups
    installTfrs({two}, 1000);
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 2u);
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 2u);  // same scale: kept
    gOwnLat = kTfrLat + 0.05f;
    updateMapCentre();
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 2u);  // a pan draws none again
    setMapScale(9);
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 4u);  // a zoom redraws each once
}

TEST_F(TfrOverlayTest, OversizedGroupIsSkipped)
{
    installTfrs({circleTfr(3, 2, 6000.0)}, 1000);  // a circle far wider than any picture side
    dc->fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
    weather.drawTfrs(*dc);
    EXPECT_EQ(weather.tfrGroupsRendered(), 0u);
    EXPECT_EQ(dc->pixelAt(200, 120), host::rgb(255, 255, 255));
}

// Reviewed goldens of the other styles and shapes, each on white at the same scale, and the
// selected one.
TEST_F(TfrOverlayTest, StylesHoleGroupsAndSelectionGoldens)
{
    struct GoldenCase {
        const char* name;
        std::vector<sim::SatTfr> set;
        std::uint32_t selected;
    };
    sim::SatTfr holed = circleTfr(11, 1, 3.0);
    holed.points.push_back({0x01, {tfrLatUnits(kTfrLat), tfrLonUnits(kTfrLon), 65536u}});  // a hole, 1 nm
    sim::SatTfr west = circleTfr(12, 1, 1.5), east = circleTfr(13, 0, 1.5);
    west.points[0].values[1] = tfrLonUnits(kTfrLon - 0.08);
    east.points[0].values[1] = tfrLonUnits(kTfrLon + 0.08);
    const GoldenCase cases[] = {
        {"traffic_wx/tfr-selected", {circleTfr(7, 1, 3.0)}, 7},
        {"traffic_wx/tfr-circle-style0", {circleTfr(7, 0, 3.0)}, 0},
        {"traffic_wx/tfr-circle-style2", {circleTfr(7, 2, 3.0)}, 0},
        {"traffic_wx/tfr-hole", {holed}, 0},
        {"traffic_wx/tfr-two-groups", {west, east}, 0},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        gTfrStore.clear();
        installTfrs(c.set, 1000);
        // The map cursor shown with a vertex of the TFR selected.
        if (c.selected) selectTfrVertex(c.selected, 0);
        else selectMapRecord(nullptr);
        gMapView.cursorShown.store(c.selected ? 1 : 0);
        // The selected one on the map background: its index 255 would not show on white.
        dc->fillSolid({0, 0, 400, 240}, c.selected ? host::rgb(102, 102, 51) : host::rgb(255, 255, 255));
        weather.drawTfrs(*dc);
        EXPECT_TRUE(golden::matches(dc->picture()->view(), c.name));
    }
    gMapView.cursorShown.store(0);
    selectMapRecord(nullptr);
}

TEST_F(TfrOverlayTest, TheHighlightFollowsTheMapCursorsSelection)
{
    installTfrs({circleTfr(7, 1, 3.0), circleTfr(9, 1, 1.0)}, 1000);
    struct Case {
        int cursorShown;
        bool tfrSelected;
        std::uint32_t selectedId;
        std::uint32_t highlighted;
    };
    const Case cases[] = {
        {1, true, 7, 7},   // the cursor picked a vertex of TFR 7
        {1, true, 9, 9},
        {0, true, 7, 0},   // the cursor is hidden: no highlight
        {1, false, 0, 0},  // a database record is selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectedId);
        if (c.tfrSelected) selectTfrVertex(c.selectedId, 0);
        else selectMapRecord(nullptr);
        gMapView.cursorShown.store(c.cursorShown);
        weather.drawTfrs(*dc);
        EXPECT_EQ(weather.highlightedTfrId.load(), c.highlighted);
    }
    gMapView.cursorShown.store(0);
    selectMapRecord(nullptr);
}

// The map cursor on a TFR vertex: the marker's label names the TFR, its type and its limits with
// their references; the panel's title names it.
TEST_F(TfrOverlayTest, CursorMarkerAndPanelNameTheTfr)
{
    sim::SatTfr t = circleTfr(7, 1, 3.0);
    t.name = "STADIUM";
    t.type = "SECURITY";
    t.flags = 1 | 8;  // lower above ground, upper above mean sea level
    t.lower = 0;
    t.upper = 3000;
    installTfrs({t}, 1000);
    auto rec = std::make_shared<host::DrawRecorder>();
    dc->attachRecorder(rec);
    selectTfrVertex(7, 0);
    drawSelectionMarker(*dc);
    drawSelectionPanel(*dc, 239);
    std::vector<std::wstring> label, panel;
    for (const host::DrawCall& c : rec->calls()) {
        if (c.name == "drawTextInRect" && !(c.args.back() & host::dt::kCalcRect)) label.push_back(c.text);
        if (c.name == "drawTextAt") panel.push_back(c.text);
    }
    EXPECT_EQ(label, std::vector<std::wstring>{L"TFR STADIUM\nSECURITY\n0 AGL - 3000 AMSL"});
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_EQ(panel[0], L"TFR STADIUM");
    selectTfrVertex(7, 1);  // the record has one vertex
    rec->clear();
    drawSelectionMarker(*dc);
    drawSelectionPanel(*dc, 239);
    EXPECT_TRUE(rec->calls().empty());
    clearMapSelection();
    dc->attachRecorder(nullptr);
}
