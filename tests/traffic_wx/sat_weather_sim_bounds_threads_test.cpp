// test-label: threads
// The simulated weather receiver in a long run: what it keeps of its own bytes and of the display's
// frames stays within its bounds, the newest kept, while the count of bytes sent goes on; on the
// flight's clock (as in the samples) its products carry the flight's time.
#include "sim/sat_weather_sim.h"
#include "sim/sim_link_pair.h"
#include "traffic_wx/weather.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads what the far end has for it until a read times out.
Bytes drain(sim::SimLink& end)
{
    Bytes all;
    std::uint8_t buffer[4096];
    for (;;) {
        const std::size_t n = end.read(buffer, 200);
        if (n == 0) return all;
        all.insert(all.end(), buffer, buffer + n);
    }
}

bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 3000; ++i) {  // 30 s
        if (done()) return true;
        host::sleep(10);
    }
    return done();
}

TEST(SatWeatherSimBounds, KeepsOnlyTheNewestSentBytesWhileCountingThemAll)
{
    auto [near, far] = sim::simLinkPair();
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;  // cycles on demand
    config.keptSentBytes = 1000;
    sim::SatWeatherSim receiver(std::move(near), config);
    Bytes written;
    for (int cycle = 0; cycle < 4; ++cycle) {
        receiver.sendCycle();
        const Bytes b = drain(*far);
        written.insert(written.end(), b.begin(), b.end());
    }
    ASSERT_GT(written.size(), 4000u);  // every cycle sends more than the bound
    EXPECT_EQ(receiver.sentByteCount(), written.size());
    const Bytes kept = receiver.sentBytes();
    EXPECT_EQ(kept, Bytes(written.end() - 1000, written.end()));
}

TEST(SatWeatherSimBounds, KeepsOnlyTheNewestDisplayFrames)
{
    auto [near, far] = sim::simLinkPair();
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;
    config.keptDisplayFrames = 3;
    sim::SatWeatherSim receiver(std::move(near), config);
    // Display status frames numbered by their time field, 1 to 8.
    for (std::uint32_t t = 1; t <= 8; ++t) {
        Bytes status(19, 0);
        status[1] = static_cast<std::uint8_t>(t >> 24);
        status[2] = static_cast<std::uint8_t>(t >> 16);
        status[3] = static_cast<std::uint8_t>(t >> 8);
        status[4] = static_cast<std::uint8_t>(t);
        const Bytes frame = Weather::encodeFrame(4, status.data(), status.size());
        far->write(frame);
    }
    ASSERT_TRUE(waitFor([&] {
        const auto log = receiver.displayLog();
        return !log.empty() && log.back().time == 8;
    }));
    const std::vector<sim::SatDisplayFrame> log = receiver.displayLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].time, 6u);
    EXPECT_EQ(log[1].time, 7u);
    EXPECT_EQ(log[2].time, 8u);
    EXPECT_EQ(receiver.receivedBadFrames(), 0u);
}

TEST(SatWeatherSimBounds, ProductsCarryTheTimeItIsGiven)
{
    auto [near, far] = sim::simLinkPair();
    sim::SatWeatherSimConfig config;
    config.startSeconds = 218.0;
    config.followFlightClock();  // as the samples' receiver: the flight's clock
    EXPECT_EQ(config.productTime, 1718366400u + 218u);  // 12:03:38 UTC on 14 June 2024
    EXPECT_EQ(config.frameStep, 1u);                    // a frame a period of 1 s
    config.periodMs = 0;
    sim::SatWeatherSim receiver(std::move(near), config);
    receiver.sendCycle();
    receiver.sendCycle();
    EXPECT_EQ(receiver.tfrSetTime(), config.productTime);
    for (const sim::SatTfr& t : receiver.tfrSet()) EXPECT_EQ(t.times[2], config.productTime);
    for (const sim::SatWindsRecord& w : receiver.windRecords()) EXPECT_EQ(w.time, config.productTime);
    const auto frames = receiver.radarFrames();
    ASSERT_EQ(frames.size(), 2u);  // the one made at the start and the second cycle's
    EXPECT_EQ(frames[0].time, config.productTime);
    EXPECT_EQ(frames[1].time, config.productTime + 1);
}

}  // namespace
