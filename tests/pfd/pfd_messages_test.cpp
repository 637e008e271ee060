// The flight display's messages: servo failures acknowledged in address order, a waiting message
// keeping its full display time, the altitude alert once per selected altitude, and demo playback
// (no ACK offered, acknowledgeable messages expire), and the runway advisory's, approach runway
// choice's and mode keys' slots with their texts and acknowledgement.
#include "pfd/pfd_messages.h"

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "pfd/approach_runway.h"
#include "pfd/lateral_mode.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pilot_set_values.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The start tick is nonzero, so every tick stored in a message word is nonzero; the tests read a
// word of 0 as no message.
constexpr host::Tick kMessagesStart = 200000;

// Each test starts with every message word cleared, demo mode off, AHRS current, and altitude
// alerting on with a 200 ft deviation and no reference. The aircraft is level at the selected 5000
// ft.
class PfdMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(kMessagesStart);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        clearMessageWords();
        gDemoMode.store(0);
        gAhrsCurrent.store(1);
        gAltitudeAlerting.store(1);
        gMaxAltitudeDeviation.store(200);
        gAltitudeAlertReference.store(kNoAltitude);
        gSelectedAltitude.store(5000);
        gBaroAltitude.store(5000);
        gVerticalSpeed.store(0.0f);
    }
    void TearDown() override
    {
        clearMessageWords();
        gDemoMode.store(0);
        gAltitudeAlertReference.store(kNoAltitude);
        deleteGdiResources();
    }
    static void clearMessageWords()
    {
        for (auto& word : gServoFailureAlerts) word.store(0);
        gAutopilotEngageTick.store(0);
        gAltitudeAlertTick.store(0);
        for (auto* word : {&gHitsGlideslopeTick, &gHitsLocalizerTick, &gGpsArrivalTick, &gLocCourseSetTick,
                           &gSetInboundCourseTick, &gSapAbandonTick, &gAdvisoryStatusTick, &gTuneLocTick})
            word->store(0);
        gSapState.store(0);
        gRunwayAdvisoryError.store(0);
        gLandingLocFrequency.store(0.0f);
    }
    // The texts drawn by one call.
    std::wstring drawnText()
    {
        // The recorder is attached for one drawPfdMessages call and detached before it is read.
        // The recorded texts are concatenated, so an empty result means nothing was drawn.
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        drawPfdMessages(*dc_);
        dc_->attachRecorder(nullptr);
        std::wstring all;
        for (const host::DrawCall& call : recorder->calls()) all += call.text;
        return all;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(PfdMessagesTest, TwoServoFailuresAreShownAndAcknowledgedInAddressOrder)
{
    // Roll (index 3) is raised after pitch (index 2), yet pitch is drawn first and alone: one
    // servo message at a time, lowest index first.
    gServoFailureAlerts[3].store(kMessagesStart - 1);  // roll
    gServoFailureAlerts[2].store(kMessagesStart - 2);  // pitch
    EXPECT_TRUE(hasPendingAlert());
    std::wstring text = drawnText();
    EXPECT_NE(text.find(L"TURN OFF PITCH SERVO IMMEDIATELY"), std::wstring::npos);
    EXPECT_EQ(text.find(L"ROLL"), std::wstring::npos);

    // The ACK key clears pitch's word and returns 0. acknowledgeNextAlert then clears roll and
    // returns its tick, and returns 0 once nothing is left.
    EXPECT_EQ(onAckKey(), 0);
    EXPECT_EQ(gServoFailureAlerts[2].load(), 0u);
    text = drawnText();
    EXPECT_NE(text.find(L"TURN OFF ROLL SERVO IMMEDIATELY"), std::wstring::npos);
    EXPECT_NE(acknowledgeNextAlert(), 0u);
    EXPECT_FALSE(hasPendingAlert());
    EXPECT_EQ(acknowledgeNextAlert(), 0u);
    EXPECT_EQ(drawnText(), L"");
}

TEST_F(PfdMessagesTest, AWaitingMessageKeepsItsFullDisplayTime)
{
    // The alert's tick is restamped to 204000 while the engage notice holds the display. It
    // disappears between 208900 and 209100, so its display time runs from the restamp, not from
    // the raise at 200000.
    gAutopilotEngageTick.store(kMessagesStart);
    gAltitudeAlertTick.store(kMessagesStart);
    host::clock::advance(4000);
    EXPECT_NE(drawnText().find(L"A/P DISENGAGED"), std::wstring::npos);
    EXPECT_EQ(gAltitudeAlertTick.load(), kMessagesStart + 4000);  // waits from now on

    host::clock::advance(2000);  // the engage notice is 6 s old: gone
    EXPECT_NE(drawnText().find(L"Selected Altitude Approaching"), std::wstring::npos);
    EXPECT_EQ(gAutopilotEngageTick.load(), 0u);
    host::clock::advance(2900);  // 8.9 s after it was raised, 4.9 s shown
    EXPECT_NE(drawnText().find(L"Selected Altitude Approaching"), std::wstring::npos);
    host::clock::advance(200);
    EXPECT_EQ(drawnText(), L"");
    EXPECT_EQ(gAltitudeAlertTick.load(), 0u);
}

TEST_F(PfdMessagesTest, AltitudeAlertFiresOncePerSelectedAltitudeAndLatchesSilentlyWithinTheDeviation)
{
    // At 1800 ft/min, ten seconds covers 300 ft. At 4600 the aircraft is 400 ft short, so there is
    // no alert. At 4700 it is 300 ft short, so the alert fires and the reference latches at 5000.
    // At 4750 the latch blocks a second alert.
    gVerticalSpeed.store(1800.0f);
    struct Step { int baro; bool alert; int reference; };
    const Step climb[] = {
        {4600, false, kNoAltitude},  // 400 ft below: more than 10 s away
        {4700, true, 5000},          // 300 ft: reached within 10 s
        {4750, false, 5000},         // latched: no second alert
    };
    for (const Step& s : climb) {
        // The tick is zeroed before each step, so only that step's update can set it.
        gAltitudeAlertTick.store(0);
        gBaroAltitude.store(s.baro);
        updateAltitudeAlert(host::tick());
        EXPECT_EQ(gAltitudeAlertTick.load() != 0, s.alert) << s.baro;
        EXPECT_EQ(gAltitudeAlertReference.load(), s.reference) << s.baro;
    }
    // A new selected altitude re-arms it; within 200 ft it latches without an alert.
    gSelectedAltitude.store(4900);
    gAltitudeAlertTick.store(0);
    updateAltitudeAlert(host::tick());
    EXPECT_EQ(gAltitudeAlertTick.load(), 0u);
    EXPECT_EQ(gAltitudeAlertReference.load(), 4900);
    // Descending towards a lower altitude.
    gSelectedAltitude.store(4000);
    gVerticalSpeed.store(-1800.0f);
    // 290 ft above 4000 while descending at 1800 ft/min is within the 300 ft ten-second reach, so
    // the new reference alerts.
    gBaroAltitude.store(4290);
    updateAltitudeAlert(host::tick());
    EXPECT_NE(gAltitudeAlertTick.load(), 0u);
}

TEST_F(PfdMessagesTest, DuringPlaybackNoAckIsOfferedAndServoWarningsExpireAfterTenSeconds)
{
    // In demo mode a servo failure offers no acknowledgement. It is drawn at 9999 ms and is gone,
    // with its word cleared, at 10000 ms. Outside demo mode the same word is still drawn after 60
    // s.
    gDemoMode.store(1);
    gServoFailureAlerts[3].store(kMessagesStart);
    EXPECT_FALSE(hasPendingAlert());
    host::clock::advance(9999);
    EXPECT_NE(drawnText().find(L"ROLL"), std::wstring::npos);
    host::clock::advance(1);
    EXPECT_EQ(drawnText(), L"");
    EXPECT_EQ(gServoFailureAlerts[3].load(), 0u);
    gDemoMode.store(0);
    gServoFailureAlerts[3].store(kMessagesStart);
    EXPECT_TRUE(hasPendingAlert());
    host::clock::advance(60000);
    EXPECT_NE(drawnText().find(L"ROLL"), std::wstring::npos);  // stays until acknowledged
}

// One message slot: a trace name, its tick word, a text fragment looked up in the drawn text, and
// whether the slot waits for ACK.
struct PfdMessageWiredSlot {
    const char* name;
    std::atomic<host::Tick>* word;
    const wchar_t* text;
    bool acknowledgeable;
};

// The GPS arrival and LOC course texts are prefixes matched by find. TUNE LOC shows the frequency
// from gLandingLocFrequency. The advisory status needs the SAP on and the no-destination error,
// both stored by the test.
const PfdMessageWiredSlot kPfdMessageWiredSlots[] = {
    {"HitsGlideslope", &gHitsGlideslopeTick, L"HITS Using ILS Glideslope Angle", true},
    {"HitsLocalizer", &gHitsLocalizerTick, L"HITS Using ILS Localizer Course", true},
    {"GpsArrival", &gGpsArrivalTick, L"GPS Arrival using ", false},
    {"LocCourseSet", &gLocCourseSetTick, L"LOC Front-Course Set to ", true},
    {"SetInboundCourse", &gSetInboundCourseTick, L"Set Inbound Course", false},
    {"SapAbandon", &gSapAbandonTick, L"Approach Cancelled by A/P Mode Change", true},
    {"AdvisoryStatus", &gAdvisoryStatusTick, L"APP: No GPS destination", false},
    {"TuneLoc", &gTuneLocTick, L"TUNE LOC to 110.300", false},
};

TEST_F(PfdMessagesTest, EachAdvisoryAndApproachSlotShowsItsTextAndOnlyTheAlertsWaitForAck)
{
    gSapState.store(1);                                   // the status shows while the SAP is on
    gRunwayAdvisoryError.store(kAdvisoryNoDestination);   // with no runway advised
    gLandingLocFrequency.store(110.3f);
    for (const PfdMessageWiredSlot& slot : kPfdMessageWiredSlots) {
        SCOPED_TRACE(slot.name);
        // Each row stamps its word with the current tick. After 5001 ms, only acknowledgeable
        // slots are still drawn and can be acknowledged. Zeroing the word empties the display,
        // since every other word is 0.
        slot.word->store(host::tick());
        EXPECT_EQ(hasPendingAlert(), slot.acknowledgeable);
        EXPECT_NE(drawnText().find(slot.text), std::wstring::npos) << drawnText().c_str();
        host::clock::advance(5001);
        const bool stays = !drawnText().empty();
        EXPECT_EQ(stays, slot.acknowledgeable);
        EXPECT_EQ(acknowledgeNextAlert() != 0, slot.acknowledgeable);
        slot.word->store(0);
        EXPECT_EQ(drawnText(), L"");
    }
}

// With the SAP off, the status is not drawn even though its word is fresh.
TEST_F(PfdMessagesTest, TheAdvisoryStatusWaitsWhileARunwayIsAdvisedOrTheSapIsOff)
{
    gRunwayAdvisoryError.store(kAdvisoryNoDestination);
    gAdvisoryStatusTick.store(host::tick());
    EXPECT_EQ(drawnText(), L"");  // SAP off
    gSapState.store(1);
    EXPECT_EQ(drawnText(), L"APP: No GPS destination");
}

TEST_F(PfdMessagesTest, ApproachAlertsAreAcknowledgedInTheirOrder)
{
    // Raised in reverse: ACK still takes 5, 6, 9, 11 in that order.
    std::atomic<host::Tick>* const order[] = {&gHitsGlideslopeTick, &gHitsLocalizerTick, &gLocCourseSetTick,
                                              &gSapAbandonTick};
    host::Tick t = kMessagesStart;
    // Ticks are stamped in reverse, so the SAP abandon word gets 200001 and the glideslope word
    // 200004. Acknowledgement still starts with glideslope: the order follows the slots, not the
    // ticks.
    for (auto it = std::rbegin(order); it != std::rend(order); ++it) (*it)->store(++t);
    for (std::atomic<host::Tick>* word : order) {
        const host::Tick raised = word->load();
        EXPECT_EQ(acknowledgeNextAlert(), raised);
        EXPECT_EQ(word->load(), 0u);
    }
    EXPECT_FALSE(hasPendingAlert());
}

}  // namespace
