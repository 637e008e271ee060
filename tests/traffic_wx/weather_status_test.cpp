// The weather receiver's status messages (version, radio status, inventory) and the display's
// status and request frames.
#include "traffic_wx/metar_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/weather_status.h"
#include "traffic_wx/weather_writer.h"
#include "tests/traffic_wx/weather_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds in every chunk size from 1 to the whole.
template <class Begin, class Feed, class End>
void feedChunked(const Bytes& payload, std::size_t chunk, Begin begin, Feed feed, End end)
{
    // Calls begin, then feed on consecutive slices of chunk bytes with a shorter last slice (9
    // bytes at chunk 4 go as 4, 4 and 1), then end. An empty payload still gets begin and end with
    // no feed; chunk must be at least 1, or i never advances.
    begin();
    for (std::size_t i = 0; i < payload.size(); i += chunk)
        feed(payload.data() + i, std::min(chunk, payload.size() - i));
    end();
}

// Radio-status payload: state, error code and a flag byte, five 16-bit counters (13 bytes so far),
// a one-byte ID length with the ID, a 16-bit service level, then a one-byte firmware length with
// the text. With a 6-character ID the level ends at byte 22.
Bytes radioPayload(std::uint8_t state, const std::string& id, std::uint16_t level, const std::string& firmware)
{
    Bytes p = {state, 3, 0x0D};  // error 3, antenna, level 2, lock
    for (std::uint16_t c : {100, 200, 300, 400, 5}) wxTestPutU16(p, c);
    p.push_back(static_cast<std::uint8_t>(id.size()));
    p.insert(p.end(), id.begin(), id.end());
    wxTestPutU16(p, level);
    p.push_back(static_cast<std::uint8_t>(firmware.size()));
    p.insert(p.end(), firmware.begin(), firmware.end());
    return p;
}

}  // namespace

// Every chunk size from 1 to 9 is tried on the same status object. First only 7 bytes arrive,
// which leaves the record at zero, tick included; then the whole message is stored, with the year
// read from 0x07, 0xE9 as 2025 and the ninth byte ignored.
TEST(WeatherStatusVersion, EightBytesInAnyChunkingShorterChangesNothing)
{
    const Bytes whole = {0x00, 0x01, 0x02, 0x03, 0x07, 0xE9, 11, 30, 0xAA};  // one byte past the layout
    for (std::size_t chunk = 1; chunk <= whole.size(); ++chunk) {
        WeatherStatus s;
        feedChunked(Bytes(whole.begin(), whole.begin() + 7), chunk, [&] { s.beginVersion(); },
                    [&](const std::uint8_t* b, std::size_t n) { s.feedVersion(b, n); }, [&] { s.endVersion(5000); });
        EXPECT_EQ(s.version().tick, 0u);
        EXPECT_EQ(s.version().version, 0u);
        feedChunked(whole, chunk, [&] { s.beginVersion(); },
                    [&](const std::uint8_t* b, std::size_t n) { s.feedVersion(b, n); }, [&] { s.endVersion(6000); });
        const WeatherVersionRecord v = s.version();
        EXPECT_EQ(v.version, 0x00010203u);
        EXPECT_EQ(v.year, 2025);
        EXPECT_EQ(v.month, 11);
        EXPECT_EQ(v.day, 30);
        EXPECT_EQ(v.tick, 6000u);
    }
}

// Each part of the radio message counts only once its last byte has arrived. At 12 bytes nothing
// is taken, and at 13 the state, flags and counters are. The identity needs the ID and both level
// bytes, 22 bytes here, and the firmware needs its whole text; 5-byte chunks cut across these
// boundaries.
TEST(WeatherStatusRadio, StagesAsFarAsTheMessageGot)
{
    const Bytes whole = radioPayload(6, "RID-42", 0x1234, "FW 1.2");
    struct Case {
        std::size_t cut;  // bytes kept
        bool counters, identity, firmware;
    };
    const Case cases[] = {
        {12, false, false, false},                 // inside the counters
        {13, true, false, false},                  // counters, no ID length
        {14 + 6 + 1, true, false, false},          // inside the level
        {14 + 6 + 2, true, true, false},           // through the service level
        {14 + 6 + 3 + 3, true, true, false},       // inside the firmware text
        {whole.size(), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        WeatherStatus s;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut));
        feedChunked(cut, 5, [&] { s.beginRadio(); }, [&](const std::uint8_t* b, std::size_t n) { s.feedRadio(b, n); },
                    [&] { s.endRadio(7000); });
        const WeatherRadioStatus r = s.radio();
        // endRadio stamps the record and the status tick only when the counters were complete.
        EXPECT_EQ(r.tick, c.counters ? 7000u : 0u);
        EXPECT_EQ(s.statusTick(), c.counters ? 7000u : 0u);
        if (c.counters) {
            EXPECT_EQ(r.state, 6);
            EXPECT_EQ(r.lastError, 3);
            EXPECT_TRUE(r.antennaConnected);
            EXPECT_EQ(r.signalLevel, 2);
            EXPECT_TRUE(r.lock);
            EXPECT_EQ(r.counters[0], 100);
            EXPECT_EQ(r.counters[4], 5);
        } else {
            // A status that never took the counters reports 999 in them.
            EXPECT_EQ(r.counters[0], 999);
            EXPECT_EQ(r.counters[2], 999);
        }
        EXPECT_EQ(std::string(s.identity().radioId), c.identity ? "RID-42" : "");
        EXPECT_EQ(s.identity().serviceLevel, c.identity ? 0x1234 : 0);
        EXPECT_EQ(std::string(s.firmware().text), c.firmware ? "FW 1.2" : "");
    }
}

// With an ID length of 0 the parser goes straight to the two level bytes, and the identity is
// stored with an empty ID and the endRadio tick.
TEST(WeatherStatusRadio, IdLengthZeroGoesStraightToTheLevel)
{
    WeatherStatus s;
    const Bytes p = radioPayload(6, "", 77, "");
    s.beginRadio();
    s.feedRadio(p.data(), p.size());
    s.endRadio(100);
    EXPECT_EQ(s.identity().serviceLevel, 77);
    EXPECT_EQ(s.identity().tick, 100u);
    EXPECT_STREQ(s.identity().radioId, "");
}

// States 0, 1, 8 and 9 count as power-up. The first such message sets powerUpTick to its tick
// (1000), a repeat leaves it at 1000 rather than 2000, and a state 6 message sets it back to 0.
// Any other state leaves it at 0 throughout.
TEST(WeatherStatusRadio, PowerUpTickSetOnceForStates0189AndClearedByOthers)
{
    for (std::uint8_t state = 0; state <= 10; ++state) {
        SCOPED_TRACE(int{state});
        const bool powerUp = state == 0 || state == 1 || state == 8 || state == 9;
        WeatherStatus s;
        const Bytes p = radioPayload(state, "X", 1, "F");
        s.beginRadio();
        s.feedRadio(p.data(), p.size());
        s.endRadio(1000);
        EXPECT_EQ(s.powerUpTick(), powerUp ? 1000u : 0u);
        s.beginRadio();
        s.feedRadio(p.data(), p.size());
        s.endRadio(2000);
        EXPECT_EQ(s.powerUpTick(), powerUp ? 1000u : 0u);  // set once, not moved on
        const Bytes configured = radioPayload(6, "X", 1, "F");
        s.beginRadio();
        s.feedRadio(configured.data(), configured.size());
        s.endRadio(3000);
        EXPECT_EQ(s.powerUpTick(), 0u);
    }
}

// A receiver that starts again may number its products from lower versions: the METAR and TAF
// stores then take the next product whose version differs from the one shown.
TEST(WeatherStatusRadio, TheReceiverStartingAgainLetsTheStoresTakeALowerVersion)
{
    // The METAR and TAF stores are global, so they are cleared before and after. Adopting version
    // 500 makes the shown product time 500.
    gMetarStore.clear();
    gTafStore.clear();
    gMetarStore.adoptSet({}, 500);
    gTafStore.adoptSet({}, 500);
    Weather weather;
    // Each status is wrapped in a full kWxRadioStatus frame and goes through Weather::receive, as
    // a received byte stream would.
    const auto radio = [&](std::uint8_t state) {
        const Bytes p = radioPayload(state, "X", 1, "F");
        const std::vector<std::uint8_t> frame = Weather::encodeFrame(kWxRadioStatus, p.data(), p.size());
        weather.receive(frame.data(), frame.size());
    };
    radio(6);  // configured: running
    // While the receiver runs, a lower version (20 against 500) is refused and the time stays 500.
    gMetarStore.adoptSet({}, 20);
    EXPECT_EQ(gMetarStore.productTime(), 500u);
    radio(1);  // sending power up: it restarted
    // After the power-up state, each store takes its next set even though 20 and 30 are lower.
    gMetarStore.adoptSet({}, 20);
    gTafStore.adoptSet({}, 30);
    EXPECT_EQ(gMetarStore.productTime(), 20u);
    EXPECT_EQ(gTafStore.productTime(), 30u);
    // A repeated state 1 keeps the first power-up tick, so nothing new is allowed and version 10
    // after 20 is refused.
    radio(1);  // the same start-up, not another one
    gMetarStore.adoptSet({}, 10);
    EXPECT_EQ(gMetarStore.productTime(), 20u);
    gMetarStore.clear();
    gTafStore.clear();
}

// Codes without a text of their own give Unknown: state 0 and state 10, and error 8.
TEST(WeatherStatusTexts, CodesAndUnknown)
{
    EXPECT_STREQ(weatherRadioStateText(6), "Configured");
    EXPECT_STREQ(weatherRadioStateText(9), "Requesting Firmware Version...");
    EXPECT_STREQ(weatherRadioStateText(0), "Unknown");
    EXPECT_STREQ(weatherRadioStateText(10), "Unknown");
    EXPECT_STREQ(weatherRadioErrorText(0), "No Errors");
    EXPECT_STREQ(weatherRadioErrorText(7), "Firmware: No response");
    EXPECT_STREQ(weatherRadioErrorText(8), "Unknown");
}

// ---- inventory -------------------------------------------------------------------------------

namespace {

// What the test's stores hold.
struct WxHeld {
    // Radar and lightning times, wind levels and single product times that the test's stores claim
    // to hold, plus every time the inventory offered to the clock. SetUp resets it before each
    // inventory test.
    std::vector<std::uint32_t> radar, lightning;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> winds;
    std::uint32_t metar = 0, airmet = 0, tfr = 0, taf = 0;
    std::vector<std::uint32_t> offered;
};
WxHeld gWxHeld;

// The query lambdas capture nothing and read gWxHeld. Each missing* callback writes the offered
// entries the holdings lack into out, in inventory order, and returns how many it wrote; out needs
// room for n.
WeatherInventoryQueries wxTestQueries()
{
    WeatherInventoryQueries q;
    q.missingRadar = [](const WeatherInventoryFrame* f, std::size_t n, std::uint32_t* out) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (std::find(gWxHeld.radar.begin(), gWxHeld.radar.end(), f[i].time) == gWxHeld.radar.end())
                out[k++] = f[i].time;
        return k;
    };
    q.missingLightning = [](const std::uint32_t* t, std::size_t n, std::uint32_t* out) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (std::find(gWxHeld.lightning.begin(), gWxHeld.lightning.end(), t[i]) == gWxHeld.lightning.end())
                out[k++] = t[i];
        return k;
    };
    // A wind level counts as held only with an entry at the same level whose time is at least the
    // offered one: held {3, 50} covers level 3 at time 50 but not level 6.
    q.missingWinds = [](const std::uint8_t* levels, const std::uint32_t* times, std::size_t n, std::uint8_t* out) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            bool have = false;
            for (auto& w : gWxHeld.winds) have |= w.first == levels[i] && w.second >= times[i];
            if (!have) out[k++] = levels[i];
        }
        return k;
    };
    // Single products report only their held time; the inventory tests show that only a newer
    // offered time is asked for.
    q.metarTime = [] { return gWxHeld.metar; };
    q.airmetTime = [] { return gWxHeld.airmet; };
    q.tfrTime = [] { return gWxHeld.tfr; };
    q.tafTime = [] { return gWxHeld.taf; };
    q.offerTime = [](std::uint32_t s) { gWxHeld.offered.push_back(s); };
    return q;
}

// through sets how far the inventory runs: 7 ends after the AIRMET time, 9 adds the winds list, 10
// the TFR time and 11 the TAF time.
struct WxInv {
    std::uint32_t time = 0;
    std::vector<std::uint32_t> radar, lightning;
    std::uint32_t metar = 0, airmet = 0;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> winds;
    std::uint32_t tfr = 0, taf = 0;
    int through = 11;  // last item present: 7, 9, 10 or 11
};

// Each radar entry takes 14 bytes: its time and three fixed filler words that are never checked.
// Every list count is one byte, so a list holds at most 255 entries.
Bytes inventoryPayload(const WxInv& inv)
{
    Bytes p;
    wxTestPutU32(p, inv.time);
    p.push_back(static_cast<std::uint8_t>(inv.radar.size()));
    for (std::uint32_t t : inv.radar) {
        wxTestPutU32(p, t);
        wxTestPutU32(p, 0x11111111);
        wxTestPutU32(p, 0x22222222);
        wxTestPutU16(p, 0x3333);
    }
    p.push_back(static_cast<std::uint8_t>(inv.lightning.size()));
    for (std::uint32_t t : inv.lightning) wxTestPutU32(p, t);
    wxTestPutU32(p, inv.metar);
    wxTestPutU32(p, inv.airmet);
    if (inv.through >= 9) {
        p.push_back(static_cast<std::uint8_t>(inv.winds.size()));
        for (auto& w : inv.winds) {
            p.push_back(w.first);
            wxTestPutU32(p, w.second);
        }
    }
    if (inv.through >= 10) wxTestPutU32(p, inv.tfr);
    if (inv.through >= 11) wxTestPutU32(p, inv.taf);
    return p;
}

// Inventory tests start with empty holdings. apply feeds in chunks of 128 by default and passes
// the queries only at endInventory.
class WeatherInventoryTest : public ::testing::Test {
protected:
    void SetUp() override { gWxHeld = {}; }
    void apply(WeatherStatus& s, const Bytes& p, std::size_t chunk = 128)
    {
        feedChunked(p, chunk, [&] { s.beginInventory(); },
                    [&](const std::uint8_t* b, std::size_t n) { s.feedInventory(b, n); },
                    [&] { s.endInventory(wxTestQueries()); });
    }
    // The request frame the writer would send now (empty when none).
    std::vector<WxTestFrame> requestFrames(WeatherStatus& s)
    {
        WeatherFrameBuilder b;
        std::lock_guard lock(s.requestMutex);
        if (!buildWeatherRequest(b, s.requests)) return {};
        bool ok = false;
        auto frames = wxTestSplitFrames(Bytes(b.data(), b.data() + b.size()), &ok);
        EXPECT_TRUE(ok);
        return frames;
    }
};

}  // namespace

// Every offered time equals the held one, so nothing is wanted, and an inventory time of 0 is not
// offered.
TEST_F(WeatherInventoryTest, NothingMissingNoRequest)
{
    gWxHeld.metar = 500;
    gWxHeld.airmet = 600;
    gWxHeld.tfr = 700;
    gWxHeld.taf = 800;
    WeatherStatus s;
    apply(s, inventoryPayload({.time = 0, .metar = 500, .airmet = 600, .tfr = 700, .taf = 800}));
    EXPECT_EQ(s.inventory().complete, WeatherInventory::kThroughTaf);
    EXPECT_TRUE(requestFrames(s).empty());
    EXPECT_TRUE(gWxHeld.offered.empty());  // time 0 is offered to no clock
}

// The holdings leave radar 1300 and 1600, lightning 2300 and wind levels 6 and 9 missing, and all
// four single times are newer than zero, so every flag is set (0x7F). Each list follows with a
// one-byte count. All four chunk sizes must agree, and the time is offered once.
TEST_F(WeatherInventoryTest, EveryProductMissingInEveryChunking)
{
    gWxHeld.radar = {1000};
    gWxHeld.lightning = {2000};
    gWxHeld.winds = {{3, 50}};
    const WxInv inv{.time = 1700000000,
                    .radar = {1000, 1300, 1600},
                    .lightning = {2000, 2300},
                    .metar = 10,
                    .airmet = 11,
                    .winds = {{3, 50}, {6, 50}, {9, 50}},
                    .tfr = 12,
                    .taf = 13};
    const Bytes p = inventoryPayload(inv);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{14}, std::size_t{128}}) {
        SCOPED_TRACE(chunk);
        gWxHeld.offered.clear();
        WeatherStatus s;
        apply(s, p, chunk);
        EXPECT_EQ(gWxHeld.offered, std::vector<std::uint32_t>{1700000000});
        const auto frames = requestFrames(s);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].type, 3);
        Bytes want = {0x7F, 2};
        wxTestPutU32(want, 1300);
        wxTestPutU32(want, 1600);
        want.push_back(1);
        wxTestPutU32(want, 2300);
        want.insert(want.end(), {2, 6, 9});
        EXPECT_EQ(frames[0].payload, want);
        EXPECT_TRUE(requestFrames(s).empty());  // sent once per inventory
    }
}

// The flags show one bit per product: radar 0x01, lightning 0x02, METAR 0x04, AIRMET 0x08, winds
// 0x10, TFR 0x20 and TAF 0x40. Each bit is set only if the inventory reached that item. An
// inventory cut inside the AIRMET time is dropped whole, its time included.
TEST_F(WeatherInventoryTest, ShorterInventoriesApplyWhatTheyCarried)
{
    struct Case {
        int through;
        std::uint8_t flags;
    };
    // Radar, lightning, METAR and AIRMET always; winds from item 9, TFR from 10, TAF from 11.
    const Case cases[] = {{7, 0x0F}, {9, 0x1F}, {10, 0x3F}, {11, 0x7F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.through);
        WeatherStatus s;
        apply(s, inventoryPayload({.radar = {5}, .lightning = {6}, .metar = 1, .airmet = 1, .winds = {{3, 1}},
                                   .tfr = 1, .taf = 1, .through = c.through}));
        const auto frames = requestFrames(s);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].payload[0], c.flags);
    }
    // Cut inside the AIRMET time: nothing at all.
    WeatherStatus s;
    Bytes p = inventoryPayload({.time = 99, .radar = {5}, .metar = 1, .airmet = 1, .through = 7});
    p.pop_back();
    apply(s, p);
    EXPECT_TRUE(requestFrames(s).empty());
    EXPECT_TRUE(gWxHeld.offered.empty());
}

TEST_F(WeatherInventoryTest, OlderOrEqualTimesAskForNothing)
{
    gWxHeld.metar = 1000;
    gWxHeld.airmet = 1000;
    WeatherStatus s;
    // METAR 999 is older than the held 1000, and AIRMET 1001 is newer. No list is present, so the
    // payload is the flag byte alone.
    apply(s, inventoryPayload({.metar = 999, .airmet = 1001, .through = 7}));
    const auto frames = requestFrames(s);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, Bytes{0x08});  // AIRMET only: the older METAR is not asked for
}

// The radar list of the second inventory replaces the first's, so only 300 is asked for, while the
// flags add up. METAR 1 from the first stays wanted though the second reports 0, and AIRMET 6
// joins it, giving 0x01 + 0x04 + 0x08 = 0x0D.
TEST_F(WeatherInventoryTest, SecondInventoryReplacesListsAndAddsFlags)
{
    WeatherStatus s;
    gWxHeld.airmet = 5;
    apply(s, inventoryPayload({.radar = {100, 200}, .metar = 1, .airmet = 5, .through = 7}));
    apply(s, inventoryPayload({.radar = {300}, .metar = 0, .airmet = 6, .through = 7}));
    const auto frames = requestFrames(s);
    ASSERT_EQ(frames.size(), 1u);
    Bytes want = {0x0D, 1};
    wxTestPutU32(want, 300);
    EXPECT_EQ(frames[0].payload, want);
}

// 255 entries per list, the most a one-byte count allows, are all compared and kept. The last
// radar time is 1000 + 254, and every wind level is missing because none is held.
TEST_F(WeatherInventoryTest, FullCountsAreAllCompared)
{
    WxInv inv;
    for (std::uint32_t i = 0; i < 255; ++i) {
        inv.radar.push_back(1000 + i);
        inv.lightning.push_back(5000 + i);
        inv.winds.push_back({static_cast<std::uint8_t>(i), 1});
    }
    WeatherStatus s;
    apply(s, inventoryPayload(inv));
    std::lock_guard lock(s.requestMutex);
    EXPECT_EQ(s.requests.radarCount, 255);
    EXPECT_EQ(s.requests.radar[254], 1254u);
    EXPECT_EQ(s.requests.lightningCount, 255);
    EXPECT_EQ(s.requests.windsCount, 255);
}

// ---- the display's frames --------------------------------------------------------------------

TEST(WeatherWriterFrames, DisplayStatusExactBytes)
{
    WeatherDisplayStatusInputs in;
    in.positionValid = true;
    in.latitudeDeg = 47.5f;
    in.longitudeDeg = -122.25f;
    in.trackRad = static_cast<float>(M_PI / 2);
    in.queryRadius = 20;
    in.radiusPixels = 103;
    WeatherFrameBuilder b;
    // b is reused, and each build replaces its output, as the single frame split from the third
    // build shows.
    buildWeatherDisplayStatus(b, in);
    const Bytes want = {0x7E, 0x04, 0x00, 0x00, 0x00, 0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x71, 0xC7, 0x00,
                        0x56, 0xEE, 0xEF, 0x00, 0x40, 0x00, 0x00, 0x14, 0x00, 0x67, 0x6B, 0xBD, 0x74, 0x04};
    EXPECT_EQ(Bytes(b.data(), b.data() + b.size()), want);

    // No GPS-class time: time 0 and bit 0 clear even when a time is at hand; position still sent.
    in.gpsSeconds = 1700000000;
    buildWeatherDisplayStatus(b, in);
    EXPECT_EQ(Bytes(b.data(), b.data() + b.size())[7], 0x00);
    // With gpsTimeKnown and activationMode the first payload byte becomes 0x07 and the next four
    // bytes carry the time. The payload byte after them keeps the 0xBC of the first frame.
    in.gpsTimeKnown = true;
    in.activationMode = true;
    buildWeatherDisplayStatus(b, in);
    const auto frames = wxTestSplitFrames(Bytes(b.data(), b.data() + b.size()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload[0], 0x07);
    EXPECT_EQ(Bytes(frames[0].payload.begin() + 1, frames[0].payload.begin() + 5), (Bytes{0x65, 0x53, 0xF1, 0x00}));
    EXPECT_EQ(frames[0].payload[5], 0xBC);
}

TEST(WeatherWriterFrames, RequestExactBytes)
{
    // Two radar times plus METAR give flag byte 0x05 (0x01 + 0x04) and a count of 2 before the
    // times. A successful build clears the pending requests, so the second build returns false.
    WeatherRequestBlock r;
    r.radar[0] = 1700000000;
    r.radar[1] = 1700000300;
    r.radarCount = 2;
    r.metarWanted = true;
    WeatherFrameBuilder b;
    ASSERT_TRUE(buildWeatherRequest(b, r));
    const Bytes want = {0x7E, 0x03, 0x00, 0x00, 0x00, 0x0A, 0x05, 0x02, 0x65, 0x53, 0xF1,
                        0x00, 0x65, 0x53, 0xF2, 0x2C, 0xCE, 0x76, 0x3D, 0x95};
    EXPECT_EQ(Bytes(b.data(), b.data() + b.size()), want);
    EXPECT_FALSE(r.anyPending());
    EXPECT_FALSE(buildWeatherRequest(b, r));
}

TEST(WeatherWriterFrames, EscapesFlagEscapeAndSpace)
{
    // Each of 0x7E, 0x7D and 0x20 is written as 0x7D followed by the byte XOR 0x20 (0x5E, 0x5D,
    // 0x00), so the escaped payload starts 6 bytes in and is 6 bytes long. Splitting the frame
    // undoes the escapes.
    WeatherFrameBuilder b;
    b.begin(1, 3);
    const std::uint8_t p[] = {0x7E, 0x7D, 0x20};
    b.putBytes(p, 3);
    b.finish();
    const Bytes got(b.data(), b.data() + b.size());
    EXPECT_EQ(Bytes(got.begin() + 6, got.begin() + 12), (Bytes{0x7D, 0x5E, 0x7D, 0x5D, 0x7D, 0x00}));
    bool ok = false;
    const auto frames = wxTestSplitFrames(got, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, Bytes(p, p + 3));
}
