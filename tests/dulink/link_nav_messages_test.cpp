// The navigation, sensor, radio and alarm message groups of the display link: each builder's bytes
// (with the worked examples), those bytes through the receiving unit's arm, ownership and
// acceptance on the manual clock, and every arm fed cut and garbage messages.
#include "dulink/du_link.h"

#include "base/clock/utc_clock.h"
#include "dulink/analog_dimmer.h"
#include "dulink/link_alarm_messages.h"
#include "dulink/link_arinc_messages.h"
#include "dulink/link_gps_messages.h"
#include "dulink/link_nav_stores.h"
#include "dulink/link_sensor_messages.h"
#include "dulink/relayed_bearings.h"
#include "dulink/relayed_nav_data.h"
#include "dulink/relayed_radio_data.h"
#include "dulink/relayed_traffic.h"
#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "io/arinc_labels.h"
#include "link_test_ring.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/angle_of_attack.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "sensors/link_route.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include <cstring>
#include <random>

namespace {

using namespace linktest;

// Swaps a new value into a shared atomic setting for the span of one scope; exchange returns the
// old value, which the destructor stores back, so a test that fails partway still leaves the
// setting as it found it.
struct NavMsgSetting {
    NavMsgSetting(std::atomic<int>& s, int v) : s_(s), old_(s.exchange(v)) {}
    ~NavMsgSetting() { s_.store(old_); }
    std::atomic<int>& s_;
    int old_;
};

// Drops the four header bytes (source unit in byte 0, message type in byte 3, as the garbage test
// builds them), so tests can compare only the bytes each builder wrote.
Bytes payloadOf(const Bytes& m) { return Bytes(m.begin() + 4, m.end()); }

// Unit 1 sends, unit 2 receives.
struct NavMsgPair {
    // Declared before the ring, so the manual clock exists while the ring is built and is
    // destroyed only after it; every tick the links read comes from this clock.
    host::ManualClock clock{100000};
    Ring ring{{1, 2}};
    // Index 0 of the ring is unit 1, the first id passed to the ring; index 1 is unit 2.
    DULink& sender() { return *ring.links[0]; }
    DULink& receiver() { return *ring.links[1]; }
    // Runs one turn of unit 1 and keeps only the messages of the given type that it wrote; dirty
    // marks or queued events set before the call decide what appears.
    std::vector<Bytes> send(std::uint8_t type) { return ofType(ring.turn(0), type); }
    // Hands a message from unit 3 to the receiver directly.
    void deliver(std::uint8_t type, const Bytes& payload, std::uint8_t source = 3)
    {
        // Source 3 is no member of the two-unit ring, so the receiver sees a message from a third
        // display; tests pass 1, 3 or 4 where ownership by source matters.
        Bytes m = header(source, type);
        m.insert(m.end(), payload.begin(), payload.end());
        // Feeds the bytes straight to the receiver's message handler, without a ring turn, so the
        // effect can be checked right after the call.
        receiver().handleMessage(m.data(), m.size());
    }
};

// ---- alarms and ACK key ---------------------------------------------------------------------

class NavMsgAlarm : public Alarm {
public:
    // Id, then a fixed priority of 1 and short texts; only the id and the at-once flag matter to
    // these tests.
    NavMsgAlarm(std::uint32_t id, bool atOnce) : Alarm(id, 1, L"A", L"T", L"H"), atOnce_(atOnce) {}
    // Never raises itself, so inhibit and acknowledge state change only through link events.
    bool condition() override { return false; }
    bool inhibitsAtOnce() override { return atOnce_; }

private:
    bool atOnce_;
};

// Three records share one message: each is a two-byte alarm id and a kind byte, where kind 1
// (inhibit) carries one more duration byte and kind 0 (acknowledge) carries none.
TEST(LinkAlarmMessages, ThreeEventsTravelInOneMessageAndActOnTheOtherDisplay)
{
    NavMsgPair pair;
    AlarmManager manager;
    auto* inhibited = new NavMsgAlarm(92, false);
    auto* atOnce = new NavMsgAlarm(93, true);
    auto* acknowledged = new NavMsgAlarm(94, false);
    manager.add(inhibited), manager.add(atOnce), manager.add(acknowledged);
    gAlarmManager = &manager;

    // 600000 ms is above what one byte of seconds can carry, so the code caps at 0xFD, and the
    // receiver applies 253 × 1000 = 253000 ms.
    pair.sender().sendAlarmInhibit(92, 600000);
    // At-once inhibit travels as kind 1 with code 0xFE, which the receiver turns into an inhibit
    // without end (0xFFFFFFFF).
    pair.sender().sendAlarmInhibitAtOnce(93);
    pair.sender().sendAlarmAcknowledge(94);
    const auto sent = pair.send(kLinkAlarmEvents);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(payloadOf(sent[0]), (Bytes{0, 92, 1, 0xFD, 0, 93, 1, 0xFE, 0, 94, 0}));
    EXPECT_EQ(inhibited->inhibitDuration(), 253000u) << "600 s travels as 253 s";
    // The receiver acknowledges an alarm it inhibits, though the sender sent no acknowledge for
    // 92.
    EXPECT_TRUE(inhibited->isAcknowledged());
    EXPECT_EQ(atOnce->inhibitDuration(), 0xFFFFFFFFu);
    EXPECT_TRUE(acknowledged->isAcknowledged());

    // Without limit: 0xFF; a truncated inhibit record and an unknown kind end the walk unapplied.
    EXPECT_EQ(linkInhibitDurationCode(0xFFFFFFFFu), 0xFF);
    // 999 ms is below one whole second and yields code 0.
    EXPECT_EQ(linkInhibitDurationCode(999), 0);
    // Clears the inhibit left by the first message so the garbage records below can be seen to
    // change nothing.
    inhibited->inhibit(0);
    // Kind 1 without its duration byte: the record is cut and the walk stops before applying it.
    pair.deliver(kLinkAlarmEvents, {0, 92, 1});
    // Kind 7 is unknown, so the walk ends there and the acknowledge record for 92 after it is
    // never reached.
    pair.deliver(kLinkAlarmEvents, {0, 92, 7, 0, 92, 0});
    EXPECT_EQ(inhibited->inhibitDuration(), 0u);
    EXPECT_FALSE(inhibited->isAcknowledged());
    // The manager lives on this test's stack, so the global pointer is cleared before it is
    // destroyed.
    gAlarmManager = nullptr;
}

TEST(LinkAlarmMessages, AnAckKeyPressClearsOneAlertPerZeroByteAndIsNotSentOn)
{
    NavMsgPair pair;
    // Marking the ACK key dirty is enough for the next turn to send a payload of one zero byte.
    pair.sender().markDirty(kLinkDirtyAckKey);
    const auto sent = pair.send(kLinkAckKey);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(payloadOf(sent[0]), Bytes{0});

    // Zeroes every alert first so only the three set below can be cleared.
    for (auto& a : gServoFailureAlerts) a.store(0);
    for (int i = 0; i < 3; ++i) gServoFailureAlerts[i].store(1000 + i);
    // Bytes 0, 1, 0: the first 0 clears alert 0, the 1 stops the walk, and the last 0 is never
    // read, so alert 1 keeps its value.
    pair.deliver(kLinkAckKey, {0, 1, 0});  // the first byte other than 0 ends the walk
    EXPECT_EQ(gServoFailureAlerts[0].load(), 0u);
    EXPECT_NE(gServoFailureAlerts[1].load(), 0u);
    // The receiver relays the message as it came but sends no ACK of its own.
    pair.ring.turn(1);
    // Byte 0 of the header is the source unit; a message from unit 2 would be an ACK of the
    // receiver's own, so each copy found must carry another source.
    for (const Bytes& m : ofType(pair.ring.written[1], kLinkAckKey)) EXPECT_NE(m[0], 2) << "only relayed copies";
    // Leaves the shared alert table empty for later tests.
    for (auto& a : gServoFailureAlerts) a.store(0);
}

// ---- radios ---------------------------------------------------------------------------------

TEST(LinkRadioMessages, CommandsAndListsTravelAsKiloHertzOver25)
{
    // Frequencies go out as kilohertz divided by 25, big-endian: 121500 / 25 = 4860 = 0x12FC,
    // 110300 / 25 = 4412 = 0x113C.
    NavMsgPair pair;
    DULink& s = pair.sender();
    // Radio 2, record kind 0, channel character '0' appended after the frequency.
    s.sendComFrequency(2, 121500, '0');
    s.sendNavFrequency(0, 110300, '1');
    // 118000 / 25 = 4720 = 0x1270, sent before 121500's 0x12FC, each followed by its kind byte.
    const int freqs[2] = {118000, 121500};
    const int kinds[2] = {3, 4};
    // "KOSHX" goes out as "KOSH": idents are cut to four bytes with no terminator.
    s.sendAirportFrequencies(2, 0, "KOSHX", 2, freqs, kinds);
    const char* idents[1] = {"OSHKOSH"};
    const int navFreqs[1] = {111900};
    // Record kind 4, count 1, then "OSHKOSH" cut to "OSHK" and 111900 / 25 = 4476 = 0x117C.
    s.sendNearbyNavaids(1, 1, idents, navFreqs);
    const auto sent = pair.send(kLinkRadioData);
    std::vector<Bytes> payloads;
    for (const Bytes& m : sent) payloads.push_back(payloadOf(m));
    EXPECT_NE(std::find(payloads.begin(), payloads.end(), Bytes({2, 0, 0x12, 0xFC, '0'})), payloads.end())
        << "121.500 MHz is 4860";
    // NAV frequency record: radio 0, kind 1, 0x113C, channel '1'.
    EXPECT_NE(std::find(payloads.begin(), payloads.end(), Bytes({0, 1, 0x11, 0x3C, '1'})), payloads.end());
    EXPECT_NE(std::find(payloads.begin(), payloads.end(),
                        Bytes({2, 2, 0, 'K', 'O', 'S', 'H', 2, 0x12, 0x70, 3, 0x12, 0xFC, 4})),
              payloads.end())
        << "the airport ident is cut to 4";
    EXPECT_NE(std::find(payloads.begin(), payloads.end(), Bytes({1, 4, 1, 'O', 'S', 'H', 'K', 0x11, 0x7C})),
              payloads.end());
}

TEST(LinkRadioMessages, Sl30NavDataFillsTheRelayedCopyAndAShortMessageGivesFrequencyZero)
{
    // Clears radio 0's relayed copy so every field read below comes from these messages.
    NavMsgPair pair;
    // Empties the relayed copy for radio 0 before any delivery.
    storeRelayedRadioData(0, {});
    // flags: course and glideslope valid, active radial valid, TO; back course; cdi -5; vdi 100.
    Bytes full = {0, 5, 0x47, 1, 0xFB, 100, 0x05, 0x46, 0x00, 0x10, 0x00, 0x5A, 0xFF, 0xEC, 0xAE, 0x01};
    // In the full record 0xFB is the CDI byte read as signed (−5), 0x0546 is the active radial
    // 1350 and 0x005A the OBS 90.
    pair.deliver(kLinkRadioData, full);
    RelayedRadioData d = readRelayedRadioData(0);
    EXPECT_TRUE(d.received && d.navValid && d.glideslopeValid && d.activeRadialValid && d.to && d.backCourse);
    EXPECT_FALSE(d.from || d.obsValid || d.standbyRadialValid);
    EXPECT_EQ(d.cdi, -5);
    EXPECT_EQ(d.vdi, 100);
    EXPECT_EQ(d.activeRadial, 1350);
    EXPECT_EQ(d.obs, 90);
    EXPECT_EQ(d.activeNavFrequency, 110316);
    // Whole message sizes 16 to 19, that is payloads of 12 to 15 bytes: each is long enough for
    // the deviations but not for the frequency, which reads 0 while CDI stays −5.
    for (std::size_t cut = 16; cut < 20; ++cut) {
        SCOPED_TRACE(cut);
        // The cut payload is the total size minus the four header bytes.
        pair.deliver(kLinkRadioData, Bytes(full.begin(), full.begin() + static_cast<long>(cut - 4)));
        EXPECT_EQ(readRelayedRadioData(0).activeNavFrequency, 0);
        EXPECT_EQ(readRelayedRadioData(0).cdi, -5);
    }
    // Radio 2 (the SL40) carries no NAV data; a message below 16 bytes changes nothing.
    storeRelayedRadioData(0, {});
    // An 11-byte payload (15 bytes in all) is below the 16-byte floor and is ignored.
    pair.deliver(kLinkRadioData, Bytes(full.begin(), full.begin() + 11));
    // Radio number 2 in byte 0: the same full record is ignored for that radio.
    full[0] = 2;
    pair.deliver(kLinkRadioData, full);
    EXPECT_FALSE(readRelayedRadioData(0).received);
    EXPECT_FALSE(readRelayedRadioData(2).received);
}

// ---- ARINC ----------------------------------------------------------------------------------

struct NavMsgArincValues {
    // Fills the shared ARINC store with known values and stamps the timed ones with the current
    // tick, so they count as fresh when the sender builds its message.
    NavMsgArincValues()
    {
        resetArincData();
        const host::Tick now = host::tick();
        ArincData& d = gArincData;
        d.locDeviation.store(-120), d.locValid.store(1);
        d.gsDeviation.store(45), d.gsValid.store(0);
        d.vorBearing.store(123.45f), d.vorBearingValid.store(1);
        d.navFrequencyKhz.store(110300), d.navFrequencyValid.store(1), d.navFrequencyIsIls.store(1);
        d.crossTrack.store(1.25f), d.crossTrackTick.store(now);
        d.rollSteering.store(-0.1f), d.rollSteeringTick.store(now);
        d.verticalDeviation.store(-300), d.verticalDeviationTick.store(now);
    }
    // Resets the shared store so these values cannot leak into other tests.
    ~NavMsgArincValues() { resetArincData(); }
};

TEST(LinkArincMessages, GroupsTravelAndLandInTheSlotTheSenderNames)
{
    // Sending ARINC data is on, the VOR/ILS input is named as receiver 2 and the GPS input as
    // receiver 1; the bytes below depend on all three.
    NavMsgSetting send(gSendArincData, 1);
    NavMsgSetting vor(gArincVorIlsInputs, 2);
    NavMsgSetting gps(gArincGpsInput, 1);
    NavMsgPair pair;
    NavMsgArincValues values;
    // Clears traffic slots left by other tests, so only the groups marked dirty here go out.
    clearLinkArincTraffic();
    // Marks the groups in 0x2F dirty; the sent message carries the NAV and GPS groups checked
    // below.
    pair.sender().markArincDirty(0x2F);
    const auto sent = pair.send(kLinkArincData);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes p = payloadOf(sent[0]);
    // byte 0 NAV2; localizer -120 x 2 + valid; glideslope 45 x 2 invalid; bearing 12345; frequency.
    const Bytes head = {2, 0, 0xFF, 0x11, 1, 0x00, 0x5A, 2, 0x30, 0x39, 3, 0x06, 0xBB, 0x73};
    ASSERT_GE(p.size(), head.size());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + static_cast<long>(head.size())), head);
    // Kind 6 follows, with a presence byte: bits 0, 2 and 4 name cross track, vertical deviation
    // and roll steering, and bit 6 clear means GPS1.
    EXPECT_EQ(p[head.size()], 6);
    EXPECT_EQ(p[head.size() + 1], 0x15) << "cross track, vertical deviation, roll steering; GPS1";

    // Byte 0 of the message named NAV2, so values land in slot index 1.
    const ReceivedVorIls& nav2 = gRelayedVorIls[1];
    EXPECT_TRUE(nav2.present.load());
    // The localizer is stored as the signed value shifted right by one, without the valid bit.
    EXPECT_EQ(nav2.localizer.value.load(), -120.0f);
    EXPECT_TRUE(nav2.localizer.valid.load());
    EXPECT_FALSE(nav2.glideslope.valid.load());
    EXPECT_NEAR(nav2.omnibearing.value.load(), 123.45f, 0.001f);
    EXPECT_EQ(nav2.frequency.value.load(), 110300.0f);
    EXPECT_FLOAT_EQ(gRelayedGpsDeviation[0].crossTrack.value.load(), 1.25f);
    EXPECT_EQ(gRelayedGpsDeviation[0].verticalDeviation.value.load(), -300.0f);
    EXPECT_FLOAT_EQ(gRelayedRollSteering[0].command.load(), -0.1f);
    EXPECT_EQ(gRelayedRollSteering[0].navReceiver.load(), 1);
    float bearing = 0;
    // Freshness is recomputed before the bearing is read; the bearing was received on this tick.
    pair.receiver().updateFreshness();
    EXPECT_TRUE(readRelayedBearing(2, bearing));

    // A kind 2 field of 0xFFFF is not valid; another display naming the owned slot has its values
    // stored there too (the owner keeps the slot); a message naming no receiver releases the
    // sender's slots.
    pair.deliver(kLinkArincData, {2, 2, 0xFF, 0xFF}, 1);
    EXPECT_FALSE(nav2.omnibearing.valid.load());
    EXPECT_FALSE(readRelayedBearing(2, bearing));
    // 0x0003 is 1 with the valid bit; unit 3's value is stored although unit 1 owns the slot.
    pair.deliver(kLinkArincData, {2, 0, 0x00, 0x03}, 3);
    EXPECT_EQ(nav2.localizer.value.load(), 1.0f) << "unit 3's localizer, though unit 1 owns the slot";
    EXPECT_EQ(pair.receiver().navStores().arincSlotOwner[1], 1);
    // A payload of one zero byte names no receiver: unit 1's slots are released and marked not
    // present.
    pair.deliver(kLinkArincData, {0}, 1);
    EXPECT_FALSE(nav2.present.load()) << "released";
    EXPECT_EQ(pair.receiver().navStores().arincSlotOwner[1], 0);
    // 0x0007 gives 3 with the valid bit; with the slot free, unit 3 takes ownership.
    pair.deliver(kLinkArincData, {2, 0, 0x00, 0x07}, 3);
    EXPECT_EQ(nav2.localizer.value.load(), 3.0f);
    EXPECT_TRUE(nav2.present.load());
    EXPECT_EQ(pair.receiver().navStores().arincSlotOwner[1], 3);
}

// A display that reported NAV1 and moved to NAV2 keeps owning the NAV1 slot (it never named no
// receiver), and another display's NAV1 localizer, glideslope, bearing and frequency still land.
TEST(LinkArincMessages, AnotherDisplaysDataLandsInASlotWhoseOwnerMovedOn)
{
    NavMsgPair pair;
    const ReceivedVorIls& nav1 = gRelayedVorIls[0];
    // Unit 1 first reports NAV1 (0x0005 gives localizer 2), which makes it the slot's owner.
    pair.deliver(kLinkArincData, {1, 0, 0x00, 0x05}, 1);
    EXPECT_EQ(nav1.localizer.value.load(), 2.0f);
    // Unit 1 now names NAV2 (0x0009 gives 4) but never sends a zero byte, so it keeps the NAV1
    // slot.
    pair.deliver(kLinkArincData, {2, 0, 0x00, 0x09}, 1);
    // A minute without NAV1 data from its owner; unit 3's values below still land in the slot.
    pair.clock.advance(60000);
    // 0xFFF3 is −13, which shifts to −7 with bit 0 set; 0x0015 is 21, giving 10 valid; 0x3D54 is
    // 15700, giving 157.00 degrees.
    pair.deliver(kLinkArincData, {1, 0, 0xFF, 0xF3, 1, 0x00, 0x15, 2, 0x3D, 0x54, 3, 0x06, 0xBB, 0x71}, 3);
    EXPECT_EQ(nav1.localizer.value.load(), -7.0f);
    EXPECT_TRUE(nav1.localizer.valid.load());
    EXPECT_EQ(nav1.localizer.tick.load(), host::tick()) << "received now";
    EXPECT_EQ(nav1.glideslope.value.load(), 10.0f);
    EXPECT_NEAR(nav1.omnibearing.value.load(), 157.0f, 0.001f);
    EXPECT_EQ(nav1.frequency.value.load(), 110300.0f);
    EXPECT_TRUE(nav1.present.load());
    EXPECT_EQ(pair.receiver().navStores().arincSlotOwner[0], 1) << "the owner only marks the menus";
    EXPECT_EQ(gRelayedVorIls[1].localizer.value.load(), 4.0f) << "unit 1's NAV2";
    // Both units release their slots; NAV1 is no longer present only after both messages.
    pair.deliver(kLinkArincData, {0}, 1);
    pair.deliver(kLinkArincData, {0}, 3);
    EXPECT_FALSE(nav1.present.load());
}

// Kind 6 value 5 (label 122) is kept in the GPS store its presence byte names, with its receive
// time, as the other values are.
TEST(LinkArincMessages, TheLabel122ValueIsKeptWithItsReceiveTime)
{
    NavMsgPair pair;
    const float command = 0.125f;
    // Kind 6 presence byte: 0x20 names value 5 and 0x40 names GPS2; four bytes follow for the
    // float.
    Bytes m = {0, 6, 0x20 | 0x40, 0, 0, 0, 0};
    // The float is copied in host byte order, as the receiver reads it.
    std::memcpy(&m[3], &command, 4);
    pair.deliver(kLinkArincData, m);
    ReceivedNavValue& v = gRelayedGpsDeviation[1].label122Command;
    EXPECT_EQ(v.value.load(), 0.125f);
    EXPECT_TRUE(v.valid.load());
    EXPECT_EQ(v.tick.load(), host::tick());
    EXPECT_FALSE(gRelayedGpsDeviation[0].label122Command.valid.load()) << "GPS2's store only";
    // Resets GPS2's store by hand, since no reset helper is called for it here.
    v.value.store(0.0f), v.valid.store(false), v.tick.store(0);
}

TEST(LinkArincMessages, AGpsValueThatIsNoNumberCountsAsNotReceived)
{
    NavMsgPair pair;
    const float good = 0.5f, nan = std::numeric_limits<float>::quiet_NaN();
    // Kind 6, GPS1: cross track (value 0) and roll steering (value 4).
    auto kind6 = [](float crossTrack, float roll) {
        Bytes m = {0, 6, 0x11};
        const std::size_t at = m.size();
        m.resize(at + 8);
        std::memcpy(&m[at], &crossTrack, 4), std::memcpy(&m[at + 4], &roll, 4);
        return m;
    };
    pair.deliver(kLinkArincData, kind6(good, good));
    // The tick of the good roll steering value, compared after the bad message to show it was not
    // restamped.
    const host::Tick stamped = gRelayedRollSteering[0].tick.load();
    // 500 ms later, so a restamp would give a different tick.
    pair.clock.advance(500);
    // A NaN cross track and an infinite roll command are both dropped; the earlier 0.5 values and
    // their tick stay.
    pair.deliver(kLinkArincData, kind6(nan, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(gRelayedGpsDeviation[0].crossTrack.value.load(), 0.5f);
    EXPECT_EQ(gRelayedRollSteering[0].command.load(), 0.5f);
    EXPECT_EQ(gRelayedRollSteering[0].tick.load(), stamped) << "no fresh steering from it";
    // Resets the shared roll steering and cross-track stores used here.
    gRelayedRollSteering[0].command.store(0.0f), gRelayedRollSteering[0].tick.store(0);
    gRelayedGpsDeviation[0].crossTrack.valid.store(false), gRelayedGpsDeviation[0].crossTrack.tick.store(0);
}

TEST(LinkArincMessages, TrafficSlotsAreSentWhileUpdatedWithin15Seconds)
{
    // Traffic goes out only while ARINC sending is on.
    NavMsgSetting send(gSendArincData, 1);
    NavMsgPair pair;
    clearLinkArincTraffic();
    resetArincData();
    // Target slot 5 with all three parts valid; the update tick is now, so the slot is within its
    // 15-second window.
    RelativeTarget& t = gArincTargets[5];
    t.rangeValid.store(1), t.bearingValid.store(1), t.altitudeValid.store(1);
    t.rawRange.store(24), t.rawBearing.store(512), t.relativeAltitude.store(-500);
    t.threatLevel.store(3), t.status2.store(2), t.verticalTrend.store(1);
    t.updateTick.store(host::tick());
    // Marks only label slot 5, so the message carries that slot and nothing else.
    pair.sender().markArincLabelDirty(5);
    auto sent = pair.send(kLinkArincData);
    ASSERT_EQ(sent.size(), 1u);
    // Range 24 in bits 0 to 10, bearing 512 from bit 11, relative altitude −500 as −5 hundreds
    // (0xFB) from bit 22, and bit 30 set.
    const std::uint32_t word = 24u | 512u << 11 | 0xFBu << 22 | 1u << 30;
    // Byte 0 names no receiver, kind 4, then 0xE5 carries slot 5 in its low bits, threat 3 with
    // status 2 shifted left by 3, and the word little-endian.
    EXPECT_EQ(payloadOf(sent[0]), (Bytes{0, 4, 0xE5, 3 | 2 << 3, static_cast<std::uint8_t>(word),
                                         static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word >> 16),
                                         static_cast<std::uint8_t>(word >> 24)}));
    const LinkArincTrafficSlot slot = linkArincTrafficSlot(5);
    EXPECT_TRUE(slot.present && slot.flag);
    // Raw range 24 reads as 1.5, that is 24 / 16; raw bearing 512 reads as 90 degrees.
    EXPECT_FLOAT_EQ(slot.range, 1.5f);
    EXPECT_FLOAT_EQ(slot.bearing, 90.0f);
    EXPECT_EQ(slot.relativeAltitude, -500);
    RelativeTarget copy[kLinkArincTrafficSlots];
    RelayedTrafficStatus status;
    // The relayed copy holds the slot as valid and counts one fresh target.
    ASSERT_TRUE(copyRelayedArincTraffic(copy, kLinkArincTrafficSlots, status));
    EXPECT_EQ(copy[5].rangeValid.load(), 1u);
    EXPECT_EQ(status.fresh, 1);

    // 15 s without an update: neither sent nor shown.
    pair.clock.advance(15000);
    pair.sender().markArincLabelDirty(5);
    EXPECT_TRUE(pair.send(kLinkArincData).empty());
    ASSERT_TRUE(copyRelayedArincTraffic(copy, kLinkArincTrafficSlots, status));
    EXPECT_EQ(copy[5].rangeValid.load(), 0u);
    EXPECT_EQ(status.fresh, 0);
    // Clears both the shared ARINC store and the relayed traffic for later tests.
    resetArincData();
    clearLinkArincTraffic();
}

// ---- GPS ------------------------------------------------------------------------------------

Bytes navMsgPosition(bool valid, int day, std::uint8_t byte20 = 0, float lat = 43.5f, float lon = -88.5f)
{
    // Only the date and time fields are set; packLinkGpsTime turns them into the four bytes sent
    // after the two leading bytes.
    GpsNavRecord r;
    r.valid = valid, r.year = 26, r.month = 12, r.day = static_cast<std::uint8_t>(day), r.hour = 14, r.minute = 30;
    r.second = 15;
    const std::uint32_t packed = packLinkGpsTime(r);
    Bytes p = {0, 26};
    // The packed time goes out little-endian.
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    std::uint8_t b[4];
    std::memcpy(b, &lat, 4), p.insert(p.end(), b, b + 4);
    std::memcpy(b, &lon, 4), p.insert(p.end(), b, b + 4);
    // Track 0x0BB8 = 3000 tenths = 300.0, variation 0xFF38 = −200 hundredths = −2.00, ground speed
    // 0x04B0 = 1200 tenths = 120.0; byte20 then lands at payload index 20.
    p.insert(p.end(), {0x0B, 0xB8, 0xFF, 0x38, 0x04, 0xB0, byte20});  // 300.0, -2.00, 120.0
    return p;
}

TEST(LinkGpsMessages, APositionIsStoredAsReceivedAndValidOnlyWithItsBit)
{
    NavMsgPair pair;
    // Resets the clock to system time so no GPS time from an earlier test is held.
    gUtcClock.syncFromSystem();
    // An invalid position is still stored in full, but offers no time and leaves the link's valid
    // flag clear.
    pair.deliver(kLinkGpsData, navMsgPosition(false, 15));
    {
        const GpsNavRecord r = copyGpsNav(&gLinkGps.nav);
        EXPECT_FALSE(r.valid);
        EXPECT_FLOAT_EQ(r.latitude, 43.5f);
        EXPECT_FLOAT_EQ(r.track, 300.0f);
        EXPECT_FLOAT_EQ(r.magneticVariation, -2.0f);
        EXPECT_FLOAT_EQ(r.groundSpeed, 120.0f);
        EXPECT_EQ(r.day, 15);
        EXPECT_FALSE(gLinkGps.valid.load());
    }
    std::uint32_t seconds = 0;
    EXPECT_FALSE(gUtcClock.gpsSourceTime(seconds)) << "no time from an invalid position";
    // byte20 = 0x03 with a valid position: the receiver records source GPS2 and offers the time.
    pair.deliver(kLinkGpsData, navMsgPosition(true, 15, 0x03));
    EXPECT_TRUE(copyGpsNav(&gLinkGps.nav).valid);
    EXPECT_EQ(gLinkGps.standsFor.load(), 2) << "the sender's selected source is GPS2";
    EXPECT_TRUE(gUtcClock.gpsSourceTime(seconds));
    // Quality 5 is the level the clock reports for a time taken from a link position.
    EXPECT_EQ(gUtcClock.quality(), 5);
    // Day-seconds of 14:30:15 = 14 × 3600 + 30 × 60 + 15 = 52215.
    EXPECT_EQ(seconds % 86400, 14u * 3600 + 30 * 60 + 15);
    // Leaves the UTC clock on system time for later tests.
    gUtcClock.syncFromSystem();
}

TEST(LinkGpsMessages, ATimeRecordWithinTenSecondsSuppressesThePositionsOffer)
{
    NavMsgPair pair;
    gUtcClock.syncFromSystem();
    GpsNavRecord t;
    // Year is left at its default; only month, day and hour 10 are set.
    t.valid = true, t.month = 12, t.day = 15, t.hour = 10;
    const std::uint32_t packed = packLinkGpsTime(t);
    // Record kind 3 carries only the packed time after a 0 and 26.
    pair.deliver(kLinkGpsData, {3, 0, 26, static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                                static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)});
    std::uint32_t seconds = 0;
    ASSERT_TRUE(gUtcClock.gpsSourceTime(seconds));
    EXPECT_EQ(seconds % 86400, 10u * 3600);
    // 9000 ms on: the time record is under ten seconds old, so the position's 14:30:15 is not
    // offered and the clock reads 10:00:09.
    pair.clock.advance(9000);
    pair.deliver(kLinkGpsData, navMsgPosition(true, 15));
    ASSERT_TRUE(gUtcClock.gpsSourceTime(seconds));
    EXPECT_EQ(seconds % 86400, 10u * 3600 + 9) << "the position's time was not offered";
    gUtcClock.syncFromSystem();
}

TEST(LinkGpsMessages, ARouteOfAHundredWaypointsArrivesOverSeveralMessagesAndBadIndexesAreSkipped)
{
    NavMsgPair pair;
    // Starts with an empty route so the counts below come only from these messages.
    gLinkRoute.clear();
    auto routeMessage = [](int count, int first, int n) {
        // Route kind 2, then the total waypoint count, big-endian.
        Bytes p = {2, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
        for (int i = first; i < first + n; ++i) {
            Bytes r(20, 0);
            r[0] = static_cast<std::uint8_t>(i >> 8), r[1] = static_cast<std::uint8_t>(i);
            // Bit 0 marks the active waypoint (index 40 here); bit 1 is set on every record.
            r[2] = (i == 40 ? 1 : 0) | 2;
            // "WP" + index + eight X's, of which only the first eight bytes are copied, so the
            // name field holds no terminator.
            const std::string name = std::string("WP").append(std::to_string(i)) + "XXXXXXXX";  // 8 bytes, no NUL
            std::memcpy(&r[3], name.data(), 8);
            const float lat = 40.0f + i * 0.01f, lon = -90.0f;
            std::memcpy(&r[11], &lat, 4), std::memcpy(&r[15], &lon, 4);
            r[19] = 1;
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    };
    // 70 records, then 30: the receiver fills one route across both messages.
    pair.deliver(kLinkGpsData, routeMessage(100, 0, 70));
    pair.deliver(kLinkGpsData, routeMessage(100, 70, 30));
    EXPECT_EQ(gLinkRoute.lastIndex(), 99);
    EXPECT_EQ(gLinkRoute.activeIndex(), 40);
    RouteWaypoint w;
    ASSERT_TRUE(gLinkRoute.getWaypoint(99, w));
    // The receiver terminates the eight name bytes itself.
    EXPECT_STREQ(w.name.c_str(), "WP99XXXX") << "eight characters, terminated";
    EXPECT_TRUE(gLinkRouteArrived.load());

    // The leading count truncates first; records at or above it are skipped (a peer's index never
    // reaches beyond the route), and a count above the capacity is cut to it.
    pair.deliver(kLinkGpsData, routeMessage(10, 5, 10));
    EXPECT_EQ(gLinkRoute.lastIndex(), 9);
    Bytes huge = routeMessage(0xFFFF, 0, 1);
    // A second 20-byte record with index 0xFFF0, far beyond the capacity.
    huge.insert(huge.end(), {0xFF, 0xF0, 2, 'X', 0, 0, 0, 0, 0, 0, 0});
    huge.resize(huge.size() + 9, 0);
    pair.deliver(kLinkGpsData, huge);
    // Count 0xFFFF is cut to the capacity, yet lastIndex stays 9 because no record fills a higher
    // index.
    EXPECT_EQ(gLinkRoute.lastIndex(), 9) << "a larger count does not lengthen the route";
    EXPECT_LE(gLinkRoute.capacity(), kLinkRouteCapacity);
    gLinkRoute.clear();
}

TEST(LinkGpsMessages, APositionThatIsNoPlaceOnEarthIsKeptOutAndCountsAsInvalid)
{
    NavMsgPair pair;
    gLinkRoute.clear();
    gUtcClock.syncFromSystem();
    // A valid position first, so the place kept below is 43.5.
    pair.deliver(kLinkGpsData, navMsgPosition(true, 15));
    ASSERT_TRUE(copyGpsNav(&gLinkGps.nav).valid);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN and infinite coordinates and values just outside ±90 and ±180 are no place on Earth.
    const std::pair<float, float> bad[] = {{nan, 10.0f}, {10.0f, inf}, {90.5f, 10.0f}, {10.0f, -180.5f}};
    for (const auto& [lat, lon] : bad) {
        SCOPED_TRACE(lat);
        pair.deliver(kLinkGpsData, navMsgPosition(true, 15, 0, lat, lon));
        const GpsNavRecord r = copyGpsNav(&gLinkGps.nav);
        EXPECT_FALSE(r.valid);
        EXPECT_FLOAT_EQ(r.latitude, 43.5f) << "the last place stays";
        EXPECT_FALSE(gLinkGps.valid.load());
    }
    // The edges of the ranges are places.
    pair.deliver(kLinkGpsData, navMsgPosition(true, 15, 0, -90.0f, 180.0f));
    EXPECT_TRUE(copyGpsNav(&gLinkGps.nav).valid);

    // A route point without a usable position keeps its name only; a good one its position.
    Bytes route = {2, 0, 2};
    for (int i = 0; i < 2; ++i) {
        Bytes r(20, 0);
        r[1] = static_cast<std::uint8_t>(i);
        r[2] = 2;
        std::memcpy(&r[3], i == 0 ? "BAD" : "GOOD", i == 0 ? 3 : 4);
        // Waypoint 0 gets a NaN latitude and keeps its name with no position; waypoint 1 keeps
        // 41.0.
        const float lat = i == 0 ? nan : 41.0f, lon = -90.0f;
        std::memcpy(&r[11], &lat, 4), std::memcpy(&r[15], &lon, 4);
        route.insert(route.end(), r.begin(), r.end());
    }
    pair.deliver(kLinkGpsData, route);
    RouteWaypoint w0, w1;
    ASSERT_TRUE(gLinkRoute.getWaypoint(0, w0));
    ASSERT_TRUE(gLinkRoute.getWaypoint(1, w1));
    EXPECT_STREQ(w0.name.c_str(), "BAD");
    EXPECT_EQ(w0.hasPosition, 0u);
    EXPECT_EQ(w1.hasPosition, 1u);
    EXPECT_FLOAT_EQ(w1.lat, 41.0f);
    gLinkRoute.clear();
    gUtcClock.syncFromSystem();
}

TEST(LinkGpsMessages, AFixAltitudeThatIsNoNumberCountsAsLeftOut)
{
    NavMsgPair pair;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float altitude, separation;
        std::uint32_t altitudePresent, separationPresent;
    } cases[] = {{120.5f, -30.0f, 1, 1}, {nan, -30.0f, 0, 1}, {120.5f, -inf, 1, 0}, {inf, nan, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.altitude);
        // Kind 4 fix record; 9 is the satellite count, then the altitude float at 4 and the
        // separation float at 8.
        Bytes fix = {4, 3, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(&fix[4], &c.altitude, 4), std::memcpy(&fix[8], &c.separation, 4);
        pair.deliver(kLinkGpsData, fix);
        const GpsFixRecord f = copyGpsFix(&gLinkGps.fix);
        EXPECT_EQ(f.antennaAltitudePresent, c.altitudePresent);
        EXPECT_EQ(f.geoidSeparationPresent, c.separationPresent);
        EXPECT_TRUE(std::isfinite(f.antennaAltitude));
        EXPECT_TRUE(std::isfinite(f.geoidSeparation));
        EXPECT_EQ(f.satellites, 9);
    }
}

// ---- sensor exchange and analog data -------------------------------------------------------

Bytes navMsgAnalog(std::uint8_t nav, std::uint8_t bits, int flap, int rudder)
{
    // 0x0021 is 33, which gives localizer 16 with the valid bit; 0xFFF1 is −15, which gives
    // glideslope −8 with the valid bit.
    Bytes p = {nav, bits, 0x00, 0x21, 0xFF, 0xF1, 0x09};  // localizer 16 valid, glideslope -8 valid
    // Flap position, big-endian, then two zero bytes, then the rudder.
    p.push_back(static_cast<std::uint8_t>(flap >> 8)), p.push_back(static_cast<std::uint8_t>(flap));
    p.insert(p.end(), {0, 0});
    p.push_back(static_cast<std::uint8_t>(rudder >> 8)), p.push_back(static_cast<std::uint8_t>(rudder));
    return p;
}

TEST(LinkSensorMessages, AnalogGroupsBelongToTheFirstReporterUntilItIsSilent)
{
    NavMsgPair pair;
    DULink& r = pair.receiver();
    // Unit 3 reports first and takes both the nav and the flap groups.
    pair.deliver(kLinkAnalogData, navMsgAnalog(1, 0x01, 16384, 8192), 3);
    LinkAnalogState a = copyLinkAnalogState(r);
    EXPECT_EQ(a.owner[kAnalogGroupNav], 3);
    EXPECT_EQ(a.owner[kAnalogGroupFlap], 3);
    EXPECT_EQ(a.localizer, 16);
    EXPECT_EQ(a.glideslope, -8);
    // Byte 0 of the message, 1 here, becomes the relayed analog VOR/ILS input.
    EXPECT_EQ(gRelayedAnalogNav.analogVorIlsInputs.load(), 1);
    DULinkIndicatorRecord ind = r.receivedIndicators();
    EXPECT_TRUE(ind.valid && ind.flapPresent && ind.rudderPresent);
    EXPECT_EQ(ind.flap, 16384);

    // Another display's flap within 3000 ms and its nav group within 2000 ms are ignored.
    pair.clock.advance(1900);
    pair.deliver(kLinkAnalogData, navMsgAnalog(2, 0x01, 100, 100), 4);
    a = copyLinkAnalogState(r);
    EXPECT_EQ(a.vorIlsChoice, 1);
    EXPECT_EQ(a.surface[0], 16384);
    // 2100 ms since unit 3's last message: the 2000 ms nav hold has passed, the 3000 ms flap hold
    // has not.
    pair.clock.advance(200);  // 2100 ms: the nav group is free, the flap not yet
    pair.deliver(kLinkAnalogData, navMsgAnalog(2, 0x01, 100, 100), 4);
    a = copyLinkAnalogState(r);
    EXPECT_EQ(a.owner[kAnalogGroupNav], 4);
    EXPECT_EQ(a.surface[0], 16384);
    // 3100 ms since unit 3's last flap, so unit 4 takes the flap group and its 100 replaces 16384.
    pair.clock.advance(1000);  // 3100 ms after unit 3's last flap
    pair.deliver(kLinkAnalogData, navMsgAnalog(2, 0x01, 100, 100), 4);
    a = copyLinkAnalogState(r);
    EXPECT_EQ(a.owner[kAnalogGroupFlap], 4);
    EXPECT_EQ(a.surface[0], 100);
}

// Another display's dimmer level: it stands only with the dimmer bit of the message that carried
// it, and is read for the backlight only while the analog data is fresh (the frame's word).
TEST(LinkSensorMessages, TheRelayedDimmerLevelStandsWithItsBitWhileTheDataIsFresh)
{
    NavMsgPair pair;
    DULink& r = pair.receiver();
    // The relayed backlight is read through the global link, so it must point at the receiver.
    gDULink.store(&r);
    // Bit 0x80 of byte 1 puts the dimmer in control; the level 77 is the last byte, at index 9.
    const Bytes full = {1, 0x80, 0, 0, 0, 0, 0, 0, 0, 77};  // dimmer in control at 77
    struct Case {
        const char* name;
        Bytes payload;
        std::uint32_t advanceMs;  // before the frame's freshness step
        bool inControl, carried;
        int read;  // the level the backlight reads, -1 none
    };
    // The cases run in order on one receiver, so each starts from the state the one before it
    // left.
    const Case cases[] = {
        {"dimmer in control with its level", full, 0, true, true, 77},
        {"the level byte cut off", Bytes(full.begin(), full.end() - 1), 0, true, false, -1},
        {"its level again", full, 1999, true, true, 77},
        {"dimmer released", {1, 0x00, 0, 0, 0, 0, 0, 0, 0}, 0, false, false, -1},
        {"in control, then silent for 2000 ms", full, 2000, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pair.deliver(kLinkAnalogData, c.payload);
        // The clock moves after delivery and before the freshness step, so the age is advanceMs.
        pair.clock.advance(c.advanceMs);
        r.updateFreshness();
        const LinkAnalogState a = copyLinkAnalogState(r);
        EXPECT_EQ(a.dimmerInControl, c.inControl);
        EXPECT_EQ(a.backlightCarried, c.carried);
        std::uint8_t level = 0;
        EXPECT_EQ(readRelayedBacklight(level), c.read >= 0);
        if (c.read >= 0) {
            EXPECT_EQ(level, c.read);
        }
    }
    // With no link set, the backlight has no level to read.
    gDULink.store(nullptr);
    std::uint8_t level = 0;
    EXPECT_FALSE(readRelayedBacklight(level)) << "no link, no level";
}

TEST(LinkSensorMessages, PositionsAreScaledAndHeldToTheirRange)
{
    // Flap 30 of a span of 20 is held at the top, 16384.
    EXPECT_EQ(linkFlapWireValue(30, 20), 16384) << "above the span";
    EXPECT_EQ(linkFlapWireValue(-5, 20), 0);
    // 10 of 20 scales to 10 / 20 × 16384 = 8192.
    EXPECT_EQ(linkFlapWireValue(10, 20), 8192);
    EXPECT_EQ(linkTrimWireValue(-200, 100), 0);
    EXPECT_EQ(linkTrimWireValue(200, 100), 16384);
    // Trim runs from −100 to +100: (0 + 100) / 200 × 16384 = 8192.
    EXPECT_EQ(linkTrimWireValue(0, 100), 8192);
}

TEST(LinkSensorMessages, AoaCalibrationFromSource0ChangesNothingAndANinthAhrsIsDropped)
{
    NavMsgPair pair;
    // Only a calibration whose source byte matches the measured source (2) is applied.
    NavMsgSetting source(gMeasuredAoaSource, 2);
    NavMsgSetting offset(gAoaPitchOffset, 10);
    // Kind 4, source byte, then 0x0020 (32) as the pitch offset; bytes 7 to 10 carry the scale
    // float and 11 to 14 the offset float.
    Bytes cal = {4, 0, 0x20, 0x00, 140, 0, 1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    pair.deliver(kLinkSensorExchange, cal);
    EXPECT_EQ(gAoaPitchOffset.load(), 10);
    // Source 2 matches the setting, so the offset 32 is applied.
    cal[1] = 2;
    pair.deliver(kLinkSensorExchange, cal);
    EXPECT_EQ(gAoaPitchOffset.load(), 32);

    // Eight AHRS serials, 10 to 17, each 1000 ms apart, fill the remote table.
    for (int unit = 0; unit < 8; ++unit) {
        pair.deliver(kLinkSensorExchange, {2, 0, static_cast<std::uint8_t>(10 + unit), 0, 1, 0, 2, 0, 3, 2});
        pair.clock.advance(1000);
    }
    // A ninth serial finds all eight entries fresh and is dropped.
    pair.deliver(kLinkSensorExchange, {2, 0, 99, 0, 1, 0, 2, 0, 3, 2});
    LinkRemoteAhrsEntry table[kLinkRemoteAhrsEntries];
    copyLinkRemoteAhrs(pair.receiver(), table);
    for (const auto& e : table) EXPECT_NE(e.serial(), 99) << "all eight fresh";
    // The first entry was stored 11000 ms ago now, and serial 99 takes its place at index 0.
    pair.clock.advance(3000);  // the first entry is 10 s old now
    pair.deliver(kLinkSensorExchange, {2, 0, 99, 0, 1, 0, 2, 0, 3, 2});
    copyLinkRemoteAhrs(pair.receiver(), table);
    EXPECT_EQ(table[0].serial(), 99);
    std::uint8_t summary[10];
    EXPECT_TRUE(pair.receiver().receivedMagCalSummary(0, summary));

    // The measured angle: valid for 2000 ms.
    const float angle = 7.5f;
    // Kind 3, valid flag 1, then the angle as a four-byte float.
    Bytes aoa = {3, 1, 0, 0, 0, 0};
    std::memcpy(&aoa[2], &angle, 4);
    pair.deliver(kLinkSensorExchange, aoa);
    float got = 0;
    EXPECT_TRUE(linkReceivedAoa(pair.receiver(), host::tick(), got));
    EXPECT_EQ(got, 7.5f);
    // 2000 ms after receipt the angle is no longer valid.
    EXPECT_FALSE(linkReceivedAoa(pair.receiver(), host::tick() + 2000, got));
}

// The measured angle travels valid while the flight data's angle of attack is the measured one,
// whatever "Use Measured AOA" and "Measured AOA Source" say; the other display then takes it.
TEST(LinkSensorMessages, TheMeasuredAngleIsValidWithTheFlightDatasMeasuredFlag)
{
    NavMsgSetting send(gSendMeasuredAoaData, 1);
    NavMsgSetting use(gUseMeasuredAoa, 0);
    NavMsgSetting source(gMeasuredAoaSource, 0);
    // The average sent is 6.5; the old values are saved and restored at the end.
    const float oldAverage = gMeasuredAoaAverage.exchange(6.5f);
    const int oldMeasured = gAoaMeasured.load();
    NavMsgPair pair;
    for (const int measured : {1, 0}) {
        // Only the flight data's measured flag decides byte 1 of the sent record and whether the
        // receiver takes the angle.
        gAoaMeasured.store(measured);
        pair.sender().markAoaDirty();
        const auto sent = pair.send(kLinkSensorExchange);
        ASSERT_EQ(sent.size(), 1u);
        const Bytes p = payloadOf(sent[0]);
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p[0], 3);
        EXPECT_EQ(p[1], measured);
        float got = 0;
        EXPECT_EQ(linkReceivedAoa(pair.receiver(), host::tick(), got), measured == 1);
        if (measured) {
            EXPECT_EQ(got, 6.5f);
        }
        // 2000 ms on, so the angle from the first round has expired before the second is checked.
        pair.clock.advance(2000);
    }
    gAoaMeasured.store(oldMeasured);
    gMeasuredAoaAverage.store(oldAverage);
}

// The status record's mode byte: 2 for a unit whose mode word is 128, 1 otherwise, and 1 once the
// unit reports angle-of-attack data.
TEST(LinkSensorMessages, TheAhrsStatusModeIsOneForAUnitReportingAngleOfAttack)
{
    // Saves the global AHRS units so the test can install its own and put them back.
    AhrsUnit* const old[2] = {gAhrsUnits[0], gAhrsUnits[1]};
    AhrsUnit unit(0);
    gAhrsUnits[0] = &unit, gAhrsUnits[1] = nullptr;
    unit.unitIdentification.store(0x1234), unit.magnetometerIdentification.store(7), unit.calibrationStamp.store(9);
    // A mode word of 128 gives mode byte 2 in the status record.
    unit.calibrationValidByte.store(128);
    NavMsgPair pair;
    std::uint8_t record[8] = {};
    ASSERT_TRUE(pair.sender().packAhrsStatus(0, record));
    EXPECT_EQ(record[7], 2);
    // An angle-of-attack packet (type 246): status bit 0, two pressures.
    std::vector<std::uint8_t> packet{0x7F, 0xFF, 246, 1, 0, 0x10, 0, 0, 0x08, 0, 0, 0, 0, 0};
    unsigned sum = 0;
    for (std::size_t i = 2; i < packet.size(); ++i) sum += packet[i];
    // Checksum: 0xFF minus the low byte of the sum of every byte after the two header bytes.
    packet.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    unit.processReceived(packet.data(), packet.size());
    unit.processReceived(packet.data(), packet.size());
    // After two such packets the unit's snapshot reports angle-of-attack status 1.
    ASSERT_EQ(unit.snapshot().aoaStatus, 1);
    ASSERT_TRUE(pair.sender().packAhrsStatus(0, record));
    EXPECT_EQ(record[7], 1);
    // gAhrsUnits[1] is null, so packing the second unit fails.
    EXPECT_FALSE(pair.sender().packAhrsStatus(1, record)) << "no second unit";
    gAhrsUnits[0] = old[0], gAhrsUnits[1] = old[1];
}

TEST(LinkSensorMessages, AnAngleOrCalibrationThatIsNoNumberChangesNothing)
{
    NavMsgPair pair;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float good = 4.25f;
    Bytes aoa = {3, 1, 0, 0, 0, 0};
    std::memcpy(&aoa[2], &good, 4);
    pair.deliver(kLinkSensorExchange, aoa);
    // NaN and both infinities are dropped; the last good 4.25 stays valid.
    for (float bad : {nan, inf, -inf}) {
        std::memcpy(&aoa[2], &bad, 4);
        pair.deliver(kLinkSensorExchange, aoa);
        float got = 0;
        EXPECT_TRUE(linkReceivedAoa(pair.receiver(), host::tick(), got));
        EXPECT_EQ(got, 4.25f) << "the last good angle stays";
    }

    // Source matches the calibration's source byte 2, so only the bad numbers keep it from
    // applying.
    NavMsgSetting source(gMeasuredAoaSource, 2);
    NavMsgSetting use(gUseMeasuredAoa, 0);
    const float oldScale = gMeasuredAoaScale.exchange(1.5f), oldOffset = gMeasuredAoaOffset.exchange(-2.0f);
    // A NaN scale or an infinite offset leaves scale, offset and "Use Measured AOA" unchanged.
    for (const auto& [scale, offset] : {std::pair{nan, 0.0f}, std::pair{1.0f, inf}}) {
        Bytes cal = {4, 2, 0x20, 0x00, 140, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(&cal[7], &scale, 4), std::memcpy(&cal[11], &offset, 4);
        pair.deliver(kLinkSensorExchange, cal);
        EXPECT_EQ(gMeasuredAoaScale.load(), 1.5f);
        EXPECT_EQ(gMeasuredAoaOffset.load(), -2.0f);
        EXPECT_EQ(gUseMeasuredAoa.load(), 0);
    }
    // Restores the scale and offset saved above.
    gMeasuredAoaScale.store(oldScale), gMeasuredAoaOffset.store(oldOffset);
}

// ---- cut and garbage messages ---------------------------------------------------------------

TEST(LinkNavMessages, EveryArmReadsNothingPastTheEndOfCutOrGarbageMessages)
{
    NavMsgPair pair;
    NavMsgSetting source(gMeasuredAoaSource, 1);
    // A fixed seed makes every run feed the same bytes.
    std::mt19937 random(46);
    // The message types fed are the arms of the receiving unit covered in this file.
    const std::uint8_t types[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x10};
    for (std::uint8_t type : types) {
        for (int round = 0; round < 300; ++round) {
            // The first 40 rounds try each length from 0 to 39; the rest pick random lengths below
            // 400.
            const std::size_t n = round < 40 ? static_cast<std::size_t>(round) : random() % 400;
            // Exactly sized heap copies, so that a read past the end is caught.
            std::vector<std::uint8_t> m(4 + n);
            // Source unit 3 or 4, then 0xFF, 0, and the message type.
            m[0] = static_cast<std::uint8_t>(3 + random() % 2), m[1] = 0xFF, m[2] = 0, m[3] = type;
            for (std::size_t i = 0; i < n; ++i) m[4 + i] = static_cast<std::uint8_t>(random());
            // Every third round holds the first payload byte below 8 and every fifth the second
            // below 6, so more messages reach the kinds each arm knows.
            if (n > 0 && round % 3 == 0) m[4] = static_cast<std::uint8_t>(random() % 8);
            if (n > 1 && round % 5 == 0) m[5] = static_cast<std::uint8_t>(random() % 6);
            // An exact-size heap copy: any read past the end touches memory outside the
            // allocation.
            auto* exact = new std::uint8_t[m.size()];
            std::copy(m.begin(), m.end(), exact);
            pair.receiver().handleMessage(exact, m.size());
            delete[] exact;
        }
    }
    // Clears the shared route, traffic and radio stores that garbage may have filled.
    gLinkRoute.clear();
    clearLinkArincTraffic();
    storeRelayedRadioData(0, {}), storeRelayedRadioData(1, {});
}

}  // namespace
