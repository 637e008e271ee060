// The AIRMET, lightning and radar frame stores of the satellite weather receiver: their decoders
// fed whole and byte by byte, commit rules, ageing and the missing-time lists, and the caps on
// radio-controlled sizes.
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low bytes of v, most significant first; v = 0x0102 with bytes = 2 appends 01 02.
void be(Bytes& b, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds an AIRMET payload: a 4-byte version, a 2-byte polygon count, then for each polygon a type
// byte of 1, a vertex-count byte and 4-byte latitude and longitude words. countOverride lets the
// count disagree with the polygons actually written.
Bytes airmet(std::uint32_t version, const std::vector<std::vector<std::pair<int, int>>>& polygons, int countOverride = -1)
{
    Bytes b;
    be(b, version, 4);
    be(b, countOverride >= 0 ? static_cast<std::uint32_t>(countOverride) : polygons.size(), 2);
    for (const auto& p : polygons) {
        b.push_back(1);
        // The vertex count is cut to one byte, so a list of 256 points would write a count of 0.
        b.push_back(static_cast<std::uint8_t>(p.size()));
        for (const auto& [lat, lon] : p) {
            be(b, static_cast<std::uint32_t>(lat), 4);
            be(b, static_cast<std::uint32_t>(lon), 4);
        }
    }
    return b;
}

// One full update cycle; byte-by-byte feeding checks that the decoder keeps its place across feed
// calls.
void feedAll(auto& store, const Bytes& b, bool byteByByte)
{
    store.beginUpdate();
    if (byteByByte)
        for (std::uint8_t v : b) store.feed(&v, 1);
    else
        store.feed(b.data(), b.size());
    store.commit();
}

TEST(AirmetStoreTest, WholeAndByteByByteAgreeAndVersionsRule)
{
    // Both feeding modes must give the same polygons, version and generation.
    for (bool bytewise : {false, true}) {
        AirmetStore s;
        feedAll(s, airmet(100, {{{180000, -432000}, {181000, -431000}, {179000, -430000}}, {{1, 2}}}), bytewise);
        std::lock_guard lock(s.mutex);
        ASSERT_EQ(s.current().size(), 2u);
        EXPECT_EQ(s.current()[0]->vertices.size(), 3u);
        EXPECT_EQ(s.current()[0]->vertices[2].longitude, -430000);
        EXPECT_EQ(s.currentVersion(), 100u);
        // Generation counts commits, so it reads 1 after the first update.
        EXPECT_EQ(s.generation(), 1u);
    }
    AirmetStore s;
    feedAll(s, airmet(100, {{{1, 2}}}), false);
    // The second product repeats version 100, so its two polygons are not taken, yet the commit
    // still counts.
    feedAll(s, airmet(100, {{{3, 4}}, {{5, 6}}}), false);
    {
        std::lock_guard lock(s.mutex);
        EXPECT_EQ(s.current().size(), 1u) << "equal version discarded";
        EXPECT_EQ(s.generation(), 2u) << "generation raised all the same";
    }
    feedAll(s, airmet(101, {}), false);
    {
        std::lock_guard lock(s.mutex);
        EXPECT_TRUE(s.current().empty()) << "count 0 with a newer version empties";
    }
    // After clear the held version no longer rules, so even version 1 is accepted.
    s.clear();
    feedAll(s, airmet(1, {{{3, 4}}}), false);
    std::lock_guard lock(s.mutex);
    EXPECT_EQ(s.current().size(), 1u) << "after clear version 1 is taken";
}

TEST(AirmetStoreTest, VertexCountZeroEndsTheProduct)
{
    AirmetStore s;
    // The count says 3 but one polygon is written. The appended polygon with vertex count 0 ends
    // the product there, and the trailing bytes 1, 1 are not read as a polygon.
    Bytes b = airmet(5, {{{1, 2}, {3, 4}}}, 3);
    b.push_back(1);
    b.push_back(0);  // vertex count 0
    b.push_back(1);
    b.push_back(1);
    feedAll(s, b, false);
    std::lock_guard lock(s.mutex);
    ASSERT_EQ(s.current().size(), 1u);
    AirmetPolygon& p = *s.current()[0];
    // The decoder has not derived bounds from the vertices: the maximum still exceeds 324000,
    // which is 90 degrees in seconds.
    EXPECT_GT(p.maxLatitude, 324000);
    // computeBounds takes the minimum and maximum over the vertices (1,2) and (3,4).
    AirmetStore::computeBounds(p);
    EXPECT_EQ(p.maxLatitude, 3);
    EXPECT_EQ(p.minLatitude, 1);
    EXPECT_EQ(p.maxLongitude, 4);
    EXPECT_EQ(p.minLongitude, 2);
}

// Builds a lightning payload: a 4-byte time, a 4-byte signed count, then actual pairs (or count,
// with negatives treated as 0) so a header can claim more strikes than follow.
Bytes strikes(std::uint32_t time, std::int32_t count, int actual = -1)
{
    Bytes b;
    be(b, time, 4);
    be(b, static_cast<std::uint32_t>(count), 4);
    for (int i = 0; i < (actual >= 0 ? actual : std::max(count, 0)); ++i) {
        be(b, static_cast<std::uint32_t>(-1073741824), 4);  // 45 degrees (negated scale)
        be(b, static_cast<std::uint32_t>(1073741824), 4);   // -90 degrees
    }
    return b;
}

TEST(LightningStoreTest, SetsAgeAndOrder)
{
    LightningStore s;
    feedAll(s, strikes(10000, 2), true);
    {
        std::lock_guard lock(s.mutex);
        ASSERT_NE(s.newest(), nullptr);
        ASSERT_EQ(s.newest()->strikes.size(), 2u);
        EXPECT_NEAR(s.newest()->strikes[0].first, 45.0, 1e-6);
        EXPECT_NEAR(s.newest()->strikes[0].second, -90.0, 1e-6);
    }
    // Sets are aged against the newest time: 11799 − 10000 = 1799 is under 1800, so both sets
    // stay.
    feedAll(s, strikes(11799, 0), false);
    EXPECT_EQ(s.setCount(), 2u) << "1799 s newer keeps the oldest";
    // 11800 − 10000 = 1800 expires the first set; the new set with count −3 is kept with no
    // strikes, so two sets remain.
    feedAll(s, strikes(11800, -3), false);
    EXPECT_EQ(s.setCount(), 2u) << "1800 s newer removes it; negative count filed empty";
    feedAll(s, strikes(11799, 1), false);
    EXPECT_EQ(s.setCount(), 2u) << "same time as a held set: dropped";
    // 11000 is older than the newest set but within the window, so it is inserted in time order
    // and becomes the oldest.
    feedAll(s, strikes(11000, 1), false);
    EXPECT_EQ(s.setCount(), 3u) << "a late set inserted without expiring anything";
    {
        std::lock_guard lock(s.mutex);
        EXPECT_EQ(s.oldest()->time, 11000u);
        EXPECT_EQ(s.oldest()->newer->time, 11799u);
        // Only the 11000 set has a strike; 11799 was sent with 0 and 11800 with −3.
        EXPECT_EQ(s.totalStrikes(), 1u);
    }
    const std::uint32_t times[] = {10500, 11000, 11500, 11800, 12000};
    std::uint32_t* missing = nullptr;
    // Returns the asked times with no held set in a new[] array the caller deletes; the held sets
    // are 11000, 11799 and 11800, leaving three missing.
    ASSERT_EQ(s.missingTimes(times, 5, &missing), 3u);
    EXPECT_EQ(missing[0], 10500u);
    EXPECT_EQ(missing[1], 11500u);
    EXPECT_EQ(missing[2], 12000u);
    delete[] missing;
    s.clear();
    ASSERT_EQ(s.missingTimes(times, 5, &missing), 5u) << "no held set: all missing";
    delete[] missing;
}

TEST(LightningStoreTest, StrikeCountAboveTheCapDropsTheSet)
{
    LightningStore s;
    // A count above kMaxStrikes drops the set even though only two pairs follow, and 0x7FFFFFFF is
    // refused the same way.
    feedAll(s, strikes(5000, LightningStore::kMaxStrikes + 1, 2), false);
    EXPECT_EQ(s.setCount(), 0u);
    feedAll(s, strikes(5000, 0x7FFFFFFF, 1), false);
    EXPECT_EQ(s.setCount(), 0u);
}

// Frame times are UTC seconds of today's order (the ageing subtracts 5400 s unsigned).
constexpr std::uint32_t kT = 1765800000u;

// Builds a radar frame: a 4-byte time of kT plus time, a 4-byte latitude and longitude, then
// 16-bit fields for key, columns, rows and the rest, with the last field written as −3. Pixels
// follow packed two per byte.
Bytes frame(std::uint32_t time, std::uint16_t key, std::uint16_t columns, std::uint16_t rows, std::int32_t lat = 100,
            bool pixels = true)
{
    Bytes b;
    be(b, kT + time, 4);
    be(b, static_cast<std::uint32_t>(lat), 4);
    be(b, 200, 4);
    be(b, key, 2);
    be(b, 65535, 2);
    be(b, 32768, 2);
    be(b, columns, 2);
    be(b, rows, 2);
    be(b, 5, 2);
    be(b, static_cast<std::uint16_t>(-3), 2);
    const std::size_t count = pixels ? std::size_t{columns} * rows : 0;
    // Pixel i has the value i mod 16, high nibble first; 3 × 3 = 9 pixels take 5 bytes, pixel 8
    // sits in the high nibble of byte 4, and the low nibble is padding.
    for (std::size_t i = 0; i < (count + 1) / 2; ++i) b.push_back(static_cast<std::uint8_t>(((2 * i) & 15) << 4 | ((2 * i + 1) & 15)));
    return b;
}

// Lists times relative to kT in the order first() and next() give them, which the expectations
// show is newest first.
std::vector<std::uint32_t> times(WeatherFrameStore& s)
{
    std::vector<std::uint32_t> out;
    for (RadarFrame* f = s.first(); f; f = s.next(f)) out.push_back(f->time - kT);
    return out;
}

TEST(WeatherFrameStoreTest, FramesOddPixelsAndLimits)
{
    WeatherFrameStore s;
    feedAll(s, frame(1000, 1, 3, 3), true);
    RadarFrame* f = s.first();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pixels[8], 8) << "the ninth pixel from the high nibble";
    EXPECT_EQ(f->referenceRow, -3);
    EXPECT_NEAR(f->xPixelSize, 8000.0, 1e-9);
    s.release(f);
    // Together with the frame at 1000 this makes six frames, and only the five newest are kept.
    for (std::uint32_t t = 1100; t <= 1500; t += 100) feedAll(s, frame(t, 1, 2, 2), false);
    EXPECT_EQ(s.frameCount(), 5u) << "a sixth frame leaves the five newest";
    EXPECT_EQ(times(s), (std::vector<std::uint32_t>{1500, 1400, 1300, 1200, 1100}));
    feedAll(s, frame(1300, 1, 2, 2), false);
    EXPECT_EQ(s.frameCount(), 5u) << "duplicate dropped";
    // 6800 − 5400 = 1400, so every frame at or below 1400 goes and only 1500 is left next to 6800.
    feedAll(s, frame(6800, 1, 2, 2), false);
    EXPECT_EQ(times(s), (std::vector<std::uint32_t>{6800, 1500})) << "frames at or below 6800 - 5400 released";
    feedAll(s, frame(6900, 1, 0, 5), false);
    EXPECT_EQ(s.frameCount(), 2u) << "a size of 0 ends the frame unfinished";
    // 4096 × 8192 = 33554432 one-byte pixels is above the cap, so the frame is refused even though
    // no pixel data follows.
    Bytes huge = frame(7000, 1, 4096, 8192, 100, false);
    huge.resize(huge.size() + 64, 0x11);
    feedAll(s, huge, false);
    EXPECT_EQ(s.frameCount(), 2u) << "32 MiB: above the cap";
}

TEST(WeatherFrameStoreTest, ReplacementWhileHeldAndMissingFrames)
{
    WeatherFrameStore s;
    for (std::uint32_t t : {1000u, 2000u, 3000u}) feedAll(s, frame(t, 1, 2, 2), false);
    RadarFrame* held = s.first();
    // The frame at 2000 is still held while a frame with the same time and key 9 replaces it in
    // the store.
    held = s.next(held);  // 2000
    ASSERT_EQ(held->time, kT + 2000u);
    feedAll(s, frame(2000, 9, 2, 2), false);  // same time, other key: replaces
    EXPECT_EQ(s.frameCount(), 3u);
    // next() on the replaced frame still walks on by time, to the frame at 1000.
    RadarFrame* older = s.next(held);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->time, kT + 1000u) << "continues with the next older frame by time";
    s.release(older);
    const RadarInventoryEntry inventory[] = {
        {kT + 500, 100, 200, 1}, {kT + 1000, 100, 200, 1}, {kT + 2000, 100, 200, 1}, {kT + 3000, 100, 200, 1}};
    std::uint32_t* missing = nullptr;
    // Inventory entries are compared with the held frames on time and their other fields. The
    // frame at 500 is absent and the one at 2000 now has key 9, so two times are listed, in a
    // new[] array the caller deletes.
    ASSERT_EQ(s.missingFrames(inventory, 4, &missing), 2u);
    EXPECT_EQ(missing[0], kT + 500u);
    EXPECT_EQ(missing[1], kT + 2000u) << "the held 2000 has key 9";
    delete[] missing;
    s.clear();
    EXPECT_EQ(s.first(), nullptr);
}

}  // namespace
