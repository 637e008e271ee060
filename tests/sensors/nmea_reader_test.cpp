// The NMEA-0183 reader: public sample sentences into the receiver's records, the relays, the route
// sentences, and the input it must refuse without changing anything.

#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receivers.h"
#include "sensors/nmea_reader.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "support/route_probe.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "$" + body + "*hh" + CR LF, the checksum computed here from the format's rule.
std::string nmea(const std::string& body)
{
    // The checksum is the XOR of every body byte, the characters between '$' and '*', written as
    // two uppercase hex digits. For example, body "A" gives 0x41 and so "*41".
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    static const char hex[] = "0123456789ABCDEF";
    return "$" + body + "*" + hex[(x >> 4) & 15] + hex[x & 15] + "\r\n";
}

// Keeps each relayed sentence as the exact bytes handed over, so tests can count relays per type
// and compare their text.
class RecordingWriter : public AutopilotGpsWriter {
public:
    void relayRmb(const char* s, std::size_t n) override { rmb.emplace_back(s, n); }
    void relayRmc(const char* s, std::size_t n) override { rmc.emplace_back(s, n); }
    void relayGga(const char* s, std::size_t n) override { gga.emplace_back(s, n); }
    std::vector<std::string> rmb, rmc, gga;
};

// The fixture selects GPS1 as the position source with no virtual GPS2, rebuilds the GPS state,
// zeroes the checksum error count and installs the writer before the reader is built on receiver
// 0.
class Nmea : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        initGps();
        gNmeaChecksumErrors = 0;
        // The writer is a fixture member. TearDown clears this global pointer before the fixture
        // is destroyed.
        gAutopilotGpsWriter = &writer;
        receiver = gGpsReceivers[0];
        ASSERT_NE(receiver, nullptr);
        reader = std::make_unique<NmeaReader>(*receiver);
    }
    void TearDown() override
    {
        // TearDown clears the writer and drops the reader before shutdownGps, the reverse of
        // SetUp.
        gAutopilotGpsWriter = nullptr;
        reader.reset();
        shutdownGps();
    }
    void feed(const std::string& text)
    {
        // Each call hands over a whole chunk, so the reader must split several sentences, or part
        // of one, out of a single call.
        reader->feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    GpsNavRecord nav() { return copyGpsNav(&gGps1Nav); }

    // Starting at 50000 makes any committed record's tick non-zero, unlike the 0 of an untouched
    // record that RejectedSentencesChangeNothing checks.
    host::ManualClock clock{50000};
    RecordingWriter writer;
    GpsReceiver* receiver = nullptr;
    std::unique_ptr<NmeaReader> reader;
};

TEST_F(Nmea, PublicSampleSentences)
{
    // 4807.038 N is 48 + 7.038/60 = 48.1173 and 01131.000 E is 11 + 31/60 = 11.516667. The time
    // 123519 splits into 12, 35, 19 and the date field into day, month and two-digit year.
    feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    GpsNavRecord r = nav();
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.latitude, 48.1173, 1e-4);
    EXPECT_NEAR(r.longitude, 11.516667, 1e-4);
    EXPECT_FLOAT_EQ(r.groundSpeed, 22.4f);
    EXPECT_FLOAT_EQ(r.track, 84.4f);
    EXPECT_FLOAT_EQ(r.magneticVariation, 3.1f);  // west positive
    EXPECT_EQ(r.hour, 12);
    EXPECT_EQ(r.minute, 35);
    EXPECT_EQ(r.second, 19);
    EXPECT_EQ(r.day, 23);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.year, 94);
    EXPECT_EQ(r.tick, host::tick());
    EXPECT_EQ(gpsNavSnapshot().latitude, r.latitude) << "GPS1 selected: published";
    // The relay carries the whole sentence as received, checksum and CR LF included.
    ASSERT_EQ(writer.rmc.size(), 1u);
    EXPECT_EQ(writer.rmc[0], "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");

    // The presence flags are set because the altitude and geoid fields are non-empty. The altitude
    // unit keeps the character 'M'.
    feed("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    const GpsFixRecord f = copyGpsFix(&gGps1Fix);
    EXPECT_EQ(f.fixQuality, 1);
    EXPECT_EQ(f.satellites, 8);
    EXPECT_FLOAT_EQ(f.hdop, 0.9f);
    EXPECT_EQ(f.antennaAltitudePresent, 1u);
    EXPECT_FLOAT_EQ(f.antennaAltitude, 545.4f);
    EXPECT_EQ(f.altitudeUnit, 'M');
    EXPECT_EQ(f.geoidSeparationPresent, 1u);
    EXPECT_FLOAT_EQ(f.geoidSeparation, 46.9f);
    EXPECT_EQ(gpsFixSnapshot().fixQuality, 1);
    EXPECT_EQ(writer.gga.size(), 1u);

    // 4917.24 N is 49 + 17.24/60 = 49.287333 and 12309.57 W is -(123 + 9.57/60) = -123.1595. An L
    // cross-track error stays positive. Arrival V stores 0.
    feed("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
    GpsWaypoint w = copyGpsWaypoint(&gGps1Waypoint);
    EXPECT_TRUE(w.valid);
    EXPECT_FLOAT_EQ(w.crossTrackError, 0.66f);
    EXPECT_STREQ(w.origin.text, "003");
    EXPECT_STREQ(w.destination.text, "004");
    EXPECT_NEAR(w.destinationLat, 49.287333, 1e-4);
    EXPECT_NEAR(w.destinationLon, -123.1595, 1e-4);
    EXPECT_EQ(w.rangePresent, 1u);
    EXPECT_FLOAT_EQ(w.range, 1.3f);
    EXPECT_FLOAT_EQ(w.bearing, 52.5f);
    EXPECT_FLOAT_EQ(w.closingSpeed, 0.5f);
    EXPECT_EQ(w.arrival, 0u);
    EXPECT_EQ(w.routeDistancePresent, 1u) << "the range stands for the end of the route";
    EXPECT_STREQ(gpsDestinationSnapshot().destination.text, "004");
    EXPECT_EQ(writer.rmb.size(), 1u);
    // The route became the destination alone, active.
    EXPECT_EQ(routeLength(gGps1Route), 1);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "004");
    EXPECT_EQ(gGps1Route.activeIndex(), 0);

    // Mode A sets automaticMode to 1. The five non-empty ids (04, 05, 09, 12, 24) give
    // satellitesUsed = 5, and the last three fields are PDOP, HDOP and VDOP.
    feed("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n");
    EXPECT_EQ(gGps1Dop.automaticMode, 1u);
    EXPECT_EQ(gGps1Dop.fixType, 3);
    EXPECT_EQ(gGps1Dop.satellitesUsed, 5);
    EXPECT_FLOAT_EQ(gGps1Dop.pdop, 2.5f);
    EXPECT_FLOAT_EQ(gGps1Dop.vdop, 2.1f);

    // Sentence 1 of 2 fills ids 01, 02, 12 and 14 at indexes 0 to 3. Sentence 2 adds 15, 16, 17
    // and 18 at 4 to 7, and only then is the table copied.
    feed("$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n");
    EXPECT_EQ(gGps1Satellites.tick, 0u) << "a set is copied on its last sentence only";
    feed(nmea("GPGSV,2,2,08,15,10,100,,16,50,200,30,17,-3,10,20,18,5,5,0"));
    EXPECT_EQ(gGps1Satellites.inView, 8);
    EXPECT_EQ(gGps1Satellites.ids[0], 1);
    EXPECT_EQ(gGps1Satellites.azimuths[1], 308);
    EXPECT_EQ(gGps1Satellites.snr[3], 45);
    EXPECT_EQ(gGps1Satellites.tracked[4], 0) << "empty ratio: not tracked";
    EXPECT_EQ(gGps1Satellites.elevations[6], 0) << "negative elevation stored as 0";
    EXPECT_EQ(gGps1Satellites.tracked[7], 0) << "ratio 0: not tracked";
    EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
}

TEST_F(Nmea, InvalidStatusUpdatesAsInvalidAndOffersNoTime)
{
    // Status V still writes the record with the current tick, but valid stays false.
    feed(nmea("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    EXPECT_FALSE(nav().valid);
    EXPECT_EQ(nav().tick, host::tick());
}

TEST_F(Nmea, RelayOnlyBelowTwoTenthsOfASecond)
{
    // .400 and .2 (200 ms) are not relayed, while a whole second and .19 (190 ms) are. Relaying
    // needs fewer than 200 ms, and every RMC updates the record either way.
    const struct {
        const char* time;
        bool relayed;
    } cases[] = {{"123519.400", false}, {"123520", true}, {"123521.19", true}, {"123522.2", false}};
    std::size_t expected = 0;
    for (const auto& c : cases) {
        feed(nmea(std::string("GPRMC,") + c.time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
        if (c.relayed) ++expected;
        EXPECT_EQ(writer.rmc.size(), expected) << c.time;
        EXPECT_TRUE(nav().valid) << c.time << " is published either way";
    }
}

TEST_F(Nmea, RejectedSentencesChangeNothing)
{
    const std::string good = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    std::string bad = nmea(good);
    // The index size()-3 is the second hex digit, just before CR LF. Swapping it between '0' and
    // '1' always changes the checksum, so the sentence counts as one error.
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';  // spoil the checksum
    // The 32-character latitude field drops the sentence without counting a checksum error.
    const std::string longField = nmea("GPRMC,123519,A," + std::string(32, '1') + ",N,01131.000,E,1,2,230394,,");
    const struct {
        std::string text;
        std::uint32_t errors;
    } cases[] = {
        {bad, 1},
        {"$" + good + "\r\n", 0},                      // no '*': never committed
        {"$" + good + "*Z9\r\n", 1},                   // not hexadecimal
        {longField, 0},                                // a 32-character field abandons the sentence
        {nmea("GPXYZ,1,2,3"), 0},                      // unknown first field
        {"$GPRMC,123519,A,48\r\n", 0},                 // cut short
        {std::string("\x01\xB5\x62$\xFF\x00*\r\n", 9), 0},  // binary bytes with a '$' among them
    };
    // The count is reset for each case. nav() must stay at tick 0 and invalid because the fixture
    // never committed an RMC before these cases.
    for (const auto& c : cases) {
        gNmeaChecksumErrors = 0;
        feed(c.text);
        EXPECT_EQ(gNmeaChecksumErrors.load(), c.errors);
        EXPECT_EQ(nav().tick, 0u);
        EXPECT_FALSE(nav().valid);
    }
    // The reader still works afterwards, and an earlier rejected latitude did not leak into it.
    feed(nmea(good));
    EXPECT_TRUE(nav().valid);
    EXPECT_NEAR(nav().latitude, 48.1173, 1e-4);
}

TEST_F(Nmea, RouteSets)
{
    // The RMB first makes DEST the single-entry route. The RTE set replaces it only once sentence
    // 2 of 2 arrives.
    feed(nmea("GPRMB,A,0.00,L,,DEST,4917.24,N,12309.57,W,1.3,52.5,0.5,V"));
    feed(nmea("GPRTE,2,1,c,R1,AAA,BBB"));
    EXPECT_EQ(routeLength(gGps1Route), 1) << "not complete yet";
    feed(nmea("GPRTE,2,2,c,R1,CCC"));
    // Every sentence's names from the fourth field on, the route identifier included.
    ASSERT_EQ(routeLength(gGps1Route), 5);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "R1");
    EXPECT_EQ(routeWaypointAt(gGps1Route, 2).name, "BBB");
    EXPECT_EQ(routeWaypointAt(gGps1Route, 4).name, "CCC");

    // 1, 1, 2 loses the set.
    feed(nmea("GPRTE,2,1,c,R2,XXX"));
    feed(nmea("GPRTE,2,1,c,R2,XXX"));
    feed(nmea("GPRTE,2,2,c,R2,YYY"));
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "R1");

    // A single sentence whose fourth field is empty and last: the RMB destination only.
    feed(nmea("GPRTE,1,1,c,"));
    ASSERT_EQ(routeLength(gGps1Route), 1);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "DEST");
    EXPECT_TRUE(routeWaypointAt(gGps1Route, 0).hasPosition);
}

TEST_F(Nmea, WaypointSentenceGivesOriginAndRouteEndUnderTheWaypointLock)
{
    // The route becomes R1, ORIG, DEST, so ORIG is at index 1. The origin has no position until a
    // WPL names it.
    feed(nmea("GPRTE,1,1,c,R1,ORIG,DEST"));
    feed(nmea("GPRMB,A,0.10,R,ORIG,DEST,4917.24,N,12309.57,W,12.0,52.5,100.0,V"));
    GpsWaypoint w = copyGpsWaypoint(&gGps1Waypoint);
    EXPECT_FLOAT_EQ(w.crossTrackError, -0.1f) << "R negates";
    EXPECT_EQ(w.originLatPresent, 0u);
    // 4900.00 N, 12300.00 W is (49.0, -123.0). This WPL sets the waypoint's origin and positions
    // route entry 1 at the same time.
    feed(nmea("GPWPL,4900.00,N,12300.00,W,ORIG"));
    w = copyGpsWaypoint(&gGps1Waypoint);
    EXPECT_EQ(w.originLatPresent, 1u);
    EXPECT_FLOAT_EQ(w.originLat, 49.0f);
    EXPECT_FLOAT_EQ(w.originLon, -123.0f);
    EXPECT_TRUE(routeWaypointAt(gGps1Route, 1).hasPosition);
    // The next RMB computes the desired track from the leg's ends.
    feed(nmea("GPRMB,A,0.10,R,ORIG,DEST,4917.24,N,12309.57,W,12.0,52.5,100.0,V"));
    w = copyGpsWaypoint(&gGps1Waypoint);
    EXPECT_EQ(w.desiredTrackPresent, 1u);
    EXPECT_GT(w.desiredTrack, 330.0f);  // north-west
    EXPECT_LT(w.desiredTrack, 350.0f);
}

// The value is -1 before any GLONASS set, and a GLGSV sets it to 0. Unlabelled GSAs then go GPS,
// GLONASS, GPS. After a GPS write it reads 1, after a GLONASS write 0, and a GGA resets it to 0.
TEST_F(Nmea, GsaAlternatesAfterAGlonassSet)
{
    const std::string gsa = nmea("GNGSA,A,3,04,05,,,,,,,,,,,2.0,1.0,1.5");
    feed(gsa);
    EXPECT_EQ(reader->gsaAlternation(), -1);
    feed(nmea("GLGSV,1,1,01,65,30,100,40"));
    EXPECT_EQ(reader->gsaAlternation(), 0);
    EXPECT_EQ(gGps1GlonassSatellites.ids[0], 65);
    gGps1Dop = {};
    feed(gsa);
    EXPECT_NE(gGps1Dop.tick, 0u);
    feed(gsa);
    EXPECT_NE(gGps1GlonassDop.tick, 0u);
    EXPECT_EQ(reader->gsaAlternation(), 0);
    feed(gsa);  // GPS again
    EXPECT_EQ(reader->gsaAlternation(), 1);
    feed(nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(reader->gsaAlternation(), 0) << "every GGA sends the next GSA to the GPS record";
}

TEST_F(Nmea, ReceiverStatusAndErrorAndBeacon)
{
    // The version is the first field. The temperature -3 °C becomes trunc(-3 × 9 / 5) + 32 = -5 +
    // 32 = 27 °F.
    feed(nmea("PGRMT,GPS 16 VER 2.05,P,P,R,R,P,C,-3,R"));
    {
        std::lock_guard lock(gGps1Status.mutex);
        EXPECT_EQ(gGps1Status.version, "GPS 16 VER 2.05");
        EXPECT_EQ(gGps1Status.temperatureF, 27) << "trunc(-27/5) + 32";
        EXPECT_EQ(gGps1Status.checksumTestReported, 1u);
        EXPECT_EQ(gGps1Status.romChecksumFailed, 0u);
        EXPECT_EQ(gGps1Status.dataCollection, 1u);
    }
    // The second value/unit pair is the vertical error. The unit letter is stored widened to
    // uint32.
    feed(nmea("PGRME,15.0,M,45.0,M,25.0,M"));
    EXPECT_FLOAT_EQ(gGps1Error.verticalError, 45.0f);
    EXPECT_EQ(gGps1Error.horizontalUnit, static_cast<std::uint32_t>('M'));
    feed(nmea("PGRMB,309.0,200,15,96,134,K,3,W,D"));
    EXPECT_FLOAT_EQ(gGps1Sbas.beaconFrequency, 309.0f);
    EXPECT_EQ(gGps1Sbas.beaconStatus, 3);
    EXPECT_EQ(gGps1Sbas.correctionSource, 'W');
}

// Older receivers give whole minutes, ddmm and dddmm, without a '.'.
TEST_F(Nmea, WholeMinutePositions)
{
    // One chunk with three sentences carrying literal checksums. Whole-minute fields such as 4807
    // read as 48 + 7/60.
    feed("$GPRMC,123519,A,4807,N,01131,E,022.4,084.4,230394,003.1,W*61\r\n"
         "$GPGGA,123520,4807,N,01131,E,1,05,1.4,545,M,47,M,,*4B\r\n"
         "$GPRMB,A,0.66,L,003,004,4917,N,12309,W,001.3,052.5,000.5,V*24\r\n");
    EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
    const GpsNavRecord r = nav();
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.latitude, 48.0 + 7.0 / 60.0, 1e-5);
    EXPECT_NEAR(r.longitude, 11.0 + 31.0 / 60.0, 1e-5);
    const GpsFixRecord f = copyGpsFix(&gGps1Fix);
    EXPECT_NEAR(f.latitude, 48.0 + 7.0 / 60.0, 1e-5);
    EXPECT_NEAR(f.longitude, 11.0 + 31.0 / 60.0, 1e-5);
    const GpsWaypoint w = copyGpsWaypoint(&gGps1Waypoint);
    EXPECT_NEAR(w.destinationLat, 49.0 + 17.0 / 60.0, 1e-5);
    EXPECT_NEAR(w.destinationLon, -(123.0 + 9.0 / 60.0), 1e-5);
}

// A position field that is given but does not read drops the whole sentence and counts it: the
// records keep the last fix whole instead of pairing its latitude with a new longitude.
TEST_F(Nmea, PositionFieldThatDoesNotReadRejectsTheSentence)
{
    // One RMC, GGA and RMB are committed first. Each case then advances 1 s, so any record written
    // by a bad sentence would carry a newer tick than committed.
    feed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
         "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
         "$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
    const host::Tick committed = host::tick();
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"letter O for a zero", "GPRMC,123521,A,48O7.038,N,01131.000,E,022.4,084.4,230394,003.1,W"},
        {"one digit before the point", "GPRMC,123521,A,7.038,N,01131.000,E,022.4,084.4,230394,003.1,W"},
        {"two points", "GPRMC,123521,A,4807.038,N,01131.0.0,E,022.4,084.4,230394,003.1,W"},
        {"beyond 180 degrees", "GPRMC,123521,A,4807.038,N,18100.000,E,022.4,084.4,230394,003.1,W"},
        {"beyond 90 degrees", "GPGGA,123521,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"},
        {"a sign", "GPGGA,123521,4807.038,N,-1131.000,E,1,08,0.9,545.4,M,46.9,M,,"},
        {"six digits before the point", "GPRMB,A,0.66,L,003,004,4917.24,N,123309.57,W,001.3,052.5,000.5,V"},
        {"waypoint sentence", "GPWPL,4917.24,N,123O9.57,W,004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(1000);
        gNmeaChecksumErrors = 0;
        feed(nmea(c.body));
        EXPECT_EQ(gNmeaChecksumErrors.load(), 1u);
        EXPECT_EQ(nav().tick, committed);
        EXPECT_NEAR(nav().latitude, 48.1173, 1e-4);
        EXPECT_NEAR(nav().longitude, 11.516667, 1e-4);
        EXPECT_EQ(copyGpsFix(&gGps1Fix).tick, committed);
        const GpsWaypoint w = copyGpsWaypoint(&gGps1Waypoint);
        EXPECT_EQ(w.tick, committed);
        EXPECT_NEAR(w.destinationLon, -123.1595, 1e-4);
        EXPECT_NEAR(routeWaypointAt(gGps1Route, 0).lon, -123.1595, 1e-4);
    }
    // None of the rejected sentences was relayed, so each relay list still holds only the first
    // commit.
    EXPECT_EQ(writer.rmc.size(), 1u);
    EXPECT_EQ(writer.gga.size(), 1u);
    EXPECT_EQ(writer.rmb.size(), 1u);

    // Empty position fields are no position, not a bad one: a receiver without a fix says so.
    clock.advance(1000);
    gNmeaChecksumErrors = 0;
    // Empty position fields with status V count no error and still write an invalid record with
    // the current tick.
    feed(nmea("GPRMC,123530,V,,,,,,,230394,,,N"));
    EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
    EXPECT_EQ(nav().tick, host::tick());
    EXPECT_FALSE(nav().valid);
}

// Noise that eats a line end must not take the next sentence with it: a '$' always starts one.
TEST_F(Nmea, DollarStartsANewSentence)
{
    // The rmc string has no CR LF, and each case puts broken text before a complete GGA. Only the
    // GGA may be read, while nav() keeps the first RMC's tick.
    const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    feed(rmc + "\r\n");
    const host::Tick committed = host::tick();
    const struct {
        const char* name;
        std::string before;
        std::uint32_t errors;
    } cases[] = {
        {"cut in a field", "$GPRMC,123519,A,4807.038,N,011", 1},
        {"cut in the unread tail", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A", 1},
        {"cut in the checksum", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6", 1},
        {"bad checksum, no line end", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*00", 1},
        {"cut in the first field", "$GPRM", 0},
        {"unknown sentence, no line end", "$GPXTE,A,A,0.67,L,N*6F", 0},
        {"binary bytes with a '$'", std::string("\xB5\x62\x01\x07\x5C\x00$\x12\x34\x2C", 10), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(1000);
        gNmeaChecksumErrors = 0;
        feed(c.before + gga);
        EXPECT_EQ(gNmeaChecksumErrors.load(), c.errors);
        EXPECT_EQ(copyGpsFix(&gGps1Fix).tick, host::tick()) << "the sentence after it is read";
        EXPECT_EQ(nav().tick, committed) << "the broken one changed nothing";
    }
    EXPECT_EQ(writer.rmc.size(), 1u);
    // One GGA relay per case, seven in all, and the last matches gga byte for byte.
    ASSERT_EQ(writer.gga.size(), std::size(cases));
    EXPECT_EQ(writer.gga.back(), gga) << "relayed as it came, without the noise before it";

    // A good sentence followed at once by the next one, no line end between: both are read.
    clock.advance(1000);
    gNmeaChecksumErrors = 0;
    // An RMC ending in its checksum directly followed by the GGA's '$' commits both, with no error
    // counted.
    feed(rmc + gga);
    EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
    EXPECT_EQ(nav().tick, host::tick());
    EXPECT_EQ(copyGpsFix(&gGps1Fix).tick, host::tick());
}

// One second of a multi-band, four-system receiver in NMEA 4.10: GSA per system with its
// identifier in field 18, GSV per system and per signal with the signal identifier last.
const char kMultiBandSecond[] =
    "$GNRMC,083559.00,A,4717.11437,N,00833.91522,E,0.004,77.52,091223,,,A,V*30\r\n"
    "$GNGGA,083559.00,4717.11437,N,00833.91522,E,1,18,0.78,499.6,M,48.0,M,,*48\r\n"
    "$GNGSA,A,3,02,05,13,15,18,20,29,,,,,,1.32,0.78,1.06,1*08\r\n"
    "$GNGSA,A,3,67,68,77,78,,,,,,,,,1.32,0.78,1.06,2*0A\r\n"
    "$GNGSA,A,3,04,09,11,36,,,,,,,,,1.32,0.78,1.06,3*03\r\n"
    "$GNGSA,A,3,19,20,29,,,,,,,,,,1.32,0.78,1.06,4*0D\r\n"
    "$GPGSV,2,1,08,02,45,123,44,05,62,287,47,13,33,058,41,15,21,305,38,1*63\r\n"
    "$GPGSV,2,2,08,18,10,160,35,20,55,090,46,29,27,200,40,30,05,330,,1*62\r\n"
    "$GPGSV,2,1,06,05,62,287,43,13,33,058,,15,21,305,,18,10,160,,6*6C\r\n"
    "$GPGSV,2,2,06,20,55,090,41,29,27,200,,6*67\r\n"
    "$GLGSV,1,1,04,67,40,050,42,68,70,300,45,77,25,120,39,78,15,210,36,1*72\r\n"
    "$GLGSV,1,1,04,67,40,050,38,68,70,300,,77,25,120,,78,15,210,,3*73\r\n"
    "$GAGSV,1,1,04,04,35,070,40,09,50,250,43,11,20,150,37,36,65,010,45,7*7E\r\n"
    "$GBGSV,1,1,03,19,30,100,39,20,60,200,44,29,15,300,33,1*4F\r\n";

// Field 18 picks the record: 1 goes to GPS and 2 to GLONASS, while 3 and 4 go to neither. The GPS
// GSA's seven ids run from 02 to 29. The loop's second pass runs with the alternation already
// started.
TEST_F(Nmea, GsaSystemIdentifierChoosesTheDopRecord)
{
    // The second time round a GLONASS set has started the alternation; the identifiers still decide.
    for (int second = 0; second < 2; ++second) {
        SCOPED_TRACE(second);
        gGps1Dop = {};
        gGps1GlonassDop = {};
        feed(kMultiBandSecond);
        EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
        EXPECT_EQ(gGps1Dop.satellitesUsed, 7) << "GPS only, not Galileo or BeiDou";
        EXPECT_EQ(gGps1Dop.satelliteIds[0], 2);
        EXPECT_EQ(gGps1Dop.satelliteIds[6], 29);
        EXPECT_FLOAT_EQ(gGps1Dop.vdop, 1.06f);
        EXPECT_EQ(gGps1GlonassDop.satellitesUsed, 4);
        EXPECT_EQ(gGps1GlonassDop.satelliteIds[0], 67);
        EXPECT_EQ(gGps1GlonassDop.satelliteIds[3], 78);
    }

    // Without the identifier (or with it empty) the alternation stands.
    gGps1Dop = {};
    gGps1GlonassDop = {};
    feed(nmea("GNGSA,A,3,04,05,,,,,,,,,,,2.0,1.0,1.5,"));
    feed(nmea("GNGSA,A,3,65,66,,,,,,,,,,,2.0,1.0,1.5"));
    EXPECT_EQ(gGps1Dop.satelliteIds[0], 4);
    EXPECT_EQ(gGps1GlonassDop.satelliteIds[0], 65);
}

TEST_F(Nmea, GsvSignalIdentifierKeepsTheL1Sets)
{
    // The GPGSV sets carry signal 1 (eight satellites) and then signal 6 (six). The table keeps
    // the signal-1 set, and satellite 30's empty SNR reads 0 and untracked.
    feed(kMultiBandSecond);
    EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
    const GpsSatelliteTable& gps = gGps1Satellites;
    EXPECT_EQ(gps.inView, 8) << "the L1 C/A set, not the L2 one after it";
    const std::uint8_t ids[] = {2, 5, 13, 15, 18, 20, 29, 30};
    const std::uint8_t snr[] = {44, 47, 41, 38, 35, 46, 40, 0};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gps.ids[i], ids[i]);
        EXPECT_EQ(gps.snr[i], snr[i]);
        EXPECT_EQ(gps.tracked[i], snr[i] != 0);
    }
    EXPECT_EQ(gps.ids[8], 0) << "the signal identifier is no satellite";
    EXPECT_EQ(gps.azimuths[7], 330);

    // The GLONASS sets carry signals 1 and 3, and the table keeps signal 1: satellite 68 has SNR
    // 45 there and an empty field in the other set.
    const GpsSatelliteTable& glonass = gGps1GlonassSatellites;
    EXPECT_EQ(glonass.inView, 4);
    EXPECT_EQ(glonass.ids[3], 78);
    EXPECT_EQ(glonass.snr[1], 45) << "L1, not the untracked L2 entry";
    EXPECT_EQ(glonass.tracked[3], 1);
    EXPECT_EQ(glonass.ids[4], 0);

    // A receiver without satellites in view still sends an L1 set: it empties the table.
    feed("$GPGSV,1,1,00,1*64\r\n");
    EXPECT_EQ(gGps1Satellites.inView, 0);
    EXPECT_EQ(gGps1Satellites.ids[0], 0);
}

TEST(NmeaMilliseconds, Fraction)
{
    // The first three fraction digits become milliseconds, padded on the right: "4" gives 400 and
    // "19" gives 190. Later digits are dropped, a non-digit counts as 0 ("1x3" gives 103) and an
    // empty field gives 0.
    EXPECT_EQ(parseMilliseconds("4"), 400);
    EXPECT_EQ(parseMilliseconds("19"), 190);
    EXPECT_EQ(parseMilliseconds("123456"), 123);
    EXPECT_EQ(parseMilliseconds("1x3"), 103);
    EXPECT_EQ(parseMilliseconds(""), 0);
}

}  // namespace

// The route sentence sets of the format's public examples, on the route model.
TEST_F(Nmea, PublicRouteSetThenWaypointSentencesGiveAPositionedRoute)
{
    // Sentence 1 of 2 gives identifier "0" plus nine names, and sentence 2 gives 0, 003 and 004.
    // That makes 13 entries, with 003 at 11 and 004 at 12.
    feed("$GPRTE,2,1,c,0,PBRCPK,PBRTO,PTELGR,PPLAND,PYAMBU,PPFAIR,PWARRN,PMORTL,PLISMR*73\r\n");
    EXPECT_EQ(routeLength(gGps1Route), 0) << "1 of 2: nothing yet";
    feed(nmea("GPRTE,2,2,c,0,003,004"));
    ASSERT_EQ(routeLength(gGps1Route), 13);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "0") << "the route identifier comes first";
    EXPECT_EQ(routeWaypointAt(gGps1Route, 1).name, "PBRCPK");
    EXPECT_EQ(routeWaypointAt(gGps1Route, 12).name, "004");
    EXPECT_EQ(gGps1Route.positionedCount(), 0);

    // 4917.16 N is 49 + 17.16/60 = 49.286 and 12310.64 W is -(123 + 10.64/60) = -123.177333. Each
    // WPL positions the route entry with that name.
    feed("$GPWPL,4917.16,N,12310.64,W,003*65\r\n");
    feed(nmea("GPWPL,4917.24,N,12309.57,W,004"));
    feed(nmea("GPWPL,4900.00,N,12300.00,W,PBRCPK"));
    EXPECT_EQ(gGps1Route.positionedCount(), 3);
    const RouteWaypointView w = routeWaypointAt(gGps1Route, 11);
    EXPECT_EQ(w.name, "003");
    EXPECT_TRUE(w.hasPosition);
    EXPECT_NEAR(w.lat, 49.286, 1e-3);
    EXPECT_NEAR(w.lon, -123.177333, 1e-4);
    EXPECT_FALSE(routeWaypointAt(gGps1Route, 0).hasPosition) << "the route identifier stays unpositioned";

    // The same set again keeps the positions of the names it keeps.
    feed("$GPRTE,2,1,c,0,PBRCPK,PBRTO,PTELGR,PPLAND,PYAMBU,PPFAIR,PWARRN,PMORTL,PLISMR*73\r\n");
    feed(nmea("GPRTE,2,2,c,0,003,004"));
    EXPECT_EQ(gGps1Route.positionedCount(), 3);

    // The active leg's destination becomes the active waypoint (while the route hold runs).
    feed("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
    EXPECT_EQ(gGps1Route.activeIndex(), 12);
    EXPECT_EQ(routeLength(gGps1Route), 13);
}

TEST_F(Nmea, RouteSentencesOutOfSequenceGiveNothingUntilANewSetStarts)
{
    // Sentence 3 straight after 1, and then a 2 of 2 without its 1, both leave the route empty.
    // The clean set gives R, AAA, R, BBB.
    feed(nmea("GPRTE,3,1,c,R,AAA"));
    feed(nmea("GPRTE,3,3,c,R,CCC"));
    EXPECT_EQ(routeLength(gGps1Route), 0);
    feed(nmea("GPRTE,2,2,c,R,DDD"));
    EXPECT_EQ(routeLength(gGps1Route), 0) << "a set must start again with sentence 1";
    feed(nmea("GPRTE,2,1,c,R,AAA"));
    feed(nmea("GPRTE,2,2,c,R,BBB"));
    ASSERT_EQ(routeLength(gGps1Route), 4);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 3).name, "BBB");
}

TEST_F(Nmea, ActiveLegAfterTheRouteHoldReplacesTheRoute)
{
    // Four entries, last index 3, so the hold is 3 × 3000 + 13000 = 22000 ms. At 21999 ms the
    // route stays with nothing active, and at 22000 ms the RMB replaces it with 004 alone.
    feed(nmea("GPRTE,1,1,c,R,AAA,BBB,CCC"));
    ASSERT_EQ(routeLength(gGps1Route), 4);
    // Hold: now + 3 (last index) x 3000 + 13000 ms.
    clock.advance(3 * 3000 + 13000 - 1);
    feed("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
    EXPECT_EQ(routeLength(gGps1Route), 4) << "the route sentences' route still holds";
    EXPECT_EQ(gGps1Route.activeIndex(), -1) << "004 is not in it";
    clock.advance(1);
    feed("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n");
    ASSERT_EQ(routeLength(gGps1Route), 1);
    EXPECT_EQ(routeWaypointAt(gGps1Route, 0).name, "004");
    EXPECT_TRUE(routeWaypointAt(gGps1Route, 0).hasPosition);
    EXPECT_EQ(gGps1Route.activeIndex(), 0);
}
