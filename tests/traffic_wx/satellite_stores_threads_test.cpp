// test-label: threads
// The radar frame and lightning stores: the receiver's thread files products while another thread
// walks and releases frames and asks for missing times (ThreadSanitizer).
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Builds a 58-byte radar frame: a 26-byte big-endian header followed by 32 filler bytes of 0x12.
std::vector<std::uint8_t> frameBytes(std::uint32_t time, std::uint16_t key)
{
    std::vector<std::uint8_t> b;
    // Appends the low n bytes of v, most significant first; for example, be(2, 2) pushes 0x00 then
    // 0x02.
    const auto be = [&](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    be(time, 4), be(1, 4), be(2, 4), be(key, 2), be(100, 2), be(100, 2), be(8, 2), be(8, 2), be(0, 4);
    b.resize(b.size() + 32, 0x12);
    return b;
}

TEST(SatelliteStoresThreads, CommitsAgainstWalksAndLookups)
{
    WeatherFrameStore frames;
    LightningStore lightning;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (std::uint32_t i = 0; i < 300; ++i) {
            frames.beginUpdate();
            // Frame times advance by 30 per iteration (i * 60 / 2), and keys cycle through 0, 1
            // and 2.
            const auto b = frameBytes(1765800000u + i * 60u / 2u, static_cast<std::uint16_t>(i % 3));
            frames.feed(b.data(), b.size());
            frames.commit();
            lightning.beginUpdate();
            // The first four bytes, read big-endian, equal 0x69400000 + i, so the queried values
            // below match iterations 0, 1 and 256.
            const std::uint8_t set[8] = {0x69, 0x40, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0, 0, 0, 0};
            lightning.feed(set, sizeof set);
            lightning.commit();
        }
        done = true;
    });
    std::size_t walked = 0;
    while (!done) {
        for (RadarFrame* f = frames.first(); f; f = frames.next(f)) ++walked;
        const std::uint32_t times[] = {0x69400000u, 0x69400001u, 0x69400100u};
        std::uint32_t* missing = nullptr;
        (void)lightning.missingTimes(times, 3, &missing);
        // Deleting a null pointer is allowed, so this is fine whether or not missingTimes filled
        // the pointer in.
        delete[] missing;
    }
    reader.join();
    EXPECT_LE(frames.frameCount(), WeatherFrameStore::kMaxFrames);
    EXPECT_GT(walked + frames.frameCount(), 0u);
}

}  // namespace
