// test-label: threads
// Two reader threads rewrite their units' records and gAhrsData while another thread copies them:
// every copy must be one whole record.

#include "ahrs_test_support.h"

#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_data.h"
#include "settings/ahrs_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr double kWord = 3.14159265358979323846 / 32768.0;

// Every field of packet c derives from c, so a record mixing two packets shows.
Bytes countedPacket(int c)
{
    AttitudeWords w;
    w.roll = c;
    w.pitch = c;
    w.heading = c;
    w.altitude = 5000 + static_cast<unsigned>(c);
    w.verticalSpeed = c;
    w.g = 1000 + c;
    return attitudePacket(w);
}

bool wholeUnitRecord(const AhrsData& d)
{
    if (d.packetTick == 0) return true;  // nothing yet
    const double c = d.rollRaw / kWord;
    return d.pitchRaw == d.rollRaw && d.headingRaw == d.rollRaw && std::fabs(d.pressureAltitudeRaw - c) < 0.01 &&
           d.verticalSpeed == d.pressureAltitudeRaw && std::fabs(d.normalAcceleration - (1 + c * 0.001)) < 1e-5;
}

bool wholeCombinedRecord(const AhrsData& d)
{
    // The average keeps roll, pitch and heading equal (the same words in both units).
    return std::fabs(d.pitchRaw - d.rollRaw) < 1e-6 && std::fabs(d.headingRaw - d.rollRaw) < 1e-6;
}

TEST(AhrsThreads, NoTornRecords)
{
    createAhrsUnits();
    gAhrs1Current = 1;
    gAhrs2Current = 1;
    gAhrsSource = 0;
    TestSerialPort ports[2];
    for (TestSerialPort& p : ports) {
        Bytes s = statusPacket({.minor = 50, .headingStatus = 1});
        p.feed(s);
    }
    ASSERT_TRUE(bindAhrsInputCode(1, &ports[0]));
    ASSERT_TRUE(bindAhrsInputCode(33, &ports[1]));

    constexpr int kPackets = 3000;
    std::atomic<bool> done{false};
    std::thread feeders[2];
    for (int k = 0; k < 2; ++k) {
        feeders[k] = std::thread([&, k] {
            for (int c = 1; c <= kPackets; ++c) {
                // Both units move together within the agreement limits, unit 2 a little behind.
                ports[k].feed(countedPacket((c % 200) + k));
                if (c % 64 == 0) std::this_thread::yield();
            }
        });
    }
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (!wholeUnitRecord(gAhrsUnits[0]->snapshot())) torn.fetch_add(1);
            if (!wholeUnitRecord(gAhrsUnits[1]->snapshot())) torn.fetch_add(1);
            if (!wholeCombinedRecord(gAhrsData.snapshot())) torn.fetch_add(1);
            updateFreshnessFlags(host::tick());
            gAhrs1Current = 1;
            gAhrs2Current = 1;
            float a = 0, h = 0;
            std::int32_t alt = 0;
            getAhrsAverages(&a, &alt, &h);
        }
    });
    for (std::thread& f : feeders) f.join();
    // Until both readers have taken everything in.
    for (int i = 0; i < 20000; ++i) {
        const AhrsData a = gAhrsUnits[0]->snapshot();
        const AhrsData b = gAhrsUnits[1]->snapshot();
        if (std::lround(a.rollRaw / kWord) == kPackets % 200 && std::lround(b.rollRaw / kWord) == kPackets % 200 + 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(gAhrsAgreeCount[0].load(), 150u);
    EXPECT_EQ(gAhrsCombined.load(), 1);
    for (TestSerialPort& p : ports) p.release();
    destroyAhrsUnits();
}

}  // namespace
