/*
 * Tests for the map render pass: the staged layer rebuild and its settle delay, the background
 * fill, the status panel texts, winds and radar age, the WX-500 range rules, and the page frame
 * pieces (track-up, waypoint box, course box, clock, warnings, knobs, layout flags).
 * MapRenderPassTest draws into a 400x240 picture with a DrawRecorder attached and a call trace
 * hook that collects function names into gTraced. pass() clears both and runs renderMapContent, so
 * each check reads the calls of one pass only. Tests set process-wide globals before a pass, and
 * TearDown puts them back and drops pointers to test-local objects.
 */
#include "map/map_render_pass.h"

#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/radio_link.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "map/winds_keys.h"
#include "navdb/database_manager.h"
#include "pfd/approach_inputs.h"
#include "pfd/course_box_inputs.h"
#include "pfd/navigation_source.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/pfd_state_values.h"
#include "support/wx500_frames.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace map_render_pass_test {

// Names reported by the trace hook; cleared in SetUp and by every pass(), but not by direct
// drawMapPage calls.
std::vector<std::string> gTraced;
// Copies each name into an owned string, because a string_view does not own its characters.
void recordTrace(std::string_view name) { gTraced.emplace_back(name); }

// Linear search; true if the name was traced at any point since the last clear.
bool traced(const std::string& name) { return std::find(gTraced.begin(), gTraced.end(), name) != gTraced.end(); }

// A configured weather receiver whose answers the test chooses.
class ScriptedWeather : public Weather {
public:
    // Reports whether a reader exists from the scripted flag, so tests can switch the receiver
    // off.
    bool hasReader() const override { return reader; }
    // Ignores every drawing argument and hands back the scripted result; the status panel reads it
    // as the radar's time or age.
    RadarImageResult drawRadarOnMap(host::DrawContext&, double, double, int, int, int, int, int, float) override
    {
        return radar;
    }
    // Keeps the level the pass asked for. A false return makes the pass show "None" and set
    // gWindsShownLevel to 255.
    std::uint32_t drawWinds(host::DrawContext&, int level, float) override
    {
        lastWindsLevel = level;
        return windsHeld;
    }
    // Appends each time passed in, so a test reads the last pass's value with back().
    void drawLightning(host::DrawContext&, std::uint32_t radarTime) override { lightningTimes.push_back(radarTime); }
    bool isRadarLoading() const override { return loading; }
    std::vector<std::uint32_t> lightningTimes;
    bool reader = true;
    RadarImageResult radar{};
    bool windsHeld = true;
    bool loading = false;
    // Stays -1 until drawWinds is called.
    int lastWindsLevel = -1;
};

class MapRenderPassTest : public ::testing::Test {
protected:
    // The view spans 0..399 by 0..239 inclusive, which is why placement checks expect a bottom
    // edge of 239 and right edges of windowRight + 1.
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        initMapView(*dc_, 0, 0, 399, 239);
        recorder_ = std::make_shared<host::DrawRecorder>();
        // The recorder is attached once the view exists, so calls made while initialising the map
        // view are not among the recorded ones.
        dc_->attachRecorder(recorder_);
        gTraced.clear();
        setCallTraceHook(&recordTrace);
        // A valid position and heading let the pass take its normal path; BackgroundFillConditions
        // shows that without a position the background is not filled.
        gPositionValid = 1;
        gHeadingValid = 1;
    }
    // The globals outlive each test, so every one a test changes is reset here to its starting
    // value.
    void TearDown() override
    {
        // The hook is removed first, so the teardown calls below are not traced.
        setCallTraceHook(nullptr);
        // Undoes LakeStageTest's placeholder pointer; like gWeather and gWX500, it would point at
        // an object that no longer exists.
        gMapDatabases.features[0].store(nullptr);
        gWeather = nullptr;
        gWX500 = nullptr;
        freeMapView();
        deleteGdiResources();
        gPositionValid = 0;
        gHeadingValid = 0;
        gMapBackground = 0;
        gMapRadarShown = 1;
        gWindsLevel = 0;
        // 255 is the value the pass leaves when no winds are held.
        gWindsShownLevel = 255;
        gDistanceUnit = 0;
        gShowLakesStreams = 2;
        gMaxMapRangeLakesStreams = 50;
        gTerrainEnabled = 0;
        gTerrainStatus = 0;
        gMapTrackUp = 0;
        gGroundSpeed = 0.0f;
        gMapUpReference = 1;
        gLocalTimeOffset = 0;
        gApproachMode = 0;
        gNavSource = 0;
        gMapGridMode = 0;
        gMapZoomMode = 1;
        gMapRebuildDoneCount = -1;
        gDeadReckoning = 0;
        gBlinkOn = 0;
        gMapView.cursorShown = 0;
        setCurrentPage(PageId::Boot);
    }
    // Both the trace and the recorder are cleared before drawing, so traced() and the find helpers
    // see this pass alone.
    void pass()
    {
        gTraced.clear();
        recorder_->clear();
        renderMapContent(*dc_);
    }
    // Passes until the view settles (3000 ms after the pass that saw the change).
    void settle()
    {
        // This first pass is the one that sees the change and starts the settle wait.
        pass();
        // Advancing exactly the settle delay lets the second pass draw the held-back layers; only
        // that second pass stays recorded.
        clock_.advance(kMapSettleMs);
        pass();
    }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "drawTextAt" || (c.name == "drawTextInRect" && !(c.args.back() & host::dt::kCalcRect)))
                out.push_back(c.text);
        return out;
    }
    bool drewText(const std::wstring& text) const
    {
        const auto t = texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    std::optional<host::DrawCall> findCall(const std::string& name, const std::wstring& text = {}) const
    {
        // Returns the first match in call order; an empty text matches any call of that name.
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == name && (text.empty() || c.text == text)) return c;
        return std::nullopt;
    }
    std::optional<host::DrawCall> findFill(const host::BrushRef& brush) const
    {
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "fillWithBrush" && c.brush == brush) return c;
        return std::nullopt;
    }
    // A hand-stepped time source starting at 100000; settle() and the 3000 ms range test move it
    // forward.
    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

// ---- Staged rebuild and settling ----

TEST_F(MapRenderPassTest, StageCycleSkipsLayersWithoutAnOpenDatabase)
{
    std::vector<int> stages;
    std::vector<int> flags;
    // The settle passes run stages 1 and 2, so the loop begins at stage 3.
    settle();
    for (int i = 0; i < 8; ++i) {
        pass();
        stages.push_back(gMapView.rebuildStage);
        flags.push_back(gMapView.renderStageFlag);
    }
    // After the settle passes at stages 1 and 2: 3, 4, then 5-7 passed over, railroads, the end.
    EXPECT_EQ(stages, (std::vector<int>{3, 4, 8, 0, 1, 2, 3, 4}));
    // The fourth pass, where the stage wraps to 0, reports a render stage flag of 2.
    EXPECT_EQ(flags[3], 2);
    // The finished cycle leaves the rebuild counter equal to the view change count.
    EXPECT_EQ(gMapRebuildDoneCount, gMapView.viewChangeCount.load());
}

// One lakes case: the test name suffix, the map background, the lakes range limit, and whether
// stage 6 is reached.
struct LakeStageCase {
    const char* name;
    int background;
    int maxRange;
    bool kept;
};

class LakeStageTest : public MapRenderPassTest, public ::testing::WithParamInterface<LakeStageCase> {};

// Five passes run stages 1 to 4 and then one more. That fifth pass lands on 6 when the lakes layer
// applies; otherwise it skips straight to 8.
TEST_P(LakeStageTest, StageSixNeedsTheLakesLayer)
{
    // Any non-null pointer counts as an open water database; the pass does not read it.
    static int fakeDatabase;
    gMapDatabases.features[0].store(reinterpret_cast<NavDatabase*>(&fakeDatabase));
    // Lakes are switched on here, so only the background and the range limit decide each case.
    gShowLakesStreams = 1;
    gMaxMapRangeLakesStreams = GetParam().maxRange;
    gMapBackground = GetParam().background;
    pass();                         // stage 1
    for (int i = 0; i < 3; ++i) pass();  // 2, 3, 4
    pass();
    EXPECT_EQ(gMapView.rebuildStage, GetParam().kept ? 6 : 8);
}

// Each instance is named by the case's name field, so a failure shows as Shown, Metars or
// RangeZero.
INSTANTIATE_TEST_SUITE_P(Cases, LakeStageTest,
                         ::testing::Values(LakeStageCase{"Shown", kMapBackgroundNone, 50, true},
                                           LakeStageCase{"Metars", kMapBackgroundMetars, 50, false},
                                           LakeStageCase{"RangeZero", kMapBackgroundNone, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapRenderPassTest, RangeStepHoldsSettledLayersBack3000Ms)
{
    // Settling first makes both the terrain and navaid layers appear, so their absence after the
    // step is caused by the range change.
    settle();
    EXPECT_TRUE(traced("drawTerrainOverlay"));
    EXPECT_TRUE(traced("drawNavaidLayer"));
    // The range step counts as a view change, which holds back the settled layers while airports
    // are still queried and drawn.
    setMapRangeIndex(4);
    pass();
    EXPECT_FALSE(traced("drawTerrainOverlay"));
    EXPECT_FALSE(traced("drawNavaidLayer"));
    EXPECT_TRUE(traced("queryMapAirports"));  // stage 1 on the very pass that sees the change
    EXPECT_TRUE(traced("drawAirportLayer"));
    // 2999 ms is one short of the settle delay, so navaids stay hidden.
    clock_.advance(2999);
    pass();
    EXPECT_FALSE(traced("drawNavaidLayer"));
    // The final millisecond reaches the full 3000 ms, and the held layers return together.
    clock_.advance(1);
    pass();
    EXPECT_TRUE(traced("drawNavaidLayer"));
    EXPECT_TRUE(traced("drawAirspaceLayer"));
}

TEST_F(MapRenderPassTest, BackgroundFillConditions)
{
    struct Case {
        int background;
        PageId page;
        int position;
        bool filled;
    };
    // Only a plain or METAR background on the Map page with a valid position is filled; a terrain
    // background, the WX-500 page or a missing position each prevent it.
    const Case cases[] = {
        {kMapBackgroundNone, PageId::Map, 1, true},     {kMapBackgroundTerrain, PageId::Map, 1, false},
        {kMapBackgroundNone, PageId::Wx500, 1, false},  {kMapBackgroundNone, PageId::Map, 0, false},
        {kMapBackgroundMetars, PageId::Map, 1, true},
    };
    // Each case sets all three inputs, so no state carries between cases except the view itself.
    for (const Case& c : cases) {
        gMapBackground = c.background;
        gPositionValid = c.position;
        setCurrentPage(c.page);
        pass();
        const bool filled = findFill(gGdi.brushes[18]).has_value();
        EXPECT_EQ(filled, c.filled) << c.background << " page " << static_cast<int>(c.page);
        // The backgroundFilled flag must agree with the recorded fill call.
        EXPECT_EQ(gMapView.backgroundFilled.load() != 0, c.filled);
    }
}

TEST_F(MapRenderPassTest, WindsAutoChoosesTheNearestLevel)
{
    EXPECT_EQ(nearestWindsLevelIndex(4500.0f), 2);  // 3 kft over 6 kft on the tie
    EXPECT_EQ(nearestWindsLevelIndex(1500.0f), 1);  // the surface on the tie
    // 41000 ft maps to the top index, 15, which the panel shows as "42 kft".
    EXPECT_EQ(nearestWindsLevelIndex(41000.0f), 15);
    // Altitudes below zero clamp to the surface index.
    EXPECT_EQ(nearestWindsLevelIndex(-500.0f), 1);
    ScriptedWeather weather;
    gWeather = &weather;
    gMapBackground = kMapBackgroundWind;
    // With gWindsLevel left at 0 (Auto), the baro altitude picks the level.
    gBaroAltitude = 4500;
    settle();
    // drawWinds receives one more than the chosen index: index 2 arrives as 3.
    EXPECT_EQ(weather.lastWindsLevel, 3);
    EXPECT_EQ(gWindsShownLevel, 2);
    // With no winds held for that level, the next pass reports 255 and the text "None".
    weather.windsHeld = false;
    pass();
    EXPECT_EQ(gWindsShownLevel, 255);
    EXPECT_TRUE(drewText(L"None"));
    // TearDown does not reset the baro altitude, so it is cleared here.
    gBaroAltitude = 0;
}

// One status panel case: the inputs for the background, terrain, radar and winds, and the one or
// two text lines expected.
struct PanelCase {
    const char* name;
    int background;
    int terrainEnabled;
    int terrainStatus;
    int radarShown;
    RadarImageResult radar;
    bool loading;
    int windsLevel;
    bool windsHeld;
    const wchar_t* first;
    const wchar_t* second;  // nullptr: one line
};

class StatusPanelTest : public MapRenderPassTest, public ::testing::WithParamInterface<PanelCase> {};

// Each case is checked on both Map and MapCursor, because the panel moves between them.
TEST_P(StatusPanelTest, TextsAndPlacement)
{
    const PanelCase& c = GetParam();
    ScriptedWeather weather;
    weather.radar = c.radar;
    weather.loading = c.loading;
    weather.windsHeld = c.windsHeld;
    gWeather = &weather;
    gMapBackground = c.background;
    gTerrainEnabled = c.terrainEnabled;
    gTerrainStatus = c.terrainStatus;
    gMapRadarShown = c.radarShown;
    gWindsLevel = c.windsLevel;
    for (PageId page : {PageId::Map, PageId::MapCursor}) {
        setCurrentPage(page);
        // Settling draws the layers that are held back, so the panel text comes from the settled
        // pass.
        settle();
        const std::optional<host::DrawCall> first = findCall("drawTextAt", c.first);
        ASSERT_TRUE(first.has_value()) << static_cast<int>(page);
        if (c.second) {
            const std::optional<host::DrawCall> second = findCall("drawTextAt", c.second);
            ASSERT_TRUE(second.has_value());
        }
        const std::optional<host::DrawCall> box = findFill(gGdi.brushes[3]);
        ASSERT_TRUE(box.has_value());
        // On MapCursor the box starts at x 0, y 70, with text at x 0. On Map it starts at x 60 and
        // reaches the bottom row, with text 2 px inside at 62.
        if (page == PageId::MapCursor) {
            EXPECT_EQ(box->args[0], 0);
            EXPECT_EQ(box->args[1], 70);
            EXPECT_EQ(first->args[0], 0);
        } else {
            EXPECT_EQ(box->args[0], 60);
            EXPECT_EQ(box->args[3], 239);
            EXPECT_EQ(first->args[0], 62);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusPanelTest,
    ::testing::Values(
        PanelCase{"TerrainDisabled", kMapBackgroundTerrain, 0, 6, 1, {}, false, 0, true, L"Terrain", L"Disabled"},
        PanelCase{"TerrainStatusZero", kMapBackgroundTerrain, 1, 0, 1, {}, false, 0, true, L"Terrain", L"Disabled"},
        PanelCase{"TerrainReloading", kMapBackgroundTerrain, 1, 1, 1, {}, false, 0, true, L"Terrain", L"Reloading"},
        PanelCase{"TerrainWaitingUsb", kMapBackgroundTerrain, 1, 3, 1, {}, false, 0, true, L"Terrain", L"Waiting USB"},
        PanelCase{"TerrainReady", kMapBackgroundTerrain, 1, 6, 1, {}, false, 0, true, L"Terrain", nullptr},
        PanelCase{"TerrainBad", kMapBackgroundTerrain, 1, 8, 1, {}, false, 0, true, L"Terrain", L"Bad database"},
        PanelCase{"TerrainError", kMapBackgroundTerrain, 1, 9, 1, {}, false, 0, true, L"Terrain", L"ERROR"},
        PanelCase{"RadarOff", kMapBackgroundRadar, 0, 0, 0, {}, false, 0, true, L"Radar", L"Off"},
        PanelCase{"RadarNone", kMapBackgroundRadar, 0, 0, 1, {}, false, 0, true, L"Radar", L"None"},
        PanelCase{"RadarLoading", kMapBackgroundRadar, 0, 0, 1, {}, true, 0, true, L"Radar", L"Loading"},
        PanelCase{"RadarReference", kMapBackgroundRadar, 0, 0, 1, {0, 86203000u}, false, 0,
                  true, L"Radar", L"5 min old"},
        PanelCase{"WindsAuto", kMapBackgroundWind, 0, 0, 1, {}, false, 0, true, L"Winds", L"Auto"},
        PanelCase{"WindsSurface", kMapBackgroundWind, 0, 0, 1, {}, false, 1, true, L"Winds", L"Surface"},
        PanelCase{"Winds3kft", kMapBackgroundWind, 0, 0, 1, {}, false, 2, true, L"Winds", L"3 kft"},
        PanelCase{"Winds42kft", kMapBackgroundWind, 0, 0, 1, {}, false, 15, true, L"Winds", L"42 kft"},
        PanelCase{"WindsNone", kMapBackgroundWind, 0, 0, 1, {}, false, 4, false, L"Winds", L"None"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapRenderPassTest, RadarAgeByTheClock)
{
    ScriptedWeather weather;
    gWeather = &weather;
    gMapBackground = kMapBackgroundRadar;
    std::uint32_t now = 0;
    // The test needs a valid UTC time to build radar times relative to now.
    ASSERT_TRUE(gUtcClock.now(now));
    // 600 s before now prints as 10 minutes.
    weather.radar = {now - 600, 0};
    settle();
    EXPECT_TRUE(drewText(L"10 min old"));
    // A radar time ahead of the clock prints as 0 minutes rather than a negative age.
    weather.radar = {now + 600, 0};
    pass();
    EXPECT_TRUE(drewText(L"0 min old"));
    // 100000 s is about 1666 minutes, which is capped at 999.
    weather.radar = {now - 100000, 0};
    pass();
    EXPECT_TRUE(drewText(L"999 min old"));
    host::SystemTime early;
    early.year = 2001;
    // With the clock set back to 2001, the panel shows the radar's own UTC time of day instead of
    // an age.
    gUtcClock.setTime(early, false);
    weather.radar = {1199923200u + 13 * 3600 + 7 * 60, 0};  // 2008-01-10 13:07Z
    pass();
    // The clock is restored before the check, so later tests see system time even if the
    // expectation fails.
    gUtcClock.syncFromSystem();
    EXPECT_TRUE(drewText(L"13:07Z")) << texts().size();
}

TEST_F(MapRenderPassTest, NoPanelWhileTheCursorIsShown)
{
    gMapBackground = kMapBackgroundTerrain;
    // A shown cursor suppresses the status panel; TearDown clears cursorShown.
    gMapView.cursorShown = 1;
    settle();
    EXPECT_FALSE(drewText(L"Terrain"));
}

TEST_F(MapRenderPassTest, Wx500StrikesNeedTheSmallestRangeInKilometres)
{
    setCurrentPage(PageId::Wx500);
    // Unit 2 is kilometres, as the "18 km" waypoint case below also shows.
    gDistanceUnit = 2;
    gWx500RangeIndex = 0;
    applyMapRange();  // 25 km < 25 nm
    pass();
    // At the smallest kilometre range, strikes are skipped while the lubber line and route legs
    // are drawn.
    EXPECT_FALSE(traced("drawLightningLayer"));
    EXPECT_TRUE(traced("drawLubberLine"));
    EXPECT_TRUE(traced("drawRouteLegs"));
    gWx500RangeIndex = 1;
    applyMapRange();
    pass();
    // One step up, lightning is drawn and the lubber line is not.
    EXPECT_TRUE(traced("drawLightningLayer"));
    EXPECT_FALSE(traced("drawLubberLine"));
}

// ---- Page frame ----

TEST_F(MapRenderPassTest, TrackUpHysteresis)
{
    struct Step {
        float speed;
        int headingValid;
        int expected;
    };
    // The steps run in order because the previous mode carries over. Track-up starts only above 5
    // kt (5.0 stays off, 5.1 turns it on) and ends only below 3 kt (3.0 stays on, 2.9 turns it
    // off). An invalid heading at 0 kt gives 1.
    const Step steps[] = {{4.0f, 1, 0}, {5.0f, 1, 0}, {5.1f, 1, 1}, {3.0f, 1, 1}, {2.9f, 1, 0}, {0.0f, 0, 1}};
    for (const Step& s : steps) {
        gGroundSpeed = s.speed;
        gHeadingValid = s.headingValid;
        drawMapPage(*dc_);
        EXPECT_EQ(gMapTrackUp, s.expected) << s.speed;
    }
    // With up reference 0, track-up stays off even at 50 kt with a valid heading.
    gMapUpReference = 0;
    gHeadingValid = 1;
    gGroundSpeed = 50.0f;
    drawMapPage(*dc_);
    EXPECT_EQ(gMapTrackUp, 0);
}

TEST_F(MapRenderPassTest, WaypointEteTexts)
{
    struct Case {
        float distance, speed;
        bool stacked;
        const wchar_t* text;
    };
    // 9 nm plus 5/60 nm at 60 kt is 9 min 5 s, and the one-line form pads it with a space. 65 nm
    // at 60 kt is 65 min, shown as 1:05. A near-zero or zero speed caps at 99:59. The small extra
    // distances keep the seconds from rounding down.
    const Case cases[] = {
        {9.0f + 5.0f / 60.0f + 0.0001f, 60.0f, false, L" 9m05s"}, {9.0f + 5.0f / 60.0f + 0.0001f, 60.0f, true, L"9m05s"},
        {65.0f + 0.001f, 60.0f, true, L"1:05"},  {65.0f + 0.001f, 60.0f, false, L" 1:05"},
        {100.0f, 0.00011f, true, L"99:59"},       {100.0f, 0.0f, true, L"99:59"},
    };
    for (const Case& c : cases) {
        wchar_t out[32];
        formatWaypointEte(c.distance, c.speed, c.stacked, out, 32);
        EXPECT_EQ(std::wstring(out), c.text) << c.distance << " " << c.speed;
    }
}

TEST_F(MapRenderPassTest, WaypointBoxTexts)
{
    struct Case {
        PageId page;
        const char* ident;
        float range;
        bool present;
        int unit;
        const wchar_t* text;
    };
    // The one-line form on the map pages, the stacked one (unpadded ETE) elsewhere.
    const Case cases[] = {{PageId::Map, "KABCDEF", 9.96f, true, 0, L"KABCD  9m57s\n10.0 nmi / ---"},
                          {PageId::Map, "KABCDEF", 10.0f, true, 0, L"KABCD  0:10\n10 nmi / ---"},
                          {PageId::Map, "KABCDEF", 0.0f, false, 0, L"KABCD --:--\n--- / ---"},
                          {PageId::Map, "", 9.96f, true, 0, L"---  9m57s\n10.0 nmi / ---"},
                          {PageId::Map, "KABCDEF", 9.96f, true, 2, L"KABCD  9m57s\n18 km / ---"},
                          {PageId::PfdMap, "KABCDEF", 9.96f, true, 0, L"KABCD\n9m57s\n10.0 nmi\n---"},
                          {PageId::PfdHsi, "KABCDEF", 65.0f + 0.001f, true, 1, L"KABCD\n1:05\n75 mi\n---"}};
    gGroundSpeed = 60.0f;
    // The destination must be valid for the box to show any waypoint.
    gDestinationValid = 1;
    for (const Case& c : cases) {
        {
            // The destination record is shared under this mutex, so it is rewritten while the
            // mutex is held.
            std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
            // Identifiers are cut to five characters; an empty one prints "---".
            gGpsDestination.destination.assign(c.ident);
            gGpsDestination.rangePresent = c.present ? 1 : 0;
            gGpsDestination.range = c.range;
        }
        setCurrentPage(c.page);
        gDistanceUnit = c.unit;
        recorder_->clear();
        const int result = drawWaypointBox(*dc_);
        // 9.96 nm at 60 kt is 9 min 57.6 s, printed 9m57s, and its distance keeps one decimal
        // (10.0 nmi). An exact 10.0 prints "10 nmi" with ETE 0:10. In km 9.96 nm becomes 18, and
        // in miles 65 nm becomes 75.
        EXPECT_TRUE(drewText(c.text)) << (texts().empty() ? std::string("none") : std::string(texts()[0].begin(), texts()[0].end()));
        const std::optional<host::DrawCall> box = findFill(gGdi.brushes[3]);
        ASSERT_TRUE(box.has_value());
        if (c.page == PageId::Map) {
            EXPECT_EQ(box->args[0], 0);  // the wide box at the top left
            EXPECT_EQ(box->args[1], 0);
            // On Map the return value is the box's bottom edge.
            EXPECT_EQ(result, box->args[3]);
        } else {
            // Stacked: at the bottom right, or the bottom left on PfdHsi; the result is the fallback.
            EXPECT_EQ(box->args[3], gMapView.windowBottom + 1);
            if (c.page == PageId::PfdHsi) {
                EXPECT_EQ(box->args[0], gMapView.windowLeft);
            } else {
                EXPECT_EQ(box->args[2], gMapView.windowRight + 1);
            }
            // On the stacked pages the returned value is smaller than the box's height.
            EXPECT_LT(result, box->args[3] - box->args[1]);
        }
    }
    gDestinationValid = 0;
}

// An SL30 sentence ("$PMRRV" + body + checksum + CR LF) as the radio sends it.
std::string renderPassObsSentence(const std::string& body)
{
    char out[RadioLink::kSentenceMax];
    // buildSentence writes the framed sentence into out and returns its length, which bounds the
    // string.
    const std::size_t n = RadioLink::buildSentence('V', body.data(), body.size(), out, sizeof out);
    return std::string(out, n);
}

TEST_F(MapRenderPassTest, CourseBoxLabels)
{
    struct Case {
        int source, approach, sap;
        const wchar_t* label;
    };
    // The label is the first line of the box text. SAP takes precedence with source 0; approach 1
    // gives LOC; sources 2 and 3 without a reporting SL30 give SEL.
    const Case cases[] = {{0, 0, 1, L"SAP CRS"}, {0, 0, 0, L"GPS CRS"}, {4, 4, 0, L"GPS CRS"},
                          {0, 1, 0, L"LOC CRS"}, {2, 0, 0, L"SEL CRS"}, {3, 2, 0, L"SEL CRS"}};
    for (const Case& c : cases) {
        gNavSource = c.source;
        gApproachMode = c.approach;
        gSapState = c.sap;
        recorder_->clear();
        drawCourseBox(*dc_);
        const auto t = texts();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].substr(0, t[0].find(L'\n')), c.label);
    }
    gSapState = 0;
    // A NAV source whose SL30 reports its OBS: the second SL30 for NAV2, not the first.
    RadioLink secondSl30(1);
    const std::string obs = renderPassObsSentence("22V270");
    // Feeding the sentence makes this link report an OBS, which the course box then uses for
    // source 3.
    secondSl30.receive(reinterpret_cast<const std::uint8_t*>(obs.data()), obs.size(), nullptr);
    // The link is a local object, so the slot is cleared again at the end of the test.
    gRadioLinks[1].store(&secondSl30);
    for (const auto& [source, label] : {std::pair{3, L"SL30 OBS"}, std::pair{2, L"SEL CRS"}}) {
        gNavSource = source;
        gApproachMode = 0;
        recorder_->clear();
        drawCourseBox(*dc_);
        const auto t = texts();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].substr(0, t[0].find(L'\n')), label) << source;
    }
    gRadioLinks[1].store(nullptr);
}

TEST_F(MapRenderPassTest, CourseBoxShowsTheApproachReceiversCourseAsLocWithAGpsSource)
{
    // A localizer approach flown from GPS: the approach receiver's course under "LOC", even while
    // that receiver's SL30 reports its OBS.
    RadioLink secondSl30(1);
    const std::string obs = renderPassObsSentence("22V270");
    secondSl30.receive(reinterpret_cast<const std::uint8_t*>(obs.data()), obs.size(), nullptr);
    gRadioLinks[1].store(&secondSl30);
    // Courses are stored in radians: degrees times 0.017453292.
    gNavSourceCourses[kCourseSlotGps1] = 10.0f * 0.017453292f;
    gNavSourceCourses[kCourseSlotNav1] = 100.0f * 0.017453292f;
    gNavSourceCourses[kCourseSlotNav2] = 200.0f * 0.017453292f;
    struct Case {
        int navSource, approach, approachSource;
        const wchar_t* text;
    };
    // A GPS source on an ILS or LOC approach shows the approach receiver's course under LOC. A
    // GPSV approach keeps the GPS course, padded to three digits. A NAV2 source shows SL30 OBS
    // with the NAV2 course.
    const Case cases[] = {{kNavGps1, kApproachIls, kNavNav2, L"LOC CRS\n200\u00B0"},
                          {kNavGps2, kApproachLoc, kNavNav1, L"LOC CRS\n100\u00B0"},
                          {kNavGps1, kApproachGpsv, kNavNav2, L"GPS CRS\n010\u00B0"},
                          {kNavNav2, kApproachIls, kNavNav2, L"SL30 OBS\n200\u00B0"}};
    for (const Case& c : cases) {
        gNavSource = c.navSource;
        gApproachMode = c.approach;
        gApproachNavSource = c.approachSource;
        recorder_->clear();
        drawCourseBox(*dc_);
        const auto t = texts();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0], c.text) << c.navSource << " " << c.approach;
    }
    gRadioLinks[1].store(nullptr);
    gApproachNavSource = 0;
    // The shared course slots are cleared so later tests start from zero.
    for (auto& course : gNavSourceCourses) course = 0.0f;
}

TEST_F(MapRenderPassTest, ClockEndsInZOrL)
{
    drawMapClock(*dc_);
    const std::optional<host::DrawCall> z = findCall("polyline");
    ASSERT_TRUE(z.has_value());
    // Eight values are four points, the Z drawn for UTC.
    EXPECT_EQ(z->args.size(), 8u);
    // A nonzero local offset switches the suffix to L, drawn with three points.
    gLocalTimeOffset = 60;
    recorder_->clear();
    drawMapClock(*dc_);
    const std::optional<host::DrawCall> l = findCall("polyline");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->args.size(), 6u);
    EXPECT_EQ(l->args[0], l->args[2]);  // the L's upright
}

TEST_F(MapRenderPassTest, AltitudeWarningAndDeadReckoning)
{
    drawMapPage(*dc_);
    // With no fix altitude, the page warns "NO ALT".
    EXPECT_TRUE(drewText(L"NO ALT"));
    // A current GPS fix with an altitude: the altitude comes from the GPS.
    {
        std::lock_guard<std::mutex> lock(gGpsFixMutex);
        gGpsFix.fixQuality = 1;
        gGpsFix.antennaAltitudePresent = 1;
    }
    gGpsFixValid = 1;
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_TRUE(drewText(L"GPS ALT"));
    EXPECT_FALSE(drewText(L"NO ALT"));
    gGpsFixValid = 0;
    {
        std::lock_guard<std::mutex> lock(gGpsFixMutex);
        gGpsFix = GpsFixRecord{};
    }
    recorder_->clear();
    gDeadReckoning = 1;
    gBlinkOn = 1;
    // 65000 ticks before now prints as 01:05 in the dead-reckoning line.
    gLastPositionFixTick = host::tick() - 65000;
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_TRUE(drewText(L"NAV UNRELIABLE - NO GPS\nDEAD RECKONING - 01:05"));
    // With blink off, the dead-reckoning text is hidden.
    gBlinkOn = 0;
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_FALSE(drewText(L"NAV UNRELIABLE - NO GPS\nDEAD RECKONING - 01:05"));
}

TEST_F(MapRenderPassTest, LoadingUntilAPassSawTheRangeStep)
{
    pass();
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_FALSE(drewText(L" Loading "));
    // One step up lands on index 6 with range 35 and marks the knob as turned.
    onRangeKnob(1);
    EXPECT_EQ(gMapRangeIndex, 6);
    EXPECT_EQ(gMapView.range, 35);
    EXPECT_EQ(gRangeKnobTurned, 1);
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_TRUE(drewText(L" Loading "));
    // Once a render pass has seen the new range, the banner goes away.
    pass();
    recorder_->clear();
    drawMapPage(*dc_);
    EXPECT_FALSE(drewText(L" Loading "));
}

TEST_F(MapRenderPassTest, RangeKnobLimits)
{
    // Direction 1 steps up and stops at index 11 (range 500); direction 2 steps down to 0.
    for (int i = 0; i < 20; ++i) onRangeKnob(1);
    EXPECT_EQ(gMapRangeIndex, 11);
    EXPECT_EQ(gMapView.range, 500);
    for (int i = 0; i < 20; ++i) onRangeKnob(2);
    EXPECT_EQ(gMapRangeIndex, 0);
    // Direction 3 leaves gRangeKnobTurned at 0.
    onRangeKnob(3);
    EXPECT_EQ(gRangeKnobTurned, 0);
    // The terrain grid view steps the zoom.
    gMapGridMode = 1;
    gMapZoomMode = 1;
    // In the grid view the knob changes zoom mode and range instead of the range index: two steps
    // up give mode 2 and range 239, one step down gives 119.
    onRangeKnob(1);
    onRangeKnob(1);
    EXPECT_EQ(gMapZoomMode, 2);
    EXPECT_EQ(gMapView.range, 239);
    onRangeKnob(2);
    EXPECT_EQ(gMapView.range, 119);
    gMapGridMode = 0;
    // The WX-500 page stops at 200 unless the model is 'B' (the first field of the detector's
    // version, none before a version arrived).
    setCurrentPage(PageId::Wx500);
    gWx500RangeIndex = 2;
    for (int i = 0; i < 3; ++i) onRangeKnob(1);
    EXPECT_EQ(gWx500RangeIndex, 3);
    EXPECT_EQ(gMapView.range, 200);
    WX500 modelB;
    gWX500 = &modelB;
    onRangeKnob(1);
    EXPECT_EQ(gWx500RangeIndex, 3) << "no version yet";
    // Once a version beginning with B arrives, the knob may pass 200 and reach index 4, range 400.
    feedWx500(modelB, "%VB1.23a\r");
    onRangeKnob(1);
    EXPECT_EQ(gWx500RangeIndex, 4);
    EXPECT_EQ(gMapView.range, 400);
}

TEST_F(MapRenderPassTest, LayoutFlagsAndDrawBounds)
{
    gMapView.roundLayout = 1;
    gMapView.northUp = 1;
    // A round north-up layout sets exactly these two flags.
    EXPECT_EQ(getMapLayoutFlags(), kMapLayoutFullCircle | kMapLayoutNorthUp);
    setCurrentPage(PageId::Wx500);
    gWx500View = 1;
    EXPECT_EQ(getMapLayoutFlags() & (kMapLayoutWx500Arc | kMapLayoutWx500Circle), kMapLayoutWx500Arc);
    gWx500View = 0;
    EXPECT_EQ(getMapLayoutFlags() & (kMapLayoutWx500Arc | kMapLayoutWx500Circle), kMapLayoutWx500Circle);
    gMapView.panActive = 1;
    // Panning clips to the whole window region; otherwise drawing is clipped to the inner region.
    selectMapDrawBounds();
    EXPECT_EQ(gMapView.clipRegion.load(), &gMapView.windowRegion);
    gMapView.panActive = 0;
    selectMapDrawBounds();
    EXPECT_EQ(gMapView.clipRegion.load(), &gMapView.innerRegion);
    gMapView.roundLayout = 0;
    gMapView.northUp = 0;
}

TEST_F(MapRenderPassTest, DetailsKnobs)
{
    gMapView.detailsScroll = 3;
    // Knob 0 opens the details page, resets the scroll and returns 2.
    EXPECT_EQ(onDetailsKnob(0), 2);
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    EXPECT_EQ(gMapView.detailsScroll, 0);
    onDetailsKnob(1);
    // Knob 1 does not lower the scroll below 0.
    EXPECT_EQ(gMapView.detailsScroll, 0);
    onDetailsKnob(2);
    onDetailsKnob(2);
    onDetailsScrollKnob(1);
    EXPECT_EQ(gMapView.detailsScroll, 1);
    EXPECT_EQ(onDetailsScrollKnob(2), 0);
    EXPECT_EQ(gMapView.detailsScroll, 2);
    // Knob 4 returns 1 and leaves the details page.
    EXPECT_EQ(onDetailsKnob(4), 1);
    EXPECT_NE(currentPage(), PageId::ObjectDetails);
}

TEST_F(MapRenderPassTest, LightningTimeFromTheRadarPass)
{
    // The satellite frame drawn in this pass; 1 for the self-running loop (LOOP on, RADAR off);
    // otherwise 0, the newest set. The datalink time never reaches the lightning.
    struct Case {
        int radarShown, loop;
        RadarImageResult radar;
        std::uint32_t want;
    };
    const Case cases[] = {
        {1, 1, {1700000000, 0}, 1700000000},
        {1, 1, {0, 555}, 0},
        {0, 1, {1700000000, 0}, 1},
        {0, 0, {1700000000, 0}, 0},
        {1, 0, {1700000000, 0}, 1700000000},
    };
    // TearDown resets none of these three globals, so the test saves them and puts them back at
    // the end.
    const int lightningShown = gMapLightningShown, radarShown = gMapRadarShown, loop = gRadarLoop;
    ScriptedWeather weather;
    gWeather = &weather;
    gMapBackground = kMapBackgroundRadar;
    gMapLightningShown = 1;
    for (const Case& c : cases) {
        gMapRadarShown = c.radarShown;
        gRadarLoop = c.loop;
        weather.radar = c.radar;
        weather.lightningTimes.clear();
        settle();
        // settle() runs two passes, so at least one lightning time must be recorded.
        ASSERT_FALSE(weather.lightningTimes.empty());
        EXPECT_EQ(weather.lightningTimes.back(), c.want) << c.radarShown << c.loop;
    }
    weather.radar = {};  // leave no radar text behind for the panel's next pass
    settle();
    gRadarLoop = loop;
    gMapRadarShown = radarShown;
    gMapLightningShown = lightningShown;
}

}  // namespace map_render_pass_test
