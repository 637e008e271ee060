// The engine data message of the display link (type 0x0F): the writer's bytes from a record and
// the receive arm's record, with the displayed RPM rounding, a sender without the event flags and
// the second and third speeds, messages cut below the minimum and records whose floats are no
// numbers. The GTX 330 traffic message (0x14) from the local table to the remote copy, with the
// worked target word.
#include "dulink/du_link.h"
#include "sim/gtx330_sim.h"
#include "traffic_wx/gtx330_link.h"

#include "link_test_ring.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace linktest;

// Every field has its own value, and several are negative (N3, the extra word and scaled value,
// the temperature byte, OAT, aux), so sign handling and byte order show up on the receiving side.
EngineData sampleEngineRecord()
{
    EngineData r;
    r.turbineN1 = 2345;
    r.turbineN2 = 2346;
    r.turbineN3 = -17;
    for (int i = 0; i < kEngineChtCount; ++i) r.cht[i] = static_cast<std::int16_t>(300 + i);
    for (int i = 0; i < kEngineEgtCount; ++i) r.egt[i] = static_cast<std::int16_t>(1300 + i);
    r.extraWord = -2;
    r.extraScaled = -123456;
    r.volts = 13.8f;
    r.fuelFlow = 9.5f;
    r.temperatureByte = -5;
    r.carbTemp = 40;
    r.hundredsValue = 29.92f;
    r.oat = -12;
    r.oilTemp = 190;
    r.oilPressure = 72;
    // The aux channels run from −2500 in steps of 1000, so the first ones are negative.
    for (int i = 0; i < kEngineAuxChannelCount; ++i) r.aux[i] = static_cast<std::int16_t>(1000 * i - 2500);
    r.coolantTemp = 180;
    r.engineHours = 1234.5f;
    r.fuelRemaining = 42.0f;
    r.flightHours = 1;
    r.flightMinutes = 2;
    r.flightSeconds = 3;
    r.baroSetting = 30.01f;
    return r;
}

TEST(LinkEngineData, RecordTravelsWholeWithRoundedRpmAndEvents)
{
    host::ManualClock clock(500000);
    const EngineData sent = sampleEngineRecord();
    std::uint8_t message[kLinkEngineMessage];
    encodeEngineDataMessage(1, sent, true, false, message);
    EXPECT_EQ(message[3], 0x0F);
    // 2345 is 0x0929.
    EXPECT_EQ(message[4], 0x09);  // 2345 big-endian
    EXPECT_EQ(message[5], 0x29);
    // Byte 92 lies just past the 92-byte minimum, where the event flags travel.
    EXPECT_EQ(message[4 + 88], 0x01);

    auto link = makeLink(2);
    Bytes m(message, message + sizeof message);
    link->handleMessage(m.data(), m.size());
    const EngineData& r = link->deviceCopies().remoteEngineData();
    EXPECT_EQ(r.turbineN1, 2345);
    // The displayed RPM goes to tens. Here 2345 shows as 2340 and 2346 as 2350.
    EXPECT_EQ(r.rpm, 2340);
    EXPECT_EQ(r.turbineN2, 2346);
    EXPECT_EQ(r.rpm2, 2350);
    EXPECT_EQ(r.turbineN3, -17);
    for (int i = 0; i < kEngineChtCount; ++i) EXPECT_EQ(r.cht[i], sent.cht[i]);
    for (int i = 0; i < kEngineEgtCount; ++i) EXPECT_EQ(r.egt[i], sent.egt[i]);
    for (int i = 0; i < kEngineAuxChannelCount; ++i) EXPECT_EQ(r.aux[i], sent.aux[i]);
    EXPECT_EQ(r.extraWord, -2);
    EXPECT_EQ(r.extraScaled, -123456);
    EXPECT_FLOAT_EQ(r.volts, 13.8f);
    EXPECT_FLOAT_EQ(r.fuelFlow, 9.5f);
    EXPECT_EQ(r.temperatureByte, -5);
    EXPECT_EQ(r.oat, -12);
    EXPECT_EQ(r.oilPressure, 72);
    EXPECT_EQ(r.coolantTemp, 180);
    EXPECT_FLOAT_EQ(r.engineHours, 1234.5f);
    EXPECT_FLOAT_EQ(r.fuelRemaining, 42.0f);
    EXPECT_EQ(r.fuelRemainingCount, 1);
    EXPECT_EQ(r.flightSeconds, 3);
    EXPECT_FLOAT_EQ(r.baroSetting, 30.01f);
    // stopCount and flowStopCount come from the event flags, which only the full-length message
    // carries.
    EXPECT_EQ(r.stopCount, 10);
    EXPECT_EQ(r.flowStopCount, 0);
    EXPECT_EQ(r.receiveTick, host::tick());

    // A sender of 92 bytes: no event flags (both 0), the second and third speeds as before.
    EngineData older = sent;
    older.turbineN1 = 2346;
    older.turbineN2 = 1111;
    encodeEngineDataMessage(1, older, true, true, message);
    // Cut to the minimum, the message holds no event flags and none of the bytes for the second
    // and third speeds.
    Bytes shorter(message, message + kLinkEngineMinimum);
    link->handleMessage(shorter.data(), shorter.size());
    // The new N1 of 2346 gives 2350. N2 keeps the earlier 2346, and rpm2 its 2350, even though
    // this record sent 1111.
    EXPECT_EQ(r.rpm, 2350);
    EXPECT_EQ(r.turbineN2, 2346);
    EXPECT_EQ(r.rpm2, 2350);
    EXPECT_EQ(r.stopCount, 0);
    EXPECT_EQ(r.flowStopCount, 0);
    // fuelRemainingCount counts the accepted records: one from the full message, one from the
    // shorter.
    EXPECT_EQ(r.fuelRemainingCount, 2);

    // Below the minimum: nothing changes.
    clock.advance(1000);
    const host::Tick before = r.receiveTick;
    for (std::size_t n = 0; n < kLinkEngineMinimum; ++n) {
        Bytes cut(message, message + n);
        // Asks for an exactly sized buffer, so that a read past the cut is more likely to be
        // caught.
        cut.shrink_to_fit();
        link->handleMessage(cut.data(), cut.size());
    }
    EXPECT_EQ(r.receiveTick, before);
    EXPECT_EQ(r.turbineN1, 2346);
}

TEST(LinkEngineData, ARecordWithAFloatThatIsNoNumberIsIgnored)
{
    host::ManualClock clock(500000);
    auto link = makeLink(2);
    std::uint8_t message[kLinkEngineMessage];
    encodeEngineDataMessage(1, sampleEngineRecord(), false, false, message);
    Bytes good(message, message + sizeof message);
    link->handleMessage(good.data(), good.size());
    const EngineData& r = link->deviceCopies().remoteEngineData();
    const host::Tick before = r.receiveTick;
    // The clock moves first, so an accepted bad record would show a new receiveTick.
    clock.advance(1000);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Bus volts, fuel flow, the hundreds value, the hour meter, fuel remaining, baro setting.
    for (float EngineData::*field : {&EngineData::volts, &EngineData::fuelFlow, &EngineData::hundredsValue,
                                     &EngineData::engineHours, &EngineData::fuelRemaining, &EngineData::baroSetting}) {
        for (float bad : {nan, -inf}) {
            EngineData sent = sampleEngineRecord();
            // N1 = 1000 marks each bad record. Finding 2345 afterwards shows the whole record was
            // dropped, not just its bad float.
            sent.turbineN1 = 1000;
            sent.*field = bad;
            encodeEngineDataMessage(1, sent, false, false, message);
            Bytes m(message, message + sizeof message);
            link->handleMessage(m.data(), m.size());
            EXPECT_EQ(r.receiveTick, before);
            EXPECT_EQ(r.turbineN1, 2345) << "the last good record stays";
            EXPECT_FLOAT_EQ(r.engineHours, 1234.5f);
        }
    }
}

TEST(LinkGtx330Traffic, WorkedWordAndRemoteCopy)
{
    host::ManualClock clock(600000);
    // The reader's table is the whole program's: the next test finds it empty.
    struct TableCleared {
        ~TableCleared()
        {
            for (RelativeTarget& t : gGtx330Targets) t.clear();
            gGtx330TargetCount = 0;
            gGtx330LastMessageTick = 0;
        }
    } cleared;
    Gtx330Link gtx;
    std::vector<sim::Gtx330SimTarget> targets(2);
    targets[0].distanceEighths = 12;  // 1.5 nm
    targets[0].bearingDeg = 10;
    targets[0].altitudeHundreds = -3;
    targets[0].bytes[0] = 2;  // alert level 2
    targets[0].bytes[1] = 0;
    targets[0].bytes[2] = 5;
    targets[1].distanceEighths = 200;
    targets[1].bearingDeg = 359;
    targets[1].altitudeHundreds = -32768;  // no altitude
    const auto frame = sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(4, 7, targets));
    gtx.receive(frame.data(), frame.size(), nullptr);

    // Room for the header, the 3-byte head and 5 bytes for each of up to kLinkGtxTargets targets.
    std::uint8_t message[4 + 3 + 5 * kLinkGtxTargets];
    const std::size_t length = encodeGtx330TrafficMessage(1, message);
    // Two targets at 5 bytes each.
    ASSERT_EQ(length, 4u + 3u + 10u);
    // The head carries the status 7 and the target count 2. The count sits at byte 6, the byte the
    // oversized case below sets to 33.
    EXPECT_EQ(Bytes(message + 4, message + 7), (Bytes{0x01, 7, 2}));
    // The 4-byte words of all targets come first. The first target's word begins with 0x0C (12
    // eighths) and 0x0A (bearing 10).
    EXPECT_EQ(Bytes(message + 7, message + 11), (Bytes{0x0C, 0x0A, 0xFA, 0x17}));
    // After both words, one byte per target follows. Byte 15 is the first target's, holding its
    // bytes[2] value of 5.
    EXPECT_EQ(message[15], 5);

    auto link = makeLink(2);
    // Cut: the first target only; then a count above 32 carries none.
    Bytes cut(message, message + 4 + 3 + 4 + 2);
    link->handleMessage(cut.data(), cut.size());
    LinkGtxCopy c = link->deviceCopies().gtx330();
    ASSERT_TRUE(c.held);
    EXPECT_NE(c.targets[0].reportTick, 0u);
    EXPECT_EQ(c.targets[1].reportTick, 0u);
    EXPECT_FALSE(c.targets[0].thirdValid);
    Bytes oversized(message, message + length);
    // A count of 33 is above the 32 allowed. The copy then holds no targets, and the earlier
    // target 0 is cleared.
    oversized[6] = 33;
    link->handleMessage(oversized.data(), oversized.size());
    c = link->deviceCopies().gtx330();
    EXPECT_EQ(c.targets[0].reportTick, 0u);
    // Shorter than the 3-byte head; it must simply be handled without reading past its end.
    Bytes tooShort(message, message + 6);
    link->handleMessage(tooShort.data(), tooShort.size());

    Bytes whole(message, message + length);
    link->handleMessage(whole.data(), whole.size());
    c = link->deviceCopies().gtx330();
    EXPECT_TRUE(c.operating);
    EXPECT_EQ(c.status, 7);
    // 12 eighths give 1.5 nm, and −3 hundreds give −300.
    EXPECT_FLOAT_EQ(c.targets[0].range, 1.5f);
    EXPECT_EQ(c.targets[0].bearingDeg, 10u);
    EXPECT_EQ(c.targets[0].relativeAltitude, -300);
    EXPECT_TRUE(c.targets[0].altitudeValid);
    EXPECT_EQ(c.targets[0].alert, 2u);
    EXPECT_EQ(c.targets[0].third, 5u);
    // The −32768 altitude sent for target 1 arrives as not valid.
    EXPECT_FALSE(c.targets[1].altitudeValid);
    EXPECT_EQ(c.targets[1].bearingDeg, 359u);
    EXPECT_EQ(c.receiveTick, host::tick());
}

}  // namespace
