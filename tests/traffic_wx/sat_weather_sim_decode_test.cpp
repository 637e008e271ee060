// The simulated weather receiver's log of display frames: the writer's exact frames decoded back
// (the display status and request vectors), short payloads refused, and its own products parsed
// by the display's stores (a radar frame's reference cell, strikes, AIRMETs of types 1 and 2).
#include "sim/sat_weather_sim.h"
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SatBytes = std::vector<std::uint8_t>;

// Each payload must decode as given and be refused once its last byte is cut off.
TEST(SatWeatherSimDecode, DisplayStatusAndRequestVectors)
{
    sim::SatDisplayFrame f;
    const SatBytes status{0x02, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x71, 0xC7, 0x00, 0x56, 0xEE,
                          0xEF, 0x00, 0x40, 0x00, 0x00, 0x14, 0x00, 0x67};
    // Kind 4 is read as display status: flags, time, position, track, query radius and pixel
    // radius.
    ASSERT_TRUE(sim::SatWeatherSim::decodeDisplayFrame(4, status, f));
    EXPECT_EQ(f.flags, 0x02);
    EXPECT_EQ(f.time, 0u);
    EXPECT_NEAR(f.latitudeDeg, 47.5, 1e-4);
    EXPECT_NEAR(f.longitudeDeg, -122.25, 1e-3);
    EXPECT_NEAR(f.trackRad, 3.14159265 / 2, 1e-3);
    EXPECT_EQ(f.queryRadius, 20);
    EXPECT_EQ(f.radiusPixels, 103);
    // Eighteen bytes are one short of the status length, so the decode fails.
    EXPECT_FALSE(sim::SatWeatherSim::decodeDisplayFrame(4, SatBytes(status.begin(), status.end() - 1), f));

    const SatBytes request{0x05, 0x02, 0x65, 0x53, 0xF1, 0x00, 0x65, 0x53, 0xF2, 0x2C};
    // Kind 3 is read as a request: the radar times it lists and which products are asked for.
    ASSERT_TRUE(sim::SatWeatherSim::decodeDisplayFrame(3, request, f));
    EXPECT_EQ(f.radarTimes, (std::vector<std::uint32_t>{1700000000, 1700000300}));
    EXPECT_TRUE(f.metar);
    EXPECT_FALSE(f.airmet);
    EXPECT_TRUE(f.strikeTimes.empty());
    EXPECT_FALSE(sim::SatWeatherSim::decodeDisplayFrame(3, SatBytes(request.begin(), request.end() - 1), f));
    // An empty request is refused like a shortened one.
    EXPECT_FALSE(sim::SatWeatherSim::decodeDisplayFrame(3, {}, f));
    EXPECT_FALSE(sim::SatWeatherSim::decodeDisplayFrame(1, {0x02, 0x00}, f));  // a block without its number
}

// Payloads built by the simulator's own encoders go through each global store's beginUpdate, feed
// and commit cycle, as radio data would.
TEST(SatWeatherSimDecode, ProductsParseInTheStores)
{
    sim::SatWeatherSim::RadarFrameData frame;
    frame.time = 1765800300;
    frame.latitudeDeg = 47.25;
    frame.longitudeDeg = -122.5;
    frame.key = 3;
    frame.columns = 3;
    frame.rows = 2;
    frame.referenceColumn = 1;
    // Six levels fill the 3 by 2 grid in order, so pixel 5 must read back as the last level, 6.
    frame.levels = {1, 2, 3, 4, 5, 6};
    const SatBytes radar = sim::SatWeatherSim::radarPayload(frame);
    // The global store is cleared before and after, so first() can only return this frame and
    // later tests start empty.
    gWeatherFrameStore.clear();
    gWeatherFrameStore.beginUpdate();
    gWeatherFrameStore.feed(radar.data(), radar.size());
    gWeatherFrameStore.commit();
    RadarFrame* f = gWeatherFrameStore.first();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->time, frame.time);
    EXPECT_NEAR(f->latitude * 180 / M_PI, 47.25, 1e-6);
    EXPECT_NEAR(f->longitude * 180 / M_PI, -122.5, 1e-6);
    EXPECT_NEAR(f->xPixelSize, 2000.0, 0.1);
    EXPECT_EQ(f->referenceColumn, 1);
    EXPECT_EQ(f->pixels[5], 6);
    // The frame handed out by first() is released before the store is cleared.
    gWeatherFrameStore.release(f);
    gWeatherFrameStore.clear();

    const SatBytes strikes = sim::SatWeatherSim::strikePayload({frame.time, {{47.0, -122.0}, {-10.5, 100.25}}});
    gLightningStore.clear();
    gLightningStore.beginUpdate();
    gLightningStore.feed(strikes.data(), strikes.size());
    gLightningStore.commit();
    {
        // newest() is read under the store's mutex, which the store's own writers also take.
        std::lock_guard lock(gLightningStore.mutex);
        ASSERT_NE(gLightningStore.newest(), nullptr);
        const StrikeSet& s = *gLightningStore.newest();
        ASSERT_EQ(s.strikes.size(), 2u);
        // Strikes come back as latitude and longitude pairs in degrees, negative values kept
        // exactly.
        EXPECT_NEAR(s.strikes[1].first, -10.5, 1e-6);
        EXPECT_NEAR(s.strikes[1].second, 100.25, 1e-6);
    }
    gLightningStore.clear();

    // Version 77 with three polygons: a type 1 with three vertices, a type 1 with one vertex, and
    // a type 2 with two.
    const SatBytes airmets = sim::SatWeatherSim::airmetPayload(
        77, {{1, {{47.0, -122.0}, {47.5, -121.5}, {46.5, -121.0}}}, {1, {{45.0, -120.0}}}, {2, {{44.0, -119.0}, {44.5, -118.0}}}});
    gAirmetStore.clear();
    gAirmetStore.beginUpdate();
    gAirmetStore.feed(airmets.data(), airmets.size());
    gAirmetStore.commit();
    {
        std::lock_guard lock(gAirmetStore.mutex);
        ASSERT_EQ(gAirmetStore.current().size(), 3u);
        EXPECT_EQ(gAirmetStore.currentVersion(), 77u);
        EXPECT_EQ(gAirmetStore.current()[1]->vertices.size(), 1u);
        EXPECT_EQ(gAirmetStore.current()[2]->type, 2);
        // Vertices are held in seconds of arc: 47.5 degrees gives 47 × 3600 + 1800 = 171000.
        EXPECT_EQ(gAirmetStore.current()[0]->vertices[1].latitude, 47 * 3600 + 1800);
    }
    gAirmetStore.clear();
}

}  // namespace
