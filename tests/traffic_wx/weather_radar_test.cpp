// The radar pictures: frames drawn into the loop slots by the render pass, the loop's timing and
// the placement on the map, on the manual clock with frames fed into the program's frame store.
#include "traffic_wx/weather.h"

#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/palette.h"
#include "host/picture.h"
#include "host/time.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "sim/fisb_sim.h"
#include "tests/support/golden.h"
#include "tests/traffic_wx/weather_frames.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kT0 = 1700000000;  // frame times: UTC seconds

struct WxTestFrameSpec {
    std::uint32_t time = 1000;
    double latDeg = 45.0, lonDeg = -100.0;
    std::uint16_t key = 7;
    double cellMetres = 2000.0;  // width and height
    std::uint16_t columns = 1, rows = 1;
    std::int16_t refColumn = 0, refRow = 0;
    std::uint8_t level = 3;
};

// A radar frame as the receiver sends it (type 5 payload), committed into gWeatherFrameStore.
void addWxFrame(const WxTestFrameSpec& s)
{
    Bytes p;
    wxTestPutU32(p, s.time);
    wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(s.latDeg * M_PI / 180 / -7.314590396335798e-10))));
    wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(s.lonDeg * M_PI / 180 / -1.4629180792671596e-9))));
    wxTestPutU16(p, s.key);
    const auto size = static_cast<std::uint16_t>(std::lround(s.cellMetres * 65535.0 / 8000.0));
    wxTestPutU16(p, size);
    wxTestPutU16(p, size);
    wxTestPutU16(p, s.columns);
    wxTestPutU16(p, s.rows);
    wxTestPutU16(p, static_cast<std::uint16_t>(s.refColumn));
    wxTestPutU16(p, static_cast<std::uint16_t>(s.refRow));
    const std::size_t cells = std::size_t{s.columns} * s.rows;
    for (std::size_t i = 0; i < (cells + 1) / 2; ++i) p.push_back(static_cast<std::uint8_t>(s.level << 4 | s.level));
    gWeatherFrameStore.beginUpdate();
    gWeatherFrameStore.feed(p.data(), p.size());
    gWeatherFrameStore.commit();
}

class WeatherRadarTest : public ::testing::Test {
protected:
    host::ManualClock clock{100000};
    Weather weather;
    host::DrawContext screen{host::Picture::makeRgb32(400, 240)};
    static constexpr float kScale = 4.0f;  // pixels per unit

    void SetUp() override
    {
        clearWeatherProducts();
        loadSystemPalette();
        weather.initDrawing(screen, 400, 240);
        gMapBackground.store(kMapBackgroundRadar);
        gMapRadarShown.store(1);
        gRadarLoop.store(0);
        gCurrentPage.store(PageId::MapNorthUp);
        gMapView.centreX.store(200);
    }
    void TearDown() override
    {
        clearWeatherProducts();
        gRadarLoop.store(0);
    }
    void render(float scale = kScale) { weather.renderRadarPictures(45.0, -100.0, scale); }
    RadarImageResult place(float scale = kScale, double lat = 45.0, double lon = -100.0)
    {
        return weather.drawRadarOnMap(screen, lat, lon, 0, 0, 399, 239, 0, scale);
    }
    std::vector<std::uint32_t> slotTimes() const
    {
        std::vector<std::uint32_t> t;
        for (int i = 0; i < 5; ++i) t.push_back(weather.slotTime(i));
        return t;
    }
};

}  // namespace

TEST_F(WeatherRadarTest, ReferenceCellLowerRightCornerOnTheCentre)
{
    // 2000 m cells at 4 pixels per unit: 2000 x 3.28084 x 0.000164579 x 4 = 4.32 pixels.
    addWxFrame({.columns = 3, .rows = 2, .refColumn = 0, .refRow = 0, .level = 6});
    render();
    const Dib8* pic = weather.slotPicture(4);
    ASSERT_NE(pic, nullptr);
    const std::uint8_t red = weather.levelColour(6);
    EXPECT_NE(red, 0);
    EXPECT_EQ(pic->getPixel(400, 400), red);  // the reference cell's lower right pixel
    EXPECT_EQ(pic->getPixel(397, 397), red);  // its upper left: the edge 400 - 4.32 rounds to 396, excluded
    EXPECT_NE(pic->getPixel(396, 396), red);
    EXPECT_NE(pic->getPixel(395, 400), red);  // west of it: outside the frame
    EXPECT_NE(pic->getPixel(400, 395), red);  // north of it
    EXPECT_EQ(pic->getPixel(401, 401), red);  // cell (1, 1), south-east of the anchor
    // Reviewed golden: the frame's 3 x 2 red cells on the no-data checkerboard, cropped around
    // the picture centre and scaled up 4 times.
    host::DrawContext view(host::Picture::makeRgb32(96, 96));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            view.fillSolid({x * 4, y * 4, x * 4 + 4, y * 4 + 4}, host::systemPalette()[pic->getPixel(388 + x, 388 + y)]);
    EXPECT_TRUE(golden::matches(view.picture()->view(), "traffic_wx/radar-frame-reference-cell"));
}

TEST_F(WeatherRadarTest, AnchorOffsetOnTheMap)
{
    // A map centred 0.1 degree east of the anchor: the picture moves west by
    // 0.1 deg x 3437.7467707849396 x cos(45 deg) x scale pixels.
    addWxFrame({.cellMetres = 4000.0, .columns = 1, .rows = 1, .level = 6});
    render();
    const double dx = 0.1 * M_PI / 180 * 3437.7467707849396 * std::cos(45.0 * M_PI / 180) * kScale;
    screen.fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
    const RadarImageResult r = place(kScale, 45.0, -100.0 + 0.1);
    EXPECT_EQ(r.time, 1000u);
    // The cell's lower right pixel sits at the window centre (200, 120) less the offset.
    const int x = 200 - static_cast<int>(dx);
    const host::Colour red = host::rgb(255, 0, 0);
    EXPECT_EQ(screen.pixelAt(x, 120), red);
    EXPECT_EQ(screen.pixelAt(x - 7, 120 - 7), red);  // 4000 m cells: 8.6 pixels
    EXPECT_NE(screen.pixelAt(x + 1, 120), red);
    EXPECT_NE(screen.pixelAt(x, 121), red);
}

TEST_F(WeatherRadarTest, LoopOffNewFrameShiftsAndEmptiesOlderSlots)
{
    addWxFrame({.time = 1000});
    render();
    EXPECT_EQ(slotTimes(), (std::vector<std::uint32_t>{0, 0, 0, 0, 1000}));
    addWxFrame({.time = 1300, .key = 8});
    render();
    EXPECT_EQ(slotTimes(), (std::vector<std::uint32_t>{0, 0, 0, 0, 1300}));
    EXPECT_EQ(place().time, 1300u);
    EXPECT_TRUE(weather.hasRadarPictures());
    // A cleared store keeps the newest picture on the map.
    clearWeatherProducts();
    render();
    EXPECT_EQ(slotTimes(), (std::vector<std::uint32_t>{0, 0, 0, 0, 1300}));
    EXPECT_EQ(place().time, 1300u);
    // Pictures of another scale are not shown until drawn again.
    EXPECT_EQ(place(kScale * 2).time, 0u);
}

TEST_F(WeatherRadarTest, LoopShowsEachSlotForOneSecondAndTheNewestForThree)
{
    gRadarLoop.store(1);
    for (std::uint32_t t : {1000u, 1300u, 1600u, 1900u, 2200u})
        addWxFrame({.time = kT0 + t, .key = static_cast<std::uint16_t>(t / 100)});
    render();
    EXPECT_EQ(slotTimes(), (std::vector<std::uint32_t>{kT0 + 1000, kT0 + 1300, kT0 + 1600, kT0 + 1900, kT0 + 2200}));
    struct Step {
        std::uint32_t advance;
        std::uint32_t shown;
    };
    const Step steps[] = {{0, 1000},    {999, 1000}, {1, 1300},   {1000, 1600}, {1000, 1900},
                          {1000, 2200}, {2999, 2200}, {1, 1000},  {1000, 1300}};
    for (const Step& s : steps) {
        clock.advance(s.advance);
        EXPECT_EQ(place().time, kT0 + s.shown) << clock.now();
    }
}

TEST_F(WeatherRadarTest, MapNorthUpIsNeverRotated)
{
    addWxFrame({.cellMetres = 4000.0, .level = 6});
    render();
    gMapView.northUp.store(0);
    gMapView.headingRotation.store(1.0f);
    gMapView.trackRotation.store(1.0f);
    screen.fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
    place();
    // Unrotated: the reference cell's lower right pixel on the window centre, whatever the heading.
    EXPECT_EQ(screen.pixelAt(200, 120), host::rgb(255, 0, 0));
    EXPECT_EQ(screen.pixelAt(193, 113), host::rgb(255, 0, 0));
    gMapView.headingRotation.store(0.0f);
    gMapView.trackRotation.store(0.0f);
}

// Where the reference cell's lower right pixel lands with the map centred off the anchor. On the
// map pages that may turn, standing unturned, the offset is rounded to whole pixels (16.97 to 17,
// -16.97 to -17, 28.8 to 29); the north-up and cursor pages take it truncated (16, 28).
TEST_F(WeatherRadarTest, UnturnedOffsetIsRoundedOnTheMapPagesThatMayTurn)
{
    addWxFrame({.cellMetres = 4000.0, .level = 6});
    render();
    struct Case {
        PageId page;
        int northUp;
        double latOffset, lonOffset;  // degrees, of the map centre from the anchor
        int x, y;
    };
    // 0.1 degree of longitude at 45 degrees: 16.97 pixels; 0.12 degree of latitude: 28.8 pixels.
    const Case cases[] = {
        {PageId::Map, 1, 0.0, 0.1, 200 - 17, 120},
        {PageId::Map, 0, 0.0, -0.1, 200 + 17, 120},  // heading and track 000
        {PageId::MapHsi, 0, 0.12, 0.0, 200, 120 + 29},
        {PageId::MapCircle, 1, 0.12, 0.1, 200 - 17, 120 + 29},
        {PageId::MapNorthUp, 1, 0.12, 0.1, 200 - 16, 120 + 28},
        {PageId::MapCursor, 0, 0.12, -0.1, 200 + 16, 120 + 28},
    };
    const host::Colour red = host::rgb(255, 0, 0);
    const int northUpBefore = gMapView.northUp.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        gCurrentPage.store(c.page);
        gMapView.northUp.store(c.northUp);
        gMapView.headingRotation.store(0.0f);
        gMapView.trackRotation.store(0.0f);
        screen.fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
        place(kScale, 45.0 + c.latOffset, -100.0 + c.lonOffset);
        EXPECT_EQ(screen.pixelAt(c.x, c.y), red);
        EXPECT_NE(screen.pixelAt(c.x + 1, c.y), red);
        EXPECT_NE(screen.pixelAt(c.x, c.y + 1), red);
    }
    gMapView.northUp.store(northUpBefore);
    gCurrentPage.store(PageId::MapNorthUp);
}

TEST_F(WeatherRadarTest, DatalinkPictureIsDrawnAtTheScaleItIsRecordedUnder)
{
    // One NEXRAD block of level 6 (45.0 to 45.067 N, 100.0 to 99.2 W), the map centred on it; the
    // map has zoomed in to twice the pass's scale since the pass read it.
    const double lat = 45.0 + 1 / 30.0, lon = -99.6;
    const float savedScale = gMapView.pixelsPerUnit.load(), savedLat = gMapView.centreLatDeg.load(),
                savedLon = gMapView.centreLonDeg.load();
    const int savedRadius = gMapView.queryRadius.load();
    gNexradStore.clear();
    ApduHeader header;
    header.productId = 63;
    header.expiry = 1000000;
    const sim::FisbBytes block = sim::nexradRunLength(sim::nexradBlockAt(lat, lon), false, {{6, 128}});
    decodeNexradProduct(header, block.data(), block.size());
    gMapView.centreLatDeg.store(static_cast<float>(lat));
    gMapView.centreLonDeg.store(static_cast<float>(lon));
    gMapView.queryRadius.store(30);
    gMapView.pixelsPerUnit.store(kScale * 2);
    weather.renderRadarPictures(lat, lon, kScale);
    screen.fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
    const RadarImageResult r = place(kScale, lat, lon);
    EXPECT_EQ(r.time, 0u);
    EXPECT_NE(r.reference, 0u) << "the datalink picture is shown";
    // At the pass's scale the block is 1/15 degree high: half of it above and below the centre.
    const int half = static_cast<int>(convertDistanceToUser(60.0f) * kScale / 30.0);
    const host::Colour red = host::rgb(255, 0, 0);
    EXPECT_EQ(screen.pixelAt(200, 120), red);
    EXPECT_EQ(screen.pixelAt(200, 120 - half + 2), red);
    EXPECT_EQ(screen.pixelAt(200, 120 + half - 2), red);
    EXPECT_NE(screen.pixelAt(200, 120 - half - 2), red);
    EXPECT_NE(screen.pixelAt(200, 120 + half + 2), red);
    gNexradStore.clear();
    gMapView.pixelsPerUnit.store(savedScale);
    gMapView.centreLatDeg.store(savedLat);
    gMapView.centreLonDeg.store(savedLon);
    gMapView.queryRadius.store(savedRadius);
}
