// The link's notify operations: each gate off and on, the 200 ms analog limit, the ARINC label
// slots, GPS marks in demo mode, the demo data limits, the writer's ARINC put-back and the
// freshness of received data.
#include "dulink/du_link.h"

#include "base/demo_mode.h"
#include "link_test_ring.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace linktest;

// Sets a gating setting for one scope.
struct Setting {
    // The exchange stores the new value and returns the old one in one step; old_ keeps it so the
    // destructor can restore it. Nested Settings therefore unwind in reverse order.
    Setting(std::atomic<int>& s, int v) : s_(s), old_(s.exchange(v)) {}
    // Runs at the end of the scope even when an ASSERT returns early, so a failing case cannot
    // leave a gate changed for later tests.
    ~Setting() { s_.store(old_); }
    std::atomic<int>& s_;
    int old_;
};

// Each operation runs on a fresh link, so marks from one case never show in the next. Gated cases
// run with the gate at 0 and then at 1. Ungated cases run once, with gateOn at 1.
TEST(DULinkNotify, EachGateOffAndOn)
{
    host::ManualClock clock(100000);
    // Registers key 569 so that the queueSettingKey case is accepted; an unregistered key would be
    // refused whatever the gate.
    LinkSettingItems items({569});
    struct Case {
        const char* name;
        std::atomic<int>* gate;  // null: not gated
        std::function<void(DULink&)> op;
        std::function<std::uint32_t(const LinkSnapshot&)> read;
        std::uint32_t expected;
    };
    auto main = [](const LinkSnapshot& s) { return s.main; };
    // A read may fold in more than a mask. For sendComFrequency, radio[2] gives 0x1 and the stored
    // 121500 kHz adds 0x100, making 0x101. markDemoControl ORs the main and demo masks: 0x80000 |
    // 0x1.
    const Case cases[] = {
        {"markDirty", nullptr, [](DULink& l) { l.markDirty(0x4 | 0x8); }, main, 0xC},
        {"markAutopilotDirty", nullptr, [](DULink& l) { l.markAutopilotDirty(1); },
         [](const LinkSnapshot& s) { return s.autopilot; }, 1},
        {"markAoaDirty", &gSendMeasuredAoaData, [](DULink& l) { l.markAoaDirty(); },
         [](const LinkSnapshot& s) { return s.other; }, 0x4},
        {"markEngineDataDirty", &gSendOkuData, [](DULink& l) { l.markEngineDataDirty(); }, main, 0x1000000},
        {"markAnalogDirty", &gSendAnalogInputs, [](DULink& l) { l.markAnalogDirty(); }, main, 0x800},
        {"markArincDirty", &gSendArincData, [](DULink& l) { l.markArincDirty(0x41); },
         [](const LinkSnapshot& s) { return s.arincGroups; }, 0x41},
        {"markArincLabelDirty", &gSendArincData, [](DULink& l) { l.markArincLabelDirty(31); },
         [](const LinkSnapshot& s) { return s.arincLabels; }, 0x80000000u},
        {"markGpsDirty", &gSendGpsData, [](DULink& l) { l.markGpsDirty(0x21); },
         [](const LinkSnapshot& s) { return s.gps; }, 0x21},
        {"markRadioDataDirty SL30-1", &gSendSl30Data[0], [](DULink& l) { l.markRadioDataDirty(0); },
         [](const LinkSnapshot& s) { return s.radio[0]; }, 0x20},
        {"markRadioDataDirty SL30-2", &gSendSl30Data[1], [](DULink& l) { l.markRadioDataDirty(1); },
         [](const LinkSnapshot& s) { return s.radio[1]; }, 0x20},
        {"markZaonTrafficDirty", &gSendTraffic, [](DULink& l) { l.markZaonTrafficDirty(); }, main, 0x4000000},
        {"markGtx330TrafficDirty", &gSendTraffic, [](DULink& l) { l.markGtx330TrafficDirty(); }, main, 0x20000000},
        {"markAdsbTrafficDirty", &gSendTraffic, [](DULink& l) { l.markAdsbTrafficDirty(); }, main, 0x80000000u},
        {"markCoGuardianDirty status", nullptr, [](DULink& l) { l.markCoGuardianDirty(0); }, main, 0x8000000},
        {"markCoGuardianDirty alarm", nullptr, [](DULink& l) { l.markCoGuardianDirty(1); }, main, 0x10000000},
        {"markDemoControl", nullptr, [](DULink& l) { l.markDemoControl(); },
         [](const LinkSnapshot& s) { return s.main | s.demo; }, 0x80001},
        {"queueSettingKey", nullptr, [](DULink& l) { l.queueSettingKey(569); }, main, 0x40000},
        {"sendComFrequency", nullptr, [](DULink& l) { l.sendComFrequency(2, 121500, '0'); },
         [](const LinkSnapshot& s) { return s.radio[2] | (s.radioCommands[2].comKHz == 121500 ? 0x100 : 0); }, 0x101},
        {"sendNavFrequency", nullptr, [](DULink& l) { l.sendNavFrequency(1, 110300, '1'); },
         [](const LinkSnapshot& s) { return s.radio[1] | (s.radioCommands[1].navMode == '1' ? 0x100 : 0); }, 0x102},
    };
    for (const Case& c : cases) {
        for (int gateOn = 0; gateOn <= 1; ++gateOn) {
            // A case with no gate has no off state to test.
            if (!c.gate && !gateOn) continue;
            SCOPED_TRACE(std::string(c.name) + (gateOn ? " on" : " off"));
            // Left empty for ungated cases, so their run changes no setting; for gated cases the
            // old value comes back when the iteration ends.
            std::optional<Setting> gate;
            if (c.gate) gate.emplace(*c.gate, gateOn);
            auto link = makeLink(1);
            c.op(*link);
            // With the gate off the operation must leave both the read value at 0 and the writer
            // unwoken.
            EXPECT_EQ(c.read(link->pendingSnapshot()), gateOn ? c.expected : 0u);
            EXPECT_EQ(link->writerWakePending(), gateOn == 1);
        }
    }
}

TEST(DULinkNotify, RateLimitsSlotsAndDemoMode)
{
    host::ManualClock clock(100000);
    Setting analog(gSendAnalogInputs, 1);
    Setting arinc(gSendArincData, 1);
    Setting gps(gSendGpsData, 1);
    RecordingPort port;  // outlives the link, which unbinds it
    auto link = makeLink(1);
    // Binding is checked, since every later step expects the link to have a write port.
    ASSERT_TRUE(link->bindWritePort(&port));

    // Analog marks every 50 ms mark at most every 200 ms.
    int marks = 0;
    // Twenty marks, one every 50 ms. Only those at 0, 200, 400, 600 and 800 ms set 0x800, which
    // gives the count of 5.
    for (int ms = 0; ms < 1000; ms += 50) {
        link->markAnalogDirty();
        if (link->pendingDirtyMask() & 0x800) {
            ++marks;
            link->markDirty(0);
            // Clears the taken bit, so the next mark the limit lets through shows as a new 0x800.
            link->writerTurn();  // the writer takes the bit
        }
        clock.advance(50);
    }
    EXPECT_EQ(marks, 5);

    // ARINC label slot 32 marks nothing but wakes the writer.
    link->markDirty(0);
    link->writerTurn();
    EXPECT_FALSE(link->writerWakePending());
    // Slots 0 to 31 map onto the 32-bit label mask (31 gives 0x80000000 above); 32 falls outside
    // it.
    link->markArincLabelDirty(32);
    EXPECT_EQ(link->pendingSnapshot().arincLabels, 0u);
    EXPECT_TRUE(link->writerWakePending());

    // In demo mode GPS marks follow "Send Demo Data" alone.
    gDemoMode.store(1);
    {
        // gSendGpsData is still 1 from the outer Setting, yet the mark is dropped: in demo mode
        // only "Send Demo Data" counts.
        Setting demo(gSendDemoData, 0);
        link->markGpsDirty(1);
        EXPECT_EQ(link->pendingSnapshot().gps, 0u);
    }
    {
        Setting demo(gSendDemoData, 1);
        Setting noGps(gSendGpsData, 0);
        link->markGpsDirty(2);
        EXPECT_EQ(link->pendingSnapshot().gps, 2u);
    }
    // gDemoMode is set directly, not through Setting, so it is put back by hand.
    gDemoMode.store(0);
}

TEST(DULinkNotify, ListsAndTheirLimits)
{
    host::ManualClock clock(100000);
    auto link = makeLink(1);
    // Demo data of 1436 bytes is dropped; 1435 is kept.
    const Bytes big(1436, 1);
    EXPECT_FALSE(link->queueDemoData(big.data(), big.size(), true));
    // One byte less than the refused size is kept, so 1435 is the largest accepted.
    EXPECT_TRUE(link->queueDemoData(big.data(), 1435, true));
    // Unnumbered data is dropped while numbered data waits.
    EXPECT_FALSE(link->queueDemoData(big.data(), 10, false));
    // Only the 1435-byte item is queued; neither refusal added anything.
    EXPECT_EQ(link->pendingDemoData(), 1u);

    // Setting keys grow past the first 32; a key without a registered item is refused; alarm
    // events keep their order.
    LinkSettingItems items(LinkSettingItems::range(1, 100));
    link->queueSettingKey(0);
    link->queueSettingKey(5000);
    EXPECT_EQ(link->pendingSettingKeys(), 0u);
    // A refused key also leaves the setting-key bit 0x40000 clear.
    EXPECT_EQ(link->pendingDirtyMask() & 0x40000, 0u);
    for (SettingKey k = 1; k <= 100; ++k) link->queueSettingKey(k);
    ASSERT_EQ(link->pendingSettingKeys(), 100u);
    SettingKey keys[100];
    ASSERT_EQ(link->copySettingKeys(keys, 100), 100u);
    // Keys come back in the order they were queued, 1 through 100.
    for (SettingKey k = 0; k < 100; ++k) EXPECT_EQ(keys[k], k + 1);
    link->sendAlarmAcknowledge(7);
    link->sendAlarmInhibit(8, 60000);
    link->sendAlarmInhibitAtOnce(9);
    EXPECT_EQ(link->pendingAlarmEvents(), 3u);

    // Radio lists keep 20 entries and 4 characters of each identifier; a list above 9 is ignored.
    const char* ids[25];
    int freqs[25];
    // The comma operator fills both arrays in one statement: the same six-letter ident and
    // frequencies 108000 to 108024.
    for (int i = 0; i < 25; ++i) ids[i] = "ABCDEF", freqs[i] = 108000 + i;
    link->sendNearbyNavaids(0, 25, ids, freqs);
    // Ten airport frequencies are over the limit of 9, so this call adds nothing; radio[0] holds
    // only the 0x10 from the navaid list.
    link->sendAirportFrequencies(0, 10, "KOSH", 3, freqs, nullptr);
    const LinkSnapshot s = link->pendingSnapshot();
    EXPECT_EQ(s.radio[0], 0x10u);
    EXPECT_EQ(s.radioCommands[0].nearbyCount, 20);
    EXPECT_STREQ(s.radioCommands[0].nearbyIdents[19], "ABCD");

    // The VP-X command goes only while the link is connected (both ports bound).
    link->sendVpxCommand(1, 5, 1);
    // The link was never given ports, so nothing is queued.
    EXPECT_EQ(link->queuedBytes(), 0u);
}

TEST(DULinkNotify, WriterPutsArincBackWithin200ms)
{
    host::ManualClock clock(100000);
    Setting arinc(gSendArincData, 1);
    RecordingPort port;
    auto link = makeLink(1);
    ASSERT_TRUE(link->bindWritePort(&port));
    link->writerStart();
    // Records the last ARINC send as 100 ms ago, inside the 200 ms window.
    link->noteArincSent(clock.now() - 100);
    link->markArincDirty(0x3);
    link->markArincLabelDirty(4);
    // Inside the window the writer puts both marks back, so they stay pending.
    link->writerTurn();
    EXPECT_EQ(link->pendingSnapshot().arincGroups, 0x3u);
    EXPECT_EQ(link->pendingSnapshot().arincLabels, 0x10u);
    clock.advance(100);  // 200 ms since the last ARINC message: the writer takes them
    // Wakes the writer with no new marks, so this turn handles only the put-back ARINC marks.
    link->markDirty(0);
    link->writerTurn();
    EXPECT_EQ(link->pendingSnapshot().arincGroups, 0u);
    EXPECT_EQ(link->pendingSnapshot().arincLabels, 0u);

    // Without a write port nothing is put back.
    auto unbound = makeLink(1);
    unbound->writerStart();
    unbound->noteArincSent(clock.now());
    unbound->markArincDirty(0x3);
    unbound->writerTurn();
    EXPECT_EQ(unbound->pendingSnapshot().arincGroups, 0u);
}

TEST(DULinkNotify, FreshnessWindows)
{
    host::ManualClock clock(100000);
    auto link = makeLink(1);
    // Nothing has been received yet, so every kind reads stale.
    link->updateFreshness();
    for (int i = 0; i < kLinkReceivedCount; ++i) EXPECT_FALSE(link->isFresh(static_cast<LinkReceived>(i)));
    EXPECT_FALSE(link->sensorDataFresh());

    link->noteReceived(LinkReceived::AnalogData);
    link->noteReceived(LinkReceived::ArincTraffic);
    link->noteReceived(LinkReceived::GpsNav, 1);
    link->noteReceived(LinkReceived::GpsFix, 0);  // fix quality 0: never fresh
    // A destination noted with 0 is not fresh either.
    link->noteReceived(LinkReceived::GpsDestination, 0);
    link->updateFreshness();
    EXPECT_TRUE(link->sensorDataFresh());
    EXPECT_TRUE(link->isFresh(LinkReceived::GpsNav));
    EXPECT_FALSE(link->isFresh(LinkReceived::GpsFix));
    EXPECT_FALSE(link->isFresh(LinkReceived::GpsDestination));
    // AnalogData is fresh at 1999 ms and stale at exactly 2000 ms.
    clock.advance(1999);
    link->updateFreshness();
    EXPECT_TRUE(link->isFresh(LinkReceived::AnalogData));
    clock.advance(1);
    link->updateFreshness();
    EXPECT_FALSE(link->isFresh(LinkReceived::AnalogData));
    // GpsNav has a longer window: still fresh at 2000 ms, stale by 10000 ms.
    EXPECT_TRUE(link->isFresh(LinkReceived::GpsNav));
    clock.advance(8000);
    link->updateFreshness();
    EXPECT_FALSE(link->isFresh(LinkReceived::GpsNav));
    // ArincTraffic is still fresh at 10000 ms and stale by 15000 ms.
    EXPECT_TRUE(link->isFresh(LinkReceived::ArincTraffic));
    clock.advance(5000);
    link->updateFreshness();
    EXPECT_FALSE(link->isFresh(LinkReceived::ArincTraffic));
}

}  // namespace
