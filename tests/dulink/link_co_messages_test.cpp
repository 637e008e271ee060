// The carbon-monoxide detector over the display link (type 0x13): the detector's values from the
// writer of the display that has it to the relayed record of another display, the CP value's sign,
// the sensor blocks that fit, the reset request, and cut messages.
#include "dulink/du_link.h"
#include "dulink/link_co_messages.h"
#include "dulink/relayed_pulse_oximeter.h"
#include "io/co_guardian_link.h"
#include "settings/general_setup_settings.h"

#include "link_test_ring.h"

#include "host/time.h"

#include <gtest/gtest.h>

namespace {

using namespace linktest;

// The relayed CO record and the detector and sensor-2 settings are program-wide. SetUp and
// TearDown clear the record and TearDown unhooks the detector, so one test's values never reach
// the next.
class LinkCoTest : public ::testing::Test {
protected:
    void SetUp() override { clearLinkCoRecord(); }
    void TearDown() override
    {
        gCoGuardianLink = nullptr;
        gLifeGuardianSensor2.store(0);
        clearLinkCoRecord();
    }
    // A detector with a CO, CP and CT sentence and both units' records, all fresh.
    void coFill(CoGuardianLink& d)
    {
        // Every sentence and record gets the same current tick, so the writer treats all of them
        // as fresh when it builds the status.
        const host::Tick now = clock.now();
        d.coUnitFailed.store(0);
        d.coAlarm.store(1);
        d.coPpm.store(57);
        d.coTick.store(now);
        d.cabinPressureAlarm.store(1);
        d.cabinAltitudeFt.store(-120);
        d.cabinPressureTick.store(now);
        d.temperatureC[0].store(-4);
        d.temperatureC[1].store(31);
        d.temperatureTick.store(now);
        for (int k = 0; k < 2; ++k) {
            // Sensor 0 is not failed and sensor 1 is, so the two received status bytes expected
            // below (0x08 and 0x0A) come from blocks that differ in that flag.
            d.lgSensorFailed[k].store(k);
            d.lgReminder[k].store(1);
            d.lgHeartRate[k].store(70 + static_cast<unsigned>(k));
            d.lgBloodOxygen[k].store(97 - static_cast<unsigned>(k));
            d.lgValue3[k].store(400);  // limited to 255
            d.lgValue7[k].store(0x1234);
            d.lgPid[k].store(0xBEEF);
            d.lgTick[k].store(now);
        }
    }
    // Runs one writer turn of unit 1 and returns only its CO-type messages. What writerStart
    // writes is taken off the port and thrown away first, so only the messages caused by the given
    // dirty bits remain.
    std::vector<Bytes> sendersTurn(std::uint32_t bits)
    {
        RecordingPort port;  // outlives the link
        auto link = makeLink(1);
        link->bindWritePort(&port);
        link->writerStart();
        (void)port.take();
        link->markDirty(bits);
        link->writerTurn();
        return ofType(decode(port.take()), kLinkCoDetector);
    }
    // The clock starts well above zero, so a received record's arrivalTick can never be mistaken
    // for the 0 of a cleared record.
    host::ManualClock clock{900000};
};

TEST_F(LinkCoTest, StatusTravelsWithSignedCabinValueAndSensorBlocks)
{
    CoGuardianLink detector;
    coFill(detector);
    gCoGuardianLink = &detector;
    gLifeGuardianSensor2.store(1);
    const std::vector<Bytes> sent = sendersTurn(kLinkDirtyCoStatus);
    ASSERT_EQ(sent.size(), 1u);
    // 4 header bytes, 10 status bytes and two 11-byte sensor blocks, because sensor 2 is switched
    // on.
    ASSERT_EQ(sent[0].size(), 4u + 10 + 22);
    EXPECT_EQ(sent[0][4], 0xFC);
    // −120 as 24-bit two's complement.
    EXPECT_EQ(sent[0][7], 0xFF);
    EXPECT_EQ(sent[0][8], 0xFF);
    EXPECT_EQ(sent[0][9], 0x88);
    // The detector is unhooked before the receiver runs, so the receiver's record can only come
    // from the message.
    gCoGuardianLink = nullptr;

    auto receiver = makeLink(2);
    Bytes m = sent[0];
    // The clock moves between sending and receiving, so arrivalTick is shown to be the receipt
    // time.
    clock.advance(10);
    receiver->handleMessage(m.data(), m.size());
    const DULinkCoRecord r = receiver->relayedCoRecord();
    EXPECT_EQ(r.arrivalTick, clock.now());
    EXPECT_EQ(r.coPpm, 57u);
    EXPECT_EQ(r.cabinAltitudeFt, -120);
    EXPECT_EQ(r.temperature[0], -4);
    EXPECT_EQ(r.temperature[1], 31);
    EXPECT_EQ(r.lifeGuardianStatus[0], 0x08);
    EXPECT_EQ(r.lifeGuardianStatus[1], 0x0A);
    EXPECT_EQ(r.sensorValues[1][0], 71);
    EXPECT_EQ(r.sensorValues[0][2], 255);
    EXPECT_EQ(r.sensorWords[0][0], 0x1234);
    EXPECT_EQ(r.sensorWords[1][1], 0xBEEF);
    // The same message also feeds the relayed pulse oximeter channels; a saturation of 96 is
    // sensor 1's 97 − 1.
    const RelayedPulseOximeterChannels pulse = relayedPulseOximeterChannels();
    EXPECT_TRUE(pulse.channel[0].present);
    EXPECT_EQ(pulse.channel[0].heartRate, 70u);
    EXPECT_EQ(pulse.channel[1].saturation, 96u);

    // Sensor 2 off: its block is neither flagged nor sent.
    gCoGuardianLink = &detector;
    gLifeGuardianSensor2.store(0);
    // 4 + 10 + 11: only sensor 1's block is sent.
    EXPECT_EQ(sendersTurn(kLinkDirtyCoStatus)[0].size(), 4u + 10 + 11);
}

TEST_F(LinkCoTest, CutStatusAndBlocksThatDoNotFit)
{
    CoGuardianLink detector;
    coFill(detector);
    gCoGuardianLink = &detector;
    gLifeGuardianSensor2.store(1);
    const Bytes whole = sendersTurn(kLinkDirtyCoStatus).at(0);
    gCoGuardianLink = nullptr;
    auto receiver = makeLink(2);
    for (std::size_t n = kLinkHeaderSize; n < whole.size(); ++n) {
        // The record is cleared for each length, so a field kept from a longer cut cannot pass for
        // one read from this cut.
        clearLinkCoRecord();
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        receiver->handleMessage(cut.data(), cut.size());
        const DULinkCoRecord r = receiver->relayedCoRecord();
        if (n < kLinkCoStatusMinimum) {
            EXPECT_EQ(r.arrivalTick, 0u) << n;
            continue;
        }
        EXPECT_EQ(r.cabinAltitudeFt, -120) << n;
        // A block counts only when its 11 bytes are there.
        EXPECT_EQ(r.sensorValues[0][0], n >= 25 ? 70 : 0) << n;
        EXPECT_EQ(r.sensorValues[1][0], n >= 36 ? 71 : 0) << n;
    }
}

TEST_F(LinkCoTest, ResetRequestReachesTheDetectorHere)
{
    gCoGuardianLink = nullptr;
    // With no detector hooked up and only the alarm bit dirty, the writer sends the 5-byte reset
    // request: header 1, 0xFF, 10, 0x13, then 1.
    const std::vector<Bytes> sent = sendersTurn(kLinkDirtyCoAlarm);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{1, 0xFF, 10, 0x13, 1}));

    CoGuardianLink detector;
    gCoGuardianLink = &detector;
    auto receiver = makeLink(2);
    Bytes m = sent[0];
    receiver->handleMessage(m.data(), m.size());
    EXPECT_TRUE(detector.resetEvent.isSet());
    // A reset request is no status.
    EXPECT_EQ(receiver->relayedCoRecord().arrivalTick, 0u);
}

}  // namespace
