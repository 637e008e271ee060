/*
 * Tests the engine page's global entry points against one page built in SetUp. These are the
 * data-choice keys that set the display mode, rebuild the knob menu and request a layout; the time
 * and scroll knobs that act on both trend graphs together; the saved trend span; the draw clearing
 * the layout flag; dial binding; and construction from cylinder and aux settings. TearDown
 * destroys the page and puts the settings back to fixed values, then rebuilds the knob menu so the
 * next test starts from the same menu.
 */
#include "engine/engine_page.h"

#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/engine_menu_actions.h"
#include "engine/engine_state_values.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "menus/menu_engine.h"
#include "menus/menu_item.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"

#include "host/draw_context.h"
#include "host/picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EnginePageTest : public ::testing::Test {
protected:
    // The mode and time-knob flag are cleared before creation so every page is built in mode 0;
    // the assertion stops the test if no page exists.
    void SetUp() override
    {
        gEngineDisplayMode.store(0);
        gTrendTimeKnobActive.store(0);
        createEnginePage();
        ASSERT_NE(gEnginePage, nullptr);
    }
    void TearDown() override
    {
        destroyEnginePage();
        gEngineDisplayMode.store(0);
        gTrendTimeKnobActive.store(0);
        // Every aux function is cleared, then the first three get 1, 2 and 3 with four cylinders,
        // the same settings as the FourNoTit case; the menu is rebuilt afterwards so it matches
        // them.
        for (auto& f : gAuxFunction) f.store(0);
        gAuxFunction[0].store(1);
        gAuxFunction[1].store(2);
        gAuxFunction[2].store(3);
        gNumberCylinders.store(4);
        updateEngineKnobMenu();
    }
    // Scans the knob menu up to its kMenuEnd sentinel and returns the kind of the first item whose
    // label matches; a label not in the menu yields kMenuEnd.
    static std::uint32_t enginePageTestKind(const wchar_t* label)
    {
        for (const MenuItem* item = engineKnobMenu(); item->kind != kMenuEnd; ++item)
            if (std::wstring(item->label) == label) return item->kind;
        return kMenuEnd;
    }
};

// One data-choice key and what it must leave behind: the stored mode, whether a layout was
// requested, and the kinds expected under SCROLL and TIME.
struct EnginePageDataCase {
    const char* name;
    int (*key)(int);
    int mode;
    int layoutChanged;
    std::uint32_t scrollKind;
    std::uint32_t timeKind;
};

class EnginePageDataKey : public EnginePageTest, public ::testing::WithParamInterface<EnginePageDataCase> {};

TEST_P(EnginePageDataKey, SetsTheModeTheKnobMenuAndTheLayoutFlag)
{
    const EnginePageDataCase& c = GetParam();
    // The flag is cleared first so the check proves the key itself set it.
    gEnginePage->layoutChanged.store(0);
    EXPECT_EQ(c.key(0), 0);
    EXPECT_EQ(gEngineDisplayMode.load(), c.mode);
    EXPECT_EQ(getEngineDataChoice(), c.mode);
    EXPECT_EQ(gEnginePage->layoutChanged.load(), c.layoutChanged);
    EXPECT_EQ(enginePageTestKind(L"SCROLL"), c.scrollKind);
    EXPECT_EQ(enginePageTestKind(L"TIME"), c.timeKind);
    // FUEL must stay kMenuKnob1Function whatever the choice.
    EXPECT_EQ(enginePageTestKind(L"FUEL"), static_cast<std::uint32_t>(kMenuKnob1Function));
}

// Only Temps, Egt and Hist request a layout, and only Egt and Hist put knob-2 items under SCROLL
// and TIME; the other choices leave both blank.
INSTANTIATE_TEST_SUITE_P(
    Choices, EnginePageDataKey,
    ::testing::Values(EnginePageDataCase{"Temps", &onDataTempsKey, 0, 1, kMenuBlank, kMenuBlank},
                      EnginePageDataCase{"Egt", &onDataEgtKey, 1, 1, kMenuKnob2Default, kMenuKnob2Function},
                      EnginePageDataCase{"Hist", &onDataHistKey, 2, 1, kMenuKnob2Default, kMenuKnob2Function},
                      EnginePageDataCase{"Bars", &onDataBarsKey, 3, 0, kMenuBlank, kMenuBlank},
                      EnginePageDataCase{"Stats", &onDataStatsKey, 4, 0, kMenuBlank, kMenuBlank},
                      EnginePageDataCase{"Dials", &onDataDialsKey, 5, 0, kMenuBlank, kMenuBlank}),
    [](const ::testing::TestParamInfo<EnginePageDataCase>& info) { return std::string(info.param.name); });

TEST_F(EnginePageTest, AStoredModeOutsideTheChoicesReportsTemps)
{
    // 7 lies outside the six choices 0 to 5, so getEngineDataChoice reports 0 and the menu is
    // built as for Temps.
    gEngineDisplayMode.store(7);
    EXPECT_EQ(getEngineDataChoice(), 0);
    updateEngineKnobMenu();
    EXPECT_EQ(enginePageTestKind(L"SCROLL"), static_cast<std::uint32_t>(kMenuBlank));
}

TEST_F(EnginePageTest, TimeDoublesAndHalvesBothGraphsWithinTheirLimits)
{
    TrendGraph& egt = *gEnginePage->egtTrend;
    TrendGraph& cht = *gEnginePage->chtTrend;
    // The span starts at 480; knob code 1 doubles it to 960, and a second press stays at 960. Four
    // presses of code 2 halve 960 to 480, 240, 120 and then stay at 120.
    EXPECT_EQ(egt.span(), 480);
    EXPECT_EQ(engineTimeKnob(1), 1);
    EXPECT_EQ(egt.span(), 960);
    EXPECT_EQ(cht.span(), 960);
    EXPECT_EQ(gTrendTimeKnobActive.load(), 1);
    engineTimeKnob(1);
    EXPECT_EQ(egt.span(), 960);
    for (int i = 0; i < 4; ++i) engineTimeKnob(2);
    EXPECT_EQ(egt.span(), 120);
    EXPECT_EQ(cht.span(), 120);
    // Codes 3 and 4 clear the active flag, while code 0 sets it and switches the menu to
    // kMenuKnobHidden; the earlier menu mode is put back so later steps are unaffected.
    engineTimeKnob(3);
    EXPECT_EQ(gTrendTimeKnobActive.load(), 0);
    const int modeBefore = menuMode();
    engineTimeKnob(0);
    EXPECT_EQ(gTrendTimeKnobActive.load(), 1);
    EXPECT_EQ(menuMode(), static_cast<int>(kMenuKnobHidden));
    setMenuMode(modeBefore);
    engineTimeKnob(4);
    EXPECT_EQ(gTrendTimeKnobActive.load(), 0);
}

TEST_F(EnginePageTest, ScrollMovesBothWindowsTogether)
{
    TrendGraph& egt = *gEnginePage->egtTrend;
    TrendGraph& cht = *gEnginePage->chtTrend;
    const int start = egt.windowStart();
    // Code 2 returns 1 and moves both windows back by 40, code 1 moves them forward by 40, and
    // code 5 moves neither.
    EXPECT_EQ(engineScrollKnob(2), 1);
    EXPECT_EQ(egt.windowStart(), start - 40);
    EXPECT_EQ(cht.windowStart(), start - 40);
    engineScrollKnob(1);
    EXPECT_EQ(egt.windowStart(), start);
    engineScrollKnob(5);
    EXPECT_EQ(egt.windowStart(), start);
}

TEST_F(EnginePageTest, TheSavedTrendSpanAppliesToBothGraphs)
{
    setTrendSpan(240);
    EXPECT_EQ(gEnginePage->egtTrend->span(), 240);
    EXPECT_EQ(gEnginePage->chtTrend->span(), 240);
    EXPECT_EQ(trendSpan(), 240);
    // With no page, trendSpan falls back to 480, and setTrendSpan must still return normally.
    destroyEnginePage();
    EXPECT_EQ(trendSpan(), 480);
    setTrendSpan(960);  // no page: nothing to apply to
}

TEST_F(EnginePageTest, TheDrawClearsTheLayoutFlag)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    // requestLayout sets the flag and a single draw must clear it again.
    gEnginePage->requestLayout();
    drawEnginePage(dc, 0);
    EXPECT_EQ(gEnginePage->layoutChanged.load(), 0);
}

TEST_F(EnginePageTest, AmpsDialTakesTheAmpsItemsValidity)
{
    const int saved = gEngineDials[0].source.load();
    // Dial 0 is given source 29 in dials mode; after layout the amps item must exist and the dial
    // must be bound to its validity flag. The saved source is restored at the end.
    gEngineDials[0].source.store(29);  // "Amps"
    gEngineDisplayMode.store(kEngineDials);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    gEnginePage->layout(dc);
    ASSERT_NE(gEnginePage->amps, nullptr);
    EXPECT_TRUE(gEnginePage->dials[0]->isBoundTo(gEnginePage->amps->validityFlag()));
    gEngineDials[0].source.store(saved);
}

// Cylinder count and six aux functions, with the TIT count and CHT trace count the page must
// derive from them.
struct EnginePageConstructionCase {
    const char* name;
    int cylinders;
    int aux[6];
    int titCount;
    int chtTraces;
};

class EnginePageConstruction : public EnginePageTest,
                               public ::testing::WithParamInterface<EnginePageConstructionCase> {};

TEST_P(EnginePageConstruction, CountsTitChannelsAndBuildsTheTrendGraphs)
{
    const EnginePageConstructionCase& c = GetParam();
    destroyEnginePage();
    gNumberCylinders.store(c.cylinders);
    for (int i = 0; i < 6; ++i) gAuxFunction[i].store(c.aux[i]);
    // Entry 8 of the norm references is set non-zero beforehand; creating the page must reset it
    // to 0.
    gEgtNormReference[8].store(1400);
    createEnginePage();
    EnginePage& page = *gEnginePage;
    EXPECT_EQ(page.titCount.load(), c.titCount);
    EXPECT_EQ(page.egtTrend->traceCount(), c.cylinders);
    EXPECT_EQ(page.chtTrend->traceCount(), c.chtTraces);
    EXPECT_EQ(gEgtNormReference[8].load(), 0);
    EXPECT_NE(page.egtBars, nullptr);
    for (DialGauge* dial : page.dials) EXPECT_NE(dial, nullptr);
    EXPECT_NE(page.oilPressure, nullptr);
    EXPECT_EQ(std::wstring(page.leftTank->label()), L"L Fuel");
    EXPECT_EQ(page.centerTank->tank(), 1);
    EXPECT_EQ(page.rightTank->tank(), 2);
    EXPECT_EQ(gEngineTrimChannel[kFlapSurface].load(), -1);
    EXPECT_EQ(page.flap->area().left, 263);
    EXPECT_EQ(enginePageEgtBarGraph(), page.egtBars);
}

// In every case the EGT trend has one trace per cylinder; the CHT traces equal the cylinder count
// except with nine cylinders, where there are three.
INSTANTIATE_TEST_SUITE_P(
    Settings, EnginePageConstruction,
    ::testing::Values(EnginePageConstructionCase{"FourNoTit", 4, {1, 2, 3, 0, 0, 0}, 0, 4},
                      EnginePageConstructionCase{"SixTit1", 6, {11, 0, 0, 0, 0, 0}, 1, 6},
                      EnginePageConstructionCase{"NineTit2", 9, {11, 0, 0, 0, 12, 0}, 2, 3},
                      EnginePageConstructionCase{"TwoTit2Only", 2, {0, 12, 0, 0, 0, 0}, 2, 2}),
    [](const ::testing::TestParamInfo<EnginePageConstructionCase>& info) { return std::string(info.param.name); });

}  // namespace
