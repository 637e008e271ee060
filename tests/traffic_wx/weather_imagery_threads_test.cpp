// test-label: threads
// The weather pictures and requests across threads: the render pass swaps radar pictures while
// another thread places them on the map, and inventories are applied while another thread builds
// request frames; each side holds its mutex only for its swap or its block.
#include "traffic_wx/weather.h"

#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "settings/map_state_values.h"
#include "tests/traffic_wx/weather_frames.h"
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

void addThreadsFrame(std::uint32_t time, std::uint16_t key)
{
    std::vector<std::uint8_t> p;
    wxTestPutU32(p, time);
    // The latitude in radians is divided by the constant and rounded, then cast through int32_t so
    // a negative result keeps its two's-complement bits in the big-endian field.
    wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(45.0 * M_PI / 180 / -7.314590396335798e-10))));
    wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(-100.0 * M_PI / 180 / -1.4629180792671596e-9))));
    wxTestPutU16(p, key);
    wxTestPutU16(p, 16384);
    wxTestPutU16(p, 16384);
    wxTestPutU16(p, 4);
    wxTestPutU16(p, 4);
    wxTestPutU16(p, 2);
    wxTestPutU16(p, 2);
    for (int i = 0; i < 8; ++i) p.push_back(0x36);
    // The payload is fed between beginUpdate and commit, so each call installs one complete frame
    // with its own time and key.
    gWeatherFrameStore.beginUpdate();
    gWeatherFrameStore.feed(p.data(), p.size());
    gWeatherFrameStore.commit();
}

}  // namespace

TEST(WeatherImageryThreads, RenderPassSwapsWhileTheMapPlaces)
{
    clearWeatherProducts();
    loadSystemPalette();
    host::DrawContext screen(host::Picture::makeRgb32(400, 240));
    Weather weather;
    weather.initDrawing(screen, 400, 240);
    gMapBackground.store(kMapBackgroundRadar);
    gMapRadarShown.store(1);
    gRadarLoop.store(1);
    std::atomic<bool> done{false};
    // Until done is set, the map thread keeps placing whatever radar pictures are current, while
    // the main thread's render passes swap them underneath it.
    std::thread map([&] {
        host::DrawContext mapDc(host::Picture::makeRgb32(400, 240));
        while (!done.load()) weather.drawRadarOnMap(mapDc, 45.0, -100.0, 0, 0, 399, 239, 0, 4.0f);
    });
    // Twelve frames are added, with times 300 apart.
    for (std::uint32_t i = 0; i < 12; ++i) {
        addThreadsFrame(1700000000 + 300 * i, static_cast<std::uint16_t>(i));
        // The scale changes every few passes: i = 0, 3, 6 and 9 render at 5.0 and the rest at 4.0.
        weather.renderRadarPictures(45.0, -100.0, (i % 3) ? 4.0 : 5.0);
    }
    done.store(true);
    // The join must come before the check and before clearWeatherProducts, because the map thread
    // still holds a reference to weather.
    map.join();
    EXPECT_TRUE(weather.hasRadarPictures());
    gRadarLoop.store(0);
    clearWeatherProducts();
}

TEST(WeatherImageryThreads, InventoryWhileTheWriterBuildsRequests)
{
    WeatherStatus status;
    WeatherInventoryQueries q;
    // Every listed frame is reported missing, with its time copied out, so each inventory leaves
    // requests for the writer to send.
    q.missingRadar = [](const WeatherInventoryFrame* f, std::size_t n, std::uint32_t* out) {
        for (std::size_t i = 0; i < n; ++i) out[i] = f[i].time;
        return n;
    };
    q.metarTime = [] { return 0u; };
    q.airmetTime = [] { return 0u; };
    // The inventory holds no receiver time, three radar entries (a time and ten zero bytes each),
    // no strike sets, then the METAR and AIRMET times 5 and 5.
    std::vector<std::uint8_t> inv;
    wxTestPutU32(inv, 0);
    inv.push_back(3);
    for (std::uint32_t t = 0; t < 3; ++t) {
        wxTestPutU32(inv, 1700000000 + t);
        for (int k = 0; k < 10; ++k) inv.push_back(0);
    }
    inv.push_back(0);
    wxTestPutU32(inv, 5);
    wxTestPutU32(inv, 5);
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    // The writer takes requestMutex only around a single build, so endInventory on the main thread
    // can interleave between builds.
    std::thread writer([&] {
        auto frame = std::make_unique<WeatherFrameBuilder>();
        // Runs until the inventories are done and it has sent (the last one leaves requests).
        while (!done.load() || sent.load() == 0) {
            std::lock_guard lock(status.requestMutex);
            if (buildWeatherRequest(*frame, status.requests)) sent.fetch_add(1);
        }
    });
    // 200 inventories are applied, which keeps the request list changing while the writer reads
    // it.
    for (int i = 0; i < 200; ++i) {
        status.beginInventory();
        status.feedInventory(inv.data(), inv.size());
        status.endInventory(q);
    }
    done.store(true);
    writer.join();
    EXPECT_GT(sent.load(), 0);
}
