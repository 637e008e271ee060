// The WX-500 discharges on the map and on the WX-500 page, with the detector's lists filled
// directly on the manual clock (the mode letter comes from the detector's I group, the model letter
// from its V group): the 120-degree view's bearing limit, cells and strikes, the 400 nm range of
// the 400 model, HIDE, the strike test, the three-minute age, a ring that wrapped, and the menu keys.

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/time.h"
#include "map/lightning_layer.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "menus/menu_item.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "support/wx500_frames.h"
#include "traffic_wx/wx500.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace lightning_layer_test {

class LightningLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initMapView(*dc_, 0, 0, 399, 239);
        gWX500 = &wx_;
        wx_.ensureStrikeRings();
        mode('A');
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        page(PageId::Map, 2);
    }
    void TearDown() override
    {
        gWX500 = nullptr;
        freeMapView();
        deleteGdiResources();
        gWx500DisplayMode = 1;
        gWx500View = 0;
        gWx500RangeIndex = 0;
        gMapRangeIndex = 5;
        setCurrentPage(PageId::Boot);
    }
    // A page laid out as its frame would, at a range step.
    void page(PageId id, int rangeIndex)
    {
        setCurrentPage(id);
        if (id == PageId::Wx500)
            gWx500RangeIndex = rangeIndex;
        else
            gMapRangeIndex = rangeIndex;
        setMapLayout(*dc_, 0, 0, 399, 239, getMapLayoutFlags());
        applyMapRange();
    }
    // The detector's I group reports this mode letter.
    void mode(char letter)
    {
        const char group[] = {'%', 'I', 'P', letter, '@', '@', '\r', 0};
        feedWx500(wx_, group);
        ASSERT_EQ(wx_.modeLetter(), letter);
    }
    // Appends records to the ahead ring (no wrap).
    void add(std::uint32_t first, std::uint32_t second, std::uint32_t bearing, std::uint32_t tick)
    {
        Wx500StrikeRing& ring = wx_.aheadRing;
        ring.at(ring.next++) = {first, second, bearing, tick};
    }
    int marks()
    {
        recorder_->clear();
        drawLightningLayer(*dc_);
        int n = 0;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "polyline" && c.pen == gGdi.pens[33]) ++n;
        return n;
    }
    host::Point firstMarkPoint() const
    {
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "polyline" && c.pen == gGdi.pens[33])
                return {static_cast<int>(c.args[0]), static_cast<int>(c.args[1])};
        return {-1, -1};
    }

    host::ManualClock clock_{1000000};
    BoundWx500 wx_;
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

TEST_F(LightningLayerTest, ForwardViewWithHeading090DrawsBearing150ButNot151)
{
    gWx500View = 1;
    page(PageId::Wx500, 1);
    ASSERT_EQ(gMapView.roundLayout.load(), 0);
    gMapView.headingRotation = 1.5707964f;
    ASSERT_EQ(static_cast<int>(1.5707964f * 57.295776f * 10.0f), 900);
    add(20, 20, 1500, clock_.now());
    EXPECT_EQ(marks(), 1);
    wx_.aheadRing.at(0).bearing = 1510;
    EXPECT_EQ(marks(), 0);
    wx_.aheadRing.at(0).bearing = 300;  // 60 degrees left of the heading
    EXPECT_EQ(marks(), 1);
}

TEST_F(LightningLayerTest, FirstRange201DrawsNothingInCellModeAndTheStrikeInStrikeMode)
{
    gMapView.northUp = 1;
    add(kWx500NoFirstRange, 10, 900, clock_.now());
    gWx500DisplayMode = kWx500Cells;
    EXPECT_EQ(marks(), 0);
    gWx500DisplayMode = kWx500Strikes;
    EXPECT_EQ(marks(), 1);
    // North-up: 10 nm due east of the centre.
    const int cx = gMapView.centreX, cy = gMapView.centreY;
    const int x = cx + static_cast<int>(gMapView.pixelsPerUnit.load() * 10.0 * std::sin(90 * 0.017453292519943295));
    EXPECT_EQ(firstMarkPoint().x, x + 1);
    EXPECT_EQ(firstMarkPoint().y, cy - 3);
    // Noise draws strikes whatever the mode; a self test draws nothing on the map.
    gWx500DisplayMode = kWx500Cells;
    mode('B');
    EXPECT_EQ(marks(), 0);  // only 'A' and 'D' draw on map pages
    mode('D');
    EXPECT_EQ(marks(), 0);  // cells: none
}

// The 400 nm range belongs to the 400 model (model letter 'B', the first character of its version
// report) whatever mode it is in: the range knob reaches it only then, and the page keeps it only
// then, also when it was stored from an earlier flight.
TEST_F(LightningLayerTest, Range400OnlyForTheModelBOnTheKnobAndThePage)
{
    struct Case {
        bool version;
        char mode;
        bool reaches400;
    };
    const Case cases[] = {
        {false, 'A', false}, {false, 'B', false}, {true, 'A', true}, {true, 'B', true}, {true, 'D', true},
    };
    for (const Case& c : cases) {
        BoundWx500 wx;
        wx.ensureStrikeRings();
        gWX500 = &wx;
        const char status[] = {'%', 'I', 'P', c.mode, '@', '@', '\r', 0};
        feedWx500(wx, status);
        if (c.version) feedWx500(wx, "%VB2.10a\r");
        ASSERT_EQ(wx.modeLetter(), c.mode);
        ASSERT_EQ(wx.modelLetter(), c.version ? 'B' : '\0');
        const int top = c.reaches400 ? 4 : 3;

        page(PageId::Wx500, 3);
        onRangeKnob(1);
        EXPECT_EQ(gWx500RangeIndex.load(), top) << c.version << c.mode;
        drawLightningLayer(*dc_);
        EXPECT_EQ(gWx500RangeIndex.load(), top) << c.version << c.mode;
        EXPECT_EQ(gMapView.range.load(), c.reaches400 ? 400 : 200) << c.version << c.mode;

        page(PageId::Wx500, 4);  // a stored 400
        drawLightningLayer(*dc_);
        EXPECT_EQ(gWx500RangeIndex.load(), top) << c.version << c.mode;
        EXPECT_EQ(gMapView.range.load(), c.reaches400 ? 400 : 200) << c.version << c.mode;
        gWX500 = &wx_;
    }
}

TEST_F(LightningLayerTest, HideDrawsNothingOnMapPagesWhileTheWx500PageShowsCells)
{
    add(30, 5, 0, clock_.now());
    gWx500DisplayMode = kWx500Hide;
    EXPECT_EQ(marks(), 0);
    page(PageId::Wx500, 1);
    EXPECT_EQ(marks(), 1);
    // Drawn at the cell distance (30 nm straight up on the page's centre line when heading north).
    gMapView.headingRotation = 0.0f;
    marks();
    const int y = gMapView.centreY - static_cast<int>(gMapView.pixelsPerUnit.load() * 30.0);
    EXPECT_EQ(firstMarkPoint().y, y - 3);
}

TEST_F(LightningLayerTest, StrikeTestForces25NmAnd360AndDropsTheTestStrikeAfterOneSecond)
{
    gWx500View = 1;
    page(PageId::Wx500, 2);
    mode('C');
    wx_.setTestStrike(20, 45);
    EXPECT_EQ(wx_.testStrike.bearing, 450u) << "tenths of a degree, as every stored record";
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(gWx500RangeIndex.load(), 0);
    EXPECT_EQ(gWx500View.load(), 0);
    EXPECT_EQ(gMapView.range.load(), 25);
    clock_.advance(1000);
    EXPECT_EQ(marks(), 1);  // at the oldest time: still drawn
    clock_.advance(1);
    EXPECT_EQ(marks(), 0);
}

TEST_F(LightningLayerTest, MarksOlderThanThreeMinutesAreNotDrawn)
{
    gMapView.northUp = 1;
    add(10, 10, 100, clock_.now() - 180000);
    add(10, 10, 200, clock_.now() - 179999);
    EXPECT_EQ(marks(), 1);
}

TEST_F(LightningLayerTest, ARingWhoseNextIndexWrappedIntoTheFirstBlock)
{
    gMapView.northUp = 1;
    Wx500StrikeRing& ring = wx_.behindRing;
    ASSERT_EQ(ring.capacity, 1024u);
    for (auto* b = ring.firstBlock; b; b = b->next)
        for (auto& r : b->records) r = {10, 10, 0, clock_.now()};
    ring.oldest = 1020;
    ring.next = 3;
    EXPECT_EQ(marks(), 4 + 3);
    ring.oldest = 3;  // empty
    EXPECT_EQ(marks(), 0);
}

TEST_F(LightningLayerTest, MenuKeysAndTheGreyedHideOnTheWx500Page)
{
    MenuItem* choices = buildWx500DisplayChoices();
    EXPECT_EQ(choices[0].kind, static_cast<std::uint32_t>(kMenuButton));
    page(PageId::Wx500, 0);
    choices = buildWx500DisplayChoices();
    EXPECT_EQ(choices[0].kind, static_cast<std::uint32_t>(kMenuGreyedChoice));
    EXPECT_EQ(choices[3].kind, static_cast<std::uint32_t>(kMenuEnd));

    choices[2].handler(0);
    EXPECT_EQ(gWx500DisplayMode.load(), kWx500Strikes);
    EXPECT_EQ(getWx500DisplayChoice(), 2);
    hideWx500Lightning();
    EXPECT_EQ(getWx500DisplayChoice(), 1);  // HIDE shows as CELL on the page
    page(PageId::Map, 2);
    EXPECT_EQ(getWx500DisplayChoice(), 0);

    setWx500View120();
    EXPECT_EQ(getWx500ViewChoice(), 1);
    setWx500View360();
    EXPECT_EQ(getWx500ViewChoice(), 0);

    add(10, 10, 0, clock_.now());
    clearWx500Lightning();
    EXPECT_TRUE(wx_.aheadRing.empty());
    EXPECT_NE(wx_.pendingCommands() & kWx500CmdClear, 0u) << "the detector is told to clear too";
}

}  // namespace lightning_layer_test
