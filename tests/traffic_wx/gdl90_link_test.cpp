// The GDL 90 link of the ADS-B receiver: framer, CRC, dispatch by id with the per-id minimum
// lengths, heartbeat, vendor records, the 27-byte traffic report codec and the ownship as a GPS.
#include "base/clock/utc_clock.h"
#include "sensors/gps_receivers.h"
#include "settings/port_settings.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/traffic_store.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests' own frame builder: the register moves 8 bits (reduced bit by bit) and then takes the
// byte into its low 8 bits; the CRC goes low byte first.
Bytes gdlTestFrame(const Bytes& message)
{
    std::uint16_t crc = 0;
    for (std::uint8_t b : message) {
        for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        crc = static_cast<std::uint16_t>(crc ^ b);
    }
    Bytes body = message;
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    Bytes out = {0x7E};
    for (std::uint8_t b : body) {
        if (b == 0x7E || b == 0x7D) {
            out.push_back(0x7D);
            out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7E);
    return out;
}

const Bytes kGdlPublicTraffic = {0x14, 0x00, 0xAB, 0x45, 0x49, 0x1F, 0xEF, 0x15, 0xA8, 0x89, 0x78, 0x0F, 0x09, 0xA9,
                                 0x07, 0xB0, 0x01, 0x20, 0x01, 0x4E, 0x38, 0x32, 0x35, 0x56, 0x20, 0x20, 0x20, 0x00};

class Gdl90Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(100000);
        clearTrafficStore();
        gGdl90FramingErrors = 0;
        gGdl90CrcErrors = 0;
        gGdl90FramesOk = 0;
        gAdsbShortMessages = 0;
        gAdsbStatus204.validUntil = 0;
        gModeSAddress = 0;
        gFilterOwnshipReportAddress = 1;
        gAdsbGpsAssignment = 0;
        gAdsbDeviceStatus.publish({});
        gAdsbVendorStatus.publish({});
    }
    void TearDown() override
    {
        clearTrafficStore();
        gAdsbGpsAssignment = 0;
        gAdsbGpsType = 0;
        host::clock::useReal();
    }
    void feed(const Bytes& b) { adsb.receive(b.data(), b.size()); }
    ADSB adsb;
};

TEST_F(Gdl90Link, PublicHeartbeatPassesTheCrcAndDecodes)
{
    feed({0x7E, 0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02, 0xB3, 0x8B, 0x7E});
    EXPECT_EQ(gGdl90FramesOk.load(), 1u);
    EXPECT_EQ(gGdl90CrcErrors.load(), 0u);
    EXPECT_EQ(adsb.heartbeatCount.load(), 1u);
    EXPECT_EQ(adsb.heartbeatStatus.load(), 0x4181u);
    EXPECT_EQ(adsb.heartbeatTime.load(), 53467);
    EXPECT_EQ(adsb.uplinksLastSecond.load(), 1u);
    EXPECT_EQ(adsb.reportsLastSecond.load(), 2u);
    // The CRC stored high byte first fails.
    feed({0x7E, 0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02, 0x8B, 0xB3, 0x7E});
    EXPECT_EQ(gGdl90CrcErrors.load(), 1u);
    EXPECT_EQ(adsb.heartbeatCount.load(), 1u);
}

TEST_F(Gdl90Link, FramerStreams)
{
    // A two-byte frame between flags delivers nothing and counts nothing.
    feed({0x7E, 0x7E, 0x01, 0x02, 0x7E});
    EXPECT_EQ(gGdl90FramesOk.load() + gGdl90CrcErrors.load() + gGdl90FramingErrors.load(), 0u);

    // 439 bytes of message and CRC pass; a 440th overflows and the framer hunts.
    Bytes message(437, 0x11);
    message[0] = 0x55;  // an unknown id: counted as a good frame only
    Bytes whole = gdlTestFrame(message);
    ASSERT_EQ(whole.size(), 441u);
    feed(whole);
    EXPECT_EQ(gGdl90FramesOk.load(), 1u);
    Bytes longer(438, 0x11);
    longer[0] = 0x55;
    Bytes over = gdlTestFrame(longer);
    feed(over);
    EXPECT_EQ(gGdl90FramingErrors.load(), 1u);
    EXPECT_EQ(gGdl90FramesOk.load(), 1u);
    // While hunting, the next flag opens a frame again.
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    EXPECT_EQ(adsb.heartbeatCount.load(), 1u);

    // 7D 5E stores 0x7E: a heartbeat whose time byte is 0x7E.
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0x7E, 0x00, 0x08, 0x02}));
    EXPECT_EQ(adsb.heartbeatTime.load(), 0x7E);
    // 7D 7E drops the frame, counts one error, and the 7E opens the next frame.
    const std::uint32_t before = gGdl90FramingErrors.load();
    Bytes broken = {0x7E, 0x00, 0x81, 0x7D, 0x7E};
    Bytes next = gdlTestFrame({0x00, 0x81, 0x41, 0x10, 0x00, 0x08, 0x02});
    broken.insert(broken.end(), next.begin() + 1, next.end());
    feed(broken);
    EXPECT_EQ(gGdl90FramingErrors.load(), before + 1);
    EXPECT_EQ(adsb.heartbeatTime.load(), 0x10);
}

struct ShortCase {
    const char* name;
    std::uint8_t id;
    std::size_t layout;
};

class Gdl90ShortMessage : public Gdl90Link, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(Gdl90ShortMessage, OneByteShortIsDroppedAndCountedWithNoRecordChanged)
{
    const ShortCase c = GetParam();
    Bytes m(c.layout - 1, 0x44);
    m[0] = c.id;
    if (c.id == 83) m[1] = 'X', m[2] = 1, m[3] = 1;
    const std::int32_t timeBefore = adsb.heartbeatTime.load();
    feed(gdlTestFrame(m));
    EXPECT_EQ(gGdl90FramesOk.load(), 1u);
    EXPECT_EQ(gAdsbShortMessages.load(), 1u);
    EXPECT_EQ(adsb.heartbeatCount.load() + adsb.uplinkCount.load() + adsb.ownshipCount.load() + adsb.reportCount.load() +
                  adsb.basicReportCount.load() + adsb.longReportCount.load(),
              0u);
    EXPECT_EQ(adsb.heartbeatTime.load(), timeBefore);
    EXPECT_EQ(adsb.geometricAltitude.load(), 0);
    EXPECT_EQ(gAdsbStatus204.validUntil.load(), 0u);
    EXPECT_EQ(gAdsbDeviceStatus.snapshot().validUntil, 0u);
    EXPECT_EQ(gAdsbVendorStatus.snapshot().word, 0u);
    EXPECT_EQ(gTrafficList.map.size(), 0u);
    TrafficReport own;
    adsb.copyOwnship(own);
    EXPECT_EQ(own.key, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ids, Gdl90ShortMessage,
                         ::testing::Values(ShortCase{"Heartbeat", 0, 7}, ShortCase{"Uplink", 7, 4},
                                           ShortCase{"Ownship", 10, 28}, ShortCase{"GeometricAltitude", 11, 5},
                                           ShortCase{"Traffic", 20, 28}, ShortCase{"UatBasic", 30, 4},
                                           ShortCase{"UatLong", 31, 4}, ShortCase{"VendorStatus", 83, 29},
                                           ShortCase{"DeviceStatus", 101, 21}, ShortCase{"Status204", 204, 2},
                                           ShortCase{"VendorTraffic", 127, 28}),
                         [](const ::testing::TestParamInfo<ShortCase>& i) { return std::string(i.param.name); });

TEST_F(Gdl90Link, UatReportsOfAnotherPayloadTypeAreIgnoredAndACutReportKeepsItsHeader)
{
    // Message 31 with payload type 2, message 30 with payload type 1.
    Bytes long2 = {31, 0, 0, 0, 2 << 3, 0x12, 0x34, 0x56};
    long2.resize(38, 0);
    feed(gdlTestFrame(long2));
    Bytes basic1 = {30, 0, 0, 0, 1 << 3, 0x12, 0x34, 0x56};
    basic1.resize(22, 0);
    feed(gdlTestFrame(basic1));
    EXPECT_EQ(gTrafficList.map.size(), 0u);
    EXPECT_EQ(adsb.reportCount.load(), 0u);
    // A basic report of 4 bytes more than its time: the header alone; nothing past it is read.
    feed(gdlTestFrame({30, 0, 0, 0, 0x00, 0x12, 0x34, 0x56}));
    EXPECT_EQ(gTrafficList.map.size(), 1u);
}

TEST_F(Gdl90Link, TrafficReportCodecPublicVectorAndEdges)
{
    TrafficReport r;
    decodeTrafficReport(kGdlPublicTraffic.data() + 1, r);
    EXPECT_EQ(r.key, 0xAB4549u);
    EXPECT_NEAR(r.latitudeDeg(), 44.90707, 1e-5);
    EXPECT_NEAR(r.longitudeDeg(), -122.99486, 1e-5);
    EXPECT_EQ(r.altitude, 5000);
    EXPECT_EQ(r.misc, 9);
    EXPECT_EQ(r.nic, 10);
    EXPECT_EQ(r.nacp, 9);
    EXPECT_EQ(r.speed, 123u);
    EXPECT_EQ(r.verticalSpeed, 64);
    EXPECT_EQ(r.track, 32u);
    EXPECT_EQ(r.emitter, 1);
    EXPECT_EQ(std::string(r.callsign, 8), "N825V   ");
    std::uint8_t out[27];
    EXPECT_EQ(encodeTrafficReport(out, r), 27u);
    EXPECT_EQ(0, std::memcmp(out, kGdlPublicTraffic.data() + 1, 27));

    struct {
        std::int32_t feet;
        std::int32_t decoded;
    } const altitudes[] = {{101375, 101375}, {-1000, -1000}, {-1200, -1000}, {101350, 101350}, {200000, 101350}};
    for (const auto& a : altitudes) {
        TrafficReport x;
        x.altitude = a.feet;
        x.verticalSpeed = -131072;
        encodeTrafficReport(out, x);
        TrafficReport y;
        decodeTrafficReport(out, y);
        EXPECT_EQ(y.altitude, a.decoded) << a.feet;
        EXPECT_EQ(y.verticalSpeed, -131072);
    }
    TrafficReport low;
    low.altitude = -1000;
    encodeTrafficReport(out, low);
    EXPECT_EQ((out[10] << 4) | (out[11] >> 4), 0);
    low.altitude = 101350;
    encodeTrafficReport(out, low);
    EXPECT_EQ((out[10] << 4) | (out[11] >> 4), 4094);
}

TEST_F(Gdl90Link, TrafficReportAfterA204StatusLosesItsAlertBits)
{
    Bytes alerting = kGdlPublicTraffic;
    alerting[1] = 0x10;  // alert 1, type 0
    feed(gdlTestFrame(alerting));
    TrafficSnapshot snap;
    adsb.snapshotTraffic(snap, 0);
    ASSERT_EQ(snap.count, 1u);
    EXPECT_EQ(snap.entries[0].alertStatus, 1);
    feed(gdlTestFrame({204, 0x01}));
    host::clock::advance(1000);
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    feed(gdlTestFrame(alerting));
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    ASSERT_EQ(snap.count, 1u);
    EXPECT_EQ(snap.entries[0].alertStatus, 0);
    // 15 s later the 204 status is no longer current at the next heartbeat.
    host::clock::advance(15000);
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    feed(gdlTestFrame(alerting));
    snap.clear();
    adsb.snapshotTraffic(snap, 0);
    EXPECT_EQ(snap.entries[0].alertStatus, 1);
}

// A traffic or ownship update raises the change flag; the next heartbeat takes it (the display
// link is marked once per heartbeat) and adds its counts to the totals.
TEST_F(Gdl90Link, HeartbeatTakesTheTrafficChangeAndAddsItsCounts)
{
    gAdsbTrafficChanged = 0;
    const std::uint32_t uplinks = adsb.uplinkTotal.load(), reports = adsb.reportTotal.load();
    feed(gdlTestFrame(kGdlPublicTraffic));
    EXPECT_EQ(gAdsbTrafficChanged.load(), 1u);
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x0B, 0x02}));  // 1 uplink, 3 x 256 + 2 reports
    EXPECT_EQ(gAdsbTrafficChanged.load(), 0u);
    EXPECT_EQ(adsb.reportsLastSecond.load(), 770u);
    // The ownship's geometric altitude is no traffic change.
    feed(gdlTestFrame({11, 0xFF, 0xFE, 0x80, 0x05}));
    EXPECT_EQ(gAdsbTrafficChanged.load(), 0u);
    EXPECT_EQ(adsb.geometricAltitude.load(), -10);
    EXPECT_EQ(adsb.verticalWarning.load(), 1);
    EXPECT_EQ(adsb.verticalFigureOfMerit.load(), 5u);
    Bytes own = kGdlPublicTraffic;
    own[0] = 10;
    own[2] = 0x12;  // another address than the traffic's
    feed(gdlTestFrame(own));
    EXPECT_EQ(gAdsbTrafficChanged.load(), 1u);
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x10, 0x01}));  // 2 uplinks, 1 report
    EXPECT_EQ(gAdsbTrafficChanged.load(), 0u);
    EXPECT_EQ(adsb.uplinkTotal.load(), uplinks + 3);
    EXPECT_EQ(adsb.reportTotal.load(), reports + 771);
}

TEST_F(Gdl90Link, HeartbeatTimeFallsBackToTheClockWithoutUtcOk)
{
    feed(gdlTestFrame({0x00, 0x81, 0x00, 0xDB, 0xD0, 0x08, 0x02}));
    std::uint32_t seconds = 0;
    if (gUtcClock.now(seconds)) {
        EXPECT_EQ(adsb.heartbeatTime.load(), static_cast<std::int32_t>(seconds % 86400));
    } else {
        EXPECT_EQ(adsb.heartbeatTime.load(), -1);
    }
    // With UTC OK and a current 204 status but no GPS-valid bit, the message time is not used.
    feed(gdlTestFrame({204, 1}));
    feed(gdlTestFrame({0x00, 0x01, 0x01, 0x05, 0x00, 0x08, 0x02}));
    EXPECT_NE(adsb.heartbeatTime.load(), 5);
    // Bit 7 of status byte 2 is the time's 17th bit.
    feed(gdlTestFrame({0x00, 0x81, 0x81, 0x05, 0x00, 0x08, 0x02}));
    EXPECT_EQ(adsb.heartbeatTime.load(), 65536 + 5);
}

TEST_F(Gdl90Link, VendorRecordsByPosition)
{
    Bytes s(29);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i);
    s[0] = 83, s[1] = 'X', s[2] = 1, s[3] = 1;
    feed(gdlTestFrame(s));
    const AdsbVendorStatus v = gAdsbVendorStatus.snapshot();
    EXPECT_EQ(v.bytes4[0], 4);
    EXPECT_EQ(v.word, 0x0B0A0908u);
    EXPECT_EQ(v.halfA, 0x0C0Du);
    EXPECT_EQ(v.bytes3[0], 15);
    EXPECT_EQ(v.halfE, 0x1819u);
    EXPECT_EQ(v.signedHalf, 0x1A1B);
    EXPECT_EQ(v.lastByte, 28);
    Bytes e(21);
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(i);
    e[0] = 101;
    feed(gdlTestFrame(e));
    const AdsbDeviceStatus d = gAdsbDeviceStatus.snapshot();
    EXPECT_EQ(d.validUntil, host::tick() + 15000);
    EXPECT_EQ(d.gpsFix, 3);
    EXPECT_EQ(d.value24, 0x060504u);
    EXPECT_EQ(d.half, 0x0D0Cu);
    EXPECT_EQ(d.word, 0x13121110u);
    EXPECT_EQ(d.lastByte, 20);
}

// ---- the ownship as a GPS ----------------------------------------------------------------

Bytes gdlOwnship(double lat, double lon, unsigned speed, unsigned track, unsigned misc = 9, unsigned nic = 8)
{
    Bytes m(28, 0);
    m[0] = 10;
    m[2] = 0xAC, m[3] = 0xE1, m[4] = 0x23;
    const auto a = static_cast<std::uint32_t>(trafficAngleOfDegrees(lat)) & 0xFFFFFF;
    const auto o = static_cast<std::uint32_t>(trafficAngleOfDegrees(lon)) & 0xFFFFFF;
    m[5] = a >> 16, m[6] = (a >> 8) & 0xFF, m[7] = a & 0xFF;
    m[8] = o >> 16, m[9] = (o >> 8) & 0xFF, m[10] = o & 0xFF;
    m[11] = 0x0F, m[12] = static_cast<std::uint8_t>(misc);
    m[13] = static_cast<std::uint8_t>((nic << 4) | 9);
    m[14] = static_cast<std::uint8_t>(speed >> 4);
    m[15] = static_cast<std::uint8_t>((speed & 0xF) << 4);
    m[17] = static_cast<std::uint8_t>(track);
    return m;
}

struct GpsTypeCase {
    const char* name;
    int type;
    int deviceFix;  // -1 no message 101, else its fix byte
    bool positionValid;
};

class Gdl90OwnshipGps : public Gdl90Link, public ::testing::WithParamInterface<GpsTypeCase> {};

TEST_P(Gdl90OwnshipGps, PositionValidityByType)
{
    const GpsTypeCase c = GetParam();
    gAdsbGpsAssignment = 2;
    gAdsbGpsType = c.type;
    gAdsbDeviceStatus.publish({});
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    if (c.deviceFix >= 0) {
        Bytes e(21, 0);
        e[0] = 101;
        e[3] = static_cast<std::uint8_t>(c.deviceFix);
        feed(gdlTestFrame(e));
    }
    feed(gdlTestFrame(gdlOwnship(47.5, -122.3, 120, 64)));
    const AdsbGpsRecord& g = gAdsbGpsRecord;
    EXPECT_EQ(g.previousValid, c.positionValid);
    EXPECT_EQ(g.nav.valid, c.positionValid);
    if (c.positionValid) {
        EXPECT_NEAR(g.nav.latitude, 47.5, 1e-4);
        EXPECT_NEAR(copyGpsNav(&gGps2Nav).longitude, -122.3, 1e-4);
    }
    // A message 101 older than 15 s no longer counts.
    host::clock::advance(15000);
    feed(gdlTestFrame(gdlOwnship(47.5, -122.3, 120, 64)));
    const bool laterValid = c.type == 2 ? false : true;
    EXPECT_EQ(g.previousValid, laterValid);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Gdl90OwnshipGps,
    ::testing::Values(GpsTypeCase{"AutoWithoutDeviceStatus", 0, -1, true}, GpsTypeCase{"AutoDeviceNoFix", 0, '0', false},
                      GpsTypeCase{"AutoDeviceZero", 0, 0, false}, GpsTypeCase{"AutoDeviceFix", 0, '3', true},
                      GpsTypeCase{"StandardDeviceNoFix", 1, '0', true}, GpsTypeCase{"SkyRadarWithout", 2, -1, false},
                      GpsTypeCase{"SkyRadarFix", 2, '3', true}, GpsTypeCase{"SkyRadarNoFix", 2, 0, false},
                      GpsTypeCase{"DualXgpsNoFix", 3, '0', true}),
    [](const ::testing::TestParamInfo<GpsTypeCase>& i) { return std::string(i.param.name); });

TEST_F(Gdl90Link, DualXgpsSpeedIsComputedAveragedAndTooFastIgnored)
{
    gAdsbGpsAssignment = 2;
    gAdsbGpsType = 3;
    gAdsbGpsRecord = AdsbGpsRecord{};
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    feed(gdlTestFrame(gdlOwnship(47.0, -122.0, 0, 0, 0x9)));
    EXPECT_FLOAT_EQ(gAdsbGpsRecord.nav.groundSpeed, 0.0f);
    // 1 s later 100 kt north (100/3600 nm = 1/36 minute of latitude).
    host::clock::advance(1000);
    feed(gdlTestFrame(gdlOwnship(47.0 + 100.0 / 3600.0 / 60.0, -122.0, 0, 0, 0x9)));
    // Averaged with 0; one 24-bit position unit a second is about 4.6 kt.
    EXPECT_NEAR(gAdsbGpsRecord.nav.groundSpeed, 50.0f, 3.0f);
    host::clock::advance(1000);
    feed(gdlTestFrame(gdlOwnship(47.0 + 200.0 / 3600.0 / 60.0, -122.0, 0, 0, 0x9)));
    EXPECT_NEAR(gAdsbGpsRecord.nav.groundSpeed, 75.0f, 3.0f);
    // A jump worth 700 kt is ignored: the last average stays.
    host::clock::advance(1000);
    feed(gdlTestFrame(gdlOwnship(47.0 + 900.0 / 3600.0 / 60.0, -122.0, 0, 0, 0x9)));
    EXPECT_NEAR(gAdsbGpsRecord.nav.groundSpeed, 75.0f, 3.0f);
}

TEST_F(Gdl90Link, TrackRuleOfOnePointFourDegrees)
{
    gAdsbGpsAssignment = 2;
    gAdsbGpsType = 1;
    gAdsbGpsRecord = AdsbGpsRecord{};
    feed(gdlTestFrame({0x00, 0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02}));
    // Below 10 kt the track is taken when it moved 1.40625 degrees or more.
    feed(gdlTestFrame(gdlOwnship(47.0, -122.0, 5, 64)));
    EXPECT_FLOAT_EQ(gAdsbGpsRecord.nav.track, 90.0f);
    feed(gdlTestFrame(gdlOwnship(47.0, -122.0, 5, 65)));
    EXPECT_FLOAT_EQ(gAdsbGpsRecord.nav.track, 90.0f);  // (65 x 360 + 128) / 256 = 91: 1 degree away
    feed(gdlTestFrame(gdlOwnship(47.0, -122.0, 5, 66)));
    EXPECT_FLOAT_EQ(gAdsbGpsRecord.nav.track, 93.0f);
    // At speed, a course computed from the fixes near the reported track wins.
    feed(gdlTestFrame(gdlOwnship(47.0, -121.99, 120, 64)));
    EXPECT_NEAR(gAdsbGpsRecord.nav.track, 90.0f, 0.2f);
    EXPECT_NE(gAdsbGpsRecord.nav.track, 90.0f);
    // A reported track far from the computed course is kept.
    feed(gdlTestFrame(gdlOwnship(47.0, -121.98, 120, 128)));
    EXPECT_FLOAT_EQ(gAdsbGpsRecord.nav.track, 180.0f);
}

}  // namespace
