// The GPS source selection: which receiver's record feeds gGpsNav, the lost-GPS annunciation,
// Virtual GPS2, the display link's copy, the speed average and demo playback's present position.

#include "base/demo_mode.h"
#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/auto_record_gps_settings.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

class GpsPublish : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        gDemoMode = 0;
        gLinkGps.valid = false;
        gLinkGps.standsFor = 0;
        initGps();
        gLostGps = 0;
        gLostGpsTick = 0;
        setOwnPosition(0.0f, 0.0f);
    }
    void TearDown() override
    {
        shutdownGps();
        gVirtualGps2 = 0;
        gDemoMode = 0;
    }

    // A fix of receiver side (1 or 2) at now, published as its reader would.
    void fix(int side, bool valid, float lat, float lon = 10.0f, float speed = 100.0f)
    {
        GpsNavRecord& r = side == 1 ? gGps1Nav : gGps2Nav;
        {
            std::lock_guard lock(side == 1 ? gGps1RecordMutex : gGps2RecordMutex);
            r.valid = valid;
            r.latitude = lat;
            r.longitude = lon;
            r.groundSpeed = speed;
            r.magneticVariation = 5.0f;
            r.tick = host::tick();
        }
        publishGpsNav(&r, side == 1 ? &gGps1Waypoint : &gGps2Waypoint, 1);
    }

    float navLat() { return gpsNavSnapshot().latitude; }

    host::ManualClock clock{100000};
};

TEST_F(GpsPublish, OtherReceiverIgnoredUntilTheSelectedOneGoesStaleThenLostAndBack)
{
    fix(1, true, 47.0f);
    fix(2, true, 48.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.0f);
    EXPECT_EQ(selectedGpsSide(), 1);
    EXPECT_EQ(gLostGps.load(), 0);
    EXPECT_FLOAT_EQ(gOwnLat.load(), 47.0f);
    EXPECT_NEAR(gMagneticVariation.load(), 5.0f * 0.017453292f, 1e-6);

    clock.advance(9999);
    fix(2, true, 48.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.0f) << "GPS1 is still fresh at 9999 ms";
    clock.advance(1);
    fix(2, true, 48.0f);
    EXPECT_FLOAT_EQ(navLat(), 48.0f);
    EXPECT_EQ(gLostGps.load(), 1);
    EXPECT_EQ(gLostGpsTick.load(), host::tick());
    EXPECT_EQ(selectedGpsSide(), 2);

    // With GPS2 feeding, an invalid GPS1 record changes nothing; a valid one takes the position back.
    fix(1, false, 46.0f);
    EXPECT_FLOAT_EQ(navLat(), 48.0f);
    fix(1, true, 47.5f);
    EXPECT_FLOAT_EQ(navLat(), 47.5f);
    EXPECT_EQ(gLostGps.load(), 0);
}

TEST_F(GpsPublish, WithGps2SelectedGps1FeedingIsLostTwoStampedOnceUntilGps2IsBack)
{
    gPositionSource = 4;
    fix(2, true, 48.0f);
    fix(1, true, 47.0f);
    EXPECT_FLOAT_EQ(navLat(), 48.0f) << "GPS1 is ignored while the selected GPS2 is valid and fresh";
    EXPECT_EQ(gLostGps.load(), 0);

    clock.advance(10000);
    fix(1, true, 47.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.0f);
    EXPECT_EQ(gLostGps.load(), 2);
    const host::Tick stamped = host::tick();
    EXPECT_EQ(gLostGpsTick.load(), stamped);
    clock.advance(1000);
    fix(1, true, 47.1f);
    EXPECT_EQ(gLostGps.load(), 2);
    EXPECT_EQ(gLostGpsTick.load(), stamped) << "only a change to a non-zero value stamps the tick";

    fix(2, false, 46.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.1f) << "an invalid GPS2 record does not replace GPS1's valid, fresh one";
    fix(2, true, 48.5f);
    EXPECT_FLOAT_EQ(navLat(), 48.5f);
    EXPECT_EQ(gLostGps.load(), 0);
    EXPECT_EQ(selectedGpsSide(), 2);
}

TEST_F(GpsPublish, InvalidRecordOfTheFeedingReceiverIsTakenAndStopsThePosition)
{
    fix(1, true, 47.0f);
    clock.advance(1000);
    fix(1, false, 40.0f);
    const GpsNavRecord nav = gpsNavSnapshot();
    EXPECT_FALSE(nav.valid);
    EXPECT_FLOAT_EQ(gOwnLat.load(), 47.0f) << "the present position stops updating";
    // GPS2 valid now replaces the invalid selection.
    fix(2, true, 49.0f);
    EXPECT_FLOAT_EQ(navLat(), 49.0f);
    EXPECT_EQ(gLostGps.load(), 1);
}

TEST_F(GpsPublish, VirtualGps2FedFromGps1)
{
    gVirtualGps2 = 1;
    gPositionSource = 4;
    fix(1, true, 47.0f);
    EXPECT_FLOAT_EQ(copyGpsNav(&gGps2Nav).latitude, 47.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.0f);
    EXPECT_EQ(gSelectedGpsRecord.load(), &gGps2Nav);
    EXPECT_EQ(gVirtualGps2Source.load(), &gGps1Nav);
    EXPECT_EQ(gLostGps.load(), 0);
    ASSERT_NE(gGpsReceivers[0], nullptr);
    EXPECT_TRUE(gGpsReceivers[0]->feedsSelection()) << "GPS1 keeps relaying to the autopilot output";
    EXPECT_FALSE(gGpsReceivers[0]->isSelected());

    GpsFixRecord f;
    f.fixQuality = 1;
    f.tick = host::tick();
    {
        std::lock_guard lock(gGps1RecordMutex);
        gGps1Fix = f;
    }
    publishGpsFix(&gGps1Nav, &gGps1Fix);
    EXPECT_EQ(copyGpsFix(&gGps2Fix).fixQuality, 1);
    EXPECT_EQ(gpsFixSnapshot().fixQuality, 1);
}

TEST_F(GpsPublish, VirtualGps2TakesTheLinkWhileEmptyAndGps1OnlyWhenValid)
{
    gVirtualGps2 = 1;
    gPositionSource = 4;
    auto offerLink = [](float lat) {
        {
            std::lock_guard lock(gLinkGps.mutex);
            gLinkGps.nav.valid = true;
            gLinkGps.nav.latitude = lat;
            gLinkGps.nav.tick = host::tick();
        }
        publishGpsNav(&gLinkGps.nav, &gLinkGps.waypoint, 1);
    };

    // GPS2 empty: a valid record from anywhere feeds it (the link's here).
    offerLink(45.0f);
    EXPECT_EQ(gVirtualGps2Source.load(), &gLinkGps.nav);
    EXPECT_FLOAT_EQ(copyGpsNav(&gGps2Nav).latitude, 45.0f);
    EXPECT_FLOAT_EQ(navLat(), 45.0f);

    // An invalid GPS1 record does not replace a valid, fresh GPS2.
    clock.advance(500);
    fix(1, false, 40.0f);
    EXPECT_EQ(gVirtualGps2Source.load(), &gLinkGps.nav);
    EXPECT_FLOAT_EQ(navLat(), 45.0f);

    // The source keeps feeding it; a valid GPS1 record takes it over.
    offerLink(45.5f);
    EXPECT_FLOAT_EQ(navLat(), 45.5f);
    fix(1, true, 47.0f);
    EXPECT_EQ(gVirtualGps2Source.load(), &gGps1Nav);
    EXPECT_FLOAT_EQ(navLat(), 47.0f);

    // The link, no longer the source, does not feed a valid, fresh GPS2.
    offerLink(44.0f);
    EXPECT_EQ(gVirtualGps2Source.load(), &gGps1Nav);
    EXPECT_FLOAT_EQ(copyGpsNav(&gGps2Nav).latitude, 47.0f);
    EXPECT_FLOAT_EQ(navLat(), 47.0f);

    // An invalid GPS1 record feeds a GPS2 that went stale.
    clock.advance(10000);
    fix(1, false, 41.0f);
    EXPECT_FALSE(copyGpsNav(&gGps2Nav).valid);
    EXPECT_FALSE(gpsNavSnapshot().valid) << "the record that fed the position last replaces it, valid or not";
    EXPECT_EQ(gLostGps.load(), 0);
}

TEST_F(GpsPublish, LinkCopyStandsInForAStaleReceiver)
{
    fix(1, true, 47.0f);
    clock.advance(10000);
    {
        std::lock_guard lock(gLinkGps.mutex);
        gLinkGps.nav.valid = true;
        gLinkGps.nav.latitude = 45.0f;
        gLinkGps.nav.tick = host::tick();
    }
    gLinkGps.standsFor = 1;
    gLinkGps.valid = true;
    gLinkGps.tick = host::tick();
    publishGpsNav(&gLinkGps.nav, &gLinkGps.waypoint, 1);
    EXPECT_FLOAT_EQ(navLat(), 45.0f);
    EXPECT_EQ(gLostGps.load(), 0) << "the link standing for the selected GPS is no loss";
    EXPECT_EQ(selectedGpsSide(), 1);

    // The link standing for GPS2 while GPS1 is selected is a lost GPS1.
    gLinkGps.standsFor = 2;
    publishGpsNav(&gLinkGps.nav, &gLinkGps.waypoint, 1);
    EXPECT_EQ(gLostGps.load(), 1);
}

TEST_F(GpsPublish, SpeedAverageSinceRestart)
{
    fix(1, true, 47.0f, 10.0f, 50.0f);
    restartGpsSpeedAverage();
    for (float s : {100.0f, 110.0f, 120.0f}) {
        clock.advance(1000);
        fix(1, true, 47.0f, 10.0f, s);
    }
    float average = 0.0f;
    EXPECT_EQ(getGpsSpeedAverage(average), 3u);
    EXPECT_FLOAT_EQ(average, 110.0f);
}

TEST_F(GpsPublish, DemoPlaybackCorrectsRatesNearAndJumpsFar)
{
    fix(1, true, 47.0f, 10.0f);
    gDemoMode = 1;
    gGroundSpeed = 0.0f;
    clock.advance(1000);
    // 0.001 degree north is about 365 ft; 0.0005 about 182 ft.
    fix(1, true, 47.0005f, 10.0f);
    EXPECT_FLOAT_EQ(gOwnLat.load(), 47.0f) << "within 300 ft only the rates change";
    EXPECT_NEAR(gDrLatRate.load(), 0.0005 * 550.0, 1e-3);
    clock.advance(1000);
    fix(1, true, 47.002f, 10.0f);
    EXPECT_FLOAT_EQ(gOwnLat.load(), 47.002f);
    EXPECT_DOUBLE_EQ(gDrLatRate.load(), 0.0);
}

}  // namespace

// The automatic recording's condition counters: air data and GPS records each count their own
// pair, so a GPS record leaves the airspeed counts alone and an attitude packet the ground-speed
// counts.
class AutoRecordCounters : public GpsPublish {
protected:
    DemoRecorder recorder;

    void SetUp() override
    {
        GpsPublish::SetUp();
        gDemoRecorder = &recorder;
        gAutomaticStartStop = 1;
        gAutoStartAirspeed = 1;
        gAutoStopAirspeed = 1;
        gAutoStartGroundSpeed = 1;
        gAutoStopGroundSpeed = 1;
    }
    void TearDown() override
    {
        gAutomaticStartStop = 0;
        gAutoStartAirspeed = 1;
        gAutoStopAirspeed = 1;
        gAutoStartGroundSpeed = 0;
        gAutoStopGroundSpeed = 0;
        gDemoRecorder = nullptr;
        gAhrsData.publish(AhrsData{});
        GpsPublish::TearDown();
    }
    static void packet(float feetPerSecond)
    {
        AhrsData ahrs;
        ahrs.airspeed = feetPerSecond;
        ahrs.airspeedValid = true;
        ahrs.packetTick = host::tick();
        gAhrsData.publish(ahrs);
        computeAirData();
    }
};

TEST_F(AutoRecordCounters, AirspeedAndGroundSpeedCountApart)
{
    for (int i = 0; i < 3; ++i) packet(168.0f);  // about 100 kt: airspeed start holds
    fix(1, true, 47.0f, 10.0f, 10.0f);          // 10 kt on the ground: ground-speed stop holds
    fix(1, true, 47.0f, 10.0f, 10.0f);
    EXPECT_EQ(recorder.airspeedStartCount(), 3);
    EXPECT_EQ(recorder.airspeedStopCount(), 0);
    EXPECT_EQ(recorder.groundSpeedStartCount(), 0);
    EXPECT_EQ(recorder.groundSpeedStopCount(), 2);
    packet(30.0f);  // at most 50 ft/s: airspeed stop holds
    EXPECT_EQ(recorder.airspeedStartCount(), 0);
    EXPECT_EQ(recorder.airspeedStopCount(), 1);
    EXPECT_EQ(recorder.groundSpeedStopCount(), 2);
    fix(1, true, 47.0f, 10.0f, 120.0f);
    EXPECT_EQ(recorder.groundSpeedStartCount(), 1);
    EXPECT_EQ(recorder.groundSpeedStopCount(), 0);
    EXPECT_EQ(recorder.airspeedStopCount(), 1);
}
