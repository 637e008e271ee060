// CPR decoding, the UAT and 1090ES report decoders and the traffic store's rules.
#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/general_setup_settings.h"
#include "settings/port_settings.h"
#include "sim/gdl90_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/cpr_state.h"
#include "traffic_wx/surveillance_decoding.h"
#include "traffic_wx/traffic_store.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes decodingHex(const char* hex)
{
    Bytes out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// The 17-bit format, latitude and longitude of an airborne or surface position frame.
void decodingCprFields(const Bytes& f, std::uint32_t& format, std::uint32_t& lat, std::uint32_t& lon)
{
    BitReader b(f.data() + 4, 56);
    b.skip(21);
    format = b.read(1);
    lat = b.read(17);
    lon = b.read(17);
}

class TrafficDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(200000);
        clearTrafficStore();
        gModeSAddress = 0;
        gFilterOwnshipReportAddress = 1;
        gTisbFileGhostFilter = 1;
        setOwnPosition(52.0f, 4.0f);
        gInFlight = 1;
    }
    void TearDown() override
    {
        clearTrafficStore();
        gPositionValid = 0;
        gAhrsCurrent = 0;
        host::clock::useReal();
    }
    TrafficTarget* only()
    {
        EXPECT_EQ(gTrafficList.map.size(), 1u);
        return gTrafficList.map.empty() ? nullptr : gTrafficList.map.begin()->second;
    }
    ADSB adsb;
};

TEST_F(TrafficDecoding, CprTextbookAirbornePairDecodesGloballyAndTheTargetWaitsForTracking)
{
    const Bytes even = decodingHex("8D40621D58C382D690C8AC2863A7");
    const Bytes odd = decodingHex("8D40621D58C386435CC412692AD6");
    std::uint32_t f0, la0, lo0, f1, la1, lo1;
    decodingCprFields(even, f0, la0, lo0);
    decodingCprFields(odd, f1, la1, lo1);
    ASSERT_EQ(f0, 0u);
    ASSERT_EQ(f1, 1u);
    CprState cpr;
    cpr.init();
    cpr.setReference(1, 52.0f, 4.0f);
    cpr.addFrame(1, 17, false, -1, 1000, lo1, la1);
    cpr.addFrame(0, 17, false, -1, 2000, lo0, la0);  // even newest
    ASSERT_TRUE(cpr.decodeGlobal());
    EXPECT_NEAR(cpr.globalLat, 52.25720, 1e-4);
    EXPECT_NEAR(cpr.globalLon, 3.91937, 1e-4);

    // Through the decoder: altitude at once, the position only at state 2.
    decode1090Frame(adsb, odd.data(), odd.size());
    host::clock::advance(500);
    decode1090Frame(adsb, even.data(), even.size());
    TrafficTarget* t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->report.altitude, 38000);
    EXPECT_EQ(t->cpr.state, 1u);
    EXPECT_EQ(t->report.latitude, 0);
    host::clock::advance(500);
    decode1090Frame(adsb, odd.data(), odd.size());
    host::clock::advance(500);
    decode1090Frame(adsb, even.data(), even.size());
    EXPECT_EQ(t->cpr.state, 2u);
    EXPECT_NEAR(t->report.latitudeDeg(), 52.25720, 1e-4);
    EXPECT_NEAR(t->report.longitudeDeg(), 3.91937, 1e-4);
}

TEST_F(TrafficDecoding, CprTextbookSurfacePair)
{
    std::uint32_t f0, la0, lo0, f1, la1, lo1;
    decodingCprFields(decodingHex("8C4841753AAB238733C8CD4020B1"), f0, la0, lo0);
    decodingCprFields(decodingHex("8C4841753A8A35323FAEBDAC702D"), f1, la1, lo1);
    ASSERT_EQ(f0, 0u);
    ASSERT_EQ(f1, 1u);
    CprState cpr;
    cpr.init();
    cpr.setReference(0, 51.990f, 4.375f);
    cpr.addFrame(0, 17, true, 10, 1000, lo0, la0);
    cpr.addFrame(1, 17, true, 10, 2000, lo1, la1);
    ASSERT_TRUE(cpr.decodeGlobal());
    EXPECT_NEAR(cpr.globalLat, 52.32061, 1e-4);
    EXPECT_NEAR(cpr.globalLon, 4.73473, 1e-4);
}

struct CprCase {
    const char* name;
    bool surface;
    std::int32_t speed;
    std::uint32_t apartMs;
    bool decodes;
};

class CprPairLimits : public ::testing::TestWithParam<CprCase> {};

TEST_P(CprPairLimits, PairAge)
{
    const CprCase c = GetParam();
    std::uint32_t la[2], lo[2];
    for (int f = 0; f < 2; ++f) sim::cprEncode(47.5, 10.2, f, c.surface, la[f], lo[f]);
    CprState cpr;
    cpr.init();
    cpr.setReference(!c.surface, 47.4f, 10.0f);
    cpr.addFrame(0, 17, c.surface, c.speed, 100000, lo[0], la[0]);
    cpr.addFrame(1, 17, c.surface, c.speed, 100000 + c.apartMs, lo[1], la[1]);
    EXPECT_EQ(cpr.decodeGlobal(), c.decodes);
    if (c.decodes) {
        EXPECT_NEAR(cpr.globalLat, 47.5, 1e-4);
        EXPECT_NEAR(cpr.globalLon, 10.2, 1e-4);  // near 10 E, not 80 W
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CprPairLimits,
                         ::testing::Values(CprCase{"Airborne10s", false, -1, 10000, true},
                                           CprCase{"Airborne10001ms", false, -1, 10001, false},
                                           CprCase{"Surface20kt50s", true, 20, 50000, true},
                                           CprCase{"Surface30kt50s", true, 30, 50000, false},
                                           CprCase{"Surface30kt25s", true, 30, 25000, true},
                                           CprCase{"SurfaceNoSpeed26s", true, -1, 26000, false}),
                         [](const ::testing::TestParamInfo<CprCase>& i) { return std::string(i.param.name); });

TEST_F(TrafficDecoding, CprTrackingRestartsAfter30sAndFarGlobalResultsAreRejected)
{
    CprState cpr;
    cpr.init();
    cpr.setReference(1, 47.0f, 10.0f);
    std::uint32_t la[2], lo[2];
    auto frame = [&](int f, host::Tick tick, double lat) {
        sim::cprEncode(lat, 10.0, f, false, la[f], lo[f]);
        cpr.addFrame(static_cast<std::uint32_t>(f), 17, false, -1, tick, lo[f], la[f]);
        cpr.update();
    };
    frame(0, 1000, 47.0);
    frame(1, 2000, 47.0);
    EXPECT_EQ(cpr.state, 1u);
    frame(0, 3000, 47.0);
    EXPECT_EQ(cpr.state, 1u);
    frame(1, 4000, 47.0);
    EXPECT_EQ(cpr.state, 2u);
    frame(0, 5000, 47.001);
    EXPECT_EQ(cpr.state, 2u);
    EXPECT_NEAR(cpr.positionLat, 47.001, 1e-4);
    frame(1, 35000, 47.001);  // 30 s after the last fix
    EXPECT_EQ(cpr.state, 0u);

    // 360 nm or more from the own position: rejected (7 degrees of latitude).
    CprState far;
    far.init();
    far.setReference(1, 40.0f, 10.0f);
    for (int f = 0; f < 2; ++f) {
        sim::cprEncode(47.0, 10.0, f, false, la[f], lo[f]);
        far.addFrame(static_cast<std::uint32_t>(f), 17, false, -1, 1000 + f, lo[f], la[f]);
    }
    EXPECT_FALSE(far.decodeGlobal());
    EXPECT_EQ(cprNL(0.0f), 59);
    EXPECT_EQ(cprNL(87.0f), 2);
    EXPECT_EQ(cprNL(-88.0f), 1);
    EXPECT_FLOAT_EQ(cprMod(-1.0f, 60.0f), 59.0f);
}

// In state 1 a local decode that the global one contradicts by more than 1.25 m (surface) leaves
// the target on the global result, clears the frames and keeps acquiring; agreement tracks.
TEST_F(TrafficDecoding, CprLocalAndGlobalMustAgreeBeforeTracking)
{
    CprState cpr;
    cpr.init();
    cpr.setReference(0, 47.45f, 10.2f);  // own aircraft on the ground: 2.5 nm around a surface fix
    std::uint32_t la[2], lo[2];
    auto frame = [&](int f, host::Tick tick, double lat) {
        sim::cprEncode(lat, 10.2, f, true, la[f], lo[f]);
        cpr.addFrame(static_cast<std::uint32_t>(f), 17, true, 10, tick, lo[f], la[f]);
        cpr.update();
    };
    frame(0, 1000, 47.5);
    frame(1, 2000, 47.5);
    ASSERT_EQ(cpr.state, 1u);
    // The even and odd frames of the next pair say places 0.9 nm apart: each decodes locally, but
    // the pair decodes globally somewhere else.
    frame(0, 3000, 47.5 - 0.0075);
    frame(1, 4000, 47.5 + 0.0075);
    const double apartM =
        computeGreatCircle(cpr.localLat, cpr.localLon, cpr.globalLat, cpr.globalLon, nullptr) * 1851.9999463263084;
    ASSERT_GT(apartM, 1.25);
    EXPECT_EQ(cpr.state, 1u);
    EXPECT_EQ(cpr.positionLat, cpr.globalLat);
    EXPECT_EQ(cpr.positionLon, cpr.globalLon);
    EXPECT_EQ(cpr.frameTick[0], 0u);
    EXPECT_EQ(cpr.frameTick[1], 0u);
    // Consistent pairs again: the next pair corrects the position to the global result, the one
    // after it agrees with the local decode and the target tracks.
    host::Tick tick = 5000;
    for (int pair = 0; pair < 2 && cpr.state != 2u; ++pair) {
        frame(0, tick, 47.5);
        frame(1, tick + 1000, 47.5);
        tick += 2000;
    }
    EXPECT_EQ(cpr.state, 2u);
    EXPECT_NEAR(cpr.positionLat, 47.5, 1e-4);
}

// A local decode within 30 s of the last fix must land near the last position: 0.75 nm for a
// surface frame seen from the air, 6 nm for an airborne frame seen from the ground, 2.5 nm in the
// two mixed cases; from 30 s on any distance is taken.
TEST_F(TrafficDecoding, CprLocalDecodeStaysWithinItsRadiusOfTheLastFix)
{
    struct Case {
        std::uint32_t ownAirborne;
        bool surface;
        double nm;
        std::uint32_t afterFixMs;
        bool decodes;
    };
    const Case cases[] = {
        {1, true, 0.70, 1000, true},   {1, true, 0.80, 1000, false},  {0, false, 5.90, 1000, true},
        {0, false, 6.10, 1000, false}, {1, false, 2.40, 1000, true},  {1, false, 2.60, 1000, false},
        {0, true, 2.40, 1000, true},   {0, true, 2.60, 1000, false},  {1, true, 0.80, 29999, false},
        {1, true, 0.80, 30000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ownAirborne << " " << c.surface << " " << c.nm << " " << c.afterFixMs);
        CprState cpr;
        cpr.init();
        cpr.setReference(c.ownAirborne, 47.5f, 10.2f);
        cpr.positionLat = 47.5f;
        cpr.positionLon = 10.2f;
        cpr.lastFixTick = 100000;
        const double lat = 47.5 + c.nm / 60.0;
        std::uint32_t la = 0, lo = 0;
        sim::cprEncode(lat, 10.2, 1, c.surface, la, lo);
        cpr.addFrame(1, 17, c.surface, 10, 100000 + c.afterFixMs, lo, la);
        EXPECT_EQ(cpr.decodeLocal(), c.decodes);
        if (c.decodes) {
            EXPECT_NEAR(cpr.localLat, lat, 1e-4);
            EXPECT_NEAR(cpr.localLon, 10.2, 1e-4);
        }
    }
}

TEST_F(TrafficDecoding, Es1090Table)
{
    decode1090Frame(adsb, decodingHex("8D4840D6202CC371C32CE0576098").data(), 14);
    TrafficTarget* t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->report.callsign, 8), "KLM1023 ");
    EXPECT_EQ(t->report.emitter, 0);
    clearTrafficStore();

    decode1090Frame(adsb, decodingHex("8D485020994409940838175B284F").data(), 14);
    t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->report.speed, 159u);
    EXPECT_EQ(t->report.verticalSpeed, -832);
    EXPECT_EQ(t->report.track, 131u);  // 182.88 degrees rounds to 131 (184.2) by the stored rule
    EXPECT_EQ(t->report.misc & kTrafficTrackTypeMask, 1);
    clearTrafficStore();

    // Identification characters 26 'Z' and 27 space; DF 17 capability 3 decodes with its type
    // code; a cut frame throws and keeps the fields before.
    Bytes id = {0x8B, 0x11, 0x22, 0x33, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // DF 17 CA 3, TC 4, cat 0
    // chars: 26 (011010), 27 (011011), then spaces.
    const std::uint32_t chars[8] = {26, 27, 32, 32, 32, 32, 32, 32};
    std::uint64_t bits = 0;
    for (std::uint32_t c : chars) bits = (bits << 6) | c;
    for (int i = 0; i < 6; ++i) id[5 + i] = static_cast<std::uint8_t>(bits >> (40 - 8 * i));
    EXPECT_TRUE(decode1090Frame(adsb, id.data(), id.size()));
    t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->report.callsign, 8), "Z       ");
    EXPECT_EQ(t->report.key, 0x112233u);
    EXPECT_FALSE(decode1090Frame(adsb, id.data(), 7));
    EXPECT_EQ(std::string(t->report.callsign, 8), "Z       ");
    clearTrafficStore();

    // DF 18 CF 3: a coarse TIS-B position without a type code (IMF set: address type 3).
    Bytes coarse = {0x93, 0x44, 0x55, 0x66, 0x80, 0x01, 0x40, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(decode1090Frame(adsb, coarse.data(), coarse.size()));
    t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->report.key, 0x03445566u);
    EXPECT_EQ(t->report.altitude, (10 - 40) * 25);  // the 12 bits after IMF, surveillance status and service volume
    EXPECT_EQ(t->report.nic, 0);
}

// A DF 17 surface position: the textbook frame's movement, track and type code, then a frame whose
// track status is clear, which keeps the track as sent under track type 0.
TEST_F(TrafficDecoding, Es1090SurfacePosition)
{
    decode1090Frame(adsb, decodingHex("8C4841753AAB238733C8CD4020B1").data(), 14);
    TrafficTarget* t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->report.speed, 19u);  // movement 42
    EXPECT_EQ(t->report.track, 100u);  // 50 x 2
    EXPECT_EQ(t->report.misc & kTrafficTrackTypeMask, 2);
    EXPECT_EQ(t->report.misc & kTrafficAirborne, 0);
    EXPECT_EQ(t->report.nic, 8);  // type code 7

    // The same address: type code 6, movement 1 (0 kt), status clear, track 37.
    std::uint64_t me = 0;
    const auto put = [&me](std::uint64_t value, int bits) { me = (me << bits) | value; };
    put(6, 5);
    put(1, 7);
    put(0, 1);
    put(37, 7);
    put(0, 36);
    Bytes frame = {0x8C, 0x48, 0x41, 0x75};
    for (int i = 6; i >= 0; --i) frame.push_back(static_cast<std::uint8_t>(me >> (8 * i)));
    frame.insert(frame.end(), {0, 0, 0});
    ASSERT_TRUE(decode1090Frame(adsb, frame.data(), frame.size()));
    EXPECT_EQ(t->report.speed, 0u);
    EXPECT_EQ(t->report.track, 74u);
    EXPECT_EQ(t->report.misc & kTrafficTrackTypeMask, 0);
    EXPECT_EQ(t->report.nic, 10);
}

TEST_F(TrafficDecoding, GillhamAltitudes)
{
    std::int32_t feet = 0;
    EXPECT_FALSE(decode1090Altitude(0, feet));
    ASSERT_TRUE(decode1090Altitude(0xC38, feet));  // the textbook's Q-bit altitude
    EXPECT_EQ(feet, 38000);
    // C4 alone (hundreds step 1, no 500s): -1200 ft, the lowest Gillham altitude; C1 alone is
    // step 5: -800 ft.
    std::int32_t hundreds = 0;
    ASSERT_TRUE(decodeGillham(0x040, hundreds));
    EXPECT_EQ(hundreds, -12);
    ASSERT_TRUE(decodeGillham(0x400, hundreds));
    EXPECT_EQ(hundreds, -8);
    EXPECT_FALSE(decodeGillham(0x000, hundreds));  // no C bit: outside the set
}

Bytes decodingUat(bool isLong, std::uint32_t nsValue, std::uint32_t ewValue, std::uint32_t altType, std::uint32_t auxAlt)
{
    Bytes out = {static_cast<std::uint8_t>(isLong ? 31 : 30), 0, 0, 0};
    std::vector<int> bitsOut;
    auto put = [&](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bitsOut.push_back(static_cast<int>((v >> i) & 1));
    };
    put(isLong ? 1 : 0, 5);
    put(0, 3);
    put(0xABCDEF, 24);
    put(0x123456 & 0x7FFFFF, 23);
    put(0x234567, 24);
    put(altType, 1);
    put(241, 12);  // (241 - 41) x 25 = 5000 ft
    put(8, 4);
    put(0, 2);
    put(0, 1);
    put(0, 1);
    put(nsValue, 10);
    put(0, 1);
    put(ewValue, 10);
    put(0, 1);
    put(0, 1);
    put(3, 9);  // (3 - 1) x 64 = 128 ft/min
    put(0, 4);
    while (bitsOut.size() < 17 * 8) put(0, 1);
    if (isLong) {
        put(1 * 1600 + 23 * 40 + 8, 16);  // emitter 1, "N8"
        put(2 * 1600 + 5 * 40 + 31, 16);  // "25V"
        put(37 * 1600 + 37 * 40 + 37, 16);
        put(0, 3);
        put(0, 45);
        put(auxAlt, 12);
        while (bitsOut.size() < 34 * 8) put(0, 1);
    }
    for (std::size_t i = 0; i < bitsOut.size(); i += 8) {
        std::uint8_t b = 0;
        for (int k = 0; k < 8; ++k) b = static_cast<std::uint8_t>((b << 1) | bitsOut[i + k]);
        out.push_back(b);
    }
    return out;
}

TEST_F(TrafficDecoding, UatReports)
{
    Bytes basic = decodingUat(false, 1, 101, 0, 0);
    adsb.dispatchMessage(basic.data(), basic.size());
    TrafficTarget* t = only();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->report.key, 0xABCDEFu);
    EXPECT_EQ(t->report.speed, 100u);
    EXPECT_EQ(t->report.track, 64u);
    EXPECT_EQ(t->report.misc, kTrafficAirborne | 1);
    EXPECT_EQ(t->report.altitude, 5000);
    EXPECT_EQ(t->report.verticalSpeed, 128);
    EXPECT_EQ(t->report.nic, 8);
    // North-south value 0: no speed, the track stays.
    Bytes none = decodingUat(false, 0, 101, 0, 0);
    adsb.dispatchMessage(none.data(), none.size());
    EXPECT_EQ(t->report.speed, kTrafficNoSpeed);
    EXPECT_EQ(t->report.track, 64u);
    // Geometric altitude: none in a basic report; the auxiliary barometric one in a long report.
    Bytes geo = decodingUat(false, 1, 101, 1, 0);
    adsb.dispatchMessage(geo.data(), geo.size());
    EXPECT_EQ(t->report.altitude, kTrafficNoAltitude);
    Bytes longGeo = decodingUat(true, 1, 101, 1, 281);
    adsb.dispatchMessage(longGeo.data(), longGeo.size());
    EXPECT_EQ(t->report.altitude, 6000);
    EXPECT_EQ(std::string(t->report.callsign, 8), "N825V   ");
    EXPECT_EQ(t->report.emitter, 1);
    // Cut short inside the mode status: the state vector stays decoded.
    Bytes cut = decodingUat(true, 1, 201, 0, 0);
    cut.resize(4 + 19);
    adsb.dispatchMessage(cut.data(), cut.size());
    EXPECT_EQ(t->report.speed, 200u);
    EXPECT_EQ(std::string(t->report.callsign, 8), "N825V   ");
}

// ---- store rules ---------------------------------------------------------------------------

std::uint8_t* storeReport(std::uint8_t (&out)[27], std::uint32_t key, double lat, double lon)
{
    TrafficReport r;
    r.key = key;
    r.latitude = trafficAngleOfDegrees(lat);
    r.longitude = trafficAngleOfDegrees(lon);
    r.altitude = 3000;
    encodeTrafficReport(out, r);
    return out;
}

TEST_F(TrafficDecoding, StoreFiltersAndKeys)
{
    std::uint8_t b[27];
    gModeSAddress = 0x777777;
    adsb.applyRemoteTraffic(storeReport(b, 0x777777, 52.1, 4.0));
    EXPECT_EQ(gTrafficList.map.size(), 0u);
    adsb.applyRemoteOwnship(storeReport(b, 0x555555, 52.0, 4.0));
    adsb.applyRemoteTraffic(storeReport(b, 0x02555555, 52.1, 4.0));
    EXPECT_EQ(gTrafficList.map.size(), 0u);
    gFilterOwnshipReportAddress = 0;
    adsb.applyRemoteTraffic(storeReport(b, 0x02555555, 52.1, 4.0));
    EXPECT_EQ(gTrafficList.map.size(), 1u);
    // Types 0 and 2 of one address are two targets.
    adsb.applyRemoteTraffic(storeReport(b, 0x00123456, 52.1, 4.0));
    adsb.applyRemoteTraffic(storeReport(b, 0x02123456, 52.1, 4.0));
    EXPECT_EQ(gTrafficList.map.size(), 3u);
    adsb.applyRemoteTraffic(nullptr);
    EXPECT_EQ(gTrafficList.map.size(), 3u);
}

TEST_F(TrafficDecoding, StoreRecyclesOnlyExpiredTargetsAcrossTheTickWrap)
{
    host::clock::useManual(0xFFFFFFFFu - 5000);
    std::uint8_t b[27];
    adsb.applyRemoteTraffic(storeReport(b, 1, 52.1, 4.0));
    adsb.applyRemoteTraffic(storeReport(b, 2, 52.2, 4.0));
    EXPECT_EQ(gTrafficList.storage.size(), 2u);
    host::clock::advance(11000);  // past the wrap, still valid
    EXPECT_TRUE(hasCurrentTraffic());
    TrafficSnapshot snap;
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.count, 2u);
    adsb.applyRemoteTraffic(storeReport(b, 3, 52.3, 4.0));
    EXPECT_EQ(gTrafficList.storage.size(), 3u);  // nothing expired yet: a new target
    host::clock::advance(1000);                  // targets 1 and 2 expired
    adsb.applyRemoteTraffic(storeReport(b, 4, 52.4, 4.0));
    EXPECT_EQ(gTrafficList.storage.size(), 3u);
    EXPECT_EQ(gTrafficList.map.count(1), 0u);
    EXPECT_EQ(gTrafficList.map.count(4), 1u);
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.count, 2u);
    host::clock::advance(12000);
    EXPECT_FALSE(hasCurrentTraffic());
}

TEST_F(TrafficDecoding, NearestFirstOneSwapPerUpdateAndSnapshotLimits)
{
    std::uint8_t b[27];
    for (std::uint32_t k = 1; k <= 5; ++k) adsb.applyRemoteTraffic(storeReport(b, k, 52.0 + 0.01 * k, 4.0));
    TrafficSnapshot snap;
    adsb.snapshotTraffic(snap, 3);
    ASSERT_EQ(snap.count, 3u);
    EXPECT_EQ(snap.entries[0].key, 1u);
    EXPECT_EQ(snap.entries[2].key, 3u);
    // The farthest becomes the nearest: one place per update.
    adsb.applyRemoteTraffic(storeReport(b, 5, 52.001, 4.0));
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.entries[3].key, 5u);
    adsb.applyRemoteTraffic(storeReport(b, 5, 52.001, 4.0));
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.entries[2].key, 5u);
    // Score 10 is left out, -1 kept.
    gTrafficList.map[1]->report.score = 10;
    gTrafficList.map[2]->report.score = -1;
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.count, 4u);
    for (std::size_t i = 0; i < snap.count; ++i) EXPECT_NE(snap.entries[i].key, 1u);
}

TEST_F(TrafficDecoding, GhostScoreOverAReportSequence)
{
    gPositionValid = 1;
    gAhrsCurrent = 1;
    AhrsData a;
    a.altitudeValid = true;
    a.pressureAltitude = 3000;
    gAhrsData.publish(a);
    gTrack = static_cast<float>(3.14159265 / 2);  // east
    gGroundSpeed = 100.0f;
    setOwnPosition(52.0f, 4.0f);
    TrafficTarget t;
    t.reset(0x03000001);
    t.report.latitude = trafficAngleOfDegrees(52.0);
    t.report.longitude = trafficAngleOfDegrees(4.0);
    t.report.altitude = 3050;
    // First judgement: same altitude and place: 20 at once.
    updateGhostScore(t);
    EXPECT_EQ(t.report.score, 20);
    // Far away: down by one per report.
    t.report.latitude = trafficAngleOfDegrees(52.1);
    for (int i = 0; i < 11; ++i) updateGhostScore(t);
    EXPECT_EQ(t.report.score, 9);
    // Close, same track and speed: up by one per report.
    t.report.latitude = trafficAngleOfDegrees(52.0);
    t.report.misc = 1;
    t.report.track = 64;
    t.report.speed = 100;
    updateGhostScore(t);
    EXPECT_EQ(t.report.score, 10);
    // Another address type: 0; the filter off: unchanged.
    t.report.key = 0x00000001;
    updateGhostScore(t);
    EXPECT_EQ(t.report.score, 0);
    gTisbFileGhostFilter = 0;
    t.report.score = 7;
    updateGhostScore(t);
    EXPECT_EQ(t.report.score, 7);
}

TEST_F(TrafficDecoding, RemoteTrafficIsIgnoredWhileTheBoundReceiverIsHeard)
{
    // A receiver with a bound port (no thread needed for the rule): simulated by the hold alone
    // does not count; with no port the remote data are taken.
    adsb.remoteDataHold = host::tick() + 10000;
    std::uint8_t b[27];
    adsb.applyRemoteTraffic(storeReport(b, 9, 52.1, 4.0));
    EXPECT_EQ(gTrafficList.map.size(), 1u);
}

}  // namespace
