// test-label: threads
// The navigation, sensor, radio and limits arms write every remote copy on the reader's thread
// while the UI, map and writer threads read them: each copy is read whole through its mutex or
// its single-word atomics (clean under ThreadSanitizer).
#include "dulink/du_link.h"

#include "dulink/link_arinc_messages.h"
#include "dulink/link_gps_messages.h"
#include "dulink/link_nav_stores.h"
#include "dulink/relative_target.h"
#include "dulink/relayed_bearings.h"
#include "dulink/relayed_nav_data.h"
#include "dulink/relayed_radio_data.h"
#include "dulink/relayed_traffic.h"
#include "io/arinc_labels.h"
#include "sensors/gps_receivers.h"
#include "sensors/link_route.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"
#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using NavThreadBytes = std::vector<std::uint8_t>;

// Sizes the message once, then writes the four header bytes (source, 0xFF, 0, type) and copies the
// payload after them; a 12-byte payload gives a 16-byte message.
NavThreadBytes navThreadMessage(std::uint8_t source, std::uint8_t type, NavThreadBytes payload)
{
    // Sized whole, then the header and the payload in place.
    NavThreadBytes m(4 + payload.size());
    m[0] = source, m[1] = 0xFF, m[2] = 0, m[3] = type;
    std::copy(payload.begin(), payload.end(), m.begin() + 4);
    return m;
}

// Returns the eight messages the reader feeds each round. The round number goes into several
// payload bytes (r, r % 12, the latitude and the alternating source) so that successive rounds
// store different values. The readers then race real writes, not a copy that never changes. The
// cast wraps, so round 299 gives r = 43.
std::vector<NavThreadBytes> navThreadMessages(int round)
{
    const std::uint8_t r = static_cast<std::uint8_t>(round);
    NavThreadBytes position = {0, 26, 0x2C, 0x6E, 0x3A, 0x04};
    // Latitude steps 0.001 per round, from 43.0 up to 43.299 at round 299.
    const float lat = 43.0f + round * 0.001f, lon = -88.0f;
    std::uint8_t b[4];
    // memcpy copies each float's bytes in host byte order, so the payload carries the native float
    // layout.
    std::memcpy(b, &lat, 4), position.insert(position.end(), b, b + 4);
    std::memcpy(b, &lon, 4), position.insert(position.end(), b, b + 4);
    position.insert(position.end(), {0x0B, 0xB8, 0, 0, 0x04, 0xB0, 1});
    NavThreadBytes route = {2, 0, 2};
    // Two 20-byte records, all zero except byte 1 (the index i), byte 2 (2) and bytes 3 and 4 ('W'
    // and the digit '0' + i).
    for (int i = 0; i < 2; ++i) {
        NavThreadBytes rec(20, 0);
        rec[1] = static_cast<std::uint8_t>(i), rec[2] = 2, rec[3] = 'W', rec[4] = static_cast<std::uint8_t>('0' + i);
        route.insert(route.end(), rec.begin(), rec.end());
    }
    return {
        navThreadMessage(2, 0x09, position),
        navThreadMessage(2, 0x09, route),
        navThreadMessage(2, 0x09, {4, 1, 1, 7, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}),
        navThreadMessage(2, 0x05, {1, 0, 0x00, r, 2, 0x10, r, 3, 6, 0xBB, 0x73, 4, 0x65, 0x1B, r, 0, 0xF0, 0x7E, 5, 9, 3}),
        navThreadMessage(static_cast<std::uint8_t>(2 + round % 2), 0x04,
                         {1, 0x41, 0, r, 0, 0x21, 0x09, 0x40, r, 0, 0x20, 1, 0x0F, 0x20, 0}),
        navThreadMessage(2, 0x10, {2, 0, static_cast<std::uint8_t>(r % 12), 0, 1, 0, 2, 0, 3, 2}),
        navThreadMessage(2, 0x10, {3, 1, 0, 0, 0xF0, 0x40}),
        navThreadMessage(2, 0x06, {0, 5, 0x47, 1, r, 100, 5, 0x46, 0, 0x10, 0, 0x5A, 0xFF, 0xEC, 0xAE, 1}),
    };
}

TEST(LinkNavMessagesThreads, ArmsWriteTheRemoteCopiesWhileOtherThreadsReadThem)
{
    RecordingPort out;  // outlives the links, which unbind it
    // The id is 1 only while the two links are constructed and is back to 0 before any thread
    // starts.
    gInterDisplayLinkId.store(1);
    DULink receiver;
    DULink sender;
    gInterDisplayLinkId.store(0);
    ASSERT_TRUE(sender.bindWritePort(&out));
    sender.writerStart();
    // exchange returns the prior settings, so the test's end can restore them.
    const int oldArinc = gSendArincData.exchange(1);
    const int oldGps = gSendGpsData.exchange(1);

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    // Only this thread calls handleMessage on the receiver. Setting done after the last round is
    // what ends the other three loops.
    std::thread reader([&] {
        for (int round = 0; round < kRounds; ++round)
            for (NavThreadBytes& m : navThreadMessages(round)) receiver.handleMessage(m.data(), m.size());
        done.store(true);
    });
    // Each pass reads every copy the arms write, through the same calls the display code uses, so
    // ThreadSanitizer sees each read racing the reader's writes.
    std::thread ui([&] {
        while (!done.load()) {
            receiver.updateFreshness();
            float bearing = 0, aoa = 0;
            readRelayedBearing(1, bearing);
            (void)copyLinkAnalogState(receiver);
            (void)receiver.receivedIndicators();
            LinkRemoteAhrsEntry table[kLinkRemoteAhrsEntries];
            copyLinkRemoteAhrs(receiver, table);
            std::uint8_t summary[10];
            receiver.receivedMagCalSummary(0, summary);
            linkReceivedAoa(receiver, host::tick(), aoa);
            (void)readRelayedRadioData(0);
            (void)copyGpsNav(&gLinkGps.nav);
            (void)gRelayedVorIls[0].localizer.value.load();
            (void)gRelayedAnalogNav.lateralDeviation.load();
            SettingKey keys[4];
            receiver.copyDifferingKeys(keys, 4);
            std::this_thread::yield();
        }
    });
    // The traffic buffer is allocated once with kLinkArincTrafficSlots entries and reused on every
    // pass.
    std::thread map([&] {
        auto copy = std::make_unique<RelativeTarget[]>(kLinkArincTrafficSlots);
        while (!done.load()) {
            RelayedTrafficStatus status;
            copyRelayedArincTraffic(copy.get(), kLinkArincTrafficSlots, status);
            Route route;
            copyGpsRoute(&gLinkRoute, route);
            std::this_thread::yield();
        }
    });
    // The dirty marks are set again before each writerTurn so every turn has messages to build.
    // take drains the recording port so it does not keep growing.
    std::thread writer([&] {
        while (!done.load()) {
            sender.markArincDirty(0x7F);
            sender.markGpsDirty(0x3F);
            sender.markDirty(kLinkDirtyAnalog);
            sender.writerTurn();
            (void)out.take();
        }
    });
    reader.join(), ui.join(), map.join(), writer.join();
    // Run on the main thread after all four joins: the reader's GPS messages must leave GpsNav
    // fresh.
    receiver.updateFreshness();
    EXPECT_TRUE(receiver.isFresh(LinkReceived::GpsNav));
    RelayedTrafficStatus status;
    // A null buffer with a count of 0 still reports the traffic state, which should be true after
    // the reader's messages.
    EXPECT_TRUE(copyRelayedArincTraffic(nullptr, 0, status));
    // Restores the exchanged settings and empties the shared route, traffic and radio stores so
    // later tests start from nothing.
    gSendArincData.store(oldArinc);
    gSendGpsData.store(oldGps);
    gLinkRoute.clear();
    clearLinkArincTraffic();
    storeRelayedRadioData(0, {});
}

}  // namespace
