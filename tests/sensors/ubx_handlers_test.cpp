// The UBX handlers of GPS1 on the manual clock: frames built from the published layout go through
// the parser into the receiver's records, the selection, the needed bits and the monitor figures.

#include "tests/sensors/ubx_test_support.h"

#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/geomag_model.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace ubxtest;

// Builds a NAV-POSLLH frame whose 28-byte payload has longitude at offset 4, before latitude at
// offset 8. The tests read angles in units of 1e-7 degree (481173000 gives 48.1173) and heights
// and accuracies in millimetres (hAcc 1500 gives 1.5 m).
Bytes posllh(std::int32_t lat, std::int32_t lon, std::int32_t height, std::int32_t msl, std::uint32_t hAcc,
             std::uint32_t vAcc)
{
    return frame(0x01, 0x02, Payload(28).i32(4, lon).i32(8, lat).i32(12, height).i32(16, msl).u32(20, hAcc).u32(24, vAcc).bytes);
}
// gpsFix goes in byte 4 and flags in byte 5. In the tests, flag bit 0 decides validity and bit 1
// marks a differential solution, so status(2, 3) yields fixQuality 2.
Bytes status(std::uint8_t gpsFix, std::uint8_t flags)
{
    return frame(0x01, 0x03, Payload(16).u8(4, gpsFix).u8(5, flags).bytes);
}
// Speeds are in cm/s and heading in 1e-5 degree. For example, gSpeed 5144 cm/s becomes 99.99 kt,
// and heading 8440000 becomes a track of 84.4.
Bytes velned(std::uint32_t speed3d, std::uint32_t gSpeed, std::int32_t heading, std::uint32_t sAcc, std::uint32_t cAcc)
{
    return frame(0x01, 0x12, Payload(36).u32(16, speed3d).u32(20, gSpeed).i32(24, heading).u32(28, sAcc).u32(32, cAcc).bytes);
}
// NAV-SOL needs its full 52 bytes. A 60-byte payload counts as a length error instead.
Bytes sol(std::uint8_t numSv, std::uint32_t pAcc) { return frame(0x01, 0x06, Payload(52).u32(24, pAcc).u8(47, numSv).bytes); }
// The date and time are fixed at 2 July 2016, 12:34:56, and only the validity byte at offset 19
// varies.
Bytes timeutc(std::uint8_t valid)
{
    return frame(0x01, 0x21, Payload(20).u16(12, 2016).u8(14, 7).u8(15, 2).u8(16, 12).u8(17, 34).u8(18, 56).u8(19, valid).bytes);
}
// Sends midnight of the given date with validity 0x07, the value that lets the time be offered.
Bytes timeutcOn(int year, int month, int day)
{
    return frame(0x01, 0x21,
                 Payload(20).u16(12, static_cast<std::uint16_t>(year)).u8(14, static_cast<std::uint8_t>(month))
                     .u8(15, static_cast<std::uint8_t>(day)).u8(16, 0).u8(17, 0).u8(18, 0).u8(19, 0x07).bytes);
}
// Only the port id in byte 0 is set. The handler maps it to the port index that the monitor
// figures and message rates use.
Bytes cfgPrt(std::uint8_t port) { return frame(0x06, 0x00, Payload(20).u8(0, port).bytes); }

// Every test starts from fresh receivers built by initGps, zeroed error counters and a parser that
// feeds GPS1, which is gGpsReceivers[0]. Report ticks come from the fixture's manual clock, so
// expectations compare them with clock.now().
class UbxHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        initGps();
        gUbxChecksumErrors = 0;
        gUbxLengthErrors = 0;
        // Held sentences are composed into this writer. TearDown clears the pointer before the
        // fixture and its writer go away.
        gAutopilotGpsWriter = &writer;
        receiver = gGpsReceivers[0];
        ASSERT_NE(receiver, nullptr);
        parser.setHandler(receiver);
    }
    void TearDown() override
    {
        gAutopilotGpsWriter = nullptr;
        shutdownGps();
    }
    void feed(const Bytes& b) { parser.parse(b.data(), b.size()); }
    GpsNavRecord nav() { return copyGpsNav(&gGps1Nav); }
    GpsFixRecord fix() { return copyGpsFix(&gGps1Fix); }

    host::ManualClock clock{50000};
    AutopilotGpsWriter writer;
    GpsReceiver* receiver = nullptr;
    UbxParser parser;
};

// Validity counts from the status report, not the last velocity. A velocity 9999 ms later still
// publishes valid, but one at 10000 ms does not, and the selected snapshot follows.
TEST_F(UbxHandlers, GoodStatusThenVelocityPublishesValidPositionForTenSeconds)
{
    feed(posllh(481173000, 115166670, 600000, 545400, 3000, 5000));
    feed(status(3, 1));
    feed(velned(5200, 5144, 8440000, 50, 100000));
    GpsNavRecord n = nav();
    EXPECT_TRUE(n.valid);
    EXPECT_NEAR(n.latitude, 48.1173, 1e-5);
    EXPECT_NEAR(n.longitude, 11.516667, 1e-5);
    EXPECT_NEAR(n.groundSpeed, 99.99, 0.05);
    EXPECT_NEAR(n.track, 84.4, 1e-4);
    EXPECT_EQ(gSelectedGpsRecord.load(), &gGps1Nav);
    EXPECT_TRUE(gpsNavSnapshot().valid);
    EXPECT_EQ(fix().fixQuality, 1);
    EXPECT_EQ(fix().antennaAltitudePresent, 1u);
    EXPECT_EQ(receiver->velocityReportTick(), clock.now());

    clock.advance(9999);
    feed(velned(5200, 5144, 8440000, 50, 100000));
    EXPECT_TRUE(nav().valid);
    clock.advance(1);
    feed(velned(5200, 5144, 8440000, 50, 100000));
    EXPECT_FALSE(nav().valid);
    EXPECT_FALSE(gpsNavSnapshot().valid);
}

// With flags 0 the fix is not OK, so velocity alone publishes nothing valid. A 2-D fix is valid
// but reports no antenna altitude.
TEST_F(UbxHandlers, StatusWithoutFixOkIsNotValid)
{
    feed(status(3, 0));
    feed(velned(5200, 5144, 0, 50, 100));
    EXPECT_FALSE(nav().valid);
    EXPECT_EQ(fix().fixQuality, 0);
    feed(status(2, 3));  // 2-D with differential solution
    feed(velned(5200, 5144, 0, 50, 100));
    EXPECT_TRUE(nav().valid);
    EXPECT_EQ(fix().fixQuality, 2);
    EXPECT_EQ(fix().antennaAltitudePresent, 0u);
}

// A ground speed of 8 cm/s under its 50 cm/s accuracy reads as 0. The track keeps its old 90
// degrees while the course accuracy is above 9000000, which is 90 degrees. At exactly 9000000 the
// reported 180 is taken.
TEST_F(UbxHandlers, SlowSpeedGivesZeroAndKeepsTrackOnlyWhenCourseIsUncertain)
{
    feed(velned(5200, 5144, 9000000, 50, 100));
    EXPECT_NEAR(nav().track, 90.0, 1e-4);
    feed(velned(10, 8, 18000000, 50, 9000001));  // below its accuracy, course above 90 degrees
    EXPECT_EQ(nav().groundSpeed, 0.0f);
    EXPECT_NEAR(nav().track, 90.0, 1e-4);
    feed(velned(10, 8, 18000000, 50, 9000000));  // course accuracy exactly 90 degrees
    EXPECT_EQ(nav().groundSpeed, 0.0f);
    EXPECT_NEAR(nav().track, 180.0, 1e-4);
}

// Geoid separation is height minus mean sea level: (45000 - 20000) mm gives 25 m. The antenna
// altitude is the 20 m above sea level.
TEST_F(UbxHandlers, PositionFillsFixErrorAndReportTick)
{
    feed(posllh(-334000000, 1512000000, 45000, 20000, 1500, 2500));
    const GpsNavRecord n = nav();
    const GpsFixRecord f = fix();
    EXPECT_NEAR(n.latitude, -33.4, 1e-5);
    EXPECT_NEAR(n.longitude, 151.2, 1e-4);
    EXPECT_FLOAT_EQ(f.antennaAltitude, 20.0f);
    EXPECT_EQ(f.altitudeUnit, 'M');
    EXPECT_EQ(f.geoidSeparationPresent, 1u);
    EXPECT_FLOAT_EQ(f.geoidSeparation, 25.0f);
    EXPECT_EQ(n.tick, clock.now());
    EXPECT_EQ(f.tick, clock.now());
    EXPECT_EQ(receiver->positionReportTick(), clock.now());
    std::lock_guard lock(gGps1RecordMutex);
    EXPECT_FLOAT_EQ(gGps1Error.horizontalError, 1.5f);
    EXPECT_FLOAT_EQ(gGps1Error.verticalError, 2.5f);
    EXPECT_EQ(gGps1Error.horizontalUnit, std::uint32_t('M'));
}

struct Integrity {
    const char* name;
    std::uint32_t hAcc;
    std::uint8_t numSv;
    std::uint8_t flags;
};

class UbxIntegrity : public UbxHandlers, public ::testing::WithParamInterface<Integrity> {};

// The flags follow the latest reports. The earlier hAcc of 999999 does not linger once a smaller
// accuracy arrives.
TEST_P(UbxIntegrity, Flags)
{
    feed(posllh(0, 0, 0, 0, 0, 0));
    feed(sol(0, 0));  // both bits set by the earlier reports
    feed(posllh(0, 0, 0, 0, 999999, 0));
    feed(posllh(0, 0, 0, 0, GetParam().hAcc, 0));
    feed(sol(GetParam().numSv, 250));
    EXPECT_EQ(nav().integrityFlags, GetParam().flags);
    EXPECT_EQ(fix().satellites, GetParam().numSv);
}

// Bit value 2 is set from an hAcc of 229648 mm upward, so 229647 clears it. Bit value 1 is set
// below 5 satellites. Both together give 3.
INSTANTIATE_TEST_SUITE_P(Ubx, UbxIntegrity,
                         ::testing::Values(Integrity{"AccurateManySatellites", 229647, 5, 0},
                                           Integrity{"AccuracyAtWarning", 229648, 5, 2},
                                           Integrity{"FourSatellites", 1000, 4, 1},
                                           Integrity{"Both", 300000, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Flipping the last checksum byte rejects the whole frame. The latitude, the record tick and the
// position report tick all stay at 0.
TEST_F(UbxHandlers, ChecksumErrorIsCountedAndChangesNoRecord)
{
    Bytes f = posllh(481173000, 115166670, 0, 0, 0, 0);
    f.back() ^= 0xFF;
    feed(f);
    EXPECT_EQ(gUbxChecksumErrors.load(), 1u);
    EXPECT_EQ(nav().latitude, 0.0f);
    EXPECT_EQ(nav().tick, 0u);
    EXPECT_EQ(receiver->positionReportTick(), 0u);
    Payload p(60);
    feed(frame(0x01, 0x06, p.bytes));
    EXPECT_EQ(gUbxLengthErrors.load(), 1u);
}

// GPS1 has to feed the selection before the writer composes anything, which is why no 'C' text is
// held at first.
TEST_F(UbxHandlers, TimeOfferedOnlyWhenUtcValidButSentencesComposedEitherWay)
{
    gUtcClock.syncFromSystem();
    feed(status(3, 1));
    feed(velned(5200, 5144, 0, 50, 100));  // GPS1 now feeds the selection
    ASSERT_TRUE(receiver->feedsSelection());
    char text[AutopilotGpsWriter::kTextSize];
    ASSERT_EQ(writer.copyHeldText('C', text), 0u);
    // Validity 0x03 lacks the UTC bit. The clock keeps no quality and the record's day stays 0,
    // yet the 'C' and 'G' sentences are still composed.
    feed(timeutc(0x03));  // time of week and week number valid, UTC not
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);
    EXPECT_EQ(nav().day, 0);
    EXPECT_GT(writer.copyHeldText('C', text), 0u);
    EXPECT_GT(writer.copyHeldText('G', text), 0u);

    feed(timeutc(0x07));
    EXPECT_EQ(gUtcClock.quality(), 0);
    const GpsNavRecord n = nav();
    EXPECT_EQ(n.hour, 12);
    EXPECT_EQ(n.minute, 34);
    EXPECT_EQ(n.second, 56);
    EXPECT_EQ(n.day, 2);
    EXPECT_EQ(n.month, 7);
    // The record holds two-digit years, so 2016 is stored as 16.
    EXPECT_EQ(n.year, 16);
    EXPECT_EQ(fix().second, 56);
}

struct SbasCase {
    const char* name;
    std::uint8_t statusFlags;
    std::int8_t system;
    char letter;
    std::uint8_t beaconStatus;
};

class UbxSbas : public UbxHandlers, public ::testing::WithParamInterface<SbasCase> {};

// A NAV-SBAS system byte at offset 6 picks the letter only while the status reports a differential
// solution. The mode 'A' and unit 'K' never change.
TEST_P(UbxSbas, Letters)
{
    feed(status(3, GetParam().statusFlags));
    feed(frame(0x01, 0x32, Payload(12).u8(6, static_cast<std::uint8_t>(GetParam().system)).bytes));
    std::lock_guard lock(gGps1RecordMutex);
    EXPECT_EQ(gGps1Sbas.correctionSource, GetParam().letter);
    EXPECT_EQ(gGps1Sbas.beaconStatus, GetParam().beaconStatus);
    EXPECT_EQ(gGps1Sbas.correctionMode, 'A');
    EXPECT_EQ(gGps1Sbas.distanceUnit, 'K');
}

// System ids 0, 1 and 2 map to W, E and M, and any other id, including -1, maps to '?'. Without
// the differential flag the source stays 'N' and the beacon status is 4, whatever the system.
INSTANTIATE_TEST_SUITE_P(Ubx, UbxSbas,
                         ::testing::Values(SbasCase{"Waas", 3, 0, 'W', 3}, SbasCase{"Egnos", 3, 1, 'E', 3},
                                           SbasCase{"Msas", 3, 2, 'M', 3}, SbasCase{"Other", 3, 3, '?', 3},
                                           SbasCase{"Unknown", 3, -1, '?', 3},
                                           SbasCase{"NoDifferentialStaysNone", 1, 0, 'N', 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Moving from a non-differential status to a differential one gives '?' until a NAV-SBAS report
// names the system.
TEST_F(UbxHandlers, DifferentialAfterNoneBecomesOtherUntilTheSbasReport)
{
    feed(status(3, 1));
    feed(status(3, 3));
    std::lock_guard lock(gGps1RecordMutex);
    EXPECT_EQ(gGps1Sbas.correctionSource, '?');
}

struct PortCase {
    const char* name;
    std::uint8_t port;
    int index;
};

class UbxPort : public UbxHandlers, public ::testing::WithParamInterface<PortCase> {};

// MON-IO uses 20-byte blocks per port with the received count at the start of each block.
// MON-TXBUF holds usage at 8 plus the index and peak usage at 12 plus the index.
TEST_P(UbxPort, MonitorFiguresAtThePortIndex)
{
    feed(cfgPrt(GetParam().port));
    EXPECT_EQ(receiver->ubxPortIndex(), GetParam().index);
    Payload io(80);
    for (int i = 0; i < 4; ++i) io.u32(static_cast<std::size_t>(20 * i), 1000u + static_cast<std::uint32_t>(i));
    feed(frame(0x0A, 0x02, io.bytes));
    Payload tx(20);
    for (int i = 0; i < 4; ++i)
        tx.u8(static_cast<std::size_t>(8 + i), static_cast<std::uint8_t>(10 + i)).u8(static_cast<std::size_t>(12 + i), static_cast<std::uint8_t>(20 + i));
    // With the low four bits all set, txLimit reads as the single bit of this port's index, 1 <<
    // i. Bit 0x80 reads as the allocation error.
    tx.u8(18, 0x80 | 0x0F);
    feed(frame(0x0A, 0x08, tx.bytes));
    // The 875 at offset 20 of this 0x0A/0x01 payload reads back as processorLoad 125.
    feed(frame(0x0A, 0x01, Payload(24).u16(20, 875).bytes));
    const UbxMonitor m = receiver->ubxMonitor();
    const int i = GetParam().index;
    EXPECT_EQ(m.receivedBytes, 1000u + static_cast<std::uint32_t>(i));
    EXPECT_EQ(m.txUsage, 10 + i);
    EXPECT_EQ(m.txPeakUsage, 20 + i);
    EXPECT_EQ(m.txLimit, 1 << i);
    EXPECT_EQ(m.txAllocationError, 1);
    EXPECT_EQ(m.processorLoad, 125);
    EXPECT_EQ(m.txTick, clock.now());
    EXPECT_EQ(m.receivedBytesTick, clock.now());
    EXPECT_EQ(m.processorLoadTick, clock.now());
}

// Port ids 0 to 3 give their own index, and every id from 4 up, including 200, gives index 3.
INSTANTIATE_TEST_SUITE_P(Ubx, UbxPort,
                         ::testing::Values(PortCase{"Ddc", 0, 0}, PortCase{"Uart1", 1, 1}, PortCase{"Uart2", 2, 2},
                                           PortCase{"Usb", 3, 3}, PortCase{"Spi", 4, 3}, PortCase{"Beyond", 200, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* name;
    std::string software;
    std::string hardware;
    const char* text;
};

class UbxVersion : public UbxHandlers, public ::testing::WithParamInterface<VersionCase> {};

// The software text is cut at its first blank and joined to the hardware text with '/'.
TEST_P(UbxVersion, TextCutAtBlanks)
{
    Payload p(40);
    p.text(0, GetParam().software).text(30, GetParam().hardware);
    feed(frame(0x0A, 0x04, p.bytes));
    const UbxMonitor m = receiver->ubxMonitor();
    EXPECT_STREQ(m.version, GetParam().text);
    EXPECT_EQ(m.versionTick, clock.now());
}

// The Longest case shows at most 29 software and 9 hardware characters are kept from fields of 30
// and 10. Two empty fields leave only "/".
INSTANTIATE_TEST_SUITE_P(
    Ubx, UbxVersion,
    ::testing::Values(VersionCase{"Blanks", "7.03 (45969)", "00040007", "7.03/00040007"},
                      VersionCase{"Longest", std::string(30, 'S'), std::string(10, 'H'),
                                  "SSSSSSSSSSSSSSSSSSSSSSSSSSSSS/HHHHHHHHH"},
                      VersionCase{"Empty", "", "", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NeededCase {
    const char* name;
    Bytes frame;
    std::uint32_t bits;
};

class UbxNeeded : public UbxHandlers, public ::testing::WithParamInterface<NeededCase> {};

// Feeding cfgPrt(1) first sets port index 1, so message rates are checked at byte 3 of CFG-MSG.
// Since RateWanted ends at 0, a fresh receiver starts with no needed bits.
TEST_P(UbxNeeded, ReportsSetTheNeededBits)
{
    feed(cfgPrt(1));
    feed(GetParam().frame);
    EXPECT_EQ(receiver->configurationNeeded(), GetParam().bits);
}

// Only bytes 0, 7 and 17 matter here. The cases show the wanted values are model 6, fix mode 2 and
// bit 0 of byte 17.
Bytes nav2(std::uint8_t p0, std::uint8_t p7, std::uint8_t p17)
{
    return frame(0x06, 0x1A, Payload(40).u8(0, p0).u8(7, p7).u8(17, p17).bytes);
}
// Wanted is mode 1, usage bits 0 to 2, and a maximum from 1 to 3 channels. The cases show 0 or 4
// channels sets kUbxNeedSbas.
Bytes sbasCfg(std::uint8_t mode, std::uint8_t usage, std::uint8_t max)
{
    return frame(0x06, 0x16, Payload(8).u8(0, mode).u8(1, usage).u8(2, max).bytes);
}

// RateGpsTime asks for a time reference of 1 where 0 is wanted. MsgNotInTable leaves the bits
// alone even though all its rates are non-zero.
INSTANTIATE_TEST_SUITE_P(
    Ubx, UbxNeeded,
    ::testing::Values(
        NeededCase{"RateWanted", frame(0x06, 0x08, Payload(6).u16(0, 250).u16(2, 1).bytes), 0},
        NeededCase{"RateOneSecond", frame(0x06, 0x08, Payload(6).u16(0, 1000).u16(2, 1).bytes), kUbxNeedRate},
        NeededCase{"RateGpsTime", frame(0x06, 0x08, Payload(6).u16(0, 250).u16(2, 1).u16(4, 1).bytes), kUbxNeedRate},
        NeededCase{"NavEngineWanted", nav2(6, 2, 0x03), 0},
        NeededCase{"NavEngineOtherModel", nav2(3, 2, 0x01), kUbxNeedNavEngine},
        NeededCase{"NavEngineOtherFix", nav2(6, 3, 0x01), kUbxNeedNavEngine},
        NeededCase{"NavEngineFlagClear", nav2(6, 2, 0x02), kUbxNeedNavEngine},
        NeededCase{"SbasWanted", sbasCfg(1, 7, 3), 0}, NeededCase{"SbasOneChannel", sbasCfg(1, 7, 1), 0},
        NeededCase{"SbasNoChannel", sbasCfg(1, 7, 0), kUbxNeedSbas},
        NeededCase{"SbasFourChannels", sbasCfg(1, 7, 4), kUbxNeedSbas},
        NeededCase{"SbasOff", sbasCfg(0, 7, 3), kUbxNeedSbas},
        NeededCase{"MsgRateAtPort", frame(0x06, 0x01, {0x01, 0x02, 0, 1, 0, 0}), 0},
        NeededCase{"MsgRateAtOtherPort", frame(0x06, 0x01, {0x01, 0x02, 1, 0, 0, 0}), kUbxNeedMessageRates},
        NeededCase{"MsgSbasTwenty", frame(0x06, 0x01, {0x01, 0x32, 0, 20, 0, 0}), 0},
        NeededCase{"MsgNotInTable", frame(0x06, 0x01, {0xF0, 0x00, 1, 1, 1, 1}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The rate copy keeps 1000 little-endian as E8 03. The engine copy keeps 28 of the 40 bytes: byte
// 0, bytes 4 to 17 and then 20 onward. Payload byte 7 therefore lands at kept index 4.
TEST_F(UbxHandlers, ReportsAreKeptForTheConfiguration)
{
    Payload prt(20);
    for (int i = 0; i < 20; ++i) prt.u8(static_cast<std::size_t>(i), static_cast<std::uint8_t>(i + 1));
    feed(frame(0x06, 0x00, prt.bytes));
    feed(frame(0x06, 0x08, Payload(6).u16(0, 1000).u16(2, 1).bytes));
    feed(sbasCfg(1, 3, 3));
    feed(nav2(4, 2, 0));
    std::uint8_t port[20], rate[6], sbas[8], engine[28];
    receiver->copyPortSettings(port);
    receiver->copyRateSettings(rate);
    receiver->copySbasSettings(sbas);
    receiver->copyNavEngineSettings(engine);
    EXPECT_EQ(0, std::memcmp(port, prt.bytes.data(), 20));
    EXPECT_EQ(rate[0], 0xE8);
    EXPECT_EQ(rate[1], 0x03);
    EXPECT_EQ(sbas[1], 3);
    EXPECT_EQ(engine[0], 4);
    EXPECT_EQ(engine[4], 2);  // payload byte 7
}

TEST_F(UbxHandlers, AckSetsTheEventWithFlagClassAndId)
{
    // This is a raw ACK-ACK for CFG-RATE with its checksum written out. wait(0) returns Signalled
    // at once because the handler set the event.
    feed({0xB5, 0x62, 0x05, 0x01, 0x02, 0x00, 0x06, 0x08, 0x16, 0x3F});
    EXPECT_EQ(receiver->ackEvent().wait(0), host::WaitResult::Signalled);
    UbxAck ack = receiver->lastAck();
    EXPECT_EQ(ack.flag, 1u);
    EXPECT_EQ(ack.messageClass, 0x06);
    EXPECT_EQ(ack.id, 0x08);
    // An ACK-NAK replaces the last acknowledgement with flag 0.
    feed(frame(0x05, 0x00, {0x06, 0x16}));
    ack = receiver->lastAck();
    EXPECT_EQ(ack.flag, 0u);
    EXPECT_EQ(ack.id, 0x16);
}

// Channel records are 12 bytes each from offset 8. They hold the satellite id at +1, flags at +2,
// quality at +3, signal at +4, signed elevation at +5 and azimuth at +6.
TEST_F(UbxHandlers, SatelliteTableKeepsTrackedOrOrbitChannelsUpTo32)
{
    Payload p(8 + 12 * 40);
    p.u8(4, 40);
    for (int n = 0; n < 40; ++n) {
        const std::size_t at = 8 + 12 * static_cast<std::size_t>(n);
        const std::uint8_t quality = n == 0 ? 2 : n == 1 ? 1 : 4;
        const std::uint8_t flags = n == 1 ? 4 : 0;
        p.u8(at + 1, static_cast<std::uint8_t>(n + 1)).u8(at + 2, flags).u8(at + 3, quality).u8(at + 4, 40);
        p.u8(at + 5, static_cast<std::uint8_t>(n == 2 ? -5 : 30)).u16(at + 6, 270);
    }
    feed(frame(0x01, 0x30, p.bytes));
    std::lock_guard lock(gGps1RecordMutex);
    const GpsSatelliteTable& t = gGps1Satellites;
    // 39 channels qualify, but the table stops at 32. Channels 1 to 32 are kept, so the last id is
    // 33.
    EXPECT_EQ(t.inView, 32);
    EXPECT_EQ(t.ids[0], 2);  // channel 0 skipped: quality 2, no orbit information
    EXPECT_EQ(t.tracked[0], 0);
    EXPECT_EQ(t.ids[1], 3);
    // Channel 1, with quality 1 and orbit flag 4, is kept but untracked. Channels of quality 4
    // count as tracked.
    EXPECT_EQ(t.tracked[1], 1);
    EXPECT_EQ(t.elevations[1], 0);  // negative stored as 0
    EXPECT_EQ(t.azimuths[1], 270);
    EXPECT_EQ(t.snr[1], 40);
    EXPECT_EQ(t.ids[31], 33);
    EXPECT_EQ(t.tick, clock.now());
}


// The magnetic model's year from the time report: its date when the day is not 0 and the year lies
// in 2010-2069, else the clock's (here held by the pilot's setting, which the report cannot move),
// else the model's epoch. The year shows in the variation of the evaluation the time report starts
// and 17 position reports run.
struct ModelYearCase {
    const char* name;
    int year, month, day;
    bool clockSet;         // the clock holds 1 July 2017, else an untrusted 2001
    double expectedYear;   // single precision, as the model's year is computed
};

class UbxModelYear : public UbxHandlers, public ::testing::WithParamInterface<ModelYearCase> {};

TEST_P(UbxModelYear, DateFallsBackToTheClockThenTheEpoch)
{
    const ModelYearCase& c = GetParam();
    // The mode is saved here and put back once the reports are fed, so later tests see their own
    // setting.
    const int modeBefore = gClockSetMode.load();
    gClockSetMode.store(kClockSetModeManual);
    host::SystemTime t{};
    t.year = c.clockSet ? 2017 : 2001;
    t.month = 7;
    t.day = 1;
    gUtcClock.setTime(t, false);

    constexpr std::int32_t kLat = 476000000, kLon = -1223000000;  // 47.6 N, 122.3 W
    feed(timeutcOn(c.year, c.month, c.day));
    for (int i = 0; i < 17; ++i) feed(posllh(kLat, kLon, 0, 0, 1000, 1000));
    gClockSetMode.store(modeBefore);

    // This mirrors the model's precision: latitude and longitude rounded to float, and the negated
    // declination converted to degrees in float. That is why a 1e-5 tolerance holds.
    const auto variationIn = [&](double year) {
        const double declination = gGeomagModel.computeDeclination(
            year, static_cast<double>(static_cast<float>(kLat * 1e-7)), static_cast<double>(static_cast<float>(kLon * 1e-7)), 0.0);
        return static_cast<float>(static_cast<float>(-declination) * 57.29577951308232);
    };
    const float expected = variationIn(c.expectedYear);
    EXPECT_NEAR(nav().magneticVariation, expected, 1e-5) << c.name;
    // The message's own year would read differently by far more than the tolerance.
    if (c.year > 1900 && std::abs(c.year - c.expectedYear) > 0.9) {
        EXPECT_GT(std::abs(variationIn(static_cast<double>(c.year) + 0.5) - expected), 0.05f) << c.name;
    }
}

// Each is the year plus the zero-based day of the year over the days in that year, in float. 2
// July 2016 is day 183 of 366 in a leap year. 1 July 2017 is day 181 of 365.
constexpr double kJuly2016 = static_cast<double>(2016.0f + 183.0f * 86400.0f / (366.0f * 86400.0f));
constexpr double kJuly2017 = static_cast<double>(2017.0f + 181.0f * 86400.0f / (365.0f * 86400.0f));

// DayZero and years outside 2010 to 2069 fall back to the clock's 1 July 2017. With the clock at
// 2001 and the year at 1980, only the model's epoch, 2015.0, remains.
INSTANTIATE_TEST_SUITE_P(
    Ubx, UbxModelYear,
    ::testing::Values(ModelYearCase{"MessageDate", 2016, 7, 2, true, kJuly2016},
                      ModelYearCase{"MessageDateWithoutClock", 2016, 7, 2, false, kJuly2016},
                      ModelYearCase{"DayZero", 2016, 7, 0, true, kJuly2017},
                      ModelYearCase{"Year2009", 2009, 7, 2, true, kJuly2017},
                      ModelYearCase{"Year2070", 2070, 7, 2, true, kJuly2017},
                      ModelYearCase{"Year2116", 2116, 7, 2, true, kJuly2017},
                      ModelYearCase{"Year1980NoClock", 1980, 1, 6, false, 2015.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
