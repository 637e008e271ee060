// test-label: threads
// End to end through the router: the simulated satellite weather receiver (device code 23) on a
// pseudo-terminal, sending a product cycle every second. It logs a display status frame each
// second and, after its first inventory, a type 3 request for its radar frames, strike sets and
// AIRMETs; what it sends then reaches the stores and the radar pass of the render thread.
#include "base/raster/palette_table.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "sim/sat_weather_sim.h"
#include "support/pty_sim_link.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

void wxE2eClearStores()
{
    gWeatherFrameStore.clear();
    gLightningStore.clear();
    gAirmetStore.clear();
    gWindsAloftStore.clear();
    gTfrStore.clear();
}

// Waits at most 10 s.
template <class Pred>
bool wxE2eWait(Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        host::sleep(20);
    }
    return false;
}

TEST(WeatherEndToEnd, RequestedProductsReachTheStoresAndTheRadarPass)
{
    const host::HostOptions saved = host::options();
    std::string root = (std::filesystem::temp_directory_path() / "weather_e2e2_XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    std::filesystem::create_directories(root + "/host");
    host::HostOptions o = saved;
    o.unitRoot = root;
    o.com[2] = "pty";
    host::setOptions(o);
    wxE2eClearStores();
    loadSystemPalette();
    {
        InternalSerialPort port(L"COM3:");
        Weather weather;
        host::DrawContext screen{host::Picture::makeRgb32(400, 240)};
        weather.initDrawing(screen, 400, 240);
        gWeather = &weather;
        const SerialDriverRow* row = findSerialDriverRow(23);
        ASSERT_TRUE(row && row->attachInput && row->attachOutput);
        row->attachInput(23, &port);
        row->attachOutput(23, &port);
        port.setReadTimeout(10);
        std::ifstream in(root + "/host/COM3.pty");
        std::string path;
        std::getline(in, path);
        auto link = std::make_unique<testsupport::PtySimLink>(path);
        ASSERT_TRUE(link->opened()) << path;
        sim::SatWeatherSimConfig config;
        config.periodMs = 1000;
        config.windLevels = {0, 9, 18};
        {
            sim::SatWeatherSim receiver(std::move(link), config);
            // The first request follows the first inventory; its frames install.
            ASSERT_TRUE(wxE2eWait([&] {
                const auto log = receiver.displayLog();
                return std::any_of(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 3; }) &&
                       gWeatherFrameStore.frameCount() > 0 && [] {
                           std::lock_guard lock(gLightningStore.mutex);
                           return gLightningStore.setCount() > 0;
                       }();
            }));
            // The render thread's radar pass drew them (the slot pictures are its own; the count is
            // what another thread may read).
            ASSERT_TRUE(wxE2eWait([&] { return weather.hasRadarPictures(); }));
            // Status frames keep coming, one a second.
            const auto statusCount = [&] {
                const auto log = receiver.displayLog();
                return std::count_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 4; });
            };
            const auto before = statusCount();
            ASSERT_TRUE(wxE2eWait([&] { return statusCount() >= before + 2; }));
            const std::vector<sim::SatDisplayFrame> log = receiver.displayLog();
            const auto request = std::find_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 3; });
            ASSERT_NE(request, log.end());
            EXPECT_FALSE(request->radarTimes.empty());
            EXPECT_EQ(request->radarTimes.size(), request->strikeTimes.size());
            EXPECT_TRUE(request->airmet);
            EXPECT_TRUE(std::is_sorted(request->radarTimes.begin(), request->radarTimes.end()));
            EXPECT_EQ(request->radarTimes.front(), config.productTime);  // the frame held at start
            EXPECT_LT(std::find_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 4; }) - log.begin(),
                      log.end() - log.begin());
            {
                std::lock_guard lock(gAirmetStore.mutex);
                EXPECT_EQ(gAirmetStore.currentVersion(), receiver.airmetVersion());
                EXPECT_EQ(gAirmetStore.current().size(), receiver.airmets().size());
            }
            EXPECT_EQ(receiver.receivedBadFrames(), 0u);
            EXPECT_EQ(gWeatherBadChecksums.load(), 0u);
            row->detachInput(23);
            row->detachOutput(23);
        }
        gWeather = nullptr;
    }
    wxE2eClearStores();
    host::setOptions(saved);
    std::filesystem::remove_all(root);
}

}  // namespace
