// Reviewed pictures of the "Weather Status" page as the set-up framework draws it, over a
// receiver that has reported its version and radio status (no weather products held).
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/wx500_status_key.h"
#include "support/golden.h"
#include "support/setup_page_fixture.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/weather_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class StatusPageGolden : public SetupPageFixture {
protected:
    void TearDown() override
    {
        closeSetup();
        gWeather = nullptr;
        UnitRootFixture::TearDown();
    }

    host::ManualClock clock;
};

}  // namespace

TEST_F(StatusPageGolden, WeatherStatusWithTheReceiverReporting)
{
    clearWeatherProducts();
    Weather weather;
    gWeather = &weather;
    const std::vector<std::uint8_t> version = {0x00, 0x00, 0x01, 0x2C, 0x07, 0xE9, 6, 14};  // 300, 2025-06-14
    weather.status.beginVersion();
    weather.status.feedVersion(version.data(), version.size());
    weather.status.endVersion(host::tick());
    std::vector<std::uint8_t> radio = {6, 0, 0x0F};
    for (std::uint16_t c : {87, 92, 0, 1520, 3}) {
        radio.push_back(static_cast<std::uint8_t>(c >> 8));
        radio.push_back(static_cast<std::uint8_t>(c));
    }
    const std::string id = "SXR-0042";
    radio.push_back(static_cast<std::uint8_t>(id.size()));
    radio.insert(radio.end(), id.begin(), id.end());
    radio.push_back(0x11);
    radio.push_back(0x37);
    const std::string fw = "FW 2.10";
    radio.push_back(static_cast<std::uint8_t>(fw.size()));
    radio.insert(radio.end(), fw.begin(), fw.end());
    weather.status.beginRadio();
    weather.status.feedRadio(radio.data(), radio.size());
    weather.status.endRadio(host::tick());

    gUnitMaintenancePage->activate();
    gWeatherStatusPage->activate();
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawCurrentSetupPage(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/weather-status-page"));
    // The last rows: signal, counters, time and the product counts.
    for (int i = 0; i < 20; ++i) gWeatherStatusPage->cursorDown();
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawCurrentSetupPage(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/weather-status-page-lower"));
    gWeatherStatusPage->deactivate();
    gUnitMaintenancePage->deactivate();
}

// "WX500 MENU" opens the WX-500 Status page over "Display Unit Maintenance": leaving the status
// page returns there.
TEST_F(StatusPageGolden, Wx500MenuKeyOpensTheStatusPageOverUnitMaintenance)
{
    openWx500StatusKey();
    EXPECT_EQ(currentPage(), PageId::SetupPage);
    EXPECT_EQ(gCurrentSetupPage.load(), gWx500StatusPage);
    gWx500StatusPage->deactivate();
    EXPECT_EQ(gCurrentSetupPage.load(), gUnitMaintenancePage);
    gUnitMaintenancePage->deactivate();
}
