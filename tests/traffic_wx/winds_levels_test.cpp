// Weather::drawWinds picks the first stored level at or above the one asked: a level between two
// stored levels draws the higher one (its record's time is returned), one above every stored
// level draws none.
#include "traffic_wx/weather.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/map_view.h"
#include "plan/map_projection.h"
#include "sim/sat_weather_sim.h"
#include "traffic_wx/winds_aloft_store.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each installed record is identified by its time, which is what drawWinds returns, so distinct
// times such as 1006 and 1012 show which level was drawn; the grid is a uniform 8 by 8 field of
// one wind.
void windsLevelsInstall(std::uint8_t level, std::uint32_t time)
{
    sim::SatWindsRecord r;
    r.time = time;
    r.attribute = 1;
    r.level = level;
    r.firstLatitude = 44000;
    r.firstLongitude = 259000;
    r.tangentLatitude = 25000;
    r.orientationLongitude = 265000;
    r.spacing = r.secondSpacing = 40635;
    r.columns = 8;
    r.rows = 8;
    r.east.assign(64, 20);
    r.north.assign(64, -10);
    const auto p = sim::SatWeatherSim::windsPayload(r);
    gWindsAloftStore.beginUpdate();
    gWindsAloftStore.feed(p.data(), p.size());
    gWindsAloftStore.commit();
}

TEST(WindsLevels, BetweenTwoStoredLevelsTheHigherIsDrawn)
{
    // Clearing first leaves only the two levels installed below in the store.
    gWindsAloftStore.clear();
    loadSystemPalette();
    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    setCurrentPage(PageId::MapNorthUp);
    initMapView(*dc, 0, 0, 399, 239);
    gOwnLat = 45.5f;
    gOwnLon = -99.0f;
    gOwnLatRad = 45.5f * static_cast<float>(M_PI / 180);
    gOwnLonRad = -99.0f * static_cast<float>(M_PI / 180);
    gCosOwnLat = std::cos(gOwnLatRad.load());
    updateMapCentre();
    {
        // Weather lives in this inner block so that it is destroyed before the map view and GDI
        // resources are freed below.
        Weather weather;
        weather.initDrawing(*dc, 400, 240);
        windsLevelsInstall(6, 1006);
        windsLevelsInstall(12, 1012);
        // Level 9 lies between 6 and 12, so 12 is drawn and its time 1012 is returned; 3 falls
        // back to 6, and 13 is above both, so it returns 0.
        EXPECT_EQ(weather.drawWinds(*dc, 9, 0.0f), 1012u);
        EXPECT_EQ(weather.drawWinds(*dc, 6, 0.0f), 1006u);
        EXPECT_EQ(weather.drawWinds(*dc, 3, 0.0f), 1006u);
        EXPECT_EQ(weather.drawWinds(*dc, 13, 0.0f), 0u);
    }
    // The store and own-position globals go back to empty or zero, with a cosine of 1, so later
    // tests start from defaults.
    gWindsAloftStore.clear();
    gOwnLat = 0.0f;
    gOwnLon = 0.0f;
    gOwnLatRad = 0.0f;
    gOwnLonRad = 0.0f;
    gCosOwnLat = 1.0f;
    freeMapView();
    deleteGdiResources();
    setCurrentPage(PageId::Boot);
}

}  // namespace
